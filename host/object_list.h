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

// id "name" type bbox=(x0,y0,z0)-(x1,y1,z1), then " at=(x,y,z)" for a point,
// Names are quoted with ON_QuoteForOneLine; " layer="NAME"" when the object is not on the first layer and
// " groups="A","B"" when it is in groups (in group index order).
std::wstring FormatObjectLine(CRhinoDoc& doc, const CRhinoObject& object);

}  // namespace vorlane::host
