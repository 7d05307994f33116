/*
 * Builds the text of one object's line from its attributes, bounding box and geometry. Numbers all
 * go through FormatListNumber, so that equal geometry gives equal text, and optional fields are
 * appended only when they apply.
 */
#include "object_list.h"

#include <cmath>

#include "rhinoSdk.h"

namespace vorlane::host {

namespace {
// Below this, a coordinate is rounding noise (a rotated point that should be on an axis).
constexpr double kListZeroTolerance = 1e-9;
}  // namespace

std::wstring FormatListNumber(double value) {
  // Handled before the formatting so that the sign of a NaN never shows.
  if (!std::isfinite(value)) return std::isnan(value) ? L"nan" : (value > 0 ? L"inf" : L"-inf");
  // A coordinate of -3e-17 prints as 0, while 5e-7 is kept and prints as 5e-07.
  if (std::fabs(value) < kListZeroTolerance) value = 0.0;
  value += 0.0;  // -0 becomes +0
  std::wstring text = ON_wString::FormatToString(L"%.6g", value).str();
  if (text == L"-0") text = L"0";  // a value that rounds to zero at six digits
  return text;
}

std::wstring FormatListPoint(double x, double y, double z) {
  return L"(" + FormatListNumber(x) + L"," + FormatListNumber(y) + L"," + FormatListNumber(z) + L")";
}

std::wstring FormatObjectLine(CRhinoDoc& doc, const CRhinoObject& object) {
  const CRhinoObjectAttributes& attributes = object.Attributes();
  std::wstring line = ON_UuidToString(object.Id()).str();
  line += L" " + ON_QuoteForOneLine(attributes.m_name.str()) + L" ";
  line += object.ShortDescription(false);
  const ON_BoundingBox box = object.BoundingBox();
  if (box.IsValid())
    line += L" bbox=" + FormatListPoint(box.m_min.x, box.m_min.y, box.m_min.z) + L"-" +
            FormatListPoint(box.m_max.x, box.m_max.y, box.m_max.z);
  else
    line += L" bbox=none";
  // The cast gives null for other geometry, so only points get this field.
  if (const ON_Point* point = ON_Point::Cast(object.Geometry()))
    line += L" at=" + FormatListPoint(point->point.x, point->point.y, point->point.z);
  if (object.HistoryRecord()) line += L" history";
  const CRhinoLayerTable& layers = doc.LayerTable();
  // Index 0 is the first layer and goes unmentioned; an index outside the table is left out
  // instead of being looked up.
  if (attributes.m_layer_index > 0 && attributes.m_layer_index < layers.LayerCount())
    line += L" layer=" + ON_QuoteForOneLine(layers[attributes.m_layer_index].m_name.str());
  const CRhinoGroupTable& groups = doc.GroupTable();
  // Cleared only after a name is written, so a skipped index does not use up the heading: with
  // three groups, indexes 9, 0, 2 give " groups=" before group 0 and a comma before group 2.
  bool first = true;
  for (int g : attributes.Groups()) {
    if (g < 0 || g >= groups.GroupCount()) continue;
    line += first ? L" groups=" : L",";
    line += ON_QuoteForOneLine(groups[g].m_name.str());
    first = false;
  }
  if (object.IsHidden()) line += L" hidden";
  if (object.IsLocked()) line += L" locked";
  return line;
}

}  // namespace vorlane::host
