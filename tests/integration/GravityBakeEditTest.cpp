// The undoable edit a gravity bake is: put back whole when the bake fails,
// one undo step when it succeeds.
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/AnimationUndo.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_app.h"
#include "simulation/BakeClip.h"
#include "simulation_commands/GravityCommandSupport.h"

namespace {

using vorlane::simulation::GravityBakeEdit;
using vorlane::simulation::MeasuredBody;

class GravityBakeEditTest : public LoadedPlugInTest {
 protected:
  ON_UUID Box(const wchar_t* group) {
    ON_3dmObjectAttributes attributes;
    if (group) attributes.SetUserString(L"Tamsorin.GravitySim.GroupId", group);
    return doc.AddPointObject(ON_3dPoint(1, 2, 3), &attributes)->Id();
  }
  ON_wString Group(const ON_UUID& id) {
    ON_wString value;
    doc.LookupObject(id)->Attributes().GetUserString(L"Tamsorin.GravitySim.GroupId", value);
    return value;
  }
  bool HasGroup(const ON_UUID& id) {
    ON_wString value;
    return doc.LookupObject(id)->Attributes().GetUserString(L"Tamsorin.GravitySim.GroupId", value);
  }
};

TEST_F(GravityBakeEditTest, AFailedBakePutsTheAnimationAndTheUserStringsBack) {
  const ON_UUID tagged = Box(L"old group"), plain = Box(nullptr);
  AnimationSnapshot before;
  ASSERT_TRUE(TakeAnimationSnapshot(Manager(), before));
  const unsigned int record = doc.BeginUndoRecordEx(L"TMNGravitySim");
  {
    GravityBakeEdit edit(doc, Manager(), L"TMNGravitySim");
    for (const ON_UUID& id : {tagged, plain}) {
      MeasuredBody body;
      ASSERT_TRUE(vorlane::simulation::MeasureBody(*doc.LookupObject(id), 1.0, body));
      ASSERT_NE(edit.PrepareTrack(body, GravityBakeClipStyle()), nullptr);
      edit.SetUserString(id, L"Tamsorin.GravitySim.GroupId", L"new group");
      edit.SetUserString(id, L"Tamsorin.GravitySim.GroupId", L"newer group");
    }
    // The strings are written when the bake finishes, never by a failed one.
    EXPECT_EQ(Group(tagged), L"old group");
    EXPECT_FALSE(HasGroup(plain));
    ASSERT_NE(Manager().GetTrack(tagged, TrackType::GravitySim), nullptr);
    edit.RollBack();
  }
  doc.EndUndoRecord(record);
  AnimationSnapshot after;
  ASSERT_TRUE(TakeAnimationSnapshot(Manager(), after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(Manager().GetTrack(tagged, TrackType::GravitySim), nullptr);
  EXPECT_EQ(Group(tagged), L"old group");
  EXPECT_FALSE(HasGroup(plain));
}

// A finished bake writes its last value of each string; one that changes
// neither the animation nor a string writes nothing and leaves no record.
TEST_F(GravityBakeEditTest, AFinishedBakeWritesItsStringsUnlessItChangesNothing) {
  const ON_UUID id = Box(L"old group");
  auto bake = [&](bool newTrack, const wchar_t* group) {
    const unsigned int record = doc.BeginUndoRecordEx(L"TMNGravitySim");
    {
      GravityBakeEdit edit(doc, Manager(), L"TMNGravitySim");
      MeasuredBody body;
      ASSERT_TRUE(vorlane::simulation::MeasureBody(*doc.LookupObject(id), 1.0, body));
      if (newTrack) ASSERT_NE(edit.PrepareTrack(body, GravityBakeClipStyle()), nullptr);
      edit.SetUserString(id, L"Tamsorin.GravitySim.GroupId", L"first");
      edit.SetUserString(id, L"Tamsorin.GravitySim.GroupId", group);
      edit.Finish({}, 0.0);
    }
    doc.EndUndoRecord(record);
  };
  bake(true, L"old group");  // a new track: the string is written, though it holds its value
  EXPECT_EQ(doc.UndoRecordCount(), 1);
  bake(false, L"old group");  // nothing changes
  EXPECT_EQ(doc.UndoRecordCount(), 1);
  EXPECT_EQ(Group(id), L"old group");
  bake(false, L"new group");  // the string changes
  EXPECT_EQ(doc.UndoRecordCount(), 2);
  EXPECT_EQ(Group(id), L"new group");
}

}  // namespace
