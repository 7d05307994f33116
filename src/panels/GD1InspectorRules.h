#pragma once
// The path-follow (GD1) inspector page's rules that need no window: what a
// commit makes of the typed fields, the start fraction, the Length field's
// rescale ratio, the row labels and the layout of every control for a page
// size. The page feeds in texts and sizes and writes back what comes out.
#include <functional>
#include <vector>

#include "on_string.h"
#include "win_user.h"

namespace inspectors {

// ---- control ids of the page ----
enum GD1ControlId : int {
  kGD1CurveButton = 3400,
  kGD1ObjectButton = 3401,
  kGD1CountEdit = 3402,
  kGD1SpacingEdit = 3403,
  kGD1CyclesEdit = 3404,
  kGD1StartOffsetEdit = 3405,
  kGD1ReverseCheck = 3406,
  kGD1RefreshButton = 3407,
  kGD1FollowCheck = 3408,
  kGD1ReselectCurveButton = 3416,
  kGD1ReselectObjectButton = 3417,
  kGD1LengthEdit = 3418,
  kGD1LengthLabel = 3419,
  kGD1StartOffsetLabel = 3455,
  kGD1AddObjectButton = 3456,
  kGD1CountLabel = 3457,
  kGD1SpacingLabel = 3458,
  kGD1CyclesLabel = 3459,
  kGD1LabelHintCheck = 3490,
  kGD1RowNameFirst = 3600,
  kGD1RowOffsetFirst = 3800,
  kGD1RowDeleteFirst = 3900,
};
inline constexpr int kGD1MaxRows = 100;
inline constexpr int kGD1MinCount = 1;
inline constexpr int kGD1MaxCount = 200;
inline constexpr double kGD1MinCycles = 0.1;

// The values of a GD1 track that the page's fields edit.
struct GD1FieldValues {
  int count = 1;
  double spacing = 0.0;
  double cycles = 1.0;
  double startOffset = 0.0;  // length units; NaN when the track has none
};

// What one field holds: its text and whether the user changed it since the
// last reload wrote it (only changed fields are read).
struct GD1FieldText {
  ON_wString text;
  bool changed = false;
};

struct GD1FieldTexts {
  GD1FieldText count, spacing, cycles, startOffset, length;
};

// The outcome of a commit's field reading: the values to store (unchanged
// fields keep the track's values exactly) and the path length the user asked
// for (0 when the Length field was not changed or asks for nothing).
struct GD1FieldCommit {
  GD1FieldValues values;
  double length = 0.0;
};

// Reads the changed fields over the stored values: Count parsed as an integer
// (a text without a number gives 0) and kept within 1..200; Spacing not finite
// or below 0 gives 0; Cycles not finite or below 0.1 gives 0.1; a start offset
// that is not finite gives 0; a length not finite or not above 2^-32 gives 0.
// An empty or unparsable double keeps the stored value.
GD1FieldCommit ReadGD1Fields(const GD1FieldValues& stored, const GD1FieldTexts& texts);

// The start fraction of a start offset on a path of curveLength: wrapped into
// [0, 1) on a closed path, clamped to [0, 1] on an open one; currentFraction
// when the offset is not finite or the length is not above 2^-32.
double StartFractionForOffset(double startOffset, double curveLength, bool closed, double currentFraction);

// The start offset the page shows: the stored offset when finite, else the
// fraction times the curve length when both are known, else 0.
double ShownStartOffset(double startOffset, double startFraction, double curveLength);

// The scale factor that makes a path of curveLength as long as typedLength;
// 0 when no rescale is due (either length not above 2^-32, a ratio that is
// not finite, not above 2^-32 or within 1e-9 of 1, or a resulting length that
// is not finite).
double LengthRescaleRatio(double typedLength, double curveLength);

// The Length field's text: the length with six digits when it is finite and
// above 2^-32, else empty.
ON_wString LengthFieldText(double length);

// The label of extra-object row i: "Object B" .. "Object Z" for rows 0..24,
// then "Object 27", "Object 28", ... (translated through the checked formats).
ON_wString GD1RowLabel(int rowIndex);

// ---- layout ----

// One control's place in client coordinates (already scrolled) and whether
// it is shown; a control the layout does not decide keeps shown = true.
struct GD1Placement {
  int id = 0;
  RECT rect{0, 0, 0, 0};
  bool shown = true;
};

// What the layout reads of the page: the size of a control's window as the
// previous layout left it (false when the page has no such control), the
// width of the "Add object" text in the font of the Reselect buttons, and
// the number of object rows that exist and should be shown.
struct GD1LayoutInput {
  int width = 0;
  int height = 0;
  int scrollPosition = 0;
  int visibleRowCount = 0;
  int existingRowCount = 0;
  int addObjectTextWidth = 0;
  std::function<bool(int id, int& w, int& h)> controlSize;
  // Pixels a label's text needs in its font (0 or no function: unknown); a
  // label of the Count row gets that width when its cell has room.
  std::function<int(int id)> labelTextWidth;
};

// Row controls are named by these ids in the result: row i's name button,
// edit and Delete button by their control ids, its label by kGD1RowLabelFirst + i.
inline constexpr int kGD1RowLabelFirst = 4000;

struct GD1Layout {
  std::vector<GD1Placement> placements;
  int contentHeight = 0;
  int maximumScroll = 0;
  int scrollPosition = 0;  // clamped into 0..maximumScroll
  double scale = 1.0;
  const GD1Placement* Find(int id) const;
};

// Places every control for the page size: margins and sizes scale with the
// Count edit's height (14 pixels = 1), labels and then edits give way as the
// page narrows, rows below the visible row count are hidden.
GD1Layout LayoutGD1Page(const GD1LayoutInput& input);

}  // namespace inspectors
