/*
 * Fills one manager with a wide mix of animation data, so that tests which write and read blocks
 * meet each kind of payload. A loop first builds one track per kind with shared settings and then
 * the extras that only some kinds take. Links and clips follow, since they refer to tracks by id
 * and need those tracks to exist.
 */
#include <gtest/gtest.h>

#include "block_test_support.h"
#include "on_nurbscurve.h"

void FillEveryKind(AnimationManager& m) {
  m.SetFrameRate(24.0);
  m.SetEndTime(8.0);
  m.SetLooping(true);
  for (int kind = 0; kind < kTrackTypeCount; ++kind) {
    // Ids start at 100 plus the kind, so each track of the loop sits on its own object and can be
    // found again by number.
    AnimationTrack* t = m.GetOrCreateTrack(BlockTestId(100 + kind), kind);
    t->SetDuration(2.0 + kind);
    t->SetPivot(ON_3dPoint(kind, 1, 2));
    t->SetFramePlane(ON_Plane::World_xy);
    if (kind == TrackType::BZ1Position || kind == TrackType::YD1Position) t->SetInitialPosition(ON_3dPoint(1, 2, 3));
    if (IsQuaternionKeyKind(kind)) {
      QuaternionKeyframe q;
      q.time = 0.5;
      q.position = ON_3dPoint(1, 0, 0);
      t->SetQuaternionKeys({q});
    }
    std::vector<AnimationKeyframe> keys;
    AnimationKeyframe p(0.0, KeyframeType::Position, ON_3dPoint(1, 2, 3));
    p.SetInterpolation(InterpolationType::Bezier);
    keys.push_back(p);
    AnimationKeyframe r(1.0, KeyframeType::Rotation, ON_3dPoint(0, 0, 0));
    r.SetRotation(ON_Quaternion::Rotation(0.5, ON_3dVector(0, 0, 1)));
    keys.push_back(r);
    AnimationKeyframe c(2.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
    c.SetVertexOffsets({ON_3dVector(1, 0, 0)});
    DeformationComponent d;
    d.kind = DeformationComponentKind::Grip;
    d.indexI = 3;
    d.delta = ON_3dVector(0, 0, 1);
    c.SetComponentDeltas({d});
    c.SetChannelValues({{BlockTestId(9), 0.25}});
    c.SetGripOffsets({{2, ON_3dPoint(0, 1, 0)}});
    keys.push_back(c);
    t->SetKeyframes(keys);
    if (kind == TrackType::XZ1Clip) {
      t->SetRotationAxis(0);
      t->AssignRotationClips({{0.0, 1.0}}, 180.0, false);
    }
    if (kind == TrackType::GD1Clip) {
      t->SetPathCurveId(BlockTestId(900));
      t->SetGD1Count(3);
      t->AddGD1ChainMember(BlockTestId(901), 0.5, true);
    }
    if (kind == TrackType::GD2Clip) {
      t->SetGD2PathCurveId(BlockTestId(902));
      t->SetGD2Cycles(2.0);
    }
    // Asked of the track instead of listing kinds here. The two keys run from the defaults of a to
    // time 1 with value 1.
    if (t->SupportsSpeedCurve()) {
      SpeedCurveKey a, b;
      b.t = 1.0;
      b.value = 1.0;
      t->SetSpeedCurveKeys({a, b});
    }
  }
  AnimationTrack* second = m.GetOrCreateTrack(BlockTestId(200), TrackType::Keyframe);
  // The loop put only kind 1 on object 101, so this lookup relies on TrackType::Keyframe being 1.
  m.LinkTracks(m.GetTrack(BlockTestId(101), TrackType::Keyframe)->GetTrackId(), {second->GetTrackId()});
  ON_UUID clipId;
  m.CreateClip(clipId, AnimationClip::AudioSegment, second->GetTrackId());
  AnimationClip* audio = m.FindClip(clipId);
  audio->audioDataId = BlockTestId(777);
  audio->audioSourcePath = L"C:\\sound.wav";
  audio->sourceIn = 0.5;
  audio->sourceOut = 1.5;
  // Matches the source range: 1.5 - 0.5 = 1.0.
  audio->length = 1.0;
  EmbeddedAudioData data;
  // The same id as in the clip's audioDataId, which ties the embedded bytes to that clip.
  data.dataId = BlockTestId(777);
  data.extension = L".wav";
  data.bytes = {1, 2, 3, 4, 5};
  m.Audio().SetEmbedded(data);
  m.AddClipMember(clipId, BlockTestId(300));
}
