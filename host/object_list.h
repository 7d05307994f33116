#pragma once
// The lines the List command prints: one per object, stable from run to run
// (no runtime serial numbers, numbers with fixed rules).
#include <string>

class CRhinoDoc;
class CRhinoObject;

namespace vorlane::host {

// Six significant digits (%g rules, C locale); values within 1e-9 of zero,
// the rounding noise of rotations, print as 0, and -0 prints as 0.
std::wstring FormatListNumber(double value);
// "(x,y,z)" with FormatListNumber for each coordinate.
std::wstring FormatListPoint(double x, double y, double z);

// The name in double quotes, escaped so that it stays on one line and its end
// is plain: \" and \\ for a quote and a backslash, \n \r \t, and \uXXXX for
// the other control characters and U+2028/U+2029.
std::wstring QuoteListName(const std::wstring& name);

// id "name" type bbox=(x0,y0,z0)-(x1,y1,z1), then " at=(x,y,z)" for a point,
// Names are quoted with QuoteListName; " layer="NAME"" when the object is not on the first layer and
// " groups="A","B"" when it is in groups (in group index order).
std::wstring FormatObjectLine(CRhinoDoc& doc, const CRhinoObject& object);

}  // namespace vorlane::host
