// XZ1 on extrusions in vorlane-host: an extrusion is turned into a
// polysurface under its own id, with its attributes, before its base point is
// read; a whole group's extrusion members are turned too; a re-run converts
// nothing more.
#include <gtest/gtest.h>

#include <string>

#include "host_test_util.h"

namespace vorlane::host::test {
namespace {

const char kConverted[] = "[XZ1] Converted extrusion -> brep (polysurface) for stable base-point rotation.\n";

class XZ1ExtrusionHost : public HostMacroTest {};

TEST_F(XZ1ExtrusionHost, AnExtrusionRotatesAsAPolysurfaceWithItsIdAndAttributes) {
  const HostRun run = RunHostProgram({"-c", "Circle 0,0,0 1", "-c", "ExtrudeCrv 2", "-c", "Name Wall", "-c", "SelNone",
                                      "-c", "SelName Wall", "-c", "List", "-c", "XZ1", "-c", "SelNone", "-c",
                                      "SelName Wall", "-c", "List", "-c", "XZ1", "-c", "TMN_DumpKeys"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  std::vector<ListLine> lines;  // the wall's line of each List
  for (const ListLine& line : ListLines(run.out))
    if (line.rest.rfind("\"Wall\"", 0) == 0) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].rest, "\"Wall\" extrusion bbox=(-1,-1,0)-(1,1,2)") << run.out;
  // The same object, now a polysurface of the same shape.
  EXPECT_EQ(lines[1].id, lines[0].id);
  EXPECT_EQ(lines[1].rest.rfind("\"Wall\" polysurface bbox=(-1,-1,0)-(1,1,2)", 0), 0u) << lines[1].rest;
  // Converted once: the re-run finds a polysurface with its clip.
  EXPECT_EQ(Count(run.out, kConverted), 1u) << run.out;
  EXPECT_TRUE(Has(run.out, "-- Track: XZ1Clip --")) << run.out;
}

TEST_F(XZ1ExtrusionHost, AWholeGroupConvertsItsExtrusionMembers) {
  const HostRun run = RunHostProgram({"-c", "Box 4,0,0 5,1,1", "-c", "Name Crate", "-c", "SelNone", "-c", "Circle 0,0,0 1",
                                      "-c", "ExtrudeCrv 2", "-c", "Name Wall", "-c", "SelName Crate", "-c", "Group",
                                      "-c", "SelNone", "-c", "SelAll", "-c", "XZ1", "-c", "SelNone", "-c", "SelName Wall",
                                      "-c", "List"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> rests = ListRests(run.out);
  ASSERT_FALSE(rests.empty()) << run.out;
  EXPECT_EQ(rests.back().rfind("\"Wall\" polysurface", 0), 0u) << run.out;
  EXPECT_GE(Count(run.out, kConverted), 1u) << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
