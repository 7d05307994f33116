#pragma once
// Length units of a model: the named unit systems with their fixed sizes,
// the scale between two of them, and a document's unit system record.
#include "on_string.h"

namespace ON {
// Values as the platform numbers them (stored in files, so never renumbered).
enum class LengthUnitSystem : unsigned char {
  None = 0,  // unitless: scales to anything as 1
  Microns = 1,
  Millimeters = 2,
  Centimeters = 3,
  Meters = 4,
  Kilometers = 5,
  Inches = 8,
  Feet = 9,
  Miles = 10,
  Yards = 19,
  Unset = 255,
};
// The unit system with that stored number; Unset for a number it does not know.
LengthUnitSystem LengthUnitSystemFromUnsigned(unsigned int value);
// How many `to` units one `from` unit is: 1 when either is None; NaN when
// either is Unset (or not a named system).
double UnitScale(LengthUnitSystem from, LengthUnitSystem to);
// The English name ("millimeters"), "none", or "unset".
const wchar_t* LengthUnitName(LengthUnitSystem units);
// The system whose name (singular or plural, any case, or the short name
// "mm", "cm", "m", "km", "in", "ft", "yd", "mi", "um") is `name`; false when none is.
bool LengthUnitSystemFromName(const wchar_t* name, LengthUnitSystem& units);
}  // namespace ON

class ON_UnitSystem {
 public:
  ON_UnitSystem() = default;  // metres
  explicit ON_UnitSystem(ON::LengthUnitSystem units) : m_unit_system(units) {}
  ON::LengthUnitSystem UnitSystem() const { return m_unit_system; }
  void SetUnitSystem(ON::LengthUnitSystem units) { m_unit_system = units; }
  // The size of one unit in metres; NaN when the system is Unset, 1 for None.
  double MetersPerUnit() const;
  bool operator==(const ON_UnitSystem& other) const { return m_unit_system == other.m_unit_system; }
  bool operator!=(const ON_UnitSystem& other) const { return !(*this == other); }

 private:
  ON::LengthUnitSystem m_unit_system = ON::LengthUnitSystem::Meters;
};
