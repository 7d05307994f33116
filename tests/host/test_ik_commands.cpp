// The IK commands, YSDelete and the retired YS commands in vorlane-host
// with the real plug-in, driven as a user would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "doc_file.h"
#include "host_pixels.h"
#include "host_test_util.h"
#include "rhinoSdk.h"

namespace vorlane::host::test {
namespace {

struct Point3 {
  double x = NAN, y = NAN, z = NAN;
  double DistanceTo(const Point3& p) const { return std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) + (z - p.z) * (z - p.z)); }
};

// The centre of the bounding box in the last List line of the named object.
Point3 CentreOf(const std::string& out, const std::string& name) {
  Point3 centre;
  const std::string quoted = "\"" + name + "\" ";
  for (const ListLine& line : ListLines(out)) {
    if (line.rest.compare(0, quoted.size(), quoted) != 0) continue;
    const size_t at = line.rest.find("bbox=(");
    if (at == std::string::npos) continue;
    double a[3], b[3];
    if (std::sscanf(line.rest.c_str() + at, "bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", &a[0], &a[1], &a[2], &b[0], &b[1],
                    &b[2]) == 6)
      centre = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  }
  return centre;
}

// A box of the side centred on (x, y, z), then named.
std::vector<std::string> NamedBox(const std::string& name, double x, double y, double z, double side = 0.4) {
  const double h = side / 2;
  char macro[160];
  std::snprintf(macro, sizeof macro, "Box %g,%g,%g %g,%g,%g", x - h, y - h, z - h, x + h, y + h, z + h);
  return {"-c", macro, "-c", "Name " + name};
}

class IKCommandsHost : public HostMacroTest {
 protected:

  HostRun Run(std::vector<std::string> args, const std::vector<std::string>& macros) {
    args.insert(args.end(), {"-c", "SelNone"});
    for (const std::string& macro : macros) args.insert(args.end(), {"-c", macro});
    return RunHostProgram(args, dir.Path());
  }
  // Boxes R, M, E (a limb bent counter-clockwise in the XY plane) and the target T on E.
  std::vector<std::string> Limb() {
    std::vector<std::string> args;
    for (const auto& box : {NamedBox("R", 0, 0, 0), NamedBox("M", 1, 1, 0), NamedBox("E", 2, 0, 0), NamedBox("T", 2, 0, 0)})
      args.insert(args.end(), box.begin(), box.end());
    return args;
  }
  // Five joints J0..J4 one unit apart along X, in the Front view's plane,
  // the end joint a unit box, and the target T, a point, on J4.
  std::vector<std::string> Chain() {
    std::vector<std::string> args;
    for (int j = 0; j < 5; ++j) {
      const auto box = NamedBox("J" + std::to_string(j), j, 0, 0, j == 4 ? 1.0 : 0.4);
      args.insert(args.end(), box.begin(), box.end());
    }
    args.insert(args.end(), {"-c", "Point 4,0,0", "-c", "Name T"});
    return args;
  }
};

TEST_F(IKCommandsHost, PlanarLimbEndReachesTheMovedTarget) {
  const HostRun run =
      Run(Limb(), {"TMN_PlanarIK @R @M @E @T _Enter", "SelName T", "Move 2,0,0 0.5,2,0", "SelNone", "Wait 100", "List"});
  EXPECT_TRUE(Has(run.out, "[TMNIK] PlanarIK added (V1).\n")) << run.out;
  EXPECT_EQ(Count(run.out, "[TMNIK] Created a default XYZ base point (world axes) for \""), 4u) << run.out;
  EXPECT_TRUE(Has(run.out, "for \"Root\"")) << run.out;
  EXPECT_LT(CentreOf(run.out, "E").DistanceTo({0.5, 2, 0}), 1e-5) << run.out;
  EXPECT_LT(CentreOf(run.out, "R").DistanceTo({0, 0, 0}), 1e-9) << run.out;
  EXPECT_NEAR(CentreOf(run.out, "M").DistanceTo({0, 0, 0}), std::sqrt(2.0), 1e-5) << run.out;
}

TEST_F(IKCommandsHost, FiveJointChainReachesTheTargetAndTheFrontViewShowsIt) {
  const std::string picture = dir.File("chain.png");
  const HostRun run = Run(Chain(), {"TMN_IKChain Spherical3D @J0 @J1 @J2 @J3 @J4 _Enter @T _Enter", "SelName T",
                                    "Move 4,0,0 1,0,3", "SelNone", "Wait 100", "List", "Snapshot Front " + picture});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.out, "[TMNIK] IKChain added.\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "for \"Joint4\"")) << run.out;
  EXPECT_LT(CentreOf(run.out, "J4").DistanceTo({1, 0, 3}), 1e-4) << run.out;
  for (int j = 0; j < 4; ++j)
    EXPECT_NEAR(CentreOf(run.out, "J" + std::to_string(j)).DistanceTo(CentreOf(run.out, "J" + std::to_string(j + 1))),
                1.0, 1e-5)
        << j;
  // Front: 15 pixels a unit, the origin at (200, 150). The end joint's unit
  // box is drawn round the target at (1, 3): its sides 7.5 pixels left and
  // right of (215, 105); where the end joint stood, round (260, 150), nothing is left.
  const Rgb kWire{0, 0, 0};
  EXPECT_TRUE(ColourInSquare(picture, 207, 105, 2, kWire));
  EXPECT_TRUE(ColourInSquare(picture, 223, 105, 2, kWire));
  EXPECT_FALSE(ColourInSquare(picture, 260, 150, 9, kWire));
}

TEST_F(IKCommandsHost, ChainCommandRefusalsAddNothing) {
  const struct {
    std::string macro;
    const char* said;
  } rows[] = {
      {"TMN_IKChain PlanarZ @J0 @J1 _Enter", "[TMNIK] IK chain requires at least 3 joint objects.\n"},
      {"TMN_IKChain PlanarZ @J0 @J1 @J0 _Enter @T _Enter",
       "[TMNIK] Failed to add IKChain: Joints must be different objects.\n"},
      {"TMN_PlanarIK @J0 @J1 @J0 @T _Enter",
       "[TMNIK] Failed to add PlanarIK: Root/Mid/End/Target must be different objects.\n"},
      {"TMN_PlanarIK @J0 @J1 @J2 @T @J0",
       "[TMNIK] Failed to add PlanarIK: Pole must be different from Root/Mid/End/Target.\n"},
  };
  for (const auto& row : rows) {
    const HostRun run = Run(Chain(), {row.macro, "YSDelete All"});
    EXPECT_TRUE(Has(run.out, row.said)) << row.macro << "\n" << run.out;
    EXPECT_FALSE(Has(run.out, "[YSDelete] Removed")) << row.macro << "\n" << run.out;
  }
}

// A document with boxes Src, Other, Far and Proxy, whose proxy string
// (with blanks round the id) names Src.
std::string WriteProxyDocument(const TempDir& dir) {
  CRhinoDoc doc;
  const auto box = [&doc](const char* name, double x, const std::wstring& proxyOf = std::wstring()) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(x, 0, 0), ON_3dPoint(x + 1, 1, 1))));
    ON_3dmObjectAttributes attributes;
    attributes.m_name = ON_wString(name);
    if (!proxyOf.empty()) attributes.SetUserString(L"Tamsorin.ProxySourceId", (L"  " + proxyOf + L" ").c_str());
    return doc.AddBrepObject(*brep, &attributes)->Id();
  };
  const ON_UUID source = box("Src", 0);
  box("Other", 3);
  box("Far", 6);
  box("Proxy", 9, ON_UuidToString(source).Array());
  const std::string path = dir.File("proxy.vdoc");
  std::wstring error;
  EXPECT_TRUE(WriteDocumentFile(doc, ON_Utf8ToWide(path), error));
  return path;
}

TEST_F(IKCommandsHost, YSDeleteRemovesThroughAProxyOrAll) {
  const std::string document = WriteProxyDocument(dir);
  // Three constraints: Src-Other, Far-Src (bound through the proxy), Far-Other.
  // (A bind leaves its follower selected: SelNone keeps it from the next pick.)
  const std::vector<std::string> bind = {"SelNone TMN_Attach @Src @Other", "SelNone TMN_Hinge @Far @Proxy",
                                         "SelNone TMN_Slider @Far @Other", "SelNone"};
  const struct {
    const char* macro;
    int removed;  // the rest goes with the "YSDelete All" after it
  } rows[] = {
      // The proxy stands for Src, which two of the three name.
      {"YSDelete _Enter @Proxy _Enter", 2},
      {"YSDelete ByObject @Src @Far _Enter", 3},
      {"YSDelete All", 3},
  };
  const auto removedLine = [](int count) { return "[YSDelete] Removed constraints: " + std::to_string(count) + "\n"; };
  for (const auto& row : rows) {
    std::vector<std::string> macros = bind;
    macros.insert(macros.end(), {row.macro, "YSDelete All"});
    const HostRun run = Run({"--open", document}, macros);
    ASSERT_TRUE(Has(run.out, "[TMNConstraints] Added Hinge constraint.\n")) << run.out;
    const size_t first = run.out.find("[YSDelete] Removed");
    ASSERT_NE(first, std::string::npos) << row.macro << "\n" << run.out;
    EXPECT_EQ(run.out.compare(first, removedLine(row.removed).size(), removedLine(row.removed)), 0) << run.out;
    EXPECT_EQ(Count(run.out, "[YSDelete] Removed"), row.removed < 3 ? 2u : 1u) << run.out;
    if (row.removed < 3) {
      EXPECT_TRUE(Has(run.out.substr(first + 1), removedLine(3 - row.removed))) << run.out;
    }
  }
  // Nothing to remove: no line.
  const HostRun none = Run({"--open", document}, {"YSDelete All", "SelNone TMN_Attach @Src @Other", "SelNone YSDelete _Enter @Far _Enter"});
  EXPECT_FALSE(Has(none.out, "[YSDelete]")) << none.out;
}

TEST_F(IKCommandsHost, EachRetiredCommandPrintsItsLineAndCancels) {
  const char* const series = "] Disabled (to avoid legacy YS constraint pollution). Please use the JX series constraint commands.\n";
  const struct {
    const char* name;
    std::string line;
  } rows[] = {
      {"YSMD1", std::string("[YSMD1") + series},
      {"YSMD2", std::string("[YSMD2") + series},
      {"YSMD3", std::string("[YSMD3") + series},
      {"YSMD4", std::string("[YSMD4") + series},
      {"YSCX1", "[YSCX1] Disabled (to avoid legacy YS constraint pollution). Please use JXCX1.\n"},
      {"YSCX1Flip", std::string("[YSCX1Flip") + series},
      {"YSHK1", "[YSHK1] Disabled (to avoid legacy YS constraint pollution). Please use JXHK1.\n"},
      {"YSAT1", std::string("[YSAT1") + series},
      {"YSGD1", "[YSGD1] Disabled (to avoid legacy YS constraint pollution). Please use JXGD1.\n"},
      {"YSRJ1", std::string("[YSRJ1") + series},
      {"YSRJ1Flip", std::string("[YSRJ1Flip") + series},
      {"YSPJ1", std::string("[YSPJ1") + series},
      {"YSZT", std::string("[YSZT") + series},
  };
  // One host run, each command alone on its line.
  std::vector<std::string> macros;
  for (const auto& row : rows) macros.push_back(row.name);
  const HostRun run = Run(NamedBox("R", 0, 0, 0), macros);
  EXPECT_EQ(run.exitCode, 1) << run.out;  // cancelled
  for (const auto& row : rows) EXPECT_EQ(Count(run.out, row.line), 1u) << row.name << "\n" << run.out;
}

}  // namespace
}  // namespace vorlane::host::test
