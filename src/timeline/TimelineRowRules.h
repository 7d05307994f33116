#pragma once
// The track list's rules that need no window: how the view follows the
// animation range on a refresh, what a row strip shows of its track (key
// times on the frame grid, key colour), how a rotation row labels and
// colours its spans, and how a row strip's edited keys map back onto the
// track's frames. The dialog feeds in the manager's numbers and moves its
// widgets to what comes out.

#include <cstdint>
#include <utility>
#include <vector>

#include "animation/TrackKinds.h"
#include "on_string.h"
#include "win_user.h"

class AnimationTrack;

namespace timeline {

// ---- view range on a refresh ----

// The view follows the animation range [max(0, start), max(start + 0.1,
// end)]: a view narrower than a tenth of that span (the unset 0..0
// included) becomes the range; a view lying wholly after it moves its start
// to the range's start; then a view narrower than 2 s is widened to 2 s.
void FollowAnimationRange(double managerStart, double managerEnd, double& viewStart, double& viewEnd);

// ---- what a row shows of its track ----

// What a row's name label shows: "NAME (ROLE)", or NAME alone when the role
// is empty or the name itself (ignoring case). A name is a document string
// of any length, so the text is cut to no more characters than the label has
// pixels: no glyph is narrower than a pixel, so nothing cut could show, and
// painting measures only what fits in the row.
ON_wString RowLabelText(const ON_wString& name, const ON_wString& role, int labelWidthPixels);

// The track's look as the strip and the clip bar colour it.
struct TrackLook {
  int kind = TrackType::Keyframe;
  bool historyDriven = false;
  bool quaternionKeys = false;
  bool gravity = false;    // kind GravitySim or gravity parameters on a key
  bool relax = false;      // a relax clip
  bool rigidPush = false;  // the row's clip is a rigid push bake's
  bool enabled = true;
};
TrackLook TrackLookOf(const AnimationTrack& track);

inline constexpr COLORREF kHistoryKeyColour = RGB(170, 230, 170);
inline constexpr COLORREF kQuaternionKeyColour = RGB(156, 89, 209);
inline constexpr COLORREF kOffsetKeyColour = RGB(0, 122, 204);  // BZ1 and YD1 keys, XZ1 spans
inline constexpr COLORREF kGravityColour = RGB(255, 149, 0);
inline constexpr COLORREF kRelaxColour = RGB(255, 45, 85);
inline constexpr COLORREF kRigidPushColour = RGB(80, 200, 255);
inline constexpr COLORREF kDisabledKeyColour = RGB(170, 170, 170);

// The first matching rule of history, quaternion keys, offset kinds,
// gravity, relax, else the palette's key colour; a disabled track is grey.
COLORREF KeyColourOf(const TrackLook& look, COLORREF paletteKeyColour);

// Label and colour of a rotation row's spans, each by its own first
// matching rule (the label: GD1 chain, relax, gravity, rigid push, rotation;
// the colour: XZ1, relax, gravity, rigid push, the palette's clip colour).
struct SpanStyle {
  ON_wString label;
  COLORREF colour = 0;
};
SpanStyle SpanStyleOf(const TrackLook& look, COLORREF paletteClipColour);

// A rate that is not above 0 (or not finite) counts as 30.
double RowFrameRate(double fps);
// The key times a strip shows for the track: frame / fps for each distinct
// frame FrameIndexOfTime(t, fps) of its finite keyframe times, then of its
// quaternion key times when it uses them; in that order, each frame once.
std::vector<double> TrackKeyTimesOnGrid(const AnimationTrack& track, double fps);

// ---- a row strip's edit written back ----

// The sorted distinct frames FrameIndexOfTime(t, fps) of the finite times: a key
// whose time is not finite has no frame, on either side of a comparison.
std::vector<std::int64_t> DistinctFrames(const std::vector<double>& times, double fps);
// The sorted distinct frames of the track's keyframes, with its quaternion
// keys when it uses them; times that are not finite are skipped.
std::vector<std::int64_t> TrackFrames(const AnimationTrack& track, double fps);

struct FrameDiff {
  std::vector<std::int64_t> removed;  // in the old frames only, ascending
  std::vector<std::int64_t> added;    // in the new frames only, ascending
};
FrameDiff DiffFrames(const std::vector<std::int64_t>& oldFrames, const std::vector<std::int64_t>& newFrames);

// Each removed frame in ascending order takes the nearest frame left of the
// added ones (the smaller on a tie) until none is left: (from, to) pairs.
std::vector<std::pair<std::int64_t, std::int64_t>> PairMovedFrames(const std::vector<std::int64_t>& removed,
                                                                   const std::vector<std::int64_t>& added);

}  // namespace timeline
