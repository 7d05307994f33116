/*
 * Turns typed texts into track values and control sizes into rectangles, using nothing but its
 * arguments. On a commit ReadGD1Fields runs first; its length goes through LengthRescaleRatio, and
 * its start offset through StartFractionForOffset once the path has its final length. A refresh
 * goes the other way, from stored values to shown ones. The layout settles the scale, then sizes
 * and scroll position, and then places controls from top to bottom, since each step uses the
 * results before it.
 */
#include "panels/GD1InspectorRules.h"

#include <algorithm>
#include <cmath>

#include "common/Localization.h"
#include "evaluation/GD1Chains.h"
#include "panels/InspectorFieldRules.h"

namespace inspectors {

// ---- field commit ----

GD1FieldCommit ReadGD1Fields(const GD1FieldValues& stored, const GD1FieldTexts& texts) {
  GD1FieldCommit commit;
  // Starting from the stored values keeps an untouched field exact; its text holds only six digits
  // and would lose precision if read back.
  commit.values = stored;
  GD1FieldValues& v = commit.values;
  if (texts.count.changed) {
    int count = stored.count;
    if (ParseIntField(texts.count.text, count)) v.count = std::clamp(count, kGD1MinCount, kGD1MaxCount);
  }
  if (texts.spacing.changed) {
    double spacing = stored.spacing;
    // The sum with 0.0 turns a negative zero, which passes the test against 0.0, into plain zero.
    // Infinity and NaN end as 0.
    if (ParseDoubleField(texts.spacing.text, spacing))
      v.spacing = (!std::isfinite(spacing) || spacing < 0.0) ? 0.0 : spacing + 0.0;
  }
  if (texts.cycles.changed) {
    double cycles = stored.cycles;
    if (ParseDoubleField(texts.cycles.text, cycles))
      v.cycles = (!std::isfinite(cycles) || cycles < kGD1MinCycles) ? kGD1MinCycles : cycles;
  }
  if (texts.startOffset.changed) {
    double offset = stored.startOffset;
    if (ParseDoubleField(texts.startOffset.text, offset)) v.startOffset = std::isfinite(offset) ? offset + 0.0 : 0.0;
  }
  if (texts.length.changed) {
    double length = 0.0;
    if (ParseDoubleField(texts.length.text, length) && std::isfinite(length) && length > kPositiveEpsilon)
      commit.length = length;
  }
  return commit;
}

double StartFractionForOffset(double startOffset, double curveLength, bool closed, double currentFraction) {
  // An unmeasured path arrives here with length 0; keeping the current fraction avoids a division
  // by zero and a jump to the start.
  if (!std::isfinite(startOffset) || !std::isfinite(curveLength) || curveLength <= kPositiveEpsilon)
    return currentFraction;
  // On a path of length 10, an offset of 12 gives 1.2, which becomes 0.2 when closed and 1 when
  // open; -2.5 gives 0.75 or 0.
  const double fraction = startOffset / curveLength;
  if (closed) return WrapUnit(fraction);
  return std::clamp(fraction, 0.0, 1.0);
}

double ShownStartOffset(double startOffset, double startFraction, double curveLength) {
  // Without a finite stored offset the fraction is turned back into a length: 0.25 on a path of 40
  // shows 10.
  if (std::isfinite(startOffset)) return startOffset;
  if (curveLength > kPositiveEpsilon && std::isfinite(curveLength) && std::isfinite(startFraction))
    return startFraction * curveLength;
  return 0.0;
}

double LengthRescaleRatio(double typedLength, double curveLength) {
  if (!std::isfinite(typedLength) || typedLength <= kPositiveEpsilon) return 0.0;
  if (!std::isfinite(curveLength) || curveLength <= kPositiveEpsilon) return 0.0;
  const double ratio = typedLength / curveLength;
  // A typed 25 on a path of 10 gives 2.5. A ratio this close to 1 is rounding noise and not worth
  // replacing the curve for.
  if (!std::isfinite(ratio) || ratio <= kPositiveEpsilon || std::fabs(ratio - 1.0) <= 1e-9) return 0.0;
  return ratio;
}

ON_wString LengthFieldText(double length) {
  if (!std::isfinite(length) || length <= kPositiveEpsilon) return ON_wString();
  return FormatSixDigits(length);
}

ON_wString GD1RowLabel(int rowIndex) {
  // Object A is the track's main object, so row 0 starts at B and row 24 is Z; row 25 is the 27th
  // object, hence the + 2 below.
  if (rowIndex >= 0 && rowIndex < 25) return TrFormat("ui.gd1.object_letter_fmt", L"Object %c", (int)(L'B' + rowIndex));
  return TrFormat("ui.gd1.object_number_fmt", L"Object %d", rowIndex + 2);
}

// ---- layout ----

const GD1Placement* GD1Layout::Find(int id) const {
  // The pointer looks into placements and is valid only while that vector is unchanged. An id that
  // was not placed gives null.
  for (const GD1Placement& p : placements)
    if (p.id == id) return &p;
  return nullptr;
}

namespace {

// Holds the working state of one layout. The input is kept by reference and must outlive the
// object, and Run appends to m_out, so an object is good for a single run.
class GD1LayoutPass {
 public:
  explicit GD1LayoutPass(const GD1LayoutInput& input) : m_in(input) {}

  GD1Layout Run();

 private:
  int W(int id, int fallback) const {
    int w = 0, h = 0;
    return (m_in.controlSize && m_in.controlSize(id, w, h)) ? w : fallback;
  }
  int H(int id, int fallback) const {
    int w = 0, h = 0;
    return (m_in.controlSize && m_in.controlSize(id, w, h)) ? h : fallback;
  }
  int L(double v) const { return (int)std::lround(v * m_scale); }
  // A control of 14 in a row of 20 moves down 3; one taller than the row starts at the row's top
  // instead of above it.
  int Centred(int id, int top, int rowHeight) const { return top + std::max(0, (rowHeight - H(id, rowHeight)) / 2); }
  // Takes y in unscrolled content coordinates and subtracts the scroll position here alone, so
  // that position must be final before the first call.
  void Place(int id, int x, int y, int w, int h) {
    GD1Placement p;
    p.id = id;
    p.rect = RECT{x, y - m_out.scrollPosition, x + std::max(0, w), y - m_out.scrollPosition + std::max(0, h)};
    m_out.placements.push_back(p);
  }
  void Hide(int id) {
    GD1Placement p;
    p.id = id;
    p.shown = false;
    m_out.placements.push_back(p);
  }
  void PlaceLabelEditPair(int label, int edit, int x, int w, int top, int rowHeight);

  const GD1LayoutInput& m_in;
  GD1Layout m_out;
  double m_scale = 1.0;
  int m_gap = 0;
};

// The edit takes its width first and sits at the right end of the cell; the label gets what is
// left. At scale 1, a cell of 100 with an edit of 40 leaves 100 - 40 - 6 = 54 for the label.
void GD1LayoutPass::PlaceLabelEditPair(int label, int edit, int x, int w, int top, int rowHeight) {
  // The upper bound is raised to L(30) for narrow cells, because std::clamp is undefined when its
  // bounds cross.
  const int editWidth = std::clamp(W(edit, L(40)), L(30), std::max(L(30), w));
  const int textWidth = m_in.labelTextWidth ? m_in.labelTextWidth(label) : 0;
  const int labelWidth = std::min(std::max(W(label, L(30)), textWidth), std::max(0, w - editWidth - m_gap));
  if (labelWidth >= L(10))
    Place(label, x, Centred(label, top, rowHeight), labelWidth, H(label, L(10)));
  else
    Hide(label);
  Place(edit, x + std::max(0, w - editWidth), Centred(edit, top, rowHeight), editWidth, H(edit, L(14)));
}

GD1Layout GD1LayoutPass::Run() {
  const int width = m_in.width;
  // 1. Scale from the Count edit's height.
  m_scale = std::max(14, H(kGD1CountEdit, 14)) / 14.0;
  if (!std::isfinite(m_scale) || m_scale < 1.0) m_scale = 1.0;
  m_out.scale = m_scale;
  const int M = L(12), MR = L(12), T = L(10), G = L(6), V = L(6);
  m_gap = G;
  // 2. Button column.
  int BW = std::max({W(kGD1ReselectCurveButton, L(48)), W(kGD1ReselectObjectButton, L(48)), L(48)});
  BW = std::max(BW, L(22) + m_in.addObjectTextWidth);
  BW = std::clamp(BW, L(44), L(140));
  const int BH = std::max({H(kGD1ReselectCurveButton, L(14)), H(kGD1ReselectObjectButton, L(14)), L(14)});
  // 3. Name, edit and label columns.
  const int P = std::max(L(90), std::max(L(120), W(kGD1CurveButton, L(160))) / 2);
  const int EW = std::max(L(40), W(kGD1StartOffsetEdit, L(40)));
  const int EH = std::max(L(14), H(kGD1StartOffsetEdit, L(14)));
  const int LLW = W(kGD1LengthLabel, L(36)), LLH = H(kGD1LengthLabel, L(10));
  const int OLW = W(kGD1StartOffsetLabel, L(52)), OLH = H(kGD1StartOffsetLabel, L(10));
  // 4. Row heights.
  const int NH1 = std::max(BH, H(kGD1CurveButton, BH));
  const int NH2 = std::max(BH, H(kGD1ObjectButton, BH));
  const int R1 = std::max({NH1, BH, EH, LLH});
  const int R2 = std::max({NH2, BH, EH, OLH});
  const int R3 = std::max({H(kGD1CountEdit, L(14)), H(kGD1SpacingEdit, L(14)), H(kGD1CyclesEdit, L(14)),
                           H(kGD1CountLabel, L(10)), H(kGD1SpacingLabel, L(10)), H(kGD1CyclesLabel, L(10))});
  const int R4 = std::max({H(kGD1ReverseCheck, L(12)), H(kGD1FollowCheck, L(12)), H(kGD1LabelHintCheck, L(12))});
  const int existing = std::max(0, m_in.existingRowCount);
  const int n = std::clamp(m_in.visibleRowCount, 0, existing);
  // 5. Vertical range.
  const long long content = 2LL * T + R1 + R2 + BH + R3 + R4 + (long long)n * (V + R2) + 4LL * V;
  // Five fixed blocks have four gaps between them, and each visible row adds one more. The 64-bit
  // sum is capped at 2^30 to fit an int.
  m_out.contentHeight = (int)std::min<long long>(content, 1 << 30);
  const int page = std::max(0, m_in.height);
  m_out.maximumScroll = std::max(0, m_out.contentHeight - page);
  // Shrinking content or a taller page can leave the old position past the end, so it is pulled
  // back before anything is placed.
  m_out.scrollPosition = std::clamp(m_in.scrollPosition, 0, m_out.maximumScroll);
  if (m_out.maximumScroll < 1) m_out.scrollPosition = 0;
  // 6. Columns.
  const int freeWidth = width - MR - (L(80) + M + BW + 2 * G);
  // At scale 1 with buttons of 48, an edit of 40 and a widest label of 52, width 300 leaves 136
  // and shows both, 240 leaves 76 and shows the edit only, 200 leaves 36 and shows neither.
  const bool showEdit = freeWidth >= EW;
  const bool showLabel = freeWidth >= G + EW + std::max(LLW, OLW);
  const int EX = showEdit ? std::max(M, width - MR - EW) : std::max(M, width - MR);
  const int LLX = showLabel ? std::max(M, EX - G - LLW) : EX;
  const int OLX = showLabel ? std::max(M, EX - G - OLW) : EX;
  // Both rows use the narrower result, so the buttons line up even though the two labels may
  // differ in width.
  const int NW = std::min({P, std::max(L(80), LLX - BW - 2 * G - M), std::max(L(80), OLX - BW - 2 * G - M)});
  const int BX = M + NW + G;
  int y = T;
  // 8. Curve row.
  Place(kGD1CurveButton, M, Centred(kGD1CurveButton, y, R1), NW, NH1);
  Place(kGD1ReselectCurveButton, BX, Centred(kGD1ReselectCurveButton, y, R1), BW, BH);
  if (showLabel)
    Place(kGD1LengthLabel, LLX, Centred(kGD1LengthLabel, y, R1), LLW, LLH);
  else
    Hide(kGD1LengthLabel);
  if (showEdit)
    Place(kGD1LengthEdit, EX, Centred(kGD1LengthEdit, y, R1), EW, EH);
  else
    Hide(kGD1LengthEdit);
  y += V + R1;
  // 9. Object A row.
  Place(kGD1ObjectButton, M, Centred(kGD1ObjectButton, y, R2), NW, NH2);
  Place(kGD1ReselectObjectButton, BX, Centred(kGD1ReselectObjectButton, y, R2), BW, BH);
  if (showLabel)
    Place(kGD1StartOffsetLabel, OLX, Centred(kGD1StartOffsetLabel, y, R2), OLW, OLH);
  else
    Hide(kGD1StartOffsetLabel);
  if (showEdit)
    Place(kGD1StartOffsetEdit, EX, Centred(kGD1StartOffsetEdit, y, R2), EW, EH);
  else
    Hide(kGD1StartOffsetEdit);
  y += V + R2;
  // 10. Object rows, centred as the row-2 control of the same column.
  for (int i = 0; i < existing; ++i) {
    if (i >= n) {
      Hide(kGD1RowNameFirst + i);
      Hide(kGD1RowDeleteFirst + i);
      Hide(kGD1RowLabelFirst + i);
      Hide(kGD1RowOffsetFirst + i);
      continue;
    }
    // Size and centring come from the Object A row's controls, so the rows match it whatever size
    // their own controls have.
    Place(kGD1RowNameFirst + i, M, Centred(kGD1ObjectButton, y, R2), NW, NH2);
    Place(kGD1RowDeleteFirst + i, BX, Centred(kGD1ReselectObjectButton, y, R2), BW, BH);
    if (showLabel)
      Place(kGD1RowLabelFirst + i, OLX, Centred(kGD1StartOffsetLabel, y, R2), OLW, OLH);
    else
      Hide(kGD1RowLabelFirst + i);
    if (showEdit)
      Place(kGD1RowOffsetFirst + i, EX, Centred(kGD1StartOffsetEdit, y, R2), EW, EH);
    else
      Hide(kGD1RowOffsetFirst + i);
    y += V + R2;
  }
  // 11. Add object, centred.
  Place(kGD1AddObjectButton, M + std::max(0, (width - 2 * M - BW) / 2), y, BW, BH);
  y += V + BH;
  // 12. Count, Spacing and Cycles in three cells.
  const int inner = std::max(0, std::max(0, width - M - MR) - 2 * G);
  // The last cell takes the remainder: 100 splits into 33, 33 and 34.
  const int c1 = inner / 3, c2 = inner / 3, c3 = inner - 2 * (inner / 3);
  const int x1 = M, x2 = M + c1 + G, x3 = M + c1 + G + c2 + G;
  PlaceLabelEditPair(kGD1CountLabel, kGD1CountEdit, x1, c1, y, R3);
  PlaceLabelEditPair(kGD1SpacingLabel, kGD1SpacingEdit, x2, c2, y, R3);
  PlaceLabelEditPair(kGD1CyclesLabel, kGD1CyclesEdit, x3, c3, y, R3);
  y += V + R3;
  // 13. Check boxes in the same cells.
  Place(kGD1ReverseCheck, x1, Centred(kGD1ReverseCheck, y, R4), c1, H(kGD1ReverseCheck, L(12)));
  Place(kGD1FollowCheck, x2, Centred(kGD1FollowCheck, y, R4), c2, H(kGD1FollowCheck, L(12)));
  Place(kGD1LabelHintCheck, x3, Centred(kGD1LabelHintCheck, y, R4), c3, H(kGD1LabelHintCheck, L(12)));
  return m_out;
}

}  // namespace

GD1Layout LayoutGD1Page(const GD1LayoutInput& input) { return GD1LayoutPass(input).Run(); }

}  // namespace inspectors
