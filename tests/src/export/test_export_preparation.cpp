// What the export switches for its length and puts back, the call pose and
// the GD1 restore diagnostics.
#include <gtest/gtest.h>

#include "export/ExportPreparation.h"
#include "export_scene_fixture.h"
#include "rh_history.h"

namespace {

// A scene from the shared fixture is brought into a known state, the helpers around an export are
// run on it, and the manager, the document and the printed text are read back. The scope test
// compares values before, during and after three nested scopes. The call pose test captures the
// same two objects with the proxy cache on and then off. The restore test fills a snapshot store
// by hand. The class adds nothing to its base but a suite name.
class ExportPreparationTest : public ExportSceneTest {};

size_t CountOf(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches are counted too.
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST_F(ExportPreparationTest, ScopesSwitchForTheExportAndPutEverythingBack) {
  Key(AddBox({0, 0, 0}), TrackType::Keyframe);
  manager->Seek(0.25);
  ASSERT_TRUE(manager->Play());
  manager->SetBZ1PreviewMode(1);
  manager->SetVerbose(true);
  doc->HistoryManager().EnableHistoryUpdate(false);
  ASSERT_FALSE(manager->IsLiveDeformPreviewEnabled());
  manager->SetBakeScopeFlag(false);
  const double playingAt = manager->GetCurrentTime();
  {
    // Scopes end in reverse order of declaration, so this one, which holds the playback state and
    // saved time, is the last to put things back.
    ExportStateScope state(manager.get());
    BZ1PreviewModeScope bz1(manager.get(), true);
    LiveDeformPreviewScope live(manager.get(), doc.get());
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_DOUBLE_EQ(state.SavedTime(), playingAt);
    EXPECT_FALSE(manager->IsVerbose());
    EXPECT_TRUE(manager->IsRedrawSuppressed());
    EXPECT_TRUE(manager->GetBakeScopeFlag());
    EXPECT_TRUE(doc->HistoryManager().HistoryUpdateEnabled());
    EXPECT_EQ(manager->GetBZ1PreviewMode(), 0);
    EXPECT_TRUE(manager->IsLiveDeformPreviewEnabled());
    // Without this move the time check after the block would hold even if nothing had been
    // restored.
    manager->Seek(0.9);  // the sampling moves the time
  }
  EXPECT_TRUE(manager->IsPlaying());
  EXPECT_DOUBLE_EQ(manager->GetCurrentTime(), playingAt);
  EXPECT_TRUE(manager->IsVerbose());
  EXPECT_FALSE(manager->IsRedrawSuppressed());
  EXPECT_FALSE(manager->GetBakeScopeFlag());
  EXPECT_FALSE(doc->HistoryManager().HistoryUpdateEnabled());
  EXPECT_EQ(manager->GetBZ1PreviewMode(), 1);
  EXPECT_FALSE(manager->IsLiveDeformPreviewEnabled());
  // The message comes once, for the switch; returning to mode 1 does not repeat it.
  EXPECT_EQ(CountOf(Printed(), L"[ABC Export] BZ1 preview switched to document mode for export sampling.\n"), 1u);
}

TEST_F(ExportPreparationTest, AVisibleProxySpeaksForItsSourceInTheCallPose) {
  const ON_UUID source = AddBox({10, 0, 0}, L"Source");
  const ON_UUID proxy = AddBox({0, 0, 0}, L"Proxy", {{L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array()}});
  manager->RegisterProxy(source, proxy);
  manager->SetProxyCacheEnabled(true);
  manager->Seek(0.5);  // playing or seeking with the cache on activates it
  const CallPoseMap withCache = CallPoseCapture(manager.get(), *doc, 0.5);
  ASSERT_TRUE(manager->IsProxyCacheActive());
  ASSERT_EQ(withCache.count(source), 1u);
  // This is the centre of the proxy's box at the origin. The source's own centre is (10.5, 0.5,
  // 0.5), which the second capture gives.
  EXPECT_EQ(withCache.at(source), ON_3dPoint(0.5, 0.5, 0.5));
  manager->SetProxyCacheEnabled(false);
  const CallPoseMap without = CallPoseCapture(manager.get(), *doc, 0.5);
  ASSERT_EQ(without.count(source), 1u);
  EXPECT_EQ(without.at(source), ON_3dPoint(10.5, 0.5, 0.5));
  EXPECT_EQ(without.at(proxy), ON_3dPoint(0.5, 0.5, 0.5));
}

TEST_F(ExportPreparationTest, RestoreCheckRepairsDriftAndCountsMissingObjects) {
  GD1SnapshotStore store;
  store.time = 1.5;
  // A drifted object whose frame agrees is moved back.
  const ON_UUID drifted = AddBox({1, 0, 0}, L"Drifted");
  GD1PoseSnapshot before;
  before.name = L"Drifted";
  // The box actually stands at centre (1.5, 0.5, 0.5), one unit off in X.
  before.centre = ON_3dPoint(0.5, 0.5, 0.5);
  before.hasCentre = true;
  store.entries[drifted] = before;
  // 61 objects that are gone.
  for (int i = 0; i < 61; ++i) {
    ON_UUID id = ON_nil_uuid;
    // Counting from 1 keeps the ids distinct and the first one different from the nil id.
    id.Data1 = static_cast<unsigned int>(i + 1);
    GD1PoseSnapshot missing;
    missing.name = L"Gone";
    store.entries[id] = missing;
  }
  // With the diagnostics off the object must not be moved either, or the next call would find no
  // drift and print no repair.
  CheckGD1Restore(doc.get(), &store, false);
  EXPECT_EQ(Printed(), L"") << "nothing when the diagnostics are off";
  CheckGD1Restore(doc.get(), &store, true);
  const std::wstring printed = Printed();
  EXPECT_NE(printed.find(L"[ABC Export][GD1] RESTORE_REPAIR id="), std::wstring::npos);
  // Detail lines stop at 60, so the last of the 61 missing objects appears only in the suppressed
  // count.
  EXPECT_EQ(CountOf(printed, L"RESTORE_MISMATCH missing"), 60u);
  EXPECT_NE(printed.find(L"[ABC Export][GD1] (suppressed 1 mismatch detail line(s))\n"), std::wstring::npos);
  // The 62 objects are the 61 missing ones and the drifted box. Once repaired, the box is neither
  // a mismatch nor part of the largest centre delta, which stays 0.
  EXPECT_NE(printed.find(L"[ABC Export][GD1] RestoreCheck t=1.500 objects=62 mismatches=61 posTol=0.001000 "
                         L"maxCenterDelta=0.000000 maxBaseDelta=0.000000\n"),
            std::wstring::npos)
      << ::testing::PrintToString(printed.substr(printed.find(L"RestoreCheck")));
  EXPECT_LT(Object(drifted)->BoundingBox().Center().DistanceTo(ON_3dPoint(0.5, 0.5, 0.5)), 1e-9);
}
