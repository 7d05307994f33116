// Painting of the graph editor: one off-screen bitmap of the dirty rectangle,
// a quarter grid with labels, the curve (Bezier path when the handles stay
// within the key values, else sampled), the playhead, keys and handles.
#include <algorithm>
#include <cmath>
#include <vector>

#include "speedcurve/SpeedCurveKeyList.h"
#include "speedcurve_ui/SpeedCurveEditorCtrl.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "widgets/IconButton.h"
#include "widgets/ThemePalette.h"
#include "win_gdiplus.h"

namespace {

// Paints the control in layers into a memory bitmap and copies the result to the screen in one
// step. OnPaint sets up the bitmap, and DrawContent fills the background and then draws the grid,
// the curve or the audio strip, the playhead, and last the keys and handles, so later layers cover
// earlier ones. All layers share the plot rectangle and the control's view, which DrawContent fits
// before any of them runs. Curve, playhead, keys and handles use GDI+ when it starts and plain GDI
// otherwise, so a change of look has to be made in both branches.
constexpr COLORREF kKeyOutline = RGB(60, 60, 60);
constexpr COLORREF kKeyFill = RGB(245, 245, 245);
constexpr int kSelectedKeyRadius = 9;
constexpr int kKeyRadius = 7;
constexpr int kHandleKnob = 5;

Gdiplus::Color WithAlpha(COLORREF c, BYTE alpha) {
  return Gdiplus::Color(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}

void RoundPen(Gdiplus::Pen& pen) {
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
}

// Collects the samples of a curve drawn as a polyline, leaving out those
// that lie within a quarter of a pixel of the segment that replaces them: the
// picture stays the same and the stroke has far fewer joins. Each kept point
// starts a cone of the directions that pass within the tolerance of every
// point since; a point whose direction leaves the cone ends the segment.
class PolylineThinner {
 public:
  // Holds a reference to the caller's vector, which must outlive the thinner and start empty: the
  // first Add sees an empty vector and sets the anchor.
  explicit PolylineThinner(std::vector<Gdiplus::PointF>& points) : m_points(points) {}
  void Add(Gdiplus::PointF p) {
    if (m_points.empty()) {
      m_points.push_back(p);
      m_anchor = p;
      return;
    }
    const double dx = p.X - m_anchor.X, dy = p.Y - m_anchor.Y, distance = std::hypot(dx, dy);
    // A point this close to the anchor lies within the tolerance of any segment that starts there,
    // so it does not narrow the cone. The test also keeps the asin argument below 1.
    if (distance > kTolerance) {
      const double direction = std::atan2(dy, dx);
      // Angles are compared as plain numbers, so the points must advance in x. Directions then
      // stay between -90 and 90 degrees and never cross the jump of atan2 at 180.
      if (m_coneOpen && (direction < m_low || direction > m_high)) {
        m_points.push_back(m_last);
        m_anchor = m_last;
        m_coneOpen = false;
        m_pending = false;
        // The point is added again against the new anchor. The cone is closed by now, so the
        // repeated call cannot split again and the recursion is one level deep.
        Add(p);
        return;
      }
      // The half-angle under which a quarter pixel is seen from the anchor: about 14.5 degrees at
      // distance 1, but only 1.4 at distance 10. Each point intersects its range with the cone, so
      // the cone can only get narrower.
      const double spread = std::asin(kTolerance / distance);
      m_low = m_coneOpen ? std::max(m_low, direction - spread) : direction - spread;
      m_high = m_coneOpen ? std::min(m_high, direction + spread) : direction + spread;
      m_coneOpen = true;
    }
    m_last = p;
    m_pending = true;
  }
  // Must be called after the last Add; otherwise the end of the line, still held in m_last, is
  // missing.
  void Finish() {
    if (m_pending) m_points.push_back(m_last);
    m_pending = false;
  }

 private:
  static constexpr double kTolerance = 0.25;
  std::vector<Gdiplus::PointF>& m_points;
  Gdiplus::PointF m_anchor, m_last;
  bool m_coneOpen = false;
  bool m_pending = false;
  double m_low = 0.0, m_high = 0.0;
};

void SetUpSmoothGraphics(Gdiplus::Graphics& g) {
  g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  g.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
}

}  // namespace

COLORREF BlendColor(COLORREF a, COLORREF b, double t) {
  // A t that is not finite counts as 0 and gives colour a unchanged, since std::clamp would let
  // NaN through.
  t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
  const auto mix = [t](int x, int y) {
    // Rounds to the nearest step: a channel of 240 blended to 255 by 0.6 gives 249.
    return static_cast<BYTE>(std::clamp<long>(std::lround(x + (y - x) * t), 0, 255));
  };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

COLORREF GetParentBackgroundColor(CWnd* window, CDC* dc) {
  COLORREF color = ::GetSysColor(COLOR_BTNFACE);
  if (!window || !dc || !::IsWindow(window->m_hWnd)) return color;
  CWnd* parent = window->GetParent();
  if (!parent) return color;
  // The parent's handler may change colours on the DC it is given, so the state is saved around
  // the message. The background colour has to be read before RestoreDC discards what the handler
  // set.
  const int saved = dc->SaveDC();
  const LRESULT brush = parent->SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                                            reinterpret_cast<LPARAM>(parent->m_hWnd));
  const COLORREF background = dc->GetBkColor();
  dc->RestoreDC(saved);
  LOGBRUSH info{};
  // Only a solid brush has one colour to return; for a pattern or hatched brush the DC's
  // background colour is used instead.
  if (brush && ::GetObjectW(reinterpret_cast<HGDIOBJ>(brush), sizeof info, &info) == sizeof info &&
      info.lbStyle == BS_SOLID)
    return info.lbColor;
  if (background != CLR_INVALID) return background;
  return color;
}

void CSpeedCurveEditorCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CRect dirty;
  dc.GetClipBox(&dirty);
  dirty.IntersectRect(&dirty, &client);
  // Returning here still validates the window, because CPaintDC's constructor has already begun
  // the paint.
  if (dirty.IsRectEmpty()) return;
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, dirty.Width(), dirty.Height());
  CBitmap* old = memory.SelectObject(&bitmap);
  // Shifts the origin so that drawing code can use client coordinates on a bitmap only as large as
  // the dirty part. With a dirty corner at (100, 40), that client pixel lands on bitmap pixel (0,
  // 0).
  memory.SetViewportOrg(-dirty.left, -dirty.top);
  DrawContent(memory, client);
  // The origin goes back to zero so that the copy's source (0, 0) is the bitmap's own corner.
  memory.SetViewportOrg(0, 0);
  dc.BitBlt(dirty.left, dirty.top, dirty.Width(), dirty.Height(), &memory, 0, 0, SRCCOPY);
  // A bitmap must not be deleted while selected in a DC, so the old one returns before the
  // destructors run.
  memory.SelectObject(old);
}

void CSpeedCurveEditorCtrl::DrawContent(CDC& dc, const CRect& client) {
  const COLORREF base = GetParentBackgroundColor(this, &dc);
  dc.FillSolidRect(&client, GetThemeMode() == kThemeModeDark ? base : BlendColor(base, RGB(255, 255, 255), 0.6));
  CRect edge = client;
  dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
  if (!m_owner) return;
  EnsureView();
  const double playhead = m_owner->GetPlayheadPosition();
  const double start = m_owner->GetRangeStart(), end = m_owner->GetRangeEnd();
  // The view's limits are fractions of the owner's range. For a range of 10 to 20 seconds and a
  // view from 0.2 to 0.6, the labels run from 12 to 16.
  const double secondsLeft = start + m_view.tLo * (end - start), secondsRight = start + m_view.tHi * (end - start);
  const SpeedCurvePlotRect plot = SpeedCurvePlotFromClient(client.Width(), client.Height());
  if (plot.IsEmpty()) return;
  DrawGrid(dc, plot, secondsLeft, secondsRight);
  // In audio mode the strip takes the curve's place.
  if (m_audioMode)
    DrawAudioStrip(dc, plot, m_view.tLo, m_view.tHi, start, end);
  else
    DrawCurve(dc, plot);
  DrawPlayhead(dc, plot, playhead);
  if (!m_audioMode && m_showControlPoints) {
    DrawKeys(dc, plot);
    DrawHandles(dc, plot);
  }
}

void CSpeedCurveEditorCtrl::DrawGrid(CDC& dc, const SpeedCurvePlotRect& plot, double secondsLeft, double secondsRight) {
  const ThemeAccentPalette& accent = GetThemeAccentPalette();
  const int width = plot.Width(), height = plot.Height();
  {
    CPen grid(PS_SOLID, 1, accent[kThemeOutOfRange]);
    CPen* old = dc.SelectObject(&grid);
    for (int i = 1; i <= 3; ++i) {
      // The lines divide the plot, not the view, so zooming and panning leave them in place.
      // Multiplying before dividing keeps the integer error below one pixel.
      const int x = plot.left + width * i / 4, y = plot.top + height * i / 4;
      dc.MoveTo(x, plot.top);
      dc.LineTo(x, plot.bottom);
      dc.MoveTo(plot.left, y);
      dc.LineTo(plot.right, y);
    }
    CPen axis(PS_SOLID, 1, accent[kThemeRangeLine]);
    dc.SelectObject(&axis);
    dc.MoveTo(plot.left, plot.bottom);
    dc.LineTo(plot.right, plot.bottom);
    dc.MoveTo(plot.left, plot.top);
    dc.LineTo(plot.left, plot.bottom);
    dc.SelectObject(old);
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(accent[kThemeRulerText]);
  const double times[3] = {secondsLeft, (secondsLeft + secondsRight) / 2.0, secondsRight};
  const double ts[3] = {m_view.tLo, (m_view.tLo + m_view.tHi) / 2.0, m_view.tHi};
  for (int i = 0; i < 3; ++i) {
    const std::wstring label = FormatTimeLabel(times[i]);
    CSize size;
    ::GetTextExtentPoint32W(dc.GetSafeHdc(), label.c_str(), (int)label.size(), &size);
    const int px = m_view.MapTToX(plot, ts[i]);
    // Centres the label on its position but keeps it from starting left of the client: a label 40
    // wide at x 10 would start at -10 and is moved to 0.
    dc.TextOut(std::max(0, px - (int)size.cx / 2), plot.bottom + 2, label.c_str(), (int)label.size());
  }
  CSize lineSize;
  ::GetTextExtentPoint32W(dc.GetSafeHdc(), L"Ag", 2, &lineSize);
  const int lineHeight = (int)lineSize.cy;
  CPen zeroPen(PS_SOLID, 2, accent[kThemeRangeLine]);
  for (const ValueTick& tick : ValueTicks(m_view.vLo, m_view.vHi)) {
    const int y = m_view.MapValueToY(plot, tick.value);
    const std::wstring label = FormatValueLabel(tick.value);
    // Adding the full height to the halved offset keeps the box exactly one line high for odd
    // heights too: 15 gives y - 7 to y + 8.
    CRect column(plot.left - kValueLabelColumn, y - lineHeight / 2, plot.left - 6, y - lineHeight / 2 + lineHeight);
    ::DrawTextW(dc.GetSafeHdc(), label.c_str(), (int)label.size(), &column,
                DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    if (tick.zero) {
      CPen* old = dc.SelectObject(&zeroPen);
      dc.MoveTo(plot.left, y);
      dc.LineTo(plot.right, y);
      dc.SelectObject(old);
    }
  }
}

void CSpeedCurveEditorCtrl::DrawCurve(CDC& dc, const SpeedCurvePlotRect& plot) {
  const COLORREF curve = GetThemeAccentPalette()[kThemeKeyframeMark];
  const SpeedCurveKeyList& keys = m_owner->KeyList();
  if (!EnsureGdiplus()) {
    // Two samples per pixel of plot width, and at least 128: a plot 300 wide gets 600 steps and
    // 601 points.
    const int samples = std::max(128, 2 * plot.Width());
    std::vector<POINT> points((size_t)samples + 1);
    SpeedCurveSweep sweep(keys.Keys());
    for (int j = 0; j <= samples; ++j) {
      const double t = m_view.tLo + (m_view.tHi - m_view.tLo) * j / samples;
      points[(size_t)j] = POINT{m_view.MapTToX(plot, t), m_view.MapValueToY(plot, sweep.Evaluate(t))};
    }
    CPen pen(PS_SOLID, 2, curve);
    CPen* old = dc.SelectObject(&pen);
    dc.Polyline(points.data(), (int)points.size());
    dc.SelectObject(old);
    return;
  }
  Gdiplus::Graphics g(dc.GetSafeHdc());
  g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
  g.SetCompositingQuality(Gdiplus::CompositingQualityHighQuality);
  g.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  // The strokes are wider than the line, and a zoomed view can place path points outside the plot;
  // the clip keeps both out of the label area.
  g.SetClip(Gdiplus::Rect(plot.left, plot.top, plot.Width(), plot.Height()));
  // The wide, faint pen is drawn first and the narrow, nearly opaque one over the same geometry,
  // which leaves a soft border along the line.
  Gdiplus::Pen glow(WithAlpha(curve, 90), 4.0f), line(WithAlpha(curve, 240), 2.0f);
  RoundPen(glow);
  RoundPen(line);
  const std::vector<SpeedCurveKey>& list = keys.Keys();
  if (list.size() < 2) return;

  // The Bezier form needs every control value inside the band of the key values.
  double lowest = INFINITY, highest = -INFINITY;
  for (const SpeedCurveKey& k : list)
    if (std::isfinite(k.value)) {
      lowest = std::min(lowest, k.value);
      highest = std::max(highest, k.value);
    }
  struct Segment {
    double t0, x1, x2, t1, y0, y1, y2, y3;
  };
  std::vector<Segment> segments;
  // With no finite key value the limits stay infinite and the curve is sampled instead.
  bool bezier = std::isfinite(lowest) && std::isfinite(highest);
  for (size_t i = 0; bezier && i + 1 < list.size(); ++i) {
    const SpeedCurveKey &a = list[i], &b = list[i + 1];
    const double dt = b.t - a.t;
    // Keys at the same t would divide by zero in the secant. Leaving the pair out does not break
    // the path, because GDI+ joins the next Bezier to the last point with a straight line.
    if (!std::isfinite(dt) || !(dt > 1e-12)) continue;
    double wa = std::clamp(a.outWeight, 0.0, 1.0), wb = std::clamp(b.inWeight, 0.0, 1.0);
    // The clamp has already brought infinite weights to 0 or 1, so this catches NaN and puts the
    // control point a third of the way along.
    if (!std::isfinite(wa)) wa = 1.0 / 3.0;
    if (!std::isfinite(wb)) wb = 1.0 / 3.0;
    // Weights that add up to more than the span would make the control points cross and the curve
    // run back in t. Two weights of 1 become 0.4995 each, which leaves a narrow gap between the
    // points.
    if (wa + wb > 0.999) {
      const double scale = 0.999 / (wa + wb);
      wa *= scale;
      wb *= scale;
    }
    double x1 = a.t + wa * dt, x2 = b.t - wb * dt;
    if (x2 < x1) x1 = x2 = (a.t + b.t) / 2.0;
    const double secant = (b.value - a.value) / dt;
    const double sa = std::isfinite(a.outSlope) ? a.outSlope : secant,
                 sb = std::isfinite(b.inSlope) ? b.inSlope : secant;
    // Each control value follows its key's slope over the distance in t: value 1, slope 2 and a
    // distance of 0.1 give 1.2. The secant stands in for a slope that is not finite, which aims
    // the handle straight at the other key.
    const double y1 = a.value + sa * (x1 - a.t), y2 = b.value - sb * (b.t - x2);
    // The small margin keeps rounding from rejecting a flat handle that sits exactly on the
    // highest or lowest key. A NaN control value fails both comparisons and so leads to sampling.
    const auto inside = [&](double y) { return y >= lowest - 1e-9 && y <= highest + 1e-9; };
    if (!inside(y1) || !inside(y2)) bezier = false;
    segments.push_back({a.t, x1, x2, b.t, a.value, y1, y2, b.value});
  }
  const auto px = [&](double t) { return (Gdiplus::REAL)m_view.MapTToPlotX(plot, t); };
  const auto py = [&](double v) { return (Gdiplus::REAL)m_view.MapValueToPlotY(plot, v); };
  if (bezier) {
    Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
    for (const Segment& s : segments)
      path.AddBezier(px(s.t0), py(s.y0), px(s.x1), py(s.y1), px(s.x2), py(s.y2), px(s.t1), py(s.y3));
    g.DrawPath(&glow, &path);
    g.DrawPath(&line, &path);
  } else {
    // Three samples per pixel here, against two in the GDI branch; the thinner then drops those
    // that add nothing visible.
    const int samples = std::max(128, 3 * plot.Width());
    std::vector<Gdiplus::PointF> points;
    points.reserve((size_t)samples + 1);
    SpeedCurveSweep sweep(list);
    PolylineThinner thinner(points);
    for (int j = 0; j <= samples; ++j) {
      const double t = m_view.tLo + (m_view.tHi - m_view.tLo) * j / samples;
      thinner.Add(Gdiplus::PointF(px(t), py(sweep.Evaluate(t))));
    }
    thinner.Finish();
    g.DrawLines(&glow, points.data(), (int)points.size());
    g.DrawLines(&line, points.data(), (int)points.size());
  }
  g.ResetClip();
}

void CSpeedCurveEditorCtrl::DrawPlayhead(CDC& dc, const SpeedCurvePlotRect& plot, double playhead) {
  if (!std::isfinite(playhead)) return;
  const COLORREF accent = GetThemeAccentPalette()[kThemeAccentBlue];
  // A playhead outside the view is drawn at the nearer edge: in a view from 0.2 to 0.6, position
  // 0.9 appears at 0.6. The check above is needed because std::clamp does not catch NaN.
  const int x = m_view.MapTToX(plot, std::clamp(playhead, m_view.tLo, m_view.tHi));
  if (EnsureGdiplus()) {
    Gdiplus::Graphics g(dc.GetSafeHdc());
    SetUpSmoothGraphics(g);
    Gdiplus::Pen pen(WithAlpha(accent, 230), 2.0f);
    RoundPen(pen);
    g.DrawLine(&pen, x, plot.top, x, plot.bottom);
    Gdiplus::SolidBrush brush(WithAlpha(accent, 230));
    // The tip points down, 10 pixels below the plot, from a base 10 pixels wide on its bottom
    // edge.
    const Gdiplus::Point triangle[3] = {Gdiplus::Point(x, plot.bottom + 10), Gdiplus::Point(x - 5, plot.bottom),
                                        Gdiplus::Point(x + 5, plot.bottom)};
    g.FillPolygon(&brush, triangle, 3);
    return;
  }
  CPen pen(PS_SOLID, 2, accent);
  CPen* old = dc.SelectObject(&pen);
  dc.MoveTo(x, plot.top);
  dc.LineTo(x, plot.bottom);
  dc.SelectObject(old);
  CBrush brush(accent);
  CBrush* oldBrush = dc.SelectObject(&brush);
  const POINT triangle[3] = {{x, plot.bottom + 10}, {x - 5, plot.bottom}, {x + 5, plot.bottom}};
  dc.Polygon(triangle, 3);
  dc.SelectObject(oldBrush);
}

void CSpeedCurveEditorCtrl::DrawKeys(CDC& dc, const SpeedCurvePlotRect& plot) {
  const COLORREF accent = GetThemeAccentPalette()[kThemeAccentBlue];
  const int selected = m_owner->GetSelectedKeyIndex();
  const std::vector<SpeedCurveKey>& keys = m_owner->KeyList().Keys();
  const bool gdiplus = EnsureGdiplus();
  // Stays null without GDI+, and the loop picks its branch by that. One Graphics serves all keys.
  std::unique_ptr<Gdiplus::Graphics> g;
  if (gdiplus) {
    g = std::make_unique<Gdiplus::Graphics>(dc.GetSafeHdc());
    SetUpSmoothGraphics(*g);
  }
  for (int i = 0; i < (int)keys.size(); ++i) {
    const int x = m_view.MapTToX(plot, keys[(size_t)i].t), y = m_view.MapValueToY(plot, keys[(size_t)i].value);
    const bool isSelected = i == selected;
    const int r = isSelected ? kSelectedKeyRadius : kKeyRadius;
    const COLORREF outline = isSelected ? accent : kKeyOutline;
    if (g) {
      Gdiplus::SolidBrush fill(WithAlpha(kKeyFill, 255));
      g->FillEllipse(&fill, x - r, y - r, 2 * r, 2 * r);
      Gdiplus::Pen pen(WithAlpha(outline, 255), isSelected ? 2.0f : 1.5f);
      pen.SetLineJoin(Gdiplus::LineJoinRound);
      g->DrawEllipse(&pen, x - r, y - r, 2 * r, 2 * r);
    } else {
      CPen pen(PS_SOLID, 2, outline);
      CBrush fill(kKeyFill);
      CPen* oldPen = dc.SelectObject(&pen);
      CBrush* oldBrush = dc.SelectObject(&fill);
      // GDI leaves out the right and bottom edges, so the extra 1 centres the circle on x and y:
      // radius 7 covers x - 7 to x + 7.
      dc.Ellipse(x - r, y - r, x + r + 1, y + r + 1);
      dc.SelectObject(oldBrush);
      dc.SelectObject(oldPen);
    }
  }
}

void CSpeedCurveEditorCtrl::DrawHandles(CDC& dc, const SpeedCurvePlotRect& plot) {
  const int selected = m_owner->GetSelectedKeyIndex();
  SpeedCurveKey key;
  // The owner's index is checked against the list, so a selection that no longer matches a key
  // draws nothing.
  if (selected < 0 || !m_owner->KeyList().GetKey(selected, key)) return;
  const COLORREF accent = GetThemeAccentPalette()[kThemeAccentBlue];
  const COLORREF lineColor = BlendColor(accent, RGB(255, 255, 255), 0.15);
  const int kx = m_view.MapTToX(plot, key.t), ky = m_view.MapValueToY(plot, key.value);
  for (bool in : {true, false}) {
    double ht = 0.0, hv = 0.0;
    // A side without a handle point is skipped, and the other side is still drawn.
    if (!GetHandlePoint(m_owner->KeyList(), selected, in, ht, hv)) continue;
    const int hx = m_view.MapTToX(plot, ht), hy = m_view.MapValueToY(plot, hv);
    if (EnsureGdiplus()) {
      Gdiplus::Graphics g(dc.GetSafeHdc());
      SetUpSmoothGraphics(g);
      Gdiplus::Pen line(WithAlpha(lineColor, 220), 1.25f);
      RoundPen(line);
      // The line goes first so that the knob covers its end.
      g.DrawLine(&line, kx, ky, hx, hy);
      Gdiplus::SolidBrush knob(WithAlpha(accent, 255));
      g.FillRectangle(&knob, hx - kHandleKnob, hy - kHandleKnob, 2 * kHandleKnob, 2 * kHandleKnob);
      Gdiplus::Pen outline(WithAlpha(BlendColor(accent, RGB(0, 0, 0), 0.25), 255), 1.0f);
      outline.SetLineJoin(Gdiplus::LineJoinRound);
      g.DrawRectangle(&outline, hx - kHandleKnob, hy - kHandleKnob, 2 * kHandleKnob, 2 * kHandleKnob);
    } else {
      CPen pen(PS_SOLID, 1, lineColor);
      CBrush knob(accent);
      CPen* oldPen = dc.SelectObject(&pen);
      CBrush* oldBrush = dc.SelectObject(&knob);
      dc.SetBkMode(TRANSPARENT);
      dc.MoveTo(kx, ky);
      dc.LineTo(hx, hy);
      // The extra 1 makes up for the edges GDI leaves out, so the knob spans 5 pixels on each side
      // of its centre, 11 in all.
      dc.Rectangle(hx - kHandleKnob, hy - kHandleKnob, hx + kHandleKnob + 1, hy + kHandleKnob + 1);
      dc.SelectObject(oldBrush);
      dc.SelectObject(oldPen);
    }
  }
}
