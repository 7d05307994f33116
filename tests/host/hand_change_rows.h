#pragma once
// What the host tables of hand changes share: an object's box as List prints
// it, read by the object's name, and compared within the tables' tolerance.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

namespace vorlane::host::test::hand_change {

// min x, y, z, max x, y, z
using Box = std::array<double, 6>;

inline std::string BoxText(const Box& b) {
  char s[160];
  std::snprintf(s, sizeof s, "(%g,%g,%g)-(%g,%g,%g)", b[0], b[1], b[2], b[3], b[4], b[5]);
  return s;
}

// The box of the object named `name` in one List block; false when the block
// holds no such object or its line has no box.
inline bool NamedBox(const std::vector<ListLine>& list, const std::string& name, Box& out) {
  for (const ListLine& line : list) {
    if (line.rest.find("\"" + name + "\"") == std::string::npos) continue;
    ON_BoundingBox box;
    if (!AbcListBox(line.rest, box)) return false;
    out = {box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z};
    return true;
  }
  return false;
}

// The hand-change tables' tolerance: List prints six decimals.
inline bool NearBox(const Box& a, const Box& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= 1e-5)) return false;
  return true;
}

}  // namespace vorlane::host::test::hand_change
