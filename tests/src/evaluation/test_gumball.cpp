#include <cstdlib>

#include "evaluation_test_support.h"

namespace {

// The switch is read once per process: it is on for this whole program, and
// the version decides.
const bool kWorkaroundsOn = (::setenv("TMN_RHINO_GUMBALL_WORKAROUNDS", "1", 1), true);

class GumballTest : public EvaluationTest {
 protected:
  void TearDown() override {
    RhinoApp().SetExeVersion(7);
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
  ASSERT_TRUE(kWorkaroundsOn);
  const ON_UUID id = AnimatedSelectedBox();
  manager->Play();
  EXPECT_FALSE(manager->IsSelectionSuspended());
  EXPECT_TRUE(doc->LookupObject(id)->IsSelected());
  manager->Stop();
  manager->ArmGumballRefresh(id);
  manager->ProcessGumballFix();
  EXPECT_FALSE(manager->IsGumballRefreshPending());
}

TEST_F(GumballTest, OnLaterVersionsTheSelectionIsSuspendedForPlaybackAndGivenBack) {
  RhinoApp().SetExeVersion(8);
  const ON_UUID id = AnimatedSelectedBox();
  manager->Play();
  EXPECT_TRUE(manager->IsSelectionSuspended());
  EXPECT_FALSE(doc->LookupObject(id)->IsSelected());
  manager->Stop();
  EXPECT_FALSE(manager->IsSelectionSuspended());
  EXPECT_TRUE(doc->LookupObject(id)->IsSelected());
}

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
  EXPECT_FALSE(manager->IsSelectionSuspended());
  manager->Stop();
}

}  // namespace
