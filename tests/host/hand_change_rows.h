#pragma once
// What the host tables of hand changes share: the four gestures, an object's
// box as List prints it, read by the object's name, and compared within a
// table's tolerance.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "host_test_util.h"

namespace vorlane::host::test::hand_change {

// A point as a macro takes it: "x,y,z", each in the shortest form.
inline std::string PointText(double x, double y, double z) {
  std::string text;
  for (const double v : {x, y, z}) {
    char s[32];
    std::snprintf(s, sizeof s, "%g", v);
    text += (text.empty() ? "" : ",") + std::string(s);
  }
  return text;
}

// min x, y, z, max x, y, z
using Box = std::array<double, 6>;

// A quarter turn about the z axis through (cx,cy) and a scale by 2 about
// (cx,cy,0), of an axis-aligned box: each gives an axis-aligned box again.
inline Box QuarterTurned(const Box& b, double cx, double cy) {
  return {cx - (b[4] - cy), cy + (b[0] - cx), b[2], cx - (b[1] - cy), cy + (b[3] - cx), b[5]};
}
inline Box ScaledTwice(const Box& b, double cx, double cy) {
  return {cx + 2 * (b[0] - cx), cy + 2 * (b[1] - cy), 2 * b[2], cx + 2 * (b[3] - cx), cy + 2 * (b[4] - cy), 2 * b[5]};
}
inline Box MovedUp5(const Box& b) { return {b[0], b[1] + 5, b[2], b[3], b[4] + 5, b[5]}; }

// The four gestures, on an object at (3.5,y,0)-(5.5,y+1,1) when they run:
// each gives its macros for the row at y, and what it does to a box.
struct HandGesture {
  const char* name;
  std::vector<std::string> (*macros)(double y);
  Box (*apply)(const Box& b, double y);
};

inline const HandGesture kHandGestures[] = {
    {"move", [](double) { return std::vector<std::string>{"Move 0,0,0 0,5,0"}; },
     [](const Box& b, double) { return MovedUp5(b); }},
    {"turn", [](double y) { return std::vector<std::string>{"Rotate 3.5," + std::to_string(y) + ",0 90"}; },
     [](const Box& b, double y) { return QuarterTurned(b, 3.5, y); }},
    {"scale", [](double y) { return std::vector<std::string>{"Scale 3.5," + std::to_string(y) + ",0 2"}; },
     [](const Box& b, double y) { return ScaledTwice(b, 3.5, y); }},
    {"move then turn",
     [](double y) {
       return std::vector<std::string>{"Move 0,0,0 0,5,0", "Rotate 3.5," + std::to_string(y + 5) + ",0 90"};
     },
     [](const Box& b, double y) { return QuarterTurned(MovedUp5(b), 3.5, y + 5); }},
};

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

// `count` boxes 2 x 1 x 1 at the origin, made in one host run and saved to
// `path`: their ids in UUID order, which the tables name their pairs by
// (empty when the run failed).
inline std::vector<std::string> SavedBoxIds(const TempDir& dir, size_t count, const std::string& path) {
  std::vector<std::string> make(count, "Box 0,0,0 2,1,1");
  make.insert(make.end(), {"List", "Save " + path});
  const HostRun run = RunHostProgram(MacroArgs(make), dir.Path());
  if (run.exitCode != 0) return {};
  return ListIdsInUuidOrder(run.out);
}

// List prints six decimals: the tables' tolerance unless a row needs a wider one.
inline bool NearBox(const Box& a, const Box& b, double tolerance = 1e-5) {
  for (size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
  return true;
}

}  // namespace vorlane::host::test::hand_change
