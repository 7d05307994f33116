#include "constraints_ui/ConstraintsPanelRules.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "common/PluginSettings.h"
#include "constraints_ui/ConstraintsPanelKinds.h"

namespace cpanel {
namespace {

const TypeEntry kPlaceholder = {L"ui.constraints.type.placeholder", L"(Select type)", KinematicConstraintType::Follow};

struct StyleEntry {
  const wchar_t* key;
  const wchar_t* english;
};
const StyleEntry kStyles[kLineStyleCount] = {
    {L"ui.constraints.linestyle.0", L"Dashed (Default)"},
    {L"ui.constraints.linestyle.1", L"Solid"},
    {L"ui.constraints.linestyle.2", L"Endpoint Size (Direction)"},
    {L"ui.constraints.linestyle.3", L"Dashed + Arrow"},
    {L"ui.constraints.linestyle.4", L"Width Gradient (Direction)"},
    {L"ui.constraints.linestyle.5", L"Double Line (High Contrast)"},
};

// Listed types are those of indexes 1..TypeCount()-1.
int ListedIndexOf(KinematicConstraintType type) {
  for (int i = 1; i < TypeCount(); ++i)
    if (PanelKindAt(i)->entry.type == type) return i;
  return 0;
}

Rect Place(int x, int y, int w, int h) { return Rect{x, y, w, h}; }

}  // namespace

const TypeEntry& TypeEntryAt(int index) {
  const PanelKind* kind = PanelKindAt(std::clamp(index, 0, TypeCount() - 1));
  return kind ? kind->entry : kPlaceholder;
}

KinematicConstraintType PanelTypeIndexToConstraintType(int index) { return PanelKindOfIndex(index).entry.type; }

int ConstraintTypeToPanelTypeIndex(KinematicConstraintType type) {
  const int index = ListedIndexOf(type);
  return index > 0 ? index : 1;
}

const wchar_t* LineStyleKey(int style) { return kStyles[std::clamp(style, 0, kLineStyleCount - 1)].key; }
const wchar_t* LineStyleEnglish(int style) { return kStyles[std::clamp(style, 0, kLineStyleCount - 1)].english; }

int LineStyleComboIndex(int style, int lastVisibleStyle) {
  return std::clamp(style == kLineStyleHidden ? lastVisibleStyle : style, 0, kLineStyleCount - 1);
}

LineStylePair ToggleLines(int style, int lastVisibleStyle) {
  if (style == kLineStyleHidden) {
    const int last = lastVisibleStyle == kLineStyleHidden ? 0 : lastVisibleStyle;
    return {last, last};
  }
  return {kLineStyleHidden, style};
}

double SliderPosToLineWidthLevel(int pos) { return std::clamp(pos, kSliderMin, kSliderMax) / 100.0; }

int LineWidthLevelToSliderPos(double level) {
  if (std::isnan(level)) level = 1.0;
  const double pos = std::round(std::clamp(level, 1.0, 10.0) * 100.0);
  return std::clamp(static_cast<int>(pos), kSliderMin, kSliderMax);
}

int LineWidthLevelToDisplay(double level) {
  if (std::isnan(level)) return 1;
  return static_cast<int>(std::round(std::clamp(level, 1.0, 10.0)));
}

ON_UUID OwnerFromSelection(const std::vector<ON_UUID>& selected, const ON_UUID& currentOwner) {
  if (selected.size() == 1) return selected.front();
  if (selected.size() > 1 && !ON_UuidIsNil(currentOwner) &&
      std::find(selected.begin(), selected.end(), currentOwner) != selected.end())
    return currentOwner;
  return ON_nil_uuid;
}

ON_UUID TargetFromSelection(const std::vector<ON_UUID>& selected, const ON_UUID& owner) {
  if (ON_UuidIsNil(owner) || selected.size() < 2) return ON_nil_uuid;
  ON_UUID target = ON_nil_uuid;
  int others = 0;
  for (const ON_UUID& id : selected) {
    if (id == owner) continue;
    target = id;
    ++others;
  }
  return others == 1 ? target : ON_nil_uuid;
}

bool FindOwnerConstraint(const std::vector<KinematicConstraintInfo>& list, const ON_UUID& owner,
                         KinematicConstraintType type, KinematicConstraintInfo& out) {
  out = KinematicConstraintInfo();
  if (ON_UuidIsNil(owner)) return false;
  for (const KinematicConstraintInfo& info : list) {
    if (info.type == type && info.driverId == owner) {
      out = info;
      return true;
    }
  }
  return false;
}

int CurrentTypeForOwner(const std::vector<KinematicConstraintInfo>& list, const ON_UUID& owner, int currentIndex,
                        bool ownerChanged) {
  if (ON_UuidIsNil(owner)) return currentIndex;
  const KinematicConstraintInfo* first = nullptr;
  for (const KinematicConstraintInfo& info : list) {
    if (info.driverId != owner) continue;
    if (!first) first = &info;
    if ((ownerChanged || currentIndex <= 0) && ListedIndexOf(info.type) > 0) return ListedIndexOf(info.type);
  }
  if (currentIndex <= 0 && first) return ConstraintTypeToPanelTypeIndex(first->type);
  return currentIndex;
}

double ParseDoubleOr(const wchar_t* text, double fallback) {
  if (!text) return fallback;
  wchar_t* end = nullptr;
  const double value = std::wcstod(text, &end);
  if (end == text || !std::isfinite(value)) return fallback;
  return value;
}

double ScrewPitchFromField(const wchar_t* text) {
  const double pitch = ParseDoubleOr(text, 1.0);
  return pitch > 0 ? pitch : 1.0;
}

ON_wString FormatFieldNumber(double value) {
  ON_wString text;
  if (std::isfinite(value)) text.Format(L"%.6g", value);
  return text;
}

ON_wString PanelObjectLabel(const ON_UUID& id, bool found, const wchar_t* name) {
  if (ON_UuidIsNil(id)) return ON_wString(L"-");
  if (!found) return ON_wString(L"(missing)");
  ON_wString trimmed(name ? name : L"");
  trimmed.TrimLeftAndRight();
  if (!trimmed.IsEmpty()) return trimmed;
  const ON_wString idText = ON_UuidToString(id);
  ON_wString label;
  label.Format(L"[%ls]", idText.Left(8).Array());
  return label;
}

LayoutResult LayoutControls(const LayoutInput& in) {
  LayoutResult out;
  if (in.width <= 0 || in.height <= 0) return out;
  out.placed = true;
  constexpr int kMargin = 6, kRow = 30, kRowStep = 36, kGap = 6, kIconHeight = 34;
  int x = kMargin, y = kMargin;
  const ButtonIdeal* flow[] = {&in.fixed, &in.axisLink, &in.sliderLink, &in.look};
  Rect* placed[] = {&out.fixed, &out.axisLink, &out.sliderLink, &out.look};
  for (int i = 0; i < 4; ++i) {
    if (!flow[i]->exists) continue;
    const int w = flow[i]->size.w > 0 ? flow[i]->size.w : kIconHeight;
    const int h = flow[i]->size.h > 0 ? flow[i]->size.h : kIconHeight;
    if (x > kMargin && x + w > in.width - kMargin) {
      x = kMargin;
      y += kRowStep;
    }
    *placed[i] = Place(x, std::max(0, y + (kRow - h) / 2), w, h);
    x += w + kGap;
  }
  const int r = y + kRowStep;
  const int right = in.width - kMargin;
  const int uw = in.unbind.exists ? std::max(32, in.unbind.size.w) : 32;
  const int lw = in.lines.exists ? std::max(32, in.lines.size.w) : 32;
  const int vx = right - 44;
  const int gw = std::max(64, in.guideCaptionTextWidth);
  const int ww = std::max(44, in.widthCaptionTextWidth);
  const int cx = gw + 8;
  const int cw = std::max(110, in.lineStyleComboWidth);
  const int ux = cx + cw + 6;
  int wr = r;  // the width slider's row
  int wx = ux + uw + lw + 12;
  int sx = wx + ww + 6;
  int sw = vx - 6 - sx;
  if (sw < 96) {
    // No room for the slider beside a combo that shows its style whole: the
    // width caption, slider and value go below.
    wr = r + kRow;
    wx = kMargin;
    sx = wx + ww + 6;
    sw = std::max(40, vx - 6 - sx);
  }
  out.guideCaption = Place(6, r + 4, gw, 14);
  out.lineStyleCombo = Place(cx, r, cw, 220);
  out.unbind = Place(ux, r, uw, 24);
  out.lines = Place(ux + uw + 6, r, lw, 24);
  out.widthCaption = Place(wx, wr + 4, ww, 14);
  out.slider = Place(sx, wr + 1, sw, 22);
  out.widthValue = Place(vx, wr + 4, 44, 14);
  out.guideBottom = wr + 24;
  return out;
}

std::vector<Rect> FitParameterArea(const std::vector<FlowItem>& items, int width) {
  constexpr int kMargin = 6, kGap = 6;
  std::vector<Rect> out;
  out.reserve(items.size());
  bool fits = true;
  for (const FlowItem& item : items) {
    out.push_back(item.place);
    if (item.place.x + item.place.w > width - kMargin) fits = false;
  }
  if (fits || items.empty()) return out;
  int x = kMargin, y = items.front().place.y, rowHeight = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Rect& p = items[i].place;
    if (i > 0 && (items[i].newRow || (x > kMargin && x + p.w > width - kMargin))) {
      x = kMargin;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    // An item wider than the page (the details text) is cut to it.
    const int w = std::min(p.w, std::max(0, width - kMargin - x));
    out[i] = Rect{x, y, w, p.h};
    x += w + kGap;
    rowHeight = std::max(rowHeight, p.h);
  }
  return out;
}

int LineStyleDropWidth(int comboWidth, int widestTextWidth, int screenWidth) {
  int w = std::max(0, 2 * comboWidth);
  w = std::max(w, widestTextWidth + 56);
  if (screenWidth > 0) w = std::min(w, std::max(0, screenWidth - 40));
  return w;
}

}  // namespace cpanel
