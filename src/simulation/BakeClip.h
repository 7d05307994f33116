#pragma once
// The one timeline clip of every baked track: the simulation's label and
// colour, the baked object as member. A name the user gave the clip stays.
#include "on_color.h"
#include "on_uuid.h"

class AnimationManager;

// The constants of one simulation's clip.
struct BakeClipStyle {
  const wchar_t* labelKey;
  const wchar_t* englishLabel;
  ON_Color colour;
  int kind;  // AnimationClip::Kind of a new clip
  // False: a clip of another kind is deleted and a new one made; true: it is reused.
  bool keepsOtherKind;
  // Besides an empty name, the localized "Keyframe Segment" always gives way
  // to the label; these also let "Rotation Segment", "Keyframe Clip" and
  // "Rotation Clip" (the last two literally) give way.
  bool replacesRotationSegmentName;
  bool replacesClipNames;
};

const BakeClipStyle& GravityBakeClipStyle();
const BakeClipStyle& ImpactBakeClipStyle();
const BakeClipStyle& ElasticCurveBakeClipStyle();
const BakeClipStyle& RelaxMeshBakeClipStyle();
const BakeClipStyle& RigidPushBakeClipStyle();

class AnimationClip;
// A rotation segment in the rigid push's colour: the clip a push bake made.
// The push stores nothing else on its track, so the timeline tells its rows
// by their clip.
bool IsRigidPushClip(const AnimationClip& clip);

// The id of the track's clip (the first in clip order owned by the track),
// made when missing, with objectId added as member, the style's colour and,
// when its name is empty or a default the style replaces, the style's label.
// Nil for a nil track id or when no clip could be made.
ON_UUID CreateBakeClip(AnimationManager& manager, const BakeClipStyle& style, const ON_UUID& trackId,
                       const ON_UUID& objectId);
