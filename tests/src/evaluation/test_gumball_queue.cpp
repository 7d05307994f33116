// The gumball refresh queued after a user moved the one selected animated object.
#include "common/DiagnosticChannels.h"
#include "evaluation_test_support.h"

namespace {

// On for this whole program, as in the other gumball tests of this program.
const ScopedDiagChannel kQueueWorkaroundsOn(Diag::GumballWorkarounds);

class GumballQueueTest : public EvaluationTest {
 protected:
  void TearDown() override {
    RhinoApp().SetExeVersion(7);
    EvaluationTest::TearDown();
  }
};

TEST_F(GumballQueueTest, OnlyTheOneSelectedQuaternionAnimatedObjectOnLaterVersions) {
  ASSERT_TRUE(DiagOn(Diag::GumballWorkarounds));
  const ON_UUID animated = AddBox(ON_3dPoint(0, 0, 0)), plain = AddBox(ON_3dPoint(3, 0, 0));
  Animate(animated, {{0.0, {0, 0, 0}, 0.0}});
  doc->LookupObject(animated)->Select(true, true);
  manager->QueueGumballRefresh(animated);
  EXPECT_FALSE(manager->Gumball().IsRefreshPending());  // version 7
  RhinoApp().SetExeVersion(8);
  doc->LookupObject(plain)->Select(true, true);
  manager->QueueGumballRefresh(animated);
  EXPECT_FALSE(manager->Gumball().IsRefreshPending());  // two selected
  doc->UnselectAll();
  doc->LookupObject(plain)->Select(true, true);
  manager->QueueGumballRefresh(plain);
  EXPECT_FALSE(manager->Gumball().IsRefreshPending());  // not animated
  doc->UnselectAll();
  doc->LookupObject(animated)->Select(true, true);
  manager->QueueGumballRefresh(animated);
  EXPECT_TRUE(manager->Gumball().IsRefreshPending());
  manager->QueueGumballRefresh(animated);
  EXPECT_TRUE(manager->Gumball().IsRefreshPending());
}

}  // namespace
