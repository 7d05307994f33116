/*
 * Exercises what the manager does to the selection, the auto-gumball setting and a pending refresh
 * as playback starts, pauses and stops, on versions 7 and 8 of the host. A typical test sets the
 * version, makes an animated, selected box through the fixture, drives the manager and reads the
 * state back from the document, the app settings or the manager. Version and settings belong to
 * RhinoApp() and outlive a test, so the fixture puts them back. The reset script is judged by its
 * log lines in the command history, on a clock the test moves forward.
 */
#include "animation/GumballWorkarounds.h"
#include "common/DiagnosticChannels.h"
#include "evaluation_test_support.h"

namespace {

// The switches are on for this whole program, and the version decides.
const ScopedDiagChannel kWorkaroundsOn(Diag::GumballWorkarounds);
const ScopedDiagChannel kAutoResetLogOn(Diag::GumballAutoResetLog);

// User data the host does not save with the object.
class ScratchUserData : public ON_UserData {
 public:
  ScratchUserData() {
    m_userdata_uuid = ON_UuidFromString(L"5c0a7c1e-0000-4000-8000-00000000beef");
    // openNURBS carries user data over to a copy of its parent only when this count is above zero.
    // At 0 a copy of the attributes would lack it, and a purge could not be told from a lost copy.
    m_userdata_copycount = 1;
  }
  ON_Object* DuplicateObject() const override { return new ScratchUserData(*this); }
  bool Archive() const override { return false; }
};
// Differs from ScratchUserData in its id and in what Archive() answers, so when one survives the
// reset and the other does not, Archive() is what decided.
class SavedUserData : public ON_UserData {
 public:
  SavedUserData() {
    m_userdata_uuid = ON_UuidFromString(L"5c0a7c1e-0000-4000-8000-00000000cafe");
    m_userdata_copycount = 1;
  }
  ON_Object* DuplicateObject() const override { return new SavedUserData(*this); }
  bool Archive() const override { return true; }
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::wstring& text, const std::wstring& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GumballTest : public EvaluationTest {
 protected:
  // A version 8 left behind would break the next test that relies on version 7 without setting it.
  void TearDown() override {
    RhinoApp().SetExeVersion(7);
    RhinoApp().AppSettings().SetShowAutoGumball(false);
    EvaluationTest::TearDown();
  }
  ON_UUID AnimatedSelectedBox() {
    const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
    Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
    doc->LookupObject(id)->Select(true, true);
    return id;
  }
};

TEST_F(GumballTest, OnVersion7NothingIsSuspendedAndAnArmedRefreshIsCleared) {
  ASSERT_TRUE(DiagOn(Diag::GumballWorkarounds));
  const ON_UUID id = AnimatedSelectedBox();
  manager->Play();
  EXPECT_FALSE(manager->Gumball().IsSelectionSuspended());
  EXPECT_TRUE(doc->LookupObject(id)->IsSelected());
  manager->Stop();
  manager->Gumball().ArmRefresh(id);
  manager->ProcessGumballFix();
  EXPECT_FALSE(manager->Gumball().IsRefreshPending());
}

TEST_F(GumballTest, OnLaterVersionsTheSelectionIsSuspendedForPlaybackAndGivenBack) {
  RhinoApp().SetExeVersion(8);
  const ON_UUID id = AnimatedSelectedBox();
  manager->Play();
  EXPECT_TRUE(manager->Gumball().IsSelectionSuspended());
  EXPECT_FALSE(doc->LookupObject(id)->IsSelected());
  manager->Stop();
  EXPECT_FALSE(manager->Gumball().IsSelectionSuspended());
  EXPECT_TRUE(doc->LookupObject(id)->IsSelected());
}

// Stop gives the old selection back only if nothing else was selected meanwhile; here the user's
// newer choice wins.
TEST_F(GumballTest, ASelectionMadeDuringPlaybackIsKeptAndTwoSelectedSuspendNothing) {
  RhinoApp().SetExeVersion(8);
  const ON_UUID id = AnimatedSelectedBox();
  const ON_UUID other = AddBox(ON_3dPoint(3, 0, 0));
  manager->Play();
  doc->LookupObject(other)->Select(true, true);
  manager->Stop();
  EXPECT_FALSE(doc->LookupObject(id)->IsSelected());
  EXPECT_TRUE(doc->LookupObject(other)->IsSelected());
  doc->LookupObject(id)->Select(true, true);
  manager->Play();
  EXPECT_FALSE(manager->Gumball().IsSelectionSuspended());
  manager->Stop();
}

TEST_F(GumballTest, AResetWithTheAnimatedObjectSelectedArmsTheRefreshAndPurgesUnsavedUserData) {
  RhinoApp().SetExeVersion(8);
  RhinoApp().AppSettings().SetShowAutoGumball(true);
  const ON_UUID id = AnimatedSelectedBox();
  ON_3dmObjectAttributes attributes = doc->LookupObject(id)->Attributes();
  attributes.AttachUserData(new ScratchUserData);
  attributes.AttachUserData(new SavedUserData);
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), attributes));
  // Moves the box off its rest place, so that the Stop below has something to reset.
  manager->Seek(1.0);
  manager->Stop();
  ASSERT_TRUE(manager->Gumball().IsRefreshPending());
  ASSERT_EQ(manager->Gumball().RefreshCandidates().size(), 1u);
  EXPECT_EQ(ON_UuidCompare(manager->Gumball().RefreshCandidates().front(), id), 0);
  const ON_3dmObjectAttributes& now = doc->LookupObject(id)->Attributes();
  // The temporary exists just for the id its constructor sets.
  EXPECT_EQ(now.GetUserData(ScratchUserData().m_userdata_uuid), nullptr);
  EXPECT_NE(now.GetUserData(SavedUserData().m_userdata_uuid), nullptr);
}

TEST_F(GumballTest, NoRefreshWithTwoSelectedObjectsOrWithoutTheAutoGumball) {
  RhinoApp().SetExeVersion(8);
  RhinoApp().AppSettings().SetShowAutoGumball(true);
  const ON_UUID id = AnimatedSelectedBox();
  const ON_UUID other = AddBox(ON_3dPoint(3, 0, 0));
  doc->LookupObject(other)->Select(true, true);
  manager->Seek(1.0);
  manager->Stop();
  EXPECT_FALSE(manager->Gumball().IsRefreshPending());
  // The animated box is now the one selected object, which leaves the switched-off auto-gumball as
  // the reason for no refresh.
  doc->LookupObject(other)->Select(false, true);
  RhinoApp().AppSettings().SetShowAutoGumball(false);
  manager->Seek(1.0);
  manager->Stop();
  EXPECT_FALSE(manager->Gumball().IsRefreshPending());
  EXPECT_TRUE(doc->LookupObject(id)->IsSelected());
}

TEST_F(GumballTest, TheAutoGumballIsSwitchedOffForPlaybackAndBack) {
  RhinoApp().SetExeVersion(8);
  RhinoApp().AppSettings().SetShowAutoGumball(true);
  const ON_UUID id = AnimatedSelectedBox();
  manager->Play();  // deselects: the auto-gumball has nothing to show
  EXPECT_TRUE(RhinoApp().AppSettings().ShowAutoGumball());
  doc->LookupObject(id)->Select(true, true);
  manager->Resume();
  EXPECT_FALSE(RhinoApp().AppSettings().ShowAutoGumball());
  manager->Pause();
  EXPECT_TRUE(RhinoApp().AppSettings().ShowAutoGumball());
  EXPECT_TRUE(manager->Gumball().IsRefreshPending());  // the object is selected again: its gumball is refreshed
}

TEST_F(GumballTest, TheResetScriptRunsAtMostOnceInAQuarterSecond) {
  vorlane::win::HostClock::Skip(1000);
  const ON_UUID id = AnimatedSelectedBox();
  RhinoApp().TakeCommandLineHistory();
  RunGumballResetScript(L"first");
  EXPECT_EQ(RhinoApp().TakeCommandLineHistory(), L"");  // version 7: nothing
  RhinoApp().SetExeVersion(8);
  // Runs with no time skipped since the version 7 call, so that call must not have started the
  // quarter-second window.
  RunGumballResetScript(L"first");
  vorlane::win::HostClock::Skip(100);
  RunGumballResetScript(L"second");
  // 300 ms after the first run, but 200 ms after the refused second one: the third gets through
  // only if a refused call leaves the window where it was.
  vorlane::win::HostClock::Skip(200);
  RunGumballResetScript(L"third");
  const std::wstring log = RhinoApp().TakeCommandLineHistory();
  EXPECT_EQ(Count(log, L"[TMN][GumballFix] AutoReset ok=0 reason=first"), 1u);
  EXPECT_EQ(Count(log, L"reason=second"), 0u);
  EXPECT_EQ(Count(log, L"[TMN][GumballFix] AutoReset ok=0 reason=third"), 1u);
  doc->LookupObject(id)->Select(false, true);
  // Puts the window well behind, so the missing log line comes from the empty selection and not
  // from the throttle.
  vorlane::win::HostClock::Skip(1000);
  RunGumballResetScript(L"none selected");
  EXPECT_EQ(Count(RhinoApp().TakeCommandLineHistory(), L"AutoReset"), 0u);
}

TEST_F(GumballTest, ThePendingConstraintRefreshWaitsForADocumentAndRunsOnce) {
  manager->RequestConstraintReapply();
  RhinoApp().SetActiveDoc(nullptr);
  manager->ApplyPendingConstraints();
  EXPECT_TRUE(manager->Transport().IsExternalTransformPending());  // kept for a later idle pass
  RhinoApp().SetActiveDoc(doc.get());
  manager->ApplyPendingConstraints();
  EXPECT_FALSE(manager->Transport().IsExternalTransformPending());
}

}  // namespace
