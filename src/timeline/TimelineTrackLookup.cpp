/*
 * Finds timeline clips and the animation tracks that own them, chooses the label a row shows, and
 * carries clip spans between the clip bar and a track. Lookups go from clip id to clip to owner id
 * to track, and a missing step ends in null or a nil id. GetTrackRoleLabel lets texts stored in
 * the active document override the label derived from the track and clip kinds. CollectClipSpans
 * reads the bar, and ApplyClipSpansToTrack writes such spans to the track, using ClipSpansDiffer
 * when it is to skip an unchanged list.
 */
#include "timeline/TimelineTrackLookup.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/Localization.h"
#include "rhinoSdk.h"
#include "simulation/BakeClip.h"
#include "timeline/AnimationClipControl.h"
#include "timeline/TimelineRowRules.h"

namespace {

constexpr double kSpanTolerance = 1e-6;  // seconds; closer spans count as equal

ON_wString TrimmedName(ON_wString text) {
  text.TrimLeftAndRight();
  return text;
}

}  // namespace

// ---- lookups ----

const AnimationClip* FindTimelineTrack(AnimationManager* manager, const ON_UUID& trackId) {
  if (!manager || ON_UuidIsNil(trackId)) return nullptr;
  return manager->FindClipConst(trackId);
}

ON_UUID GetTimelineTrackOwnerId(AnimationManager* manager, const ON_UUID& trackId) {
  const AnimationClip* clip = FindTimelineTrack(manager, trackId);
  return clip ? clip->ownerTrackId : ON_nil_uuid;
}

AnimationTrack* GetTimelineTrackAnimation(AnimationManager* manager, const ON_UUID& trackId) {
  if (!manager) return nullptr;
  // The id passed in names a clip, not an animation track, so the track is reached through the
  // clip's owner id.
  const ON_UUID owner = GetTimelineTrackOwnerId(manager, trackId);
  if (ON_UuidIsNil(owner)) return nullptr;
  return manager->GetTrackById(owner);
}

ON_UUID GetFirstMemberObjectId(const AnimationClip* clip) {
  if (!clip || clip->members.empty()) return ON_nil_uuid;
  return clip->members.front();
}

// ---- role labels ----

ON_wString ClipTypeLabelKey(const ON_UUID& clipId) {
  return ON_wString::FormatToString(L"Tamsorin.ClipTypeLabel.%ls", ON_UuidToString(clipId).Array());
}

ON_wString ClipTypeLabelHiddenKey(const ON_UUID& clipId) {
  return ON_wString::FormatToString(L"Tamsorin.ClipTypeLabelHidden.%ls", ON_UuidToString(clipId).Array());
}

bool RoleLabelHiddenBy(const ON_wString& storedHidden) {
  const ON_wString value = TrimmedName(storedHidden);
  if (value.IsEmpty()) return false;
  // Any other non-blank text hides the label: "1" and "no" both do, while " False " does not,
  // because blanks are trimmed and case is ignored.
  return !value.EqualOrdinal(L"0", true) && !value.EqualOrdinal(L"false", true);
}

ON_wString RoleLabelOfStoredText(const ON_wString& storedRole) {
  const ON_wString role = TrimmedName(storedRole);
  if (role.IsEmpty()) return ON_wString();
  if (role.EqualOrdinal(L"GD1", true)) return Tr("ui.trackrole.gd1", L"Track Chain");
  if (role.EqualOrdinal(L"XZ1", true)) return Tr("ui.trackrole.xz1", L"Rotation");
  // These codes are shown untranslated but in a fixed spelling, so a stored "bz1" appears as
  // "BZ1". Other text is returned as the user's own label, only trimmed.
  for (const wchar_t* upper : {L"GD2", L"BZ1", L"YD1"}) {
    if (role.EqualOrdinal(upper, true)) return ON_wString(upper);
  }
  return role;
}

ON_wString GetClipTypeDefaultLabel(AnimationManager* manager, const ON_UUID& trackId) {
  const AnimationClip* clip = FindTimelineTrack(manager, trackId);
  // The manager needs no null check here, because a clip is only found when there is one.
  const AnimationTrack* owner =
      clip && ON_UuidIsNotNil(clip->ownerTrackId) ? manager->FindTrackById(clip->ownerTrackId) : nullptr;
  // A role in the track kind table takes precedence over the clip's kind; the switch below is
  // reached only when there is no owner, no row or no role key.
  if (const TrackKindRow* row = owner ? FindTrackKind(owner->GetKind()) : nullptr; row && row->roleKey)
    return Tr(row->roleKey, row->role);
  // An unknown clip id is treated as a keyframe segment, so the row still gets a label.
  switch (clip ? clip->kind : AnimationClip::KeyframeSegment) {
    case AnimationClip::RotationSegment:
      // A simulation's bake plays on a rotation clip: the row names what its
      // clip bar shows (Gravity Collision, Relax, Rigid Push), not the kind.
      if (owner) {
        timeline::TrackLook look = timeline::TrackLookOf(*owner);
        // The push flag is taken from this clip, while the rest of the look comes from the whole
        // track.
        look.rigidPush = IsRigidPushClip(*clip);
        if (look.gravity || look.relax || look.rigidPush) return timeline::SpanStyleOf(look, 0).label;
      }
      return Tr("ui.cliptype.rotation", L"Rotation");
    case AnimationClip::AudioSegment: return Tr("ui.cliptype.audio", L"Audio");
    default: return Tr("ui.cliptype.keyframe", L"Keyframe");
  }
}

ON_wString GetTrackRoleLabel(AnimationManager* manager, const ON_UUID& trackId) {
  const CRhinoDoc* doc = RhinoApp().ActiveDoc();
  if (ON_UuidIsNotNil(trackId) && doc) {
    ON_wString hidden;
    // The hidden flag is tested first, so it wins even when a role text is stored too. The empty
    // result means that no label is shown, not that the default applies.
    if (doc->GetDocTextString(ClipTypeLabelHiddenKey(trackId).Array(), hidden) && RoleLabelHiddenBy(hidden))
      return ON_wString();
    ON_wString role;
    if (doc->GetDocTextString(ClipTypeLabelKey(trackId).Array(), role)) {
      ON_wString label = RoleLabelOfStoredText(role);
      // A stored role that is blank after trimming falls through to the default label.
      if (!label.IsEmpty()) return label;
    }
  }
  return GetClipTypeDefaultLabel(manager, trackId);
}

// ---- lists and spans ----

void RemoveAudioClips(std::vector<AnimationClip>& clips) {
  // The remaining clips keep their relative order.
  clips.erase(std::remove_if(clips.begin(), clips.end(),
                             [](const AnimationClip& clip) { return clip.kind == AnimationClip::AudioSegment; }),
              clips.end());
}

std::vector<ClipSpan> CollectClipSpans(const CAnimationClipControl& clipBar, bool skipEmpty) {
  std::vector<ClipSpan> spans;
  const int count = std::max(0, clipBar.GetClipCount());
  spans.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    CString name;
    double start = 0.0, length = 0.0;
    clipBar.GetClip(i, name, start, length);
    // The negated test drops NaN lengths along with zero and negative ones. Once a clip is
    // skipped, positions in the result no longer match the bar's clip indices.
    if (skipEmpty && !(length > 0.0)) continue;
    spans.emplace_back(start, start + length);
  }
  return spans;
}

// Compares position by position, so the same spans in another order count as different.
bool ClipSpansDiffer(const std::vector<ClipSpan>& a, const std::vector<ClipSpan>& b) {
  if (a.size() != b.size()) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Written so that a NaN on either side counts as a difference.
    if (!(std::fabs(a[i].first - b[i].first) <= kSpanTolerance)) return true;
    if (!(std::fabs(a[i].second - b[i].second) <= kSpanTolerance)) return true;
  }
  return false;
}

// Returns false only when onlyIfChanged is set and the spans match within the tolerance; otherwise
// the track's whole clip list is replaced, and an empty list of spans clears it.
bool ApplyClipSpansToTrack(AnimationTrack& track, const std::vector<ClipSpan>& spans, bool onlyIfChanged) {
  if (onlyIfChanged) {
    std::vector<ClipSpan> current;
    for (const RotationClip& clip : track.RotationClips()) current.emplace_back(clip.start, clip.end);
    if (!ClipSpansDiffer(current, spans)) return false;
  }
  std::vector<RotationClip> clips;
  clips.reserve(spans.size());
  for (const ClipSpan& span : spans) clips.push_back(RotationClip{span.first, span.second});
  // The spans carry no angle, so the track's current one is read before the clips are replaced and
  // handed back with them.
  const double angle = track.GetRotationClipAngle();
  if (track.GetKind() != TrackType::XZ1Clip) {
    track.SetRotationClips(clips, angle);
  } else {
    // Tracks of this kind take a separate path: the last argument is true only if clips remain,
    // and the rotation keys are rebuilt afterwards because they must follow the newly assigned
    // clips.
    track.AssignRotationClips(clips, angle, !clips.empty());
    track.RebuildRotationKeys();
  }
  return true;
}
