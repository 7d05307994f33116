#pragma once
// The graph editor's geometry without a window: the plot rectangle, the part
// of curve space shown (t across, value up), the mappings between client
// pixels and curve space, grid labels, the hit test of keys and handles, and
// the handle-drag rule. The control paints and routes the mouse through it.
#include <string>
#include <vector>

class SpeedCurveKeyList;

// Client pixels; right and bottom exclusive.
struct SpeedCurvePlotRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Margins of the plot inside the control: the label column and row.
inline constexpr int kPlotMargin = 8;
inline constexpr int kValueLabelColumn = 44;
inline constexpr int kTimeLabelRow = 18;
// Pick tolerances in pixels around a key and a handle knob.
inline constexpr int kKeyPickRadius = 12;
inline constexpr int kHandlePickRadius = 10;

// The plot inside a client area of the given size; empty below 10 x 10 px.
SpeedCurvePlotRect SpeedCurvePlotFromClient(int clientWidth, int clientHeight);

// Template cards per template-list row (1 or 2) for a content width W. The
// thresholds differ by whether two columns are shown already, so a width near
// the edge keeps the count instead of flipping on every pixel; grouping by
// folder needs 40 px more; tall cards (item height above 72) stay one column.
int ChooseTemplateColumns(int contentWidth, int itemHeight, int currentColumns, bool groupByFolder);

// Orders the pair, widens it to minSpan about its middle, 0..1 when not finite.
void NormalizeViewRange(double& lower, double& upper, double minSpan);

enum EditorHitKind {
  HitNone = 0,
  HitKey = 1,
  HitInHandle = 2,
  HitOutHandle = 3,
  HitAudioBody = 4,
  HitAudioLeftEdge = 5,
  HitAudioRightEdge = 6
};

struct EditorHit {
  EditorHitKind kind = HitNone;
  int index = -1;
};

class SpeedCurveView {
 public:
  double tLo = 0.0, tHi = 1.0, vLo = 0.0, vHi = 1.0;

  // Each axis normalised with a minimum span of 1e-4.
  void SetView(double newTLo, double newTHi, double newVLo, double newVHi);

  // Integer mapping (rounded, not clamped); an invalid axis gives the plot's left or bottom.
  int MapTToX(const SpeedCurvePlotRect& plot, double t) const;
  int MapValueToY(const SpeedCurvePlotRect& plot, double value) const;
  // (0, 0) for an empty plot or an invalid view.
  void MapClientToCurve(const SpeedCurvePlotRect& plot, double x, double y, double& t, double& value) const;
  // Float mapping for drawing: points outside the view land on the plot border.
  double MapTToPlotX(const SpeedCurvePlotRect& plot, double t) const;
  double MapValueToPlotY(const SpeedCurvePlotRect& plot, double value) const;

  // Zooms by 0.9^notches about the client point; false outside the plot or for 0 notches.
  bool ZoomAt(const SpeedCurvePlotRect& plot, int x, int y, int notches);
  // The view panned from `start` so the content follows a drag of (dx, dy) pixels.
  void PanFrom(const SpeedCurveView& start, const SpeedCurvePlotRect& plot, int dx, int dy);
};

// ---- grid labels ----
// 1, 2 or 5 times a power of ten, the nearest above x (1 when x is no positive number).
double NiceStep(double x);
// "3s" on a whole second, else "2.50s".
std::wstring FormatTimeLabel(double seconds);
// "1" on a whole number, else "0.50"; a non-finite value reads 0.
std::wstring FormatValueLabel(double value);

struct ValueTick {
  double value;
  bool zero;  // draws the zero line
};
// The ticks of the value column for the view vLo..vHi (the 0 tick always when in view).
std::vector<ValueTick> ValueTicks(double vLo, double vHi);

// ---- keys and handles ----
// Where key i's in or out handle sits in curve space; false when it has none
// (no neighbour on that side, or a segment narrower than 1e-9).
bool GetHandlePoint(const SpeedCurveKeyList& keys, int i, bool inHandle, double& t, double& value);

// Handles of the selected key first, then the keys in index order.
EditorHit HitTestKeys(const SpeedCurveKeyList& keys, const SpeedCurveView& view, const SpeedCurvePlotRect& plot, int x,
                      int y);

// A handle of key i dragged to (t, value) in curve space: the weight and
// slope to store. The handle stays 1e-6 short of the neighbour and its weight
// within the segment's free share (and, for aligned handles, within that of
// the other segment too). False when nothing may change.
bool ComputeHandleDrag(const SpeedCurveKeyList& keys, int i, bool inHandle, double t, double value, double& weight,
                       double& slope);
