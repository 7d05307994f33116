#pragma once
// The timeline panel over boxes keyed with K, as a user makes them, with the
// look-ups and the key dump the key-editing tests compare.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "keyframe_commands/KCommand.h"
#include "rh_app.h"
#include "timeline_fixture.h"

class TimelineKeyedTest : public TimelinePanelTest {
 protected:
  // A box with K keys at the given frames (30 fps), moved 0.1 along X per
  // frame at each key; the panel is refreshed.
  ON_UUID AnimatedBox(const std::vector<int>& frames, double y = 0.0) {
    std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, y, 0), ON_3dPoint(1, y + 1, 1))));
    const ON_UUID id = doc.AddBrepObject(*box)->Id();
    for (int f : frames) {
      Manager().Seek(f / 30.0);
      doc.TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(0.1 * f, 0, 0));
      std::vector<vorlane::commands::KPick> picks{{doc.LookupObject(id), false}};
      EXPECT_EQ(vorlane::commands::RunK(doc, Manager(), picks).result, CRhinoCommand::success);
      doc.TransformObject(CRhinoObjRef(id), ON_Xform::TranslationTransformation(-0.1 * f, 0, 0));
    }
    Manager().Seek(0.0);
    Panel().RefreshAndLayout();
    return id;
  }
  const AnimationTrack* TrackOf(const ON_UUID& id) { return Manager().GetTrack(id, TrackType::QuaternionKey); }
  // The timeline track (clip) whose first member is the object.
  ON_UUID ClipOf(const ON_UUID& objectId) {
    for (const AnimationClip& clip : Manager().GetAllClips())
      if (!clip.members.empty() && clip.members.front() == objectId) return clip.clipId;
    return ON_nil_uuid;
  }
  // The frames (30 fps) of the object's keys.
  std::vector<long long> Frames(const ON_UUID& id) {
    std::vector<long long> frames;
    if (const AnimationTrack* track = TrackOf(id))
      for (const QuaternionKeyframe& q : track->QuaternionKeys()) frames.push_back(std::llround(q.time * 30.0));
    return frames;
  }
  // What TMN_DumpKeys prints for the object.
  std::wstring Dump(const ON_UUID& id) {
    doc.UnselectAll();
    RhinoApp().TakeCommandLineHistory();
    const ON_wString script = ON_wString(L"TMN_DumpKeys ") + ON_UuidToString(id);
    EXPECT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), script.Array(), 0));
    return RhinoApp().TakeCommandLineHistory();
  }
  void Undo() { EXPECT_TRUE(RhinoApp().RunScript(doc.RuntimeSerialNumber(), L"_Undo", 0)); }
};
