#pragma once
// What the hand-change tables share: an object's box as List shows it,
// found by name, and how two boxes are told apart in a failure.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

namespace vorlane::host::test {

// The four gestures, on an object at (3.5,y,0)-(5.5,y+1,1) when they run:
// each gives its macros for the row at y.
struct HandGesture {
  const char* name;
  std::vector<std::string> (*macros)(double y);
};

inline const HandGesture kHandGestures[] = {
    {"move", [](double) { return std::vector<std::string>{"Move 0,0,0 0,5,0"}; }},
    {"turn", [](double y) { return std::vector<std::string>{"Rotate 3.5," + std::to_string(y) + ",0 90"}; }},
    {"scale", [](double y) { return std::vector<std::string>{"Scale 3.5," + std::to_string(y) + ",0 2"}; }},
    {"move then turn",
     [](double y) {
       return std::vector<std::string>{"Move 0,0,0 0,5,0", "Rotate 3.5," + std::to_string(y + 5) + ",0 90"};
     }},
};

// min x, y, z, then max x, y, z.
using HandBox = std::array<double, 6>;

inline std::string HandBoxText(const HandBox& b) {
  char s[160];
  std::snprintf(s, sizeof s, "(%g,%g,%g)-(%g,%g,%g)", b[0], b[1], b[2], b[3], b[4], b[5]);
  return s;
}

// The box of the object named exactly `name` in one List; false when none is listed.
inline bool HandBoxNamed(const std::vector<ListLine>& list, const std::string& name, HandBox& box) {
  for (const ListLine& line : list) {
    if (line.rest.find("\"" + name + "\"") == std::string::npos) continue;
    ON_BoundingBox actual;
    if (!AbcListBox(line.rest, actual)) return false;
    box = {actual.m_min.x, actual.m_min.y, actual.m_min.z, actual.m_max.x, actual.m_max.y, actual.m_max.z};
    return true;
  }
  return false;
}

inline bool HandBoxesNear(const HandBox& a, const HandBox& b, double tolerance = 1e-5) {
  for (size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
  return true;
}

}  // namespace vorlane::host::test
