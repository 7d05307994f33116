/*
 * Turns unit numbers and names into unit systems and works out scales, all from one table that
 * gives each unit's size in metres and its three spellings. A scale is the ratio of two rows'
 * sizes. None has no row, so the lookups answer it before they search, and a search that finds
 * nothing becomes Unset, NaN, "unset" or false, depending on the function.
 */
#include "on_unitsystem.h"

#include <cmath>
#include <cwctype>
#include <limits>

namespace {

struct UnitRow {
  ON::LengthUnitSystem units;
  double meters;  // size of one unit
  const wchar_t* plural;
  const wchar_t* singular;
  const wchar_t* shortName;
};

// A unit without a row here behaves as Unset does: it scales to NaN and is named "unset".
const UnitRow kUnitRows[] = {
    {ON::LengthUnitSystem::Microns, 1e-6, L"microns", L"micron", L"um"},
    {ON::LengthUnitSystem::Millimeters, 1e-3, L"millimeters", L"millimeter", L"mm"},
    {ON::LengthUnitSystem::Centimeters, 1e-2, L"centimeters", L"centimeter", L"cm"},
    {ON::LengthUnitSystem::Meters, 1.0, L"meters", L"meter", L"m"},
    {ON::LengthUnitSystem::Kilometers, 1e3, L"kilometers", L"kilometer", L"km"},
    {ON::LengthUnitSystem::Inches, 0.0254, L"inches", L"inch", L"in"},
    {ON::LengthUnitSystem::Feet, 0.3048, L"feet", L"foot", L"ft"},
    {ON::LengthUnitSystem::Yards, 0.9144, L"yards", L"yard", L"yd"},
    {ON::LengthUnitSystem::Miles, 1609.344, L"miles", L"mile", L"mi"},
};

const UnitRow* FindRow(ON::LengthUnitSystem units) {
  for (const UnitRow& row : kUnitRows)
    if (row.units == units) return &row;
  return nullptr;
}

bool SameNoCase(const wchar_t* a, const wchar_t* b) {
  // Stops at the first terminator, so the final test is true only when both strings ended
  // together: "m" does not match "mm".
  for (; *a && *b; ++a, ++b)
    if (std::towlower(*a) != std::towlower(*b)) return false;
  return *a == *b;
}

}  // namespace

namespace ON {

LengthUnitSystem LengthUnitSystemFromUnsigned(unsigned int value) {
  if (value == static_cast<unsigned int>(LengthUnitSystem::None)) return LengthUnitSystem::None;
  // The row is widened rather than value narrowed: 256 cast to the one-byte enum would wrap to
  // None.
  for (const UnitRow& row : kUnitRows)
    if (static_cast<unsigned int>(row.units) == value) return row.units;
  return LengthUnitSystem::Unset;
}

double UnitScale(LengthUnitSystem from, LengthUnitSystem to) {
  if (from == LengthUnitSystem::None || to == LengthUnitSystem::None) return 1.0;
  const UnitRow* a = FindRow(from);
  const UnitRow* b = FindRow(to);
  // Tested before the equality below, so Unset to Unset is NaN, not 1.
  if (!a || !b) return std::numeric_limits<double>::quiet_NaN();
  // Inches to millimetres: 0.0254 / 0.001 = 25.4.
  return from == to ? 1.0 : a->meters / b->meters;
}

const wchar_t* LengthUnitName(LengthUnitSystem units) {
  if (units == LengthUnitSystem::None) return L"none";
  const UnitRow* row = FindRow(units);
  return row ? row->plural : L"unset";
}

bool LengthUnitSystemFromName(const wchar_t* name, LengthUnitSystem& units) {
  if (!name) return false;
  if (SameNoCase(name, L"none")) {
    units = LengthUnitSystem::None;
    return true;
  }
  for (const UnitRow& row : kUnitRows)
    if (SameNoCase(name, row.plural) || SameNoCase(name, row.singular) || SameNoCase(name, row.shortName)) {
      units = row.units;
      return true;
    }
  // units keeps its old value here.
  return false;
}

}  // namespace ON

double ON_UnitSystem::MetersPerUnit() const { return ON::UnitScale(m_unit_system, ON::LengthUnitSystem::Meters); }
