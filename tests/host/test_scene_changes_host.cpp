// The scene changed by the user while it is animated, as a user drives it:
// a transport that stops right before a Save, a chain copy copied by the
// user before the chain is shortened, objects renamed with the timeline
// open. Each checked with List (and Save and Open where the document keeps it).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host_test_util.h"

using namespace vorlane::host::test;

namespace {

// The List rests (after the id) of the objects with the name, in output order.
std::vector<std::string> RestsOf(const std::string& out, const std::string& name) {
  std::vector<std::string> rests;
  for (const std::string& rest : ListRests(out))
    if (rest.rfind("\"" + name + "\" ", 0) == 0) rests.push_back(rest);
  return rests;
}

std::string Boxed(const std::string& name, const std::string& kind, const std::string& box) {
  return "\"" + name + "\" " + kind + " bbox=" + box;
}

// ---- Stop, then at once a Save ----

// A lid follows a crate keyed 2 right over a second; the transport plays,
// then leaves by Stop and a Save follows with no idle step between.
std::vector<std::string> FollowedCrate() {
  return {"Box 0,0,0 1,1,1",
          "Name Crate",
          "SelNone",
          "Box 3,0,0 4,1,1",
          "Name Lid",
          "SelNone",
          "SelName Crate",
          "K",
          "TMN_Seek 1",
          "SelNone",
          "SelName Crate",
          "Move 0,0,0 2,0,0",
          "K",
          "SelNone",
          "TMN_Seek 0",
          "TMN_Follow @Crate @Lid On",
          "SelNone"};
}

struct StopCase {
  const char* what;
  std::vector<std::string> transport;  // ends in Stop
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class StopThenSave : public HostMacroTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopThenSave, LeavesEveryFollowerWhereASeekToTheStartWould) {
  const StopCase& c = GetParam();
  const std::string saved = dir.File("s.vdoc");
  const HostRun run = Run(With(With(FollowedCrate(), c.transport), {"List", "Save " + saved, "Open " + saved, "List"}));
  const std::string crate = Boxed("Crate", "polysurface", "(0,0,0)-(1,1,1)");
  const std::string lid = Boxed("Lid", "polysurface", "(3,0,0)-(4,1,1)");
  EXPECT_EQ(RestsOf(run.out, "Crate"), std::vector<std::string>(2, crate)) << c.what << "\n" << run.out;
  EXPECT_EQ(RestsOf(run.out, "Lid"), std::vector<std::string>(2, lid)) << c.what << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    TransportExits, StopThenSave,
    ::testing::Values(StopCase{"while playing", {"TMN_Transport Play", "Wait 1000", "TMN_Transport Stop"}},
                      StopCase{"after playing to the end", {"TMN_Transport Play", "Wait 1500", "TMN_Transport Stop"}},
                      StopCase{"after a pause",
                               {"TMN_Transport Play", "Wait 500", "TMN_Transport Pause", "TMN_Transport Stop"}},
                      StopCase{"after a seek while playing",
                               {"TMN_Transport Play", "Wait 300", "TMN_Seek 0.75", "TMN_Transport Stop"}}));

}  // namespace
