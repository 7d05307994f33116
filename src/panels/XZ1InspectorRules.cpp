/*
 * Computes the rotation page's numbers and rectangles in functions that keep no state between
 * calls. One signed angle in degrees links the three views: its sign is the direction, and the
 * conversions to turns and trackbar positions stay within 10,000 turns. The clip functions choose
 * a time span, and RestPlane does the quaternion work for ComputeRestFrame. LayoutXZ1Page copies
 * the recorded rectangles, scrolls the copy and then fits its rows to the page width.
 */
#include "panels/XZ1InspectorRules.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationTrack.h"
#include "common/TransformMath.h"
#include "common/XYZFrame.h"
#include "on_xform.h"
#include "panels/InspectorFieldRules.h"

namespace inspectors {

// ---- angle, turns and trackbar ----

namespace {
// Turns rounded to hundredths; magnitudes below 5e-7 are 0.
double RoundedTurns(double turns) {
  // NaN would pass through the clamp, so both callers deal with values that are not finite first.
  turns = std::clamp(turns, -kXZ1MaxTurns, kXZ1MaxTurns);
  double rounded = std::round(turns * 100.0) / 100.0;
  // Also turns a negative zero into a plain one: -0.004 rounds to -0.0, which would otherwise
  // print with a minus sign.
  if (std::fabs(rounded) < 5e-7) rounded = 0.0;
  return rounded;
}
}  // namespace

ON_wString FormatCycles(double turns) {
  if (!std::isfinite(turns)) return ON_wString();
  const double rounded = RoundedTurns(turns);
  ON_wString text;
  if (std::fabs(rounded - std::trunc(rounded)) < 1e-12) {
    text.Format(L"%.0f", rounded + 0.0);
    return text;
  }
  // For 1.5 the format gives 1.50, and the loop below drops the last zero.
  text.Format(L"%.2f", rounded);
  int length = text.Length();
  while (length > 0 && text.GetAt(length - 1) == L'0') --length;
  if (length > 0 && text.GetAt(length - 1) == L'.') --length;
  return ON_wString(text.Array(), length);
}

// A minus sign and a checked box do not cancel out: -90 gives -90 whether or not reverse is
// checked, and 90 with reverse checked gives -90 too.
double AngleFromEntry(double value, bool reverseChecked) {
  bool reverse = reverseChecked;
  if (!std::isfinite(value)) value = 360.0;
  if (value < 0.0) reverse = true;
  const double magnitude = std::min(std::fabs(value), kXZ1MaxAngle);
  return reverse ? -magnitude : magnitude + 0.0;
}

// Rounding comes before the multiplication, so a typed 0.333 becomes 0.33 turns and 118.8 degrees.
double AngleFromCycles(double turns) {
  if (!std::isfinite(turns)) turns = 1.0;
  double angle = RoundedTurns(turns) * 360.0;
  if (!std::isfinite(angle)) angle = 360.0;
  return std::clamp(angle, -kXZ1MaxAngle, kXZ1MaxAngle);
}

int TrackbarMaximumForTurns(double absTurns) {
  if (!std::isfinite(absTurns)) return 10;
  // Rounding up leaves room for the position: 12.5 turns give a maximum of 13 and a position of
  // 13.
  return (int)std::clamp(std::ceil(absTurns), 10.0, kXZ1MaxTurns);
}

int TrackbarPositionForTurns(double absTurns, int maximum) {
  if (!std::isfinite(absTurns)) return 0;
  const double clamped = std::clamp(absTurns, 0.0, (double)std::max(0, maximum));
  return (int)std::llround(clamped);
}

double AngleFromTrackbar(int position, bool reverse) {
  const double turns = (double)std::max(0, position);
  return (reverse ? -1.0 : 1.0) * turns * 360.0;
}

// The duration is read as an end time. Start 1 with duration 5 gives 1 to 5; start 1 with duration
// 1 gives 1 to 3; start 0 with duration 100 is cut to 0 to 60.
std::pair<double, double> DefaultRotationClip(double start, double trackDuration) {
  double length = 2.0;
  if (std::isfinite(trackDuration) && trackDuration > start + kPositiveEpsilon) length = trackDuration - start;
  length = std::clamp(length, 0.1, 60.0);
  return {start, start + length};
}

void RotationClipSpan(const std::vector<std::pair<double, double>>& clips, double s0, double& start, double& end) {
  start = s0;
  end = std::nan("");
  if (!clips.empty()) {
    start = clips.front().first;
    end = clips.front().second;
    // The list need not be sorted: clips 3 to 5 and 1 to 2 give 1 and 5.
    for (const auto& clip : clips) {
      start = std::min(start, clip.first);
      end = std::max(end, clip.second);
    }
  }
  if (!std::isfinite(start)) start = s0;
  if (start < 0.0) start = 0.0;
}

// ---- rest frame ----

ON_Quaternion PlaneToQuaternion(const ON_Plane& plane) {
  return UnitOrIdentity(RotationMatrixQuaternion(plane.xaxis, plane.yaxis, plane.zaxis));
}

ON_Plane RestPlane(const ON_Quaternion& qTrack, const ON_Plane& trackFrame, const ON_Plane& a) {
  const ON_Quaternion q = UnitOrIdentity(qTrack);
  const ON_Quaternion qP = PlaneToQuaternion(trackFrame);
  // Carries the turn from the track's axes to world axes. A conjugate is an inverse only for a
  // unit quaternion, so each factor is made unit first.
  const ON_Quaternion qW = UnitOrIdentity(qP * q * qP.Conjugate());
  const ON_Quaternion qA = PlaneToQuaternion(a);
  // Takes the turn off the shown orientation. With world track axes and a 90 degree turn about Z,
  // a shown x axis of (0,1,0) comes back as (1,0,0).
  const ON_Quaternion qR = UnitOrIdentity(qW.Conjugate() * qA);
  ON_3dVector x = qR.Rotate(ON_3dVector(1, 0, 0));
  ON_3dVector y = qR.Rotate(ON_3dVector(0, 1, 0));
  ON_3dVector z = qR.Rotate(ON_3dVector(0, 0, 1));
  OrthonormalizeAxes(x, y, z, 0.0, false);
  return PlaneFromAxes(a.origin, x, y, z);
}

bool ComputeRestFrame(const TrackContext& context, const AnimationTrack& track, double t, const XYZFrame& a,
                      XYZFrame& rest) {
  if (!a.hasPoint || !a.point.IsValid()) return false;
  if (!a.hasFrame || !a.frame.IsValid()) return false;
  ON_Xform xform;
  ON_Quaternion q = ON_Quaternion::Identity;
  // Only the rotation is used from this call; when it fails, the identity leaves the axes of a as
  // they are, apart from being made orthonormal.
  if (!track.GetTransformAtTime(context, t, xform, a.point, nullptr, &q, nullptr)) q = ON_Quaternion::Identity;
  ON_Plane aPlane = a.frame;
  aPlane.origin = a.point;
  rest = a;
  rest.hasFrame = true;
  rest.frame = RestPlane(q, track.GetOrthonormalFrame(), aPlane);
  return true;
}

// ---- layout ----

const XZ1Child* XZ1Layout::Find(int id) const {
  for (const XZ1Child& c : children)
    if (c.id == id) return &c;
  return nullptr;
}

namespace {
constexpr int kXZ1Margin = 12;
constexpr int kXZ1AngleEditWidth = 70;
// Equals the edit's width of 70 plus the margin of 12, so the edit ends at the margin; change the
// three together.
constexpr int kXZ1AngleEditFromRight = 82;
constexpr int kXZ1CyclesEditWidth = 54;
constexpr int kXZ1UnitLabelWidth = 34;

int Width(const RECT& r) { return r.right - r.left; }
void MoveLeft(RECT& r, int left) {
  const int w = Width(r);
  r.left = left;
  r.right = left + w;
}
void SetWidth(RECT& r, int width) { r.right = r.left + width; }
}  // namespace

XZ1Layout LayoutXZ1Page(const std::vector<XZ1Child>& recorded, int cx, int cy, int scrollPosition,
                        int unitLabelTextWidth) {
  const int unitLabelWidth = std::max(kXZ1UnitLabelWidth, unitLabelTextWidth);
  XZ1Layout out;
  int bottom = 0;
  bool any = false;
  for (const XZ1Child& c : recorded) {
    // The Apply and Close buttons do not count towards the scrollable height.
    if (!c.visible || c.id == kXZ1ApplyButton || c.id == kXZ1CloseButton) continue;
    bottom = any ? std::max(bottom, (int)c.rect.bottom) : (int)c.rect.bottom;
    any = true;
  }
  out.contentHeight = any ? kXZ1Margin + bottom : 0;
  const int page = std::max(0, cy);
  out.maximumScroll = std::max(0, out.contentHeight - page);
  // A stored position may be too large after the page grows: content 400, page 300 and position
  // 150 give 100.
  out.scrollPosition = std::clamp(scrollPosition, 0, out.maximumScroll);
  if (out.maximumScroll < 1) out.scrollPosition = 0;

  out.children = recorded;
  for (XZ1Child& c : out.children) {
    c.rect.top -= out.scrollPosition;
    c.rect.bottom -= out.scrollPosition;
  }
  // The returned pointers lead into out.children, which must not be resized while they are in use.
  auto find = [&out](int id) -> RECT* {
    for (XZ1Child& c : out.children)
      if (c.id == id) return &c.rect;
    return nullptr;
  };
  if (RECT* label = find(kXZ1ObjectLabel)) SetWidth(*label, std::max(0, cx - kXZ1Margin - (int)label->left));
  RECT* angle = find(kXZ1AngleEdit);
  if (angle) {
    angle->left = std::max(0, cx - kXZ1AngleEditFromRight);
    SetWidth(*angle, kXZ1AngleEditWidth);
  }
  RECT* cycles = find(kXZ1CyclesEdit);
  RECT* degrees = find(kXZ1DegreesLabel);
  RECT* cyclesLabel = find(kXZ1CyclesLabel);
  if (cycles) SetWidth(*cycles, kXZ1CyclesEditWidth);
  if (degrees) SetWidth(*degrees, unitLabelWidth);
  if (cyclesLabel) SetWidth(*cyclesLabel, unitLabelWidth);
  if (angle && cycles && degrees && cyclesLabel) {
    // Works leftwards from the angle edit. For cx 300 and 34-pixel labels the edit is at 218,
    // Degrees at 180, the cycles edit at 118 and Cycles at 80.
    int xDegrees = angle->left - (Width(*degrees) + 4);
    int xCycles = xDegrees - (Width(*cycles) + 8);
    int xLabel = xCycles - (Width(*cyclesLabel) + 4);
    // Below a width of 220 with those labels the row no longer fits, so it is packed from the left
    // edge instead: 0, 38 and 100.
    if (xLabel < 0) {
      xLabel = 0;
      xCycles = Width(*cyclesLabel) + 4;
      xDegrees = Width(*cyclesLabel) + Width(*cycles) + 12;
    }
    MoveLeft(*degrees, xDegrees);
    MoveLeft(*cycles, xCycles);
    MoveLeft(*cyclesLabel, xLabel);
  }
  // Ends level with the angle edit, so it has to follow the edit's placement.
  if (RECT* trackbar = find(kXZ1AngleTrackbar); trackbar && angle)
    SetWidth(*trackbar, std::max(0, (int)angle->right - (int)trackbar->left));
  RECT* reverse = find(kXZ1ReverseCheck);
  RECT* custom = find(kXZ1CustomAxisButton);
  if (reverse && custom) {
    const int wR = Width(*reverse);
    // The 36 is two side margins and one gap of 12. With cx 300 and a check box of 60, the button
    // is 204 wide and the pair runs from 12 to 288.
    const int wB = std::min(220, std::max(80, cx - wR - 36));
    const int x0 = std::max(12, (cx - (wB + wR + 12)) / 2);
    MoveLeft(*reverse, x0);
    custom->left = x0 + wR + 12;
    SetWidth(*custom, wB);
  }
  RECT* apply = find(kXZ1ApplyButton);
  RECT* close = find(kXZ1CloseButton);
  if (apply && close) {
    const int wA = Width(*apply), wC = Width(*close);
    const int x0 = std::max(0, (cx - (wA + wC + 12)) / 2);
    MoveLeft(*apply, x0);
    MoveLeft(*close, x0 + wA + 12);
  }
  return out;
}

}  // namespace inspectors
