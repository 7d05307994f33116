/*
 * Turns sizes into rectangles and shown flags by integer arithmetic alone. FitToolbar starts from
 * the full set its input permits and hides groups until a sum of widths fits, while the other
 * functions clamp their input and place cells or buttons directly. No state survives a call, so a
 * group hidden in a narrow panel returns by itself when a later call has the room.
 */
#include "timeline/TimelineLayout.h"

#include <algorithm>

namespace timeline {

using namespace layout;

int ClampTrackColumnWidth(int width, int clientWidth) {
  // A client width of 500 gives 500 - 24 - 182 = 294, so a width of 400 becomes 294 and one of 50
  // becomes 120. The outer max keeps the upper limit from falling below the lower one in a narrow
  // panel.
  const int upper = std::max(120, std::max(0, clientWidth - 2 * kOuterMargin) - 182);
  return std::max(120, std::min(upper, width));
}

// A text of 100 gives 146; 50 is raised to 120 and 300 is cut to 260.
int FrameFieldWidth(int measuredTextWidth) { return std::min(260, std::max(120, measuredTextWidth + 46)); }

namespace {

int Index(ToolbarButton b) { return static_cast<int>(b); }

// The fit being worked out, next to its input. The input is held by reference, so it must outlive
// this object.
struct ToolbarState {
  const ToolbarInput& in;
  ToolbarFit fit;

  int W(ToolbarButton b) const {
    const int w = in.width[Index(b)];
    // Play is shown whatever its width, so it counts with at least kToolbarButton, even for an
    // input of 0.
    return b == ToolbarButton::Play ? std::max(kToolbarButton, w) : w;
  }
  bool& S(ToolbarButton b) { return fit.shown[Index(b)]; }
  int ShownW(ToolbarButton b) const { return fit.shown[Index(b)] ? W(b) : 0; }

  void UpdateMore() {
    bool any = false;
    for (bool o : fit.overflow) any = any || o;
    // More appears only once some group has overflowed, and only if its window exists.
    S(ToolbarButton::More) = any && W(ToolbarButton::More) > 0;
  }
  // Hiding a group may bring in the More button, whose own width the next Fits counts, so a step
  // can free less than the group's width.
  void SetOverflow(OverflowGroup g) {
    fit.overflow[static_cast<int>(g)] = true;
    UpdateMore();
  }

  // Recomputes the three widths from the current flags, so it must run again after each step. Play
  // and AddKey are added without a shown test because no step hides them.
  bool Fits() {
    using B = ToolbarButton;
    fit.transportWidth = ShownW(B::GoToStart) + ShownW(B::Previous) + W(B::Play) + ShownW(B::Next) +
                         ShownW(B::GoToEnd) + ShownW(B::Loop) + kSeparatorWidth + W(B::AddKey) + ShownW(B::BZ1) +
                         (fit.Shown(B::Export) ? kSeparatorWidth + W(B::Export) : 0);
    fit.rightWidth = ShownW(B::Experimental) + ShownW(B::Settings) + ShownW(B::Language) + ShownW(B::Announcements) +
                     ShownW(B::More);
    int fields = in.startFieldWidth + in.endFieldWidth;
    if (in.startFieldWidth > 0 && in.endFieldWidth > 0) fields += kFrameFieldGap;
    fit.fieldsWidth = fit.fieldsShown ? fields : 0;
    const int divider = fit.rightWidth > 0 && fit.fieldsWidth > 0 ? kSeparatorWidth : 0;
    // With right 600, two fields of 120 and their gap (248), a divider of 3 and a right group of
    // 102, 247 pixels remain for the transport group when left is 0.
    const int available = in.right - fit.fieldsWidth - divider - fit.rightWidth;
    return available >= in.left + fit.transportWidth;
  }
};

}  // namespace

ToolbarFit FitToolbar(const ToolbarInput& input) {
  using B = ToolbarButton;
  ToolbarState st{input, {}};
  for (B b : {B::GoToStart, B::Previous, B::Next, B::GoToEnd, B::Loop, B::Export, B::Settings}) st.S(b) = st.W(b) >= 1;
  for (B b : {B::Experimental, B::Language, B::Announcements}) st.S(b) = st.W(b) >= 1 && !input.compact;
  st.S(B::Play) = true;
  st.S(B::AddKey) = st.W(B::AddKey) > 0;
  st.fit.fieldsShown = input.startFieldWidth > 0 || input.endFieldWidth > 0;

  // Each step hides one group; a group that is not shown changes nothing.
  const auto steps = std::array<void (*)(ToolbarState&), 10>{
      [](ToolbarState& s) {
        // Without this return, a panel that has no fields would still raise the overflow flag and
        // with it the More button.
        if (!s.fit.fieldsShown) return;
        s.fit.fieldsShown = false;
        s.SetOverflow(OverflowGroup::FrameFields);
      },
      [](ToolbarState& s) {
        if (!s.fit.Shown(B::Experimental)) return;
        s.S(B::Experimental) = false;
        s.SetOverflow(OverflowGroup::Experimental);
      },
      [](ToolbarState& s) {
        if (!s.fit.Shown(B::Settings)) return;
        s.S(B::Settings) = false;
        // Language has no overflow group of its own and leaves together with Settings.
        s.S(B::Language) = false;
        s.SetOverflow(OverflowGroup::Settings);
      },
      [](ToolbarState& s) {
        if (!s.fit.Shown(B::Announcements)) return;
        s.S(B::Announcements) = false;
        s.SetOverflow(OverflowGroup::Announcements);
      },
      [](ToolbarState& s) {
        if (!s.fit.Shown(B::Export)) return;
        s.S(B::Export) = false;
        s.SetOverflow(OverflowGroup::Export);
      },
      [](ToolbarState& s) { s.S(B::Preview) = false; },
      [](ToolbarState& s) { s.S(B::BZ1) = false; },
      [](ToolbarState& s) { s.S(B::Loop) = false; },
      [](ToolbarState& s) { s.S(B::Previous) = s.S(B::Next) = false; },
      [](ToolbarState& s) { s.S(B::GoToStart) = s.S(B::GoToEnd) = false; },
  };
  st.fit.fits = st.Fits();
  // Stops at the first step that makes things fit. The last five steps raise no overflow flag, so
  // what they hide gets no place in the More menu. If all steps run in vain, the smallest set is
  // returned with fits false.
  for (auto step : steps) {
    if (st.fit.fits) break;
    step(st);
    st.fit.fits = st.Fits();
  }
  return st.fit;
}

RowsAreaLayout LayOutRowsArea(const RowsAreaInput& in) {
  RowsAreaLayout out;
  const int bottom = std::max(in.rowsTop, in.bottom);
  out.visibleHeight = std::max(0, bottom - in.rowsTop);
  // Row counts come from a file: keep the product in range.
  const long long content = static_cast<long long>(std::max(0, in.rowCount)) * kRowHeight;
  // The cap of 1 << 30 also leaves headroom for int arithmetic on the height.
  out.contentHeight = static_cast<int>(std::min<long long>(content, 1 << 30));
  out.scrollBar = out.visibleHeight > 0 && out.contentHeight > out.visibleHeight;
  const int barWidth = std::max(8, in.scrollBarWidth);
  // The bar takes its width from the right, but the time area keeps at least kMinimumTimeArea.
  out.contentRight = out.scrollBar ? std::max(in.timeLeft + kMinimumTimeArea, in.right - barWidth) : in.right;
  if (out.scrollBar) {
    const int range = std::max(0, out.contentHeight - out.visibleHeight);
    // Integer division drops the partial row: an offset of 70 within the range becomes 70 / 26 *
    // 26 = 52. Without a scroll bar the offset stays 0.
    out.scrollOffset = std::max(0, std::min(range, in.scrollOffset)) / kRowHeight * kRowHeight;
  }
  return out;
}

RowCells LayOutRowCells(int left, int right, int trackColumnWidth, int y, int height, int bandTop, int bandBottom,
                        bool withBadge) {
  RowCells cells;
  // Touching an edge is not enough: a row from 0 to 26 is not visible in a band that starts at 26.
  cells.visible = y + height > bandTop && y < bandBottom;
  // Never above y, so a row that lies below the band gets cells of height 0 instead of a negative
  // one.
  cells.clippedBottom = std::max(y, std::min(y + height, bandBottom));
  const int b = cells.clippedBottom;
  const int timeLeft = left + trackColumnWidth + kSplitter;
  cells.check = {left, y, left + kCheckCellWidth, b};
  cells.name = {left + kCheckCellWidth, y, left + trackColumnWidth, b};
  cells.time = {timeLeft, y, right, b};
  cells.label = cells.name;
  const int r = std::max(0, b - y);
  // A full row of 26 gets a badge of 18, a row cut to 14 gets 12, and one cut to 13 gets none.
  cells.badgeSize = r < 14 ? 0 : std::min(18, r - 2);
  if (withBadge && cells.badgeSize > 0) {
    const int size = cells.badgeSize;
    cells.badge.right = cells.name.right - 6;
    cells.badge.left = cells.badge.right - size;
    cells.badge.top = y + (r - size) / 2;
    cells.badge.bottom = cells.badge.top + size;
    // With a name cell ending at 200, an 18 pixel badge spans 176 to 194 and the label ends at
    // 170, clear of it.
    cells.label.right = std::min(cells.label.right, cells.badge.left - 6);
  }
  return cells;
}

void LayOutBottomStrip(int left, int limitRight, int bottom, std::vector<StripButton>& leftButtons,
                       std::vector<StripButton>& rightButtons) {
  const int top = bottom - kBottomStrip;
  int x = left;
  // A button that does not fit leaves x unchanged, so a narrower one later in the list can still
  // take the space.
  for (StripButton& button : leftButtons) {
    const int w = std::max(kBottomStrip, button.idealWidth);
    button.shown = x + w <= limitRight;
    button.rect = button.shown ? PixelRect{x, top, x + w, bottom} : PixelRect{};
    if (button.shown) x += w + kBottomButtonGap;
  }
  int xr = limitRight;
  for (StripButton& button : rightButtons) {
    const int w = std::max(kBottomStrip, button.idealWidth);
    // Here x is the end of the left list including its gap, which is why that list goes first.
    // With x at 54 and limitRight at 100, a 40 wide button spans 60 to 100; the next, 20 wide,
    // would start at 36 and is hidden.
    button.shown = xr - w >= x;
    button.rect = button.shown ? PixelRect{xr - w, top, xr, bottom} : PixelRect{};
    if (button.shown) xr -= w + kBottomButtonGap;
  }
}

}  // namespace timeline
