// The command line (print, capture, history) and the host's idle passes and clock.
#include "host_test_support.h"

namespace {

using Strings = std::vector<ON_wString>;

class AppTest : public hosttest::HostTest {
 protected:
  // RhinoApp() outlives the test, so capture left on would swallow the next test's output. Capture
  // is switched off and its strings dropped before the base class detaches the sink and the
  // document.
  void TearDown() override {
    RhinoApp().CaptureCommandWindowPrint(false);
    Strings discard;
    RhinoApp().CommandWindowCapturedStrings(discard, true);
    HostTest::TearDown();
  }
  static Strings Captured(bool clear) {
    Strings s;
    RhinoApp().CommandWindowCapturedStrings(s, clear);
    return s;
  }
};

TEST_F(AppTest, CaptureKeepsOneStringPerPrintInsteadOfShowingIt) {
  CRhinoApp& app = RhinoApp();
  app.Print(L"shown %d\n", 1);
  // The return value is the state before the call: false the first time, then true.
  EXPECT_FALSE(app.CaptureCommandWindowPrint(true));
  EXPECT_TRUE(app.CaptureCommandWindowPrint(true));
  app.Print(L"a%ls%hs", L"b", "c");
  // An ON_wString is printed as it is, so its %d takes no argument.
  app.Print(ON_wString(L"%d verbatim"));
  app.PrintText(L"d");
  EXPECT_EQ(out, L"shown 1\n");
  EXPECT_EQ(Captured(false), (Strings{L"abc", L"%d verbatim", L"d"}));
  EXPECT_EQ(Captured(true), (Strings{L"abc", L"%d verbatim", L"d"}));
  EXPECT_EQ(Captured(false), Strings{});

  EXPECT_TRUE(app.CaptureCommandWindowPrint(false));
  app.Print(L"x");
  EXPECT_EQ(out, L"shown 1\nx");
  EXPECT_EQ(Captured(false), Strings{});
  EXPECT_EQ(app.TakeCommandLineHistory(), L"shown 1\nx");
  EXPECT_EQ(app.TakeCommandLineHistory(), L"");
}

// A refused format yields nothing at all, not even its readable start: "50%" does not print 50.
// This holds for the sink, the captured strings and the history alike.
TEST_F(AppTest, RefusedFormatPrintsNothing) {
  for (bool capture : {false, true}) {
    RhinoApp().CaptureCommandWindowPrint(capture);
    int n = 0;
    RhinoApp().Print(L"%n", &n);
    RhinoApp().Print(L"%q", 1);
    RhinoApp().Print(L"50%");
    RhinoApp().Print(L"%1$d", 1);
    RhinoApp().Print(L"%Lf", 1.0);
    RhinoApp().Print(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(out, L"");
    EXPECT_EQ(Captured(true), Strings{});
  }
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), L"");
}

// ---- idle and the clock ----

std::vector<std::int64_t> g_timerTimes;
void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) { g_timerTimes.push_back(vorlane::win::HostClock::Now()); }

struct IdleWatcher : CRhinoIsIdle {
  std::vector<unsigned int> counts;
  std::vector<std::int64_t> times;
  void Notify(const CParameter& p) override {
    counts.push_back(p.m_idle_count);
    times.push_back(vorlane::win::HostClock::Now());
  }
};

TEST_F(AppTest, WaitRunsTimersOnTimeAndAnIdlePassAfterEachStep) {
  IdleWatcher idle;
  idle.Register();
  idle.Enable(true);
  g_timerTimes.clear();
  const std::int64_t t0 = vorlane::win::HostClock::Now();
  const UINT_PTR timer = SetTimer(nullptr, 0, 15, OnTimer);
  ASSERT_NE(timer, 0u);
  // The clock moves in steps of at most 10, giving idle passes at 10, 20, 30 and 35. The 15 ms
  // timer still sees exactly 15 and 30, so the clock also stops at a due time inside a step.
  vorlane::host::Wait(35);
  KillTimer(nullptr, timer);
  EXPECT_EQ(vorlane::win::HostClock::Now(), t0 + 35);
  EXPECT_EQ(g_timerTimes, (std::vector<std::int64_t>{t0 + 15, t0 + 30}));
  EXPECT_EQ(idle.times, (std::vector<std::int64_t>{t0 + 10, t0 + 20, t0 + 30, t0 + 35}));
  ASSERT_EQ(idle.counts.size(), 4u);
  for (size_t i = 1; i < idle.counts.size(); ++i) EXPECT_EQ(idle.counts[i], idle.counts[i - 1] + 1);
  EXPECT_EQ(vorlane::host::IdleCount(), idle.counts.back());

  vorlane::host::Wait(0);
  EXPECT_EQ(idle.times.back(), t0 + 35);
  const unsigned before = idle.counts.back();
  EXPECT_EQ(vorlane::host::RunIdlePass(), before + 1);
}

// A timer callback gets no user pointer, so the document and the object reach it through globals.
CRhinoDoc* g_timerDoc = nullptr;
ON_UUID g_timerObject = ON_nil_uuid;
void CALLBACK MoveOnTimer(HWND, UINT, UINT_PTR, DWORD) {
  g_timerDoc->TransformObject(g_timerDoc->LookupObject(g_timerObject), ON_Xform::TranslationTransformation(1, 0, 0));
}

// Timers due at 10 and 20 fall inside the 25 ms wait and move the object to x = 2. Undo then
// removes the command's own point and leaves that move, so one object remains.
TEST_F(AppTest, ChangesMadeByTimersWhileACommandWaitsAreNotPartOfItsUndo) {
  g_timerDoc = doc.get();
  g_timerObject = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
  hosttest::ScriptedCommand wait(L"AtWait");
  wait.body = [](const CRhinoCommandContext& context) {
    context.m_doc.AddPointObject(ON_3dPoint(9, 9, 9));
    vorlane::host::Wait(25);
    return CRhinoCommand::success;
  };
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, MoveOnTimer);
  const bool ok = Run(L"AtWait").Ok();
  // Killed before the assertion, because a failed ASSERT_TRUE leaves the test and the callback
  // could then run with a document that is gone.
  KillTimer(nullptr, timer);
  ASSERT_TRUE(ok);
  EXPECT_EQ(hosttest::PointOf(doc->LookupObject(g_timerObject)), ON_3dPoint(2, 0, 0));
  ASSERT_EQ(doc->UndoRecordCount(), 1);
  ASSERT_TRUE(doc->Undo());  // takes back the command's own change only
  EXPECT_EQ(doc->ObjectCount(), 1);
  EXPECT_EQ(hosttest::PointOf(doc->LookupObject(g_timerObject)), ON_3dPoint(2, 0, 0));
}

}  // namespace
