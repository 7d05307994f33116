#pragma once
// The Constraints panel's rules that need no window: the type list and its
// mapping to engine types, the line-width slider's positions, who the owner
// is for a selection, what a re-target keeps, number-field reading, the
// pixel layout of the run-time controls and the width of the line style
// drop-down. The panel feeds in ids, texts and sizes and writes back what
// comes out, so each rule is tested without a window.
#include <vector>

#include "constraints/ConstraintQueries.h"
#include "on_string.h"

namespace cpanel {

// ---- control ids ----
enum ControlId : int {
  kOwnerLabel = 3600,
  kTypeCombo = 3601,
  kAddButton = 3602,
  kDeleteButton = 3604,
  kEnabledCheck = 3605,
  kTargetLabel = 3606,
  kPickButton = 3607,
  kInvertCheck = 3608,
  kFirstEdit = 3609,
  kSecondEdit = 3610,
  kDetailsText = 3611,
  kParamsGroup = 3612,
  kFirstCaption = 3613,
  kSecondCaption = 3614,
  kLineStyleCombo = 3615,
  kAxisLinkButton = 41210,
  kSliderLinkButton = 41211,
  kFixedButton = 41212,
  kGuideLineCaption = 41213,
  kLineWidthSlider = 41214,
  kLineWidthCaption = 41215,
  kLineWidthValue = 41216,
  kLookButton = 41217,
  kUnbindButton = 41218,
  kLinesButton = 41219,
};

// ---- the type list ----
// Entries of the type list: the "(Select type)" entry (index 0), then one
// per listed kind (ConstraintsPanelKinds).
int TypeCount();
struct TypeEntry {
  const wchar_t* key;
  const wchar_t* english;
  KinematicConstraintType type;
};
const TypeEntry& TypeEntryAt(int index);  // clamps to 0..TypeCount()-1
// Follow for 0, 1 and anything outside 2..TypeCount()-1.
KinematicConstraintType PanelTypeIndexToConstraintType(int index);
// 1 (Follow) for a type the list does not hold.
int ConstraintTypeToPanelTypeIndex(KinematicConstraintType type);

// ---- line styles and width ----
inline constexpr int kLineStyleCount = 6;
const wchar_t* LineStyleKey(int style);      // style clamped to 0..5
const wchar_t* LineStyleEnglish(int style);  // style clamped to 0..5
// The entry the combo shows for a stored style: the last visible one while
// the lines are hidden, clamped to 0..5.
int LineStyleComboIndex(int style, int lastVisibleStyle);
// Lines toggle: the (style, last visible) pair after one click.
struct LineStylePair {
  int style;
  int lastVisible;
};
LineStylePair ToggleLines(int style, int lastVisibleStyle);

inline constexpr int kSliderMin = 100;
inline constexpr int kSliderMax = 1000;
double SliderPosToLineWidthLevel(int pos);
int LineWidthLevelToSliderPos(double level);
int LineWidthLevelToDisplay(double level);

// ---- owner, target and kept values ----
// The owner for the selected ids (proxies already resolved, no repeats):
// a single id, or the current owner while it stays among several; nil
// otherwise.
ON_UUID OwnerFromSelection(const std::vector<ON_UUID>& selected, const ON_UUID& currentOwner);
// The one selected id other than the owner; nil unless there is exactly one.
ON_UUID TargetFromSelection(const std::vector<ON_UUID>& selected, const ON_UUID& owner);
// The first listed record of the type whose driver is the owner.
bool FindOwnerConstraint(const std::vector<KinematicConstraintInfo>& list, const ON_UUID& owner,
                         KinematicConstraintType type, KinematicConstraintInfo& out);
// The current type index after a refresh. A new owner (or a panel without
// a type yet) that drives a record of a listed type makes the first such
// type current; with no type yet, any record it drives gives its mapped
// type (Follow for unlisted kinds); otherwise the index stays.
int CurrentTypeForOwner(const std::vector<KinematicConstraintInfo>& list, const ON_UUID& owner, int currentIndex,
                        bool ownerChanged);

// What a re-target carries from the old record to the new one.
struct KeptValues {
  bool enabled = true;
  bool followRotation = false;
  bool invert = false;
  double hingeAngle = 0;  // radians
  double sliderOffset = 0;
  double screwPitch = 1;
  double screwOffset = 0;
};

// ---- number fields ----
// wcstod from the start; the default when nothing was read or not finite.
double ParseDoubleOr(const wchar_t* text, double fallback);
// A Screw pitch from its field: 1 unless the number is above 0.
double ScrewPitchFromField(const wchar_t* text);
// "%.6g" of a value; the empty text for one that is not finite (only a
// document can hold one), which the field then reads as its default.
ON_wString FormatFieldNumber(double value);
// "-" for nil, "(missing)" for no live object, the trimmed name, or the
// short id in brackets for an unnamed one.
ON_wString PanelObjectLabel(const ON_UUID& id, bool found, const wchar_t* name);

// ---- layout (pixels of the client area) ----
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
struct Size {
  int w = 0, h = 0;
};
// The ideal sizes of the buttons that have windows; a missing button has
// exists false and is skipped.
struct ButtonIdeal {
  bool exists = false;
  Size size;  // at height 34 for the icon row, 24 for the guide-line row
};
struct LayoutInput {
  int width = 0, height = 0;
  ButtonIdeal fixed, axisLink, sliderLink, look;  // icon row, in flow order
  ButtonIdeal unbind, lines;                      // guide-line row
  // Pixels the two captions' texts need in their font (0: not measured); a
  // caption is at least that wide, and what follows it moves right.
  int guideCaptionTextWidth = 0, widthCaptionTextWidth = 0;
  // Pixels the line-style combo needs to show its widest style whole: the
  // text, the drawn item's padding and the drop button (0: not measured).
  // The combo is never narrower; where the row has no room left for the
  // width slider, the width caption, slider and value take a row of their own.
  int lineStyleComboWidth = 0;
};
struct LayoutResult {
  bool placed = false;  // false for an empty client area: nothing moves
  Rect fixed, axisLink, sliderLink, look;
  Rect guideCaption, lineStyleCombo, unbind, lines, widthCaption, slider, widthValue;
  // The bottom of the guide-line rows: the parameter area starts below it.
  int guideBottom = 0;
};
LayoutResult LayoutControls(const LayoutInput& in);

// The parameter area's controls, at their template places while those fit
// the width (right edges within width - 6); otherwise a flow of rows from the
// first control's top, 6 px from the left and 6 apart, a new row where an item
// starts one (newRow) or would pass the right margin. Rows are as tall as
// their tallest item plus 6; an item wider than what is left of its row (the
// details text) is cut to it.
struct FlowItem {
  Rect place;           // template place
  bool newRow = false;  // starts a row of its own in the flow
};
std::vector<Rect> FitParameterArea(const std::vector<FlowItem>& items, int width);

// Width of the line style drop-down: twice the combo, or the widest text
// plus 56 when larger, never above the screen less 40 (when it is known).
int LineStyleDropWidth(int comboWidth, int widestTextWidth, int screenWidth);

}  // namespace cpanel
