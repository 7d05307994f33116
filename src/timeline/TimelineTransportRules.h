#pragma once
// The pure rules behind the timeline's transport, timers, scrolling and
// playhead: numbers in, numbers out, so the dialog only feeds in window
// sizes and manager values and moves windows to what comes out.
#include <cstdint>
#include <vector>

#include "on_uuid.h"
#include "win_user.h"

namespace timeline {

// ---- selection poll ----
// 64-bit FNV-1a over the GUID's 16 bytes: Data1 most significant byte first,
// Data2 and Data3 likewise, then Data4[0..7].
std::uint64_t HashObjectId(const ON_UUID& id);

// The order-free signature of a set of selected objects: 0 for none.
class SelectionSignature {
 public:
  void Add(const ON_UUID& id);
  std::uint64_t Value() const;
  int Count() const { return m_count; }

 private:
  std::uint64_t m_xor = 0;
  std::uint64_t m_sum = 0;
  int m_count = 0;
};

// ---- frames (1-based numbers, as the fields and the timecode show) ----
// The time of frame number n: (max(1, n) - 1) / fps, fps 30 when it is not
// finite or not above 0.
double TimeOfDisplayFrame(int frameNumber, double fps);
// The animation range as the transport clamps into it: lo = max(0, start),
// hi = max(lo, end); non-finite values count as 0.
void TransportRange(double start, double end, double& lo, double& hi);
// The frame number of t, kept inside the frame numbers of [lo, hi].
int ClampedDisplayFrame(double t, double lo, double hi, double fps);
// t clamped into [lo, hi], snapped to the nearest frame (halves away from
// zero) and clamped again.
double SnapScrubTime(double t, double lo, double hi, double fps);
// One frame period back from t, not before lo.
double PreviousFrameTime(double t, double lo, double fps);
// One frame period on from t, not after hi (the view end when hi is not above 0).
double NextFrameTime(double t, double hi, double viewEnd, double fps);

// ---- view range ----
// The last time the view may show: the animation end (4 s when it is not
// above 0 or there is no manager), raised to every later finite key time.
double LastContentTime(bool hasManager, double managerEnd, const std::vector<double>& keyTimes);
// Shift + wheel: the view moves -notches x 10 % of its span, kept within
// [0, last - span]; false (nothing changes) for an empty view.
bool PanViewByNotches(double notches, double last, double& start, double& end);
// After a typed frame range: when lo lies outside the middle 76 % of the
// view, the view (span at least 2 s) moves so that lo sits 12 % in, kept
// within [0, last - span]. False when the view stays.
bool FollowViewToTime(double lo, double last, double& start, double& end);

// ---- horizontal scroll bar (hundredths of a second) ----
struct TimeScrollNumbers {
  int maximum = 0;  // the range is 0..maximum
  int page = 1;
  int position = 0;
};
// The content is total = the animation end (4 s without a manager or with an
// end of 0), raised to every finite key time; every conversion to int is
// clamped first, so far-off key times give a usable bar.
TimeScrollNumbers TimeScrollBarNumbers(double viewStart, double viewEnd, bool hasManager, double managerEnd,
                                       const std::vector<double>& keyTimes);
// A view start in scroll units, clamped into [minimum, maximum - page + 1].
int TimeScrollPosition(double viewStart, int minimum, int maximum, int page);
// The position a WM_HSCROLL code asks for, before clamping (line 5 % and
// page 90 % of the span); `tracked` is the thumb position for the two thumb codes.
int TimeScrollTarget(int code, int position, int tracked, double span);
// Clamps into [minimum, max(minimum, maximum - max(1, page) + 1)].
int ClampScrollPosition(int position, int minimum, int maximum, int page);

// ---- vertical scroll bar (pixels, rows of 26 px) ----
inline constexpr int kTrackRowHeight = 26;
// Clamps, snaps to a whole row ((p + 13) / 26 * 26) and clamps again.
int SnapRowScroll(int position, int minimum, int maximum, int page);
// The position a WM_VSCROLL code asks for, before snapping.
int RowScrollTarget(int code, int position, int tracked, int minimum, int maximum, int page);

// ---- playhead overlay ----
// The 2-pixel line of the current time over `area` (the band under the
// ruler), at the 13 px inset mapping; false (hidden) when the area is 26 px
// wide or less, not taller than 0, or the view is empty or inverted.
bool PlayheadLineRect(const RECT& area, double currentTime, double viewStart, double viewEnd, RECT& line);

}  // namespace timeline
