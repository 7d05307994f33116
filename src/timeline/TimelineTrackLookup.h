#pragma once
// From a timeline track (an AnimationClip: its id is the track id of the
// whole panel) to its record, its owner AnimationTrack and its object; the
// role label a row appends to its name, read from the active document's
// "Tamsorin.ClipTypeLabel.<clip id>" and "Tamsorin.ClipTypeLabelHidden.<clip
// id>" user strings; the removal of audio clips from a track list; and the
// transfer of a clip bar's spans into a track's rotation clips. A manager
// argument may be null. UI thread only.

#include <utility>
#include <vector>

#include "on_string.h"
#include "on_uuid.h"

class AnimationClip;
class AnimationManager;
class AnimationTrack;
class CAnimationClipControl;

// (start, end) seconds, the form of AnimationTrack's rotation clips.
using ClipSpan = std::pair<double, double>;

// The clip record, or null without a manager, for a nil id or an unknown one.
const AnimationClip* FindTimelineTrack(AnimationManager* manager, const ON_UUID& trackId);
// The clip's owner track id; nil when the clip is not found.
ON_UUID GetTimelineTrackOwnerId(AnimationManager* manager, const ON_UUID& trackId);
// The owner AnimationTrack; null without a manager, clip or owner.
AnimationTrack* GetTimelineTrackAnimation(AnimationManager* manager, const ON_UUID& trackId);
// The first member object of the clip; nil for null or a clip without members.
ON_UUID GetFirstMemberObjectId(const AnimationClip* clip);

ON_wString ClipTypeLabelKey(const ON_UUID& clipId);
ON_wString ClipTypeLabelHiddenKey(const ON_UUID& clipId);

// The role label of a track: empty when the hidden string holds anything
// but "", "0" or "false"; the stored role translated (GD1, XZ1) or as stored
// (GD2, BZ1, YD1 in upper case, other text trimmed); else the default label.
// A nil id or no active document gives the default label.
ON_wString GetTrackRoleLabel(AnimationManager* manager, const ON_UUID& trackId);
// "Curl" for a clip owned by a Curl track, else by clip kind: "Rotation",
// "Audio" or "Keyframe" (also for no clip).
ON_wString GetClipTypeDefaultLabel(AnimationManager* manager, const ON_UUID& trackId);
// The label a stored role text gives; empty for an empty or blank role.
ON_wString RoleLabelOfStoredText(const ON_wString& storedRole);
// Whether a stored hidden text hides the label: anything after trimming but
// "", "0" and "false" (any case).
bool RoleLabelHiddenBy(const ON_wString& storedHidden);

// Drops the audio clips (kind 2), keeping the order of the rest.
void RemoveAudioClips(std::vector<AnimationClip>& clips);

// The bar's clips as (start, start + length), in the bar's order; with
// skipEmpty, clips of length 0 or less are left out.
std::vector<ClipSpan> CollectClipSpans(const CAnimationClipControl& clipBar, bool skipEmpty);
// True when the sizes differ or a start or end differs by more than 1e-6 s.
bool ClipSpansDiffer(const std::vector<ClipSpan>& a, const std::vector<ClipSpan>& b);
// Writes the spans as the track's rotation clips (keeping its angle): an XZ1
// track stores them as given and rebuilds its rotation keys; other kinds go
// through SetRotationClips (ordered, empty ones dropped, sorted). With
// onlyIfChanged, spans equal to the track's clips change nothing (false).
bool ApplyClipSpansToTrack(AnimationTrack& track, const std::vector<ClipSpan>& spans, bool onlyIfChanged);
