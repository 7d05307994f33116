// The number rules of List lines: stable text for equal values.
#include <gtest/gtest.h>

#include "object_list.h"
#include "on_string.h"

TEST(ObjectList, NumbersPrintWithFixedRules) {
  const std::pair<double, const char*> rows[] = {
      {0.0, "0"},          {-0.0, "0"},      {1e-12, "0"},           {-4e-10, "0"},     // rounding noise is 0
      {0.1 + 0.2, "0.3"},  {2.5, "2.5"},     {-3.0, "-3"},           {1.0 / 3, "0.333333"},
      {1234567.0, "1.23457e+06"}, {-2e-7, "-2e-07"}, {-0.0000004, "-4e-07"}, {6.123233995736766e-17, "0"},
  };
  for (const auto& [value, expected] : rows)
    EXPECT_EQ(ON_WideToUtf8(vorlane::host::FormatListNumber(value)), expected) << value;
  EXPECT_EQ(ON_WideToUtf8(vorlane::host::FormatListPoint(-0.0, 1.5, 1e-11)), "(0,1.5,0)");
}
