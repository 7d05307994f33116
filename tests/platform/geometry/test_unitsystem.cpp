// Length units: the scale between two unit systems, names, and the stored numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "on_unitsystem.h"

namespace {

using U = ON::LengthUnitSystem;

// The scale is the factor that turns a length in the first unit into the second: 1 metre gives
// 1000 millimetres.
TEST(UnitSystem, ScaleBetweenSystems) {
  struct Case {
    U from, to;
    double want;
  };
  // None on either side means no conversion, so the scale is 1 whatever the other unit is.
  const Case cases[] = {
      {U::Meters, U::Millimeters, 1000.0}, {U::Millimeters, U::Meters, 0.001}, {U::Feet, U::Inches, 12.0},
      {U::Miles, U::Yards, 1760.0},        {U::Kilometers, U::Centimeters, 1e5}, {U::Microns, U::Millimeters, 0.001},
      {U::None, U::Feet, 1.0},             {U::Inches, U::None, 1.0},            {U::Meters, U::Meters, 1.0},
  };
  // The tolerance grows with the expected value: 1e-4 for the factor 1e5, but 1e-12 for 0.001.
  for (const Case& c : cases)
    EXPECT_NEAR(ON::UnitScale(c.from, c.to), c.want, 1e-9 * c.want) << ON::LengthUnitName(c.from) << " to "
                                                                     << ON::LengthUnitName(c.to);
  // Unset gives NaN, unlike None; NaN equals nothing, itself included, so only isnan can check it.
  EXPECT_TRUE(std::isnan(ON::UnitScale(U::Unset, U::Meters)));
  EXPECT_TRUE(std::isnan(ON_UnitSystem(U::Unset).MetersPerUnit()));
  EXPECT_EQ(ON_UnitSystem().MetersPerUnit(), 1.0);  // metres unless set
  EXPECT_DOUBLE_EQ(ON_UnitSystem(U::Feet).MetersPerUnit(), 0.3048);
}

TEST(UnitSystem, NamesAndStoredNumbers) {
  struct Case {
    const wchar_t* name;
    bool known;
    U want;
  };
  const Case cases[] = {{L"mm", true, U::Millimeters}, {L"Millimeters", true, U::Millimeters}, {L"FOOT", true, U::Feet},
                        {L"none", true, U::None},      {L"furlongs", false, U::Unset},       {L"", false, U::Unset}};
  for (const Case& c : cases) {
    U units = U::Unset;
    EXPECT_EQ(ON::LengthUnitSystemFromName(c.name, units), c.known) << c.name;
    // After a failed lookup only the return value is checked, not what units holds.
    if (c.known) {
      EXPECT_EQ(units, c.want) << c.name;
    }
  }
  for (const U u : {U::None, U::Microns, U::Millimeters, U::Meters, U::Feet, U::Yards})
    EXPECT_EQ(ON::LengthUnitSystemFromUnsigned(static_cast<unsigned int>(u)), u);
  // Numbers that match no unit become Unset instead of being cast to the enum unchecked.
  EXPECT_EQ(ON::LengthUnitSystemFromUnsigned(6), U::Unset);
  EXPECT_EQ(ON::LengthUnitSystemFromUnsigned(1000), U::Unset);
}

}  // namespace
