#pragma once
// The rotation (XZ1) inspector page's rules that need no window: the three
// views of one signed angle (degrees, turns, trackbar), the default rotation
// clip, the rest frame of a rotated object and the layout for a page size.
#include <utility>
#include <vector>

#include "on_plane.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "win_user.h"

class AnimationTrack;
struct TrackContext;
struct XYZFrame;

namespace inspectors {

enum XZ1ControlId : int {
  kXZ1ObjectLabel = 3440,
  kXZ1AngleEdit = 3442,
  kXZ1ApplyButton = 3445,
  kXZ1AngleTrackbar = 3454,
  kXZ1CustomAxisButton = 3491,
  kXZ1ReverseCheck = 3492,
  kXZ1CyclesEdit = 3493,
  kXZ1CyclesLabel = 3494,
  kXZ1DegreesLabel = 3495,
  kXZ1CloseButton = 2,
};

// The angle's magnitude is capped at 10,000 turns.
inline constexpr double kXZ1MaxAngle = 3600000.0;
inline constexpr double kXZ1MaxTurns = 10000.0;

// Turns as the cycles field shows them: clamped to +-10000, rounded to
// hundredths, without trailing zeros ("1.5", "3", "0.33"); empty for a value
// that is not finite.
ON_wString FormatCycles(double turns);

// The signed angle an angle entry gives: a value that is not finite is 360,
// a negative one sets reverse, the magnitude is capped at 3,600,000; negative
// when reverse ends set.
double AngleFromEntry(double value, bool reverseChecked);

// The angle a typed cycles value gives: not finite is 1 turn; clamped to
// +-10000 turns and rounded to hundredths before it is turned into degrees.
double AngleFromCycles(double turns);

// The trackbar's maximum for |angle| / 360 turns: 10 when that is not finite,
// else ceil(turns) kept within 10..10000.
int TrackbarMaximumForTurns(double absTurns);
// Its position: the nearest whole turn (halves away from zero) within 0..maximum.
int TrackbarPositionForTurns(double absTurns, int maximum);
// The angle a trackbar position stands for.
double AngleFromTrackbar(int position, bool reverse);

// The one rotation clip a track without clips gets: from start, lasting the
// track's duration past start (2 s when that is not positive or not finite),
// kept within 0.1 s..60 s.
std::pair<double, double> DefaultRotationClip(double start, double trackDuration);

// The first clip start and the last clip end of a clip list (start = s0 and
// end NaN for none); a start that is not finite is s0, a negative one 0.
void RotationClipSpan(const std::vector<std::pair<double, double>>& clips, double s0, double& start, double& end);

// The unit rotation whose matrix has the plane's axes as columns (identity
// when it cannot be made unit).
ON_Quaternion PlaneToQuaternion(const ON_Plane& plane);

// The axes of frame plane a of an object shown turned by qTrack (given in
// the axes of trackFrame) as they were at rest: the world form of the turn
// undone from a's orientation, made orthonormal. The origin stays a's.
ON_Plane RestPlane(const ON_Quaternion& qTrack, const ON_Plane& trackFrame, const ON_Plane& a);

// The frame of the track's object before the track's rotation at time t is
// applied to frame a. False (rest untouched) unless a has a valid point,
// axes and a valid plane.
bool ComputeRestFrame(const TrackContext& context, const AnimationTrack& track, double t, const XYZFrame& a,
                      XYZFrame& rest);

// ---- layout ----

struct XZ1Child {
  int id = 0;             // -1 for the unnamed labels
  RECT rect{0, 0, 0, 0};  // recorded, unscrolled
  bool visible = true;
};

struct XZ1Layout {
  std::vector<XZ1Child> children;  // new rectangles, scrolled
  int contentHeight = 0;
  int maximumScroll = 0;
  int scrollPosition = 0;
  const XZ1Child* Find(int id) const;
};

// The recorded children moved by the scroll position, then the object label,
// the angle row, the trackbar and the centred button rows fitted to width cx.
// unitLabelTextWidth: the pixels the wider of the Cycles and Degrees texts
// needs in the labels' font (0 when not measured); the two labels are at
// least that wide, so a translation or a wider font is not cut.
XZ1Layout LayoutXZ1Page(const std::vector<XZ1Child>& recorded, int cx, int cy, int scrollPosition,
                        int unitLabelTextWidth = 0);

}  // namespace inspectors
