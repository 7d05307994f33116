#pragma once
// The pure geometry of the timeline panel: which toolbar buttons fit and what
// moves into the More menu, where the ruler, rows, scroll bars and bottom
// buttons go, and the cells of one track row. The dialog feeds in the sizes
// of its windows and moves the windows to what comes out; nothing here
// touches a window, so every rule is tested on numbers.

#include <array>
#include <vector>

namespace timeline {

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const PixelRect&) const = default;
};

namespace layout {
constexpr int kOuterMargin = 12;
constexpr int kToolbarBand = 30;
constexpr int kToolbarButton = 34;
constexpr int kToolbarPitch = 34;
constexpr int kSeparatorWidth = 3;
constexpr int kSeparatorHeight = 26;
constexpr int kFrameFieldGap = 8;
constexpr int kFrameFieldHeight = 30;
constexpr int kRulerRow = 42;
constexpr int kRowHeight = 26;
constexpr int kBottomStrip = 20;
constexpr int kSplitter = 2;
constexpr int kMinimumTimeArea = 48;
constexpr int kBottomButtonGap = 4;
constexpr int kCheckCellWidth = 20;
constexpr int kDefaultTrackColumn = 180;
}  // namespace layout

// max(120, min(max(120, max(0, clientWidth - 24) - 182), width)).
int ClampTrackColumnWidth(int width, int clientWidth);

// Width of a frame field for the measured text width of its widest content.
int FrameFieldWidth(int measuredTextWidth);

// ---- toolbar ----
// Buttons of the toolbar by role; a width of 0 means the window does not exist.
enum class ToolbarButton {
  GoToStart,
  Previous,
  Play,
  Next,
  GoToEnd,
  Loop,
  AddKey,
  Export,
  BZ1,
  Preview,
  Experimental,
  Settings,
  Language,
  Announcements,
  More,
  Count
};
// Groups that move into the More menu, in the order of the panel's overflow flags.
enum class OverflowGroup { FrameFields, Experimental, Settings, Announcements, Export, Count };

struct ToolbarInput {
  int left = 0, right = 0;  // inside the margins
  std::array<int, static_cast<int>(ToolbarButton::Count)> width{};
  int startFieldWidth = 0;  // 0: the field does not exist
  int endFieldWidth = 0;
  bool compact = true;  // Experimental, language and announcements never shown
};

struct ToolbarFit {
  std::array<bool, static_cast<int>(ToolbarButton::Count)> shown{};
  bool fieldsShown = false;
  std::array<bool, static_cast<int>(OverflowGroup::Count)> overflow{};
  bool fits = false;  // false: placed anyway and may overlap
  int transportWidth = 0, rightWidth = 0, fieldsWidth = 0;
  bool Shown(ToolbarButton b) const { return shown[static_cast<int>(b)]; }
  bool Overflow(OverflowGroup g) const { return overflow[static_cast<int>(g)]; }
};

// Decides what the toolbar shows, hiding groups in a fixed order until the
// transport group, the right group and the frame fields fit side by side.
ToolbarFit FitToolbar(const ToolbarInput& input);

// ---- rows area ----
struct RowsAreaInput {
  int left = 0, right = 0;      // inside the margins
  int rowsTop = 0, bottom = 0;  // rows area (the bottom strip excluded)
  int timeLeft = 0;             // left edge of the time area
  int rowCount = 0;
  int scrollOffset = 0;
  int scrollBarWidth = 8;
};

struct RowsAreaLayout {
  bool scrollBar = false;
  int contentRight = 0;  // right edge of rows and ruler
  int scrollOffset = 0;  // clamped to the range and snapped to whole rows
  int visibleHeight = 0, contentHeight = 0;
};

RowsAreaLayout LayOutRowsArea(const RowsAreaInput& input);

// ---- one track row ----
struct RowCells {
  bool visible = false;
  int clippedBottom = 0;
  PixelRect check, name, time, label;
  int badgeSize = 0;  // 0: no badge fits
  PixelRect badge;
};

// The cells of a row at y of height h inside the visible band, with the
// badge (when the row shows one) right-aligned in the name cell.
RowCells LayOutRowCells(int left, int right, int trackColumnWidth, int y, int height, int bandTop, int bandBottom,
                        bool withBadge);

// ---- bottom strip ----
// Places the bottom buttons of the track column: the left list from the
// left edge, the right list from limitRight leftwards; a button that would
// overlap is hidden (its rectangle stays empty, shown false).
struct StripButton {
  int idealWidth = 0;
  bool shown = false;
  PixelRect rect;
};
void LayOutBottomStrip(int left, int limitRight, int bottom, std::vector<StripButton>& leftButtons,
                       std::vector<StripButton>& rightButtons);

}  // namespace timeline
