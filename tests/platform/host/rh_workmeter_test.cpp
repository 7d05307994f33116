// The document work meter: it counts only when switched on, and the time a
// watcher's handler spends is not the document's, except document work the
// handler itself starts.
#include "host_test_support.h"
#include "rh_workmeter.h"

namespace {

using Meter = vorlane::host::DocumentWorkMeter;

CRhinoObject* AddMeterTestPoint(CRhinoDoc& doc, double x) { return doc.AddPointObject(ON_3dPoint(x, 0, 0)); }

// On the first replacement it hears, reads the meter on entry, after work of
// its own, and after moving a second object.
struct MeterReadingWatcher : CRhinoEventWatcher {
  ON_UUID other = ON_nil_uuid;
  bool done = false;
  std::int64_t onEntry = -1, afterOwnWork = -1;
  std::uint64_t stretchesOnEntry = 0, stretchesAfterOwnWork = 0, stretchesAfterNestedMove = 0;
  void OnReplaceObject(CRhinoDoc& doc, CRhinoObject&, CRhinoObject&) override {
    if (done) return;
    done = true;
    onEntry = Meter::Nanoseconds();
    stretchesOnEntry = Meter::Stretches();
    volatile double sink = 0;
    for (int i = 0; i < 200000; ++i) sink = sink + i * 0.5;
    afterOwnWork = Meter::Nanoseconds();
    stretchesAfterOwnWork = Meter::Stretches();
    doc.TransformObject(CRhinoObjRef(other), ON_Xform::TranslationTransformation(0, 1, 0), true, false, false);
    stretchesAfterNestedMove = Meter::Stretches();
  }
};

class DocumentWorkMeterTest : public hosttest::HostTest {
 protected:
  void TearDown() override {
    Meter::Enable(false);
    HostTest::TearDown();
  }
};

TEST_F(DocumentWorkMeterTest, CountsMovesAndReleasesOnlyWhenSwitchedOn) {
  const ON_UUID id = AddMeterTestPoint(*doc, 0)->Id();
  const ON_Xform step = ON_Xform::TranslationTransformation(1, 0, 0);
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(id), step, true, false, false));
  vorlane::host::RunIdlePass();
  EXPECT_EQ(Meter::Nanoseconds(), 0);

  EXPECT_EQ(Meter::Stretches(), 0u);

  Meter::Enable(true);
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(id), step, true, false, false));
  EXPECT_GT(Meter::Nanoseconds(), 0);  // a whole move is far longer than a read
  const std::uint64_t afterMove = Meter::Stretches();
  EXPECT_GE(afterMove, 1u);
  // The idle pass's release is counted as document work. Its stretch may be
  // shorter than the read cost taken out of it, so the time need not grow:
  // the count says it was counted.
  vorlane::host::RunIdlePass();
  EXPECT_GT(Meter::Stretches(), afterMove);
  Meter::Reset();
  EXPECT_EQ(Meter::Nanoseconds(), 0);
  EXPECT_EQ(Meter::Stretches(), 0u);
}

TEST_F(DocumentWorkMeterTest, WatcherHandlersCountOnlyTheDocumentWorkTheyStart) {
  const ON_UUID moved = AddMeterTestPoint(*doc, 0)->Id();
  MeterReadingWatcher watcher;
  watcher.other = AddMeterTestPoint(*doc, 5)->Id();
  watcher.Register();
  watcher.Enable(true);
  Meter::Enable(true);
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(moved), ON_Xform::TranslationTransformation(1, 0, 0), true, false, false));
  ASSERT_TRUE(watcher.done);
  EXPECT_GT(watcher.onEntry, 0);  // the lookup and copy before the replacement
  EXPECT_GE(watcher.stretchesOnEntry, 1u);
  // The handler's own work is not counted: neither time nor a stretch.
  EXPECT_EQ(watcher.afterOwnWork, watcher.onEntry);
  EXPECT_EQ(watcher.stretchesAfterOwnWork, watcher.stretchesOnEntry);
  EXPECT_GT(watcher.stretchesAfterNestedMove, watcher.stretchesAfterOwnWork);  // the move it starts is
  EXPECT_GT(Meter::Stretches(), watcher.stretchesAfterNestedMove);  // counting resumes after the handler
  EXPECT_GT(Meter::Nanoseconds(), watcher.onEntry);  // the nested move's time is in the total
  EXPECT_EQ(hosttest::PointOf(doc->LookupObject(watcher.other)).y, 1.0);
}

}  // namespace
