// Constraints over many passes, as a user drives them in vorlane-host: the
// driver moved by hand again and again, or by its keys through Play, seeks in
// any order and a reopen; the followers go where their records put them every
// time, and the passes leave every record's bind as the bind made it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "abc_archive_reading.h"
#include "animation/AnimationManager.h"
#include "common/PlugInInfo.h"
#include "constraints/KinematicConstraints.h"
#include "doc_file.h"
#include "host_test_util.h"
#include "rhinoSdk.h"

namespace vorlane::host::test {
namespace {

// ---- what List shows ----

struct Extent {
  double lo[3] = {NAN, NAN, NAN}, hi[3] = {NAN, NAN, NAN};
  double Centre(int k) const { return (lo[k] + hi[k]) / 2; }
  double Size(int k) const { return hi[k] - lo[k]; }
};
// One List: the boxes by name.
using Listing = std::map<std::string, Extent>;

// Every List of the run, in order.
std::vector<Listing> Listings(const std::string& out) {
  std::vector<Listing> listings;
  const std::string marker = "Command: List\n";
  for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
    const size_t end = out.find("Command: ", at + marker.size());
    const std::string block = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    Listing listing;
    for (const ListLine& line : ListLines(block)) {
      char name[64] = {};
      Extent e;
      if (std::sscanf(line.rest.c_str(), "\"%63[^\"]\" %*s bbox=(%lf,%lf,%lf)-(%lf,%lf,%lf)", name, &e.lo[0], &e.lo[1],
                      &e.lo[2], &e.hi[0], &e.hi[1], &e.hi[2]) == 7)
        listing[name] = e;
    }
    listings.push_back(listing);
  }
  return listings;
}

struct FollowerCentre {
  const char* name;
  double x, y, z;
  // The box's extent along X, Y and Z where a turn shows in it; NaN leaves it unchecked.
  double size[3] = {NAN, NAN, NAN};
};

// "Why not" for a centre that is not where it should be, empty when it is.
std::string Misplaced(const Listing& listing, const FollowerCentre& expected, double tolerance = 1e-4) {
  const auto found = listing.find(expected.name);
  if (found == listing.end()) return std::string(expected.name) + " not listed";
  const double want[3] = {expected.x, expected.y, expected.z};
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(found->second.Centre(k) - want[k]) <= tolerance)) {
      char text[200];
      std::snprintf(text, sizeof text, "%s centre (%g,%g,%g), expected (%g,%g,%g)", expected.name,
                    found->second.Centre(0), found->second.Centre(1), found->second.Centre(2), want[0], want[1],
                    want[2]);
      return text;
    }
  for (int k = 0; k < 3; ++k)
    if (!std::isnan(expected.size[k]) && !(std::fabs(found->second.Size(k) - expected.size[k]) <= tolerance)) {
      char text[200];
      std::snprintf(text, sizeof text, "%s extent (%g,%g,%g), expected (%g,%g,%g)", expected.name,
                    found->second.Size(0), found->second.Size(1), found->second.Size(2), expected.size[0],
                    expected.size[1], expected.size[2]);
      return text;
    }
  return std::string();
}

// A box of the given sides, centred on eye, turned so that its X axis points
// at target with its Z axis kept as near world Z as that allows: the centre
// and the extent its List shows.
FollowerCentre LookingBox(const char* name, const double eye[3], const double target[3], const double sides[3]) {
  double x[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  const double lx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  for (double& c : x) c /= lx;
  // Z: world Z with its part along X taken off; Y = Z cross X.
  double z[3] = {-x[2] * x[0], -x[2] * x[1], 1 - x[2] * x[2]};
  const double lz = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  for (double& c : z) c /= lz;
  const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  FollowerCentre box{name, eye[0], eye[1], eye[2]};
  for (int k = 0; k < 3; ++k)
    box.size[k] = sides[0] * std::fabs(x[k]) + sides[1] * std::fabs(y[k]) + sides[2] * std::fabs(z[k]);
  return box;
}

// ---- the records as the saved document holds them ----

// Stands in for the plug-in when a saved document is read: its animation
// block, then the constraint part, into the document.
class ConstraintPartReader : public CRhinoPlugIn {
 public:
  const wchar_t* PlugInName() const override { return L"constraint part reader"; }
  const wchar_t* PlugInVersion() const override { return L"1.0"; }
  ON_UUID PlugInID() const override { return vorlane::plugin::PlugInUuid(); }
  bool CallWriteDocument(const CRhinoFileWriteOptions&) override { return false; }
  bool WriteDocument(CRhinoDoc&, ON_BinaryArchive&, const CRhinoFileWriteOptions&) override { return false; }
  bool ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions&) override {
    int major = 0, minor = 0;
    if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) return false;
    AnimationManager manager;
    read = manager.ReadAnimationBlock(archive, false) && KinematicConstraints::Read(doc, archive);
    archive.EndRead3dmChunk();
    return true;
  }
  bool read = false;
};

// The bind of every record of the saved document, written out without the
// fields a pass may write (the screw's angle, the chain's last solution) or
// a document saved before may hold (the piston's slide), so two binds
// compare as bytes. Empty when the file
// holds no readable constraint part.
std::string BindBytes(const std::string& path) {
  const std::string file = ReadFileBytes(path);
  ConstraintPartReader reader;
  std::wstring reason;
  const std::unique_ptr<CRhinoDoc> doc = ReadDocumentBuffer(file.data(), file.size(), {&reader}, reason);
  if (!doc || !reader.read) return std::string();
  KinematicConstraintState* state = KinematicConstraints::FindState(*doc);
  if (!state) return std::string();
  for (ScrewConstraint& r : state->screws) r.hasLastAngle = false, r.lastAngle = 0;
  for (PistonConstraint& r : state->pistons) r.hasLastSlide = false, r.lastSlide = 0;
  for (IKChainConstraint& r : state->ikChains) r.hasLastSolution = false, r.lastJointPoints.clear();
  ON_Write3dmBufferArchive archive(0, 0, 0, 0);
  const bool written = KinematicConstraints::Write(*doc, archive);
  KinematicConstraints::ClearDocument(*doc);
  if (!written) return std::string();
  return std::string(static_cast<const char*>(archive.Buffer()), static_cast<size_t>(archive.SizeOfArchive()));
}

class ConstraintPassesHost : public HostMacroTest {
 protected:

  HostRun Run(const std::vector<std::string>& scene, const std::vector<std::string>& macros) {
    std::vector<std::string> all = scene;
    all.push_back("SelNone");
    all.insert(all.end(), macros.begin(), macros.end());
    return RunHostProgram(MacroArgs(all), dir.Path());
  }
};

// D, a 2x1x1 box centred on (1, 0.5, 0.5), and F, the same box four units
// along X, centred on (5, 0.5, 0.5).
const std::vector<std::string> kPair = {"Box 0,0,0 2,1,1", "Name D", "Box 4,0,0 6,1,1", "Name F"};
// R, M, E: a limb bent to -Y (the mid at (1,-1,0)); the target T on E.
const std::vector<std::string> kLimb = {"Box -0.2,-0.2,-0.2 0.2,0.2,0.2", "Name R", "Box 0.8,-1.2,-0.2 1.2,-0.8,0.2",
                                        "Name M", "Box 1.8,-0.2,-0.2 2.2,0.2,0.2", "Name E",
                                        "Box 1.8,-0.2,-0.2 2.2,0.2,0.2", "Name T"};
// Five joints a unit apart along X, the target T a point on the last.
const std::vector<std::string> kChain = {
    "Box -0.2,-0.2,-0.2 0.2,0.2,0.2", "Name J0", "Box 0.8,-0.2,-0.2 1.2,0.2,0.2", "Name J1",
    "Box 1.8,-0.2,-0.2 2.2,0.2,0.2",  "Name J2", "Box 2.8,-0.2,-0.2 3.2,0.2,0.2", "Name J3",
    "Box 3.8,-0.2,-0.2 4.2,0.2,0.2",  "Name J4", "Point 4,0,0",                   "Name T"};
// The crank at the origin, its rod at the crank pin (1,0,0), the piston at
// (4,0,0); a link between pins at (0,6,0) and (4,6,0).
const std::vector<std::string> kLinkage = {
    "Box -0.5,-0.5,-0.5 0.5,0.5,0.5",     "Name Crank", "Box 0.8,-0.2,-0.2 1.2,0.2,0.2",     "Name Rod",
    "Box 3.5,-0.5,-0.5 4.5,0.5,0.5",      "Name Piston", "Box -0.25,5.75,-0.25 0.25,6.25,0.25", "Name Shared",
    "Box 3.75,5.75,-0.25 4.25,6.25,0.25", "Name End",   "Box 0.5,5.9,-0.1 3.5,6.1,0.1",      "Name Link"};

// The same chain with a box for its target.
const std::vector<std::string> kChainBoxTarget = [] {
  std::vector<std::string> steps(kChain.begin(), kChain.end() - 2);  // the joints
  steps.insert(steps.end(), {"Box 3.9,-0.1,-0.1 4.1,0.1,0.1", "Name T"});
  return steps;
}();
// A four-bar: ground 4 long, crank 1, coupler about 3.3, rocker about 2.5,
// pinned at four small marker boxes whose base points are the joints; the
// mechanism made by its bind line.
const std::vector<std::string> kFourBar = {
    "Box -0.2,-0.6,-0.1 4.2,-0.4,0.1",      "Name Ground", "Box -0.1,-0.1,-0.1 0.1,1.1,0.1",      "Name Crank",
    "Box 0,0.9,-0.1 3.06,3.25,0.1",         "Name Coupler", "Box 2.9,-0.1,-0.1 4.1,2.4,0.1",      "Name Rocker",
    "Box -0.05,-0.05,-0.05 0.05,0.05,0.05", "Name M1",     "Box -0.05,0.95,-0.05 0.05,1.05,0.05", "Name M2",
    "Box 3,2.25,-0.05 3.1,2.35,0.05",       "Name M3",     "Box 3.95,-0.05,-0.05 4.05,0.05,0.05", "Name M4",
    "SelAll",                               "XYZSetBasePoint"};
const char* const kFourBarBind =
    "JXGD1 @Ground JXCX1 @Ground @Crank @M1 JXCX1 @Crank @Coupler @M2 JXCX1 @Coupler @Rocker @M3 JXCX1 @Rocker "
    "@Ground @M4";

// Three moves of the driver, each followed by a pass (Wait) and a List;
// after each, the named objects' centres where the records put them.
TEST_F(ConstraintPassesHost, EachKindFollowsThreeMovesAndKeepsItsBind) {
  const double r2 = std::sqrt(2.0), d1 = std::sqrt(10.0);
  // Distance: 4 from D's centre, on the line towards where F was.
  const double dx1 = 2 + 4 * 3 / d1, dy1 = 1.5 - 4 / d1;
  const double e3[3] = {dx1 - 2, dy1 - 1.5, -2}, l3 = std::sqrt(e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
  // Look: F (2x1x1, centred on (5,0.5,0.5)) turns about its centre so that
  // its X axis points at D's centre.
  const double fCentre[3] = {5, 0.5, 0.5}, fSides[3] = {2, 1, 1};
  const double dAt[3][3] = {{5, 4.5, 0.5}, {8, 3.5, 0.5}, {8, 3.5, 3.5}};
  const struct {
    const char* kind;
    const std::vector<std::string>* scene;
    const char* bind;
    const char* moves[3];
    std::vector<FollowerCentre> after[3];
  } rows[] = {
      // D shifted by (1,1,0), turned a quarter about its centre, lifted by 2.
      {"follow",
       &kPair,
       "TMN_Follow @D @F _Enter",
       {"SelName D Move 0,0,0 1,1,0", "SelName D Rotate 2,1.5,0.5 90", "SelName D Move 0,0,0 0,0,2"},
       {{{"F", 6, 1.5, 0.5}}, {{"F", 2, 5.5, 0.5}}, {{"F", 2, 5.5, 2.5}}}},
      {"follow with rotation",
       &kPair,
       "TMN_Follow @D @F On",
       {"SelName D Move 0,0,0 1,1,0", "SelName D Rotate 2,1.5,0.5 90", "SelName D Move 0,0,0 0,0,2"},
       {{{"F", 6, 1.5, 0.5}}, {{"F", 2, 5.5, 0.5}}, {{"F", 2, 5.5, 2.5}}}},
      {"attach",
       &kPair,
       "TMN_Attach @D @F",
       {"SelName D Move 0,0,0 1,1,0", "SelName D Rotate 2,1.5,0.5 90", "SelName D Move 0,0,0 0,0,2"},
       {{{"F", 6, 1.5, 0.5}}, {{"F", 2, 5.5, 0.5}}, {{"F", 2, 5.5, 2.5}}}},
      // Turns in place with the driver's turns only.
      {"hinge",
       &kPair,
       "TMN_Hinge @D @F",
       {"SelName D Move 0,0,0 1,1,0", "SelName D Rotate 2,1.5,0.5 90", "SelName D Move 0,0,0 0,0,2"},
       {{{"F", 5, 0.5, 0.5}}, {{"F", 5, 0.5, 0.5}}, {{"F", 5, 0.5, 0.5}}}},
      // Along X by the driver's travel along X: 1, then 0, then 1 more.
      {"slider",
       &kPair,
       "TMN_Slider @D @F",
       {"SelName D Move 0,0,0 1,0,0", "SelName D Move 0,0,0 2,3,4", "SelName D Move 0,0,0 1,0,0"},
       {{{"F", 6, 0.5, 0.5}}, {{"F", 8, 0.5, 0.5}}, {{"F", 9, 0.5, 0.5}}}},
      // Pitch 2: a quarter turn rises half a unit; a shift moves nothing.
      {"screw",
       &kPair,
       "TMN_Screw @D @F 2",
       {"SelName D Rotate 1,0.5,0.5 90", "SelName D Move 0,0,0 1,1,0", "SelName D Rotate 2,1.5,0.5 90"},
       {{{"F", 5, 0.5, 1}}, {{"F", 5, 0.5, 1}}, {{"F", 5, 0.5, 1.5}}}},
      {"distance",
       &kPair,
       "TMN_Distance @D @F",
       {"SelName D Move 0,0,0 1,1,0", "SelName D Rotate 2,1.5,0.5 90", "SelName D Move 0,0,0 0,0,2"},
       {{{"F", dx1, dy1, 0.5}},
        {{"F", dx1, dy1, 0.5}},
        {{"F", 2 + 4 * e3[0] / l3, 1.5 + 4 * e3[1] / l3, 2.5 + 4 * e3[2] / l3}}}},
      // D straight along +Y from F (a quarter turn), then along the diagonal
      // of X and Y, then lifted: F tilts up to it.
      {"look",
       &kPair,
       "TMN_Look @D @F",
       {"SelName D Move 0,0,0 4,4,0", "SelName D Move 0,0,0 3,-1,0", "SelName D Move 0,0,0 0,0,3"},
       {{LookingBox("F", fCentre, dAt[0], fSides)},
        {LookingBox("F", fCentre, dAt[1], fSides)},
        {LookingBox("F", fCentre, dAt[2], fSides)}}},
      // The crank turned by quarters: the piston on X a rod's length (3) from the pin.
      {"piston",
       &kLinkage,
       "TMN_Piston @Crank @Rod @Piston",
       {"SelName Crank Rotate 0,0,0 90", "SelName Crank Rotate 0,0,0 90", "SelName Crank Rotate 0,0,0 90"},
       {{{"Piston", std::sqrt(8.0), 0, 0}}, {{"Piston", 2, 0, 0}}, {{"Piston", std::sqrt(8.0), 0, 0}}}},
      // The link hangs from the shared pin towards the end pin, 2 along.
      {"two-pin link",
       &kLinkage,
       "TMN_Link2Pin @Link @Shared @End",
       {"SelName End Move 0,0,0 -4,4,0", "SelName End Move 0,0,0 0,-8,0", "SelName End Move 0,0,0 4,4,0"},
       {{{"Link", 0, 8, 0}}, {{"Link", 0, 4, 0}}, {{"Link", 2, 6, 0}}}},
      // Out of reach (straight), back where it was bound, then nearer: the
      // mid stays on the side it was bound on.
      {"planar IK",
       &kLimb,
       "TMN_PlanarIK @R @M @E @T _Enter",
       {"SelName T Move 2,0,0 10,0,0", "SelName T Move 10,0,0 2,0,0", "SelName T Move 2,0,0 1,0,0"},
       {{{"M", r2, 0, 0}, {"E", 2 * r2, 0, 0}},
        {{"M", 1, -1, 0}, {"E", 2, 0, 0}},
        {{"M", 0.5, -std::sqrt(1.75), 0}, {"E", 1, 0, 0}}}},
      {"IK chain",
       &kChain,
       "TMN_IKChain Spherical3D @J0 @J1 @J2 @J3 @J4 _Enter @T _Enter",
       {"SelName T Move 4,0,0 1,0,3", "SelName T Move 1,0,3 3,1,0", "SelName T Move 3,1,0 0,0,3.5"},
       {{{"J0", 0, 0, 0}, {"J4", 1, 0, 3}}, {{"J0", 0, 0, 0}, {"J4", 3, 1, 0}}, {{"J0", 0, 0, 0}, {"J4", 0, 0, 3.5}}}},
  };
  for (const auto& row : rows) {
    std::vector<std::string> macros = {row.bind, "SelNone", "Save bind.vdoc"};
    for (const char* move : row.moves) macros.insert(macros.end(), {std::string("SelNone ") + move, "SelNone", "Wait 50", "List"});
    macros.push_back("Save passes.vdoc");
    const HostRun run = Run(*row.scene, macros);
    ASSERT_EQ(run.exitCode, 0) << row.kind << "\n" << run.out << run.err;
    const std::vector<Listing> listings = Listings(run.out);
    ASSERT_EQ(listings.size(), 3u) << row.kind << "\n" << run.out;
    for (int step = 0; step < 3; ++step)
      for (const FollowerCentre& expected : row.after[step])
        EXPECT_EQ(Misplaced(listings[step], expected), "") << row.kind << ", after move " << step + 1;
    const std::string bound = BindBytes(dir.File("bind.vdoc"));
    EXPECT_FALSE(bound.empty()) << row.kind;
    EXPECT_EQ(BindBytes(dir.File("passes.vdoc")), bound) << row.kind << ": the passes changed the bind";
  }
}


// ---- the driver moved by its keys ----

// D's turn about Z, from its 2x1x1 box's extent (a turn of 0 to 90 degrees).
double TurnOf(const Extent& box) {
  const double w = box.Size(0), h = box.Size(1);
  return std::atan2((2 * h - w) / 3, (2 * w - h) / 3);
}

// Where the record puts F for the listed D; empty when it is there.
using Rule = std::string (*)(const Listing&);

std::string Offset(const Listing& listing) {
  const Extent& d = listing.at("D");
  return Misplaced(listing, {"F", d.Centre(0) + 4, d.Centre(1), d.Centre(2)});
}
std::string AlongX(const Listing& listing) {
  return Misplaced(listing, {"F", 5 + listing.at("D").Centre(0) - 1, 0.5, 0.5});
}
std::string TurnsInPlace(const Listing& listing) {
  std::string why = Misplaced(listing, {"F", 5, 0.5, 0.5});
  for (int k = 0; k < 2 && why.empty(); ++k)
    if (std::fabs(listing.at("F").Size(k) - listing.at("D").Size(k)) > 1e-4) why = "F turned otherwise than D";
  return why;
}
// Pitch 2: the rise is the turn over pi.
std::string Rises(const Listing& listing) {
  return Misplaced(listing, {"F", 5, 0.5, 0.5 + TurnOf(listing.at("D")) / M_PI});
}

// D keyed at rest at 0 s and, shifted or turned, at 2 s; the record bound
// before the first key or after the last. Then Play, seeks in a shuffled
// order and a reopen: at every List F is where the record puts it for D.
TEST_F(ConstraintPassesHost, KeysDriveTheFollowersWhicheverOrderTheyWereMadeIn) {
  const char* const kShift = "SelName D Move 0,0,0 3,2,0";
  const char* const kTurn = "SelName D Rotate 1,0.5,0.5 90";
  const struct {
    const char* bind;
    const char* keyedMove;
    Rule rule;
    double atTwo[3];  // D's centre at 2 s
  } rows[] = {
      {"TMN_Follow @D @F _Enter", kShift, Offset, {4, 2.5, 0.5}},
      {"TMN_Follow @D @F On", kShift, Offset, {4, 2.5, 0.5}},
      {"TMN_Attach @D @F", kShift, Offset, {4, 2.5, 0.5}},
      {"TMN_Slider @D @F", kShift, AlongX, {4, 2.5, 0.5}},
      {"TMN_Hinge @D @F", kTurn, TurnsInPlace, {1, 0.5, 0.5}},
      {"TMN_Screw @D @F 2", kTurn, Rises, {1, 0.5, 0.5}},
  };
  const std::vector<std::string> keys = {"SelNone SelName D K", "TMN_Seek 2", "", "SelNone SelName D K",
                                         "TMN_Seek 0", "SelNone"};
  const std::vector<std::string> passes = {
      "TMN_Seek 1.5", "List", "TMN_Seek 0.5", "List", "TMN_Seek 2", "List", "TMN_Seek 0", "List", "TMN_Seek 1",
      "List", "TMN_Seek 0", "TMN_Transport Play", "Wait 500", "TMN_Transport Pause", "List", "TMN_Transport Resume",
      "Wait 700", "TMN_Transport Pause", "List", "Save keys.vdoc", "Open keys.vdoc", "List", "TMN_Seek 1.5", "List",
      "TMN_Seek 0.25", "List"};
  const int kAtTwo = 2, kAtZero = 3;  // the Lists after the seeks to 2 s and 0 s
  for (const auto& row : rows)
    for (const bool bindFirst : {true, false}) {
      std::vector<std::string> macros;
      if (bindFirst) macros.insert(macros.end(), {row.bind, "SelNone"});
      for (const std::string& key : keys) macros.push_back(key.empty() ? std::string("SelNone ") + row.keyedMove : key);
      if (!bindFirst) macros.insert(macros.end(), {row.bind, "SelNone"});
      macros.insert(macros.end(), passes.begin(), passes.end());
      const HostRun run = Run(kPair, macros);
      const std::string what = std::string(row.bind) + (bindFirst ? ", bound before the keys" : ", bound after the keys");
      ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.out << run.err;
      const std::vector<Listing> listings = Listings(run.out);
      ASSERT_EQ(listings.size(), 10u) << what << "\n" << run.out;
      EXPECT_EQ(Misplaced(listings[kAtTwo], {"D", row.atTwo[0], row.atTwo[1], row.atTwo[2]}), "") << what;
      EXPECT_EQ(Misplaced(listings[kAtZero], {"D", 1, 0.5, 0.5}), "") << what;
      EXPECT_GT(listings[kAtTwo].at("D").Size(1) + listings[kAtTwo].at("D").Centre(1), 1.6) << what << ": D did not move";
      for (size_t i = 0; i < listings.size(); ++i) EXPECT_EQ(row.rule(listings[i]), "") << what << ", List " << i + 1;
      // Opened in a later session, the pair stands and follows as in this one.
      const LaterSessionLook look = LookInLaterSession(dir.Path(), With(With(kPair, {"SelNone"}), macros), run.out);
      EXPECT_EQ(look.later, look.first) << what << ", in a later session\n" << look.laterOut;
    }
}

// Pitch 2: forty quarter turns rise half a unit each, twenty back lower it
// again, each counted from the turn before.
TEST_F(ConstraintPassesHost, ScrewCountsEveryQuarterTurnBothWays) {
  std::vector<std::string> macros = {"TMN_Screw @D @F 2", "SelNone"};
  std::vector<double> rises;
  for (int step = 1; step <= 60; ++step) {
    const bool forward = step <= 40;
    macros.insert(macros.end(), {forward ? "SelName D Rotate 1,0.5,0.5 90" : "SelName D Rotate 1,0.5,0.5 -90", "SelNone",
                                 "Wait 50", "List"});
    rises.push_back(0.5 * (forward ? step : 80 - step));
  }
  const HostRun run = Run(kPair, macros);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<Listing> listings = Listings(run.out);
  ASSERT_EQ(listings.size(), rises.size()) << run.out;
  for (size_t i = 0; i < rises.size(); ++i)
    EXPECT_EQ(Misplaced(listings[i], {"F", 5, 0.5, 0.5 + rises[i]}), "") << "after step " << i + 1;
}

// ---- what the user does to a bound scene ----

// "Why not" for two Lists that differ in any box by more than the tolerance.
std::string ListsDiffer(const Listing& got, const Listing& want, double tolerance = 1e-4) {
  if (got.size() != want.size()) {
    std::string names = "the Lists name different objects:";
    for (const auto& [name, box] : got) names += " " + name;
    names += " against";
    for (const auto& [name, box] : want) names += " " + name;
    return names;
  }
  for (const auto& [name, box] : want) {
    const auto found = got.find(name);
    if (found == got.end()) return name + " not listed";
    for (int k = 0; k < 3; ++k)
      if (!(std::fabs(found->second.lo[k] - box.lo[k]) <= tolerance) ||
          !(std::fabs(found->second.hi[k] - box.hi[k]) <= tolerance)) {
        char text[240];
        std::snprintf(text, sizeof text, "%s at (%g,%g,%g)-(%g,%g,%g), expected (%g,%g,%g)-(%g,%g,%g)", name.c_str(),
                      found->second.lo[0], found->second.lo[1], found->second.lo[2], found->second.hi[0],
                      found->second.hi[1], found->second.hi[2], box.lo[0], box.lo[1], box.lo[2], box.hi[0],
                      box.hi[1], box.hi[2]);
        return text;
      }
  }
  return std::string();
}

// One kind bound in a scene whose driver is keyed at rest at 0 s and, moved,
// at 2 s; the follower the user moves, and how.
struct BoundScene {
  const char* kind;
  const std::vector<std::string>* scene;
  const char* driver;
  const char* keyedMove;  // the driver's move before its key at 2 s
  const char* bind;       // at 0 s; empty: the scene binds itself
  const char* follower;
  const char* move;  // the user's move of the follower
  // A move of the follower before the bind gives the same scene as the same
  // move after it.
  bool bindsWhereItStands = true;
  // The bind's Undo takes it back whole (one command's step); the JX bind
  // is several commands, whose adds leave no step of their own yet.
  bool bindUndoneWhole = true;
};

// A case shows as its kind.
void PrintTo(const BoundScene& row, std::ostream* os) { *os << row.kind; }

// The seeks each step ends with, a List after each; the times in other orders.
const std::vector<double> kSeeks = {1, 0, 2, 0.5, 1, 0};
const std::vector<double> kOtherSeeks[] = {{2, 0.5, 1, 0, 1}, {0.5, 2, 0, 1, 2}};

class ConstraintUserStepsHost : public ConstraintPassesHost, public ::testing::WithParamInterface<BoundScene> {
 protected:
  // The scene keyed and bound, then the steps and the seeks: the List after
  // each seek, by time. A List at a time seen before must equal the first.
  std::map<double, Listing> Seen(const BoundScene& row, const std::vector<std::string>& steps,
                                 const std::vector<double>& seeks, const std::string& what, HostRun* kept = nullptr) {
    // An idle pass between the move and its key, as a user's pace gives.
    std::vector<std::string> macros = {std::string("SelNone SelName ") + row.driver + " K", "TMN_Seek 2",
                                       std::string("SelNone SelName ") + row.driver + " " + row.keyedMove, "Wait 50",
                                       "K", "TMN_Seek 0", "SelNone"};
    macros.insert(macros.end(), steps.begin(), steps.end());
    for (double t : seeks) macros.insert(macros.end(), {"TMN_Seek " + std::to_string(t), "List"});
    const HostRun run = Run(*row.scene, macros);
    if (kept) *kept = run;
    std::map<double, Listing> seen;
    EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.out << run.err;
    const std::vector<Listing> listings = Listings(run.out);
    if (listings.size() != seeks.size()) {
      ADD_FAILURE() << what << ": " << listings.size() << " Lists\n" << run.out;
      return seen;
    }
    for (size_t i = 0; i < seeks.size(); ++i) {
      const auto [first, inserted] = seen.emplace(seeks[i], listings[i]);
      if (!inserted)
        EXPECT_EQ(ListsDiffer(listings[i], first->second), "") << what << ": List " << i + 1 << " at " << seeks[i]
                                                               << " s differs from the one before at that time";
    }
    return seen;
  }

  void ExpectSame(const std::map<double, Listing>& got, const std::map<double, Listing>& want, const std::string& what) {
    for (const auto& [t, listing] : got) {
      const auto reference = want.find(t);
      if (reference != want.end())
        EXPECT_EQ(ListsDiffer(listing, reference->second), "") << what << " at " << t << " s";
    }
  }
};

// Every kind with its driver keyed, and each thing a user does to it: the
// follower moved at rest (then seeks in three orders), moved while playing,
// an Undo after the bind once the playhead moved, the Undo of the move and
// its Redo, an export, a Save and Open. After each, the scene at every time
// is the one its bind gives: a bind made with the follower where the user
// put it, one made anew at rest (TMN_ConstraintsRebind), or the same steps
// without the Undo (or the move), the export or the reopen; and the archive
// holds what List shows. A case per kind, so the shards share them.
std::vector<BoundScene> BoundScenes() {
  const char* const kLift = "Move 0,0,0 0,0,1";
  const char* const kShift = "Move 0,0,0 3,2,0";
  const char* const kTurn = "Rotate 1,0.5,0.5 90";
  return {
      {"follow", &kPair, "D", kShift, "TMN_Follow @D @F _Enter", "F", kLift},
      {"follow with rotation", &kPair, "D", kTurn, "TMN_Follow @D @F On", "F", kLift},
      {"attach", &kPair, "D", kTurn, "TMN_Attach @D @F", "F", kLift},
      // A bind made anew keeps the looker's aim as it finds it; a fresh one
      // aims it at the target first.
      {"look", &kPair, "D", kShift, "TMN_Look @D @F", "F", kLift, false},
      {"hinge", &kPair, "D", kTurn, "TMN_Hinge @D @F", "F", "Rotate 5,0.5,0.5 30"},
      {"slider", &kPair, "D", kShift, "TMN_Slider @D @F", "F", kLift},
      {"screw", &kPair, "D", kTurn, "TMN_Screw @D @F 2", "F", kLift},
      // Along the line through both: where the follower ends does not hang on the way there.
      {"distance", &kPair, "D", "Move 0,0,0 3,0,0", "TMN_Distance @D @F", "F", "Move 0,0,0 1,0,0"},
      {"piston", &kLinkage, "Crank", "Rotate 0,0,0 90", "TMN_Piston @Crank @Rod @Piston", "Piston", "Move 0,0,0 1,0,0"},
      {"two-pin link", &kLinkage, "End", "Move 0,0,0 -4,4,0", "TMN_Link2Pin @Link @Shared @End", "Link", kLift},
      {"planar IK", &kLimb, "T", "Move 0,0,0 -1,0,0", "TMN_PlanarIK @R @M @E @T _Enter", "M", "Move 0,0,0 0,-0.5,0"},
      // A chain of five reaches a target in many ways; which one it takes
      // is the bind's and the time's alone.
      {"IK chain", &kChainBoxTarget, "T", "Move 0,0,0 -1.5,1,1.5", "TMN_IKChain Spherical3D @J0 @J1 @J2 @J3 @J4 _Enter @T _Enter",
       "J2", "Move 0,0,0 0,0.5,0"},
      // The crank keyed through 60 degrees; the coupler dragged (the pass
      // comes while it is still selected, as a drag's does) carries the loop
      // with it, the arrangement the animation starts from then on.
      {"four-bar", &kFourBar, "Crank", "Rotate 0,0,0 60", kFourBarBind, "Coupler", "Move 0,0,0 0,0.3,0 Wait 50",
       false, false},
  };
}

TEST_P(ConstraintUserStepsHost, EachKindKeepsItsBindThroughWhatTheUserDoes) {
  const BoundScene& row = GetParam();
  const std::string kind = row.kind;
  const std::vector<std::string> bind = *row.bind ? std::vector<std::string>{row.bind, "SelNone"}
                                                  : std::vector<std::string>{};
  const std::vector<std::string> move = {std::string("SelName ") + row.follower + " " + row.move, "SelNone",
                                         "Wait 50"};
  const std::vector<std::string> moved = Joined({bind, move});
  // At rest: once, whatever the order of the seeks that follow.
  const std::map<double, Listing> atRest = Seen(row, moved, kSeeks, kind + ", moved at rest");
  for (const std::vector<double>& seeks : kOtherSeeks)
    ExpectSame(Seen(row, moved, seeks, kind + ", moved at rest, other seeks"), atRest,
               kind + ", moved at rest, seeks in another order");
  if (row.bindsWhereItStands)
    ExpectSame(atRest, Seen(row, Joined({move, bind}), kSeeks, kind + ", moved before the bind"),
               kind + ", moved at rest against bound there");
  // While playing (the drag holds the clock), then Stop: as the same move
  // made at rest at that time.
  const auto playedMove = [&](bool paused) {
    std::vector<std::string> steps = With(bind, {"TMN_Transport Play", "Wait 500"});
    if (paused) steps.push_back("TMN_Transport Pause");
    return With(steps, {std::string("SelName ") + row.follower + " " + row.move, "SelNone", "Wait 300",
                        "TMN_Transport Stop", "Wait 100"});
  };
  ExpectSame(Seen(row, playedMove(false), kSeeks, kind + ", moved while playing"),
             Seen(row, playedMove(true), kSeeks, kind + ", moved while paused"), kind + ", moved while playing");
  // An Undo once the playhead moved after the bind takes the bind back, as
  // one step: the scene is that of the steps before it, the driver's keys
  // and a renaming that changes nothing. Where the scene binds itself, or
  // the bind leaves no step, the Undo takes back the renaming, and the bind
  // stays.
  const std::vector<std::string> renamed = {
      std::string("SelNone SelName ") + row.follower + " Name " + row.follower, "SelNone"};
  const std::vector<std::string> seeked = Joined({renamed, bind, {"TMN_Seek 1"}});
  const std::map<double, Listing> bound = Seen(row, seeked, kSeeks, kind + ", not undone");
  const std::map<double, Listing> before =
      bind.empty() || !row.bindUndoneWhole ? bound : Seen(row, With(renamed, {"TMN_Seek 1"}), kSeeks, kind + ", not bound");
  ExpectSame(Seen(row, With(seeked, {"Undo", "Wait 50"}), kSeeks, kind + ", undone"), before, kind + ", undo");
  // The Undo of the user's move, at another time, takes the follower back
  // onto the bind it had; the Redo moves it again.
  const std::vector<std::string> moveUndone = With(moved, {"TMN_Seek 1", "Undo", "Wait 50"});
  ExpectSame(Seen(row, moveUndone, kSeeks, kind + ", move undone"), bound, kind + ", the move undone");
  ExpectSame(Seen(row, With(moveUndone, {"Redo", "Wait 50"}), kSeeks, kind + ", move redone"), atRest,
             kind + ", the move redone");
  // The export leaves the document as it was and writes what List shows.
  HostRun exported;
  const std::string archive = dir.File("steps.abc");
  const std::map<double, Listing> afterExport =
      Seen(row, Joined({moved, AbcExportClick(archive), {"Wait 50"}}), kSeeks, kind + ", exported", &exported);
  ExpectSame(afterExport, atRest, kind + ", exported");
  abcdump::ArchiveData data;
  std::map<std::string, std::string> names;
  for (const ListLine& line : ListLines(exported.out)) names[line.id] = line.rest.substr(1, line.rest.find('"', 1) - 1);
  for (const auto& [t, listing] : afterExport) {
    Listing archived;
    for (const auto& [id, box] : AbcReadWorldBoxes(archive, t, data)) {
      const auto name = names.find(id);
      if (name == names.end() || !listing.count(name->second)) continue;
      Extent& e = archived[name->second];
      for (int k = 0; k < 3; ++k) e.lo[k] = box.m_min[k], e.hi[k] = box.m_max[k];
    }
    // Objects nothing moves may stay out of the archive; the follower may not.
    EXPECT_TRUE(archived.count(row.follower)) << kind << ", the archive at " << t << " s";
    Listing shown;
    for (const auto& [name, box] : archived) shown[name] = listing.at(name);
    EXPECT_EQ(ListsDiffer(archived, shown, 1e-3), "") << kind << ", the archive at " << t << " s";
  }
  // Saved and opened again.
  ExpectSame(Seen(row, With(moved, {"Save steps.vdoc", "Open steps.vdoc"}), kSeeks, kind + ", reopened"), atRest,
             kind + ", reopened");
}

INSTANTIATE_TEST_SUITE_P(, ConstraintUserStepsHost, ::testing::ValuesIn(BoundScenes()),
                         [](const ::testing::TestParamInfo<BoundScene>& info) { return CaseName(info.param.kind); });

// ---- the crate and its lid ----

// A crate keyed at rest at 0 s and 6 right at 2 s; its lid on top follows
// it with its rotation.
const std::vector<std::string> kCrateAndLid = {
    "Box 0,0,0 2,2,2", "Name Crate", "SelNone", "Box 0.5,0.5,2 1.5,1.5,2.5", "Name Lid", "SelNone", "SelName Crate",
    "K",               "TMN_Seek 2", "SelNone", "SelName Crate",             "Move 0,0,0 6,0,0", "K", "SelNone",
    "TMN_Seek 0",      "TMN_Follow @Crate @Lid On"};
const std::vector<std::string> kLiftLid = {"SelNone", "SelName Lid", "Move 0,0,0 0,0,1", "SelNone"};

// "Why not" for a lid that is not dx right of the crate's corner and dz above its floor.
std::string LidOnCrate(const Listing& listing, double dx, double dz) {
  const Extent& crate = listing.at("Crate");
  const Extent& lid = listing.at("Lid");
  const Extent want = {{crate.lo[0] + dx, crate.lo[1] + 0.5, crate.lo[2] + dz},
                       {crate.lo[0] + dx + 1, crate.lo[1] + 1.5, crate.lo[2] + dz + 0.5}};
  return ListsDiffer({{"Lid", lid}}, {{"Lid", want}});
}

// The lid lifted by hand at rest: 1 higher on the crate at every seek, the
// same through an export, which writes what List shows.
TEST_F(ConstraintPassesHost, ALidLiftedAtRestStaysLiftedOnTheCrate) {
  const std::vector<std::string> seeks = {"TMN_Seek 1", "List", "TMN_Seek 0", "List", "TMN_Seek 1", "List",
                                          "TMN_Seek 2", "List", "TMN_Seek 0", "List"};
  const HostRun run = RunHostProgram(
      MacroArgs(Joined({kCrateAndLid, kLiftLid, {"Wait 100"}, seeks, AbcExportClick("lift.abc"), {"Wait 100"}, seeks})),
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<Listing> listings = Listings(run.out);
  ASSERT_EQ(listings.size(), 10u) << run.out;
  for (size_t i = 0; i < listings.size(); ++i) EXPECT_EQ(LidOnCrate(listings[i], 0.5, 3), "") << "List " << i + 1;
  EXPECT_EQ(Misplaced(listings[0], {"Lid", 4, 1, 3.25}), "");
  EXPECT_EQ(Misplaced(listings[1], {"Lid", 1, 1, 3.25}), "");
  abcdump::ArchiveData data;
  const std::string lidId = ListLines(run.out).at(1).id;
  for (const auto& [t, at] : std::vector<std::pair<double, size_t>>{{1, 0}, {0, 1}, {2, 3}}) {
    const ON_BoundingBox box = AbcReadWorldBoxes(dir.File("lift.abc"), t, data)[lidId];
    const Extent& listed = listings[at].at("Lid");
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(box.m_min[k], listed.lo[k], 1e-3) << "the archive's lid at " << t << " s";
  }
}

// The lid lifted while playing: after Stop, and at every seek, on the crate
// where its bind puts it.
TEST_F(ConstraintPassesHost, ALidLiftedWhilePlayingStandsOnTheCrateAfterStop) {
  const HostRun run = RunHostProgram(
      MacroArgs(Joined({kCrateAndLid,
                        {"SelNone", "TMN_Transport Play", "Wait 500", "SelName Lid", "Move 0,0,0 0,0,1", "SelNone",
                         "Wait 300", "TMN_Transport Stop", "Wait 100", "List", "TMN_Seek 1", "List", "TMN_Seek 0",
                         "List"}})),
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<Listing> listings = Listings(run.out);
  ASSERT_EQ(listings.size(), 3u) << run.out;
  for (size_t i = 0; i < listings.size(); ++i) EXPECT_EQ(LidOnCrate(listings[i], 0.5, 3), "") << "List " << i + 1;
}

// An Undo after the bind, once the playhead moved, and its Redo: the lid
// stays 3 right of the crate, then and at every time, also after Save and Open.
// The bind leaves no undo record: the Undo takes back a renaming that changes
// nothing (the crate's key before it would go with the Undo), and brings back
// the time it was made at (0 s, the crate at rest).
TEST_F(ConstraintPassesHost, AnUndoAfterTheBindKeepsTheLidWhereTheBindPutsIt) {
  const HostRun run = RunHostProgram(
      MacroArgs({"Box 0,0,0 1,1,1", "Name Crate", "SelNone", "Box 3,0,0 4,1,1", "Name Lid", "SelNone", "SelName Crate",
                 "K", "TMN_Seek 1", "SelNone", "SelName Crate", "Move 0,0,0 2,0,0", "K", "SelNone", "TMN_Seek 0",
                 "SelName Lid", "Name Lid", "SelNone", "TMN_Follow @Crate @Lid On", "SelNone", "TMN_Seek 1", "List", "Undo", "Wait 50", "List", "TMN_Seek 0",
                 "List", "Redo", "Wait 50", "List", "TMN_Seek 1", "List", "Save undone.vdoc", "Open undone.vdoc",
                 "TMN_Seek 1", "List", "TMN_Seek 0", "List"}),
      dir.Path());
  const std::vector<Listing> listings = Listings(run.out);
  ASSERT_EQ(listings.size(), 7u) << run.out;
  for (size_t i = 0; i < listings.size(); ++i) {
    const Extent& crate = listings[i].at("Crate");
    EXPECT_EQ(Misplaced(listings[i], {"Lid", crate.Centre(0) + 3, 0.5, 0.5}), "") << "List " << i + 1;
  }
  EXPECT_EQ(Misplaced(listings[1], {"Crate", 0.5, 0.5, 0.5}), "") << "the Undo took the crate off its time-0 place";
}

// The lift undone at 1 s after the idle pass took it into the bind, or at
// once (before any idle pass), then redone at 1 s: the lid back on the crate
// where it was bound at every time, then 1 higher again.
TEST_F(ConstraintPassesHost, AnUndoOfTheLidsLiftPutsItBackOnItsBindAndARedoLiftsItAgain) {
  const std::vector<std::string> seeks = {"TMN_Seek 1", "List", "TMN_Seek 0", "List", "TMN_Seek 2", "List"};
  const std::vector<std::string> idle = {"Wait 100", "TMN_Seek 1"}, noIdle = {};
  for (const std::vector<std::string>* between : {&idle, &noIdle}) {
    const std::string what = between == &idle ? "undone after an idle pass" : "undone before any idle pass";
    const HostRun run = RunHostProgram(
        MacroArgs(Joined({kCrateAndLid, kLiftLid, *between, {"Undo", "Wait 50"}, seeks, {"TMN_Seek 1", "Redo", "Wait 50"},
                          seeks})),
        dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<Listing> listings = Listings(run.out);
    ASSERT_EQ(listings.size(), 6u) << run.out;
    for (size_t i = 0; i < listings.size(); ++i)
      EXPECT_EQ(LidOnCrate(listings[i], 0.5, i < 3 ? 2 : 3), "") << what << ", List " << i + 1 << "\n" << run.out;
  }
}

// ---- the turns and the roots a time gives ----

// The crank at the origin, its rod at the crank pin (0,1,0), the piston 1.5
// from the pin on the line y = 1.2, off the crank's axis: where the pin dips
// to 0.3 below the axis, the piston's two places on the line meet.
const std::vector<std::string> kOffsetCrank = {"Box -0.5,-0.5,-0.5 0.5,0.5,0.5",
                                               "Name Crank",
                                               "Box -0.2,0.8,-0.2 0.2,1.2,0.2",
                                               "Name Rod",
                                               "Box 1.236607,0.95,-0.25 1.736607,1.45,0.25",
                                               "Name Piston"};

// The driver keyed at rest at 0 s, turned and keyed at 1 s and turned on
// and keyed at 2 s, the record bound at 0 s; then 2 s reached in several
// ways, one of them through an export. The screw's driver turns 120 degrees
// between keys, 240 in all, about the screw's axis; the crank brings the pin
// to just above where the piston's two places meet at 1 s, and on to 0
// degrees at 2 s; the distance's driver swings its centre round a point off
// it, so that the line to the follower turns. At 2 s the follower stands
// where the time and the bind put it, whatever was sought or exported
// before, and the archive holds it there too.
TEST_F(ConstraintPassesHost, ATimeGivesTheFollowerTheSamePlaceWhateverCameBefore) {
  const struct {
    const char* kind;
    const std::vector<std::string>* scene;
    const char* driver;
    const char* firstTurn;   // before the key at 1 s
    const char* secondTurn;  // before the key at 2 s
    const char* bind;
    const char* follower;
    double atTwo[3];  // the follower's centre at 2 s
  } rows[] = {
      // Pitch 2: 240 degrees rise 4/3.
      {"screw", &kPair, "D", "Rotate 1,0.5,0.5 120", "Rotate 1,0.5,0.5 120", "TMN_Screw @D @F 2", "F",
       {5, 0.5, 0.5 + 4.0 / 3}},
      // The pin at (1,0,0): 1.5 from it on the line, on the bind's side.
      {"piston", &kOffsetCrank, "Crank", "Rotate 0,0,0 -107.45", "Rotate 0,0,0 17.45",
       "TMN_Piston @Crank @Rod @Piston", "Piston", {1.9, 1.2, 0}},
      // D's centre swung a quarter turn twice about (1,-3.5): (1,-7.5) at 2 s;
      // F 4 from it towards where F stood at the bind, (5,0.5).
      {"distance", &kPair, "D", "Rotate 1,-3.5,0.5 90", "Rotate 1,-3.5,0.5 90", "TMN_Distance @D @F", "F",
       {1 + 4 / std::sqrt(5.0), -7.5 + 8 / std::sqrt(5.0), 0.5}},
  };
  for (const auto& row : rows) {
    const std::string archive = dir.File(std::string(row.kind) + ".abc");
    const struct {
      const char* name;
      std::vector<std::string> steps;
      bool exported = false;
    } ways[] = {
        {"1 s, then 2 s", {"TMN_Seek 1", "TMN_Seek 2"}},
        {"2 s at once", {"TMN_Seek 2"}},
        {"2 s, 0 s, 2 s", {"TMN_Seek 2", "TMN_Seek 0", "TMN_Seek 2"}},
        {"an export, then 2 s", With(AbcExportClick(archive), {"Wait 50", "TMN_Seek 2"}), true},
    };
    for (const auto& way : ways) {
      const std::string what = std::string(row.kind) + ", " + way.name;
      const std::string select = std::string("SelNone SelName ") + row.driver;
      const HostRun run = Run(*row.scene, Joined({{select + " K", "TMN_Seek 1", select + " " + row.firstTurn,
                                                   "Wait 50", "K", "TMN_Seek 2", select + " " + row.secondTurn,
                                                   "Wait 50", "K", "SelNone", "TMN_Seek 0", row.bind, "SelNone"},
                                                  way.steps,
                                                  {"List"}}));
      ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.out << run.err;
      const std::vector<Listing> listings = Listings(run.out);
      ASSERT_EQ(listings.size(), 1u) << what << "\n" << run.out;
      EXPECT_EQ(Misplaced(listings[0], {row.follower, row.atTwo[0], row.atTwo[1], row.atTwo[2]}), "") << what;
      if (!way.exported) continue;
      abcdump::ArchiveData data;
      std::string id;
      for (const ListLine& line : ListLines(run.out))
        if (line.rest.rfind(std::string("\"") + row.follower + "\"", 0) == 0) id = line.id;
      const std::map<std::string, ON_BoundingBox> boxes = AbcReadWorldBoxes(archive, 2, data);
      ASSERT_TRUE(boxes.count(id)) << what << ": the archive lacks the follower";
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(boxes.at(id).Center()[k], row.atTwo[k], 1e-3) << what << ": the archive at 2 s, axis " << k;
    }
  }
}


// ---- Save and Open ----

// Every kind that keeps something between passes (the screw's whole turns,
// the piston's branch, the look's up, the hinge's angle, a limb's and a
// chain's turned root, a four-bar's arrangement at rest), after a move of its
// driver: the reopened document lists what the saving session listed and
// Open then Save writes the same bytes; the next two moves land everything
// where they land it in the session that saved (the same objects, so the
// same ids, in both). One case per kind, so the shards share them.
struct RememberingKind {
  const char* kind;
  std::vector<std::string> scene;
  const char* bind;  // empty: the scene binds itself
  std::array<const char*, 3> moves;
  // The look's up axes are taken again from the turned follower at Open:
  // the bind's are stored nowhere, so a later move may roll it otherwise.
  bool movesAfterOpen = true;
};

std::vector<RememberingKind> RememberingKinds() {
  std::vector<std::string> fourBar = kFourBar;
  fourBar.insert(fourBar.end(), {"SelNone", kFourBarBind});
  return {
      {"screw",
       kPair,
       "TMN_Screw @D @F 2",
       {"SelName D Rotate 1,0.5,0.5 200", "SelName D Rotate 1,0.5,0.5 200", "SelName D Rotate 1,0.5,0.5 -300"}},
      {"hinge",
       kPair,
       "TMN_Hinge @D @F",
       {"SelName D Rotate 1,0.5,0.5 100", "SelName D Rotate 1,0.5,0.5 120", "SelName D Rotate 1,0.5,0.5 -250"}},
      {"look",
       kPair,
       "TMN_Look @D @F",
       {"SelName D Move 0,0,0 4,4,3", "SelName D Move 0,0,0 3,-1,-3", "SelName D Move 0,0,0 0,-6,0"},
       false},
      {"piston",
       kLinkage,
       "TMN_Piston @Crank @Rod @Piston",
       {"SelName Crank Rotate 0,0,0 100", "SelName Crank Rotate 0,0,0 100", "SelName Crank Rotate 0,0,0 100"}},
      {"planar IK",
       kLimb,
       "TMN_PlanarIK @R @M @E @T _Enter",
       {"SelName T Move 2,0,0 1,1,0", "SelName T Move 1,1,0 0.5,-1.5,0", "SelName T Move 0.5,-1.5,0 1.5,0.5,0"}},
      {"IK chain in the plane",
       kChain,
       "TMN_IKChain PlanarZ @J0 @J1 @J2 @J3 @J4 _Enter @T _Enter",
       {"SelName T Move 4,0,0 2,2,0", "SelName T Move 2,2,0 3,-1,0", "SelName T Move 3,-1,0 1,2.5,0"}},
      {"IK chain in space",
       kChain,
       "TMN_IKChain Spherical3D @J0 @J1 @J2 @J3 @J4 _Enter @T _Enter",
       {"SelName T Move 4,0,0 1,0,3", "SelName T Move 1,0,3 3,1,0", "SelName T Move 3,1,0 0,0,3.5"}},
      {"four-bar",
       fourBar,
       "",
       {"SelName Crank Rotate 0,0,0 30", "SelName Crank Rotate 0,0,0 40", "SelName Crank Rotate 0,0,0 -50"}},
  };
}

class RemembersSolves : public ConstraintPassesHost, public ::testing::WithParamInterface<RememberingKind> {};

TEST_P(RemembersSolves, TheSameAfterSaveAndOpen) {
  // Each List as its lines after the ids.
  const auto lists = [](const std::string& out) {
    std::vector<std::vector<std::string>> found;
    const std::string echo = "Command: List\n";
    for (size_t at = out.find(echo); at != std::string::npos; at = out.find(echo, at)) {
      at += echo.size();
      const size_t end = out.find("Command: ", at);
      found.push_back(ListRests(out.substr(at, end == std::string::npos ? std::string::npos : end - at)));
    }
    return found;
  };
  const auto moved = [](const char* move) {
    return std::vector<std::string>{std::string("SelNone ") + move, "SelNone", "Wait 50", "List"};
  };
  const RememberingKind& row = GetParam();
  std::vector<std::string> saving = {"SelNone", "Wait 50"};
  if (*row.bind) saving.insert(saving.begin(), row.bind);
  std::vector<std::string> reopening = {"Open a.vdoc", "Wait 50", "List", "Save b.vdoc"};
  for (int step = 0; step < 3; ++step) {
    const std::vector<std::string> steps = moved(row.moves[step]);
    saving.insert(saving.end(), steps.begin(), steps.end());
    if (step == 0) saving.push_back("Save a.vdoc");
    if (step > 0) reopening.insert(reopening.end(), steps.begin(), steps.end());
  }
  const HostRun saved = Run(row.scene, saving);
  ASSERT_EQ(saved.exitCode, 0) << row.kind << "\n" << saved.out << saved.err;
  const HostRun reopened = RunHostProgram(MacroArgs(reopening), dir.Path());
  ASSERT_EQ(reopened.exitCode, 0) << row.kind << "\n" << reopened.out << reopened.err;
  const auto before = lists(saved.out), after = lists(reopened.out);
  ASSERT_EQ(before.size(), 3u) << row.kind << "\n" << saved.out;
  ASSERT_EQ(after.size(), 3u) << row.kind << "\n" << reopened.out;
  for (size_t k = 0; k < (row.movesAfterOpen ? 3u : 1u); ++k)
    EXPECT_EQ(after[k], before[k]) << row.kind << (k == 0 ? ": the reopened document" : ": a move after Open");
  const std::string a = ReadFileBytes(dir.File("a.vdoc"));
  EXPECT_FALSE(a.empty()) << row.kind;
  EXPECT_TRUE(a == ReadFileBytes(dir.File("b.vdoc"))) << row.kind << ": Open then Save wrote other bytes";
}

INSTANTIATE_TEST_SUITE_P(ConstraintPassesHost, RemembersSolves, ::testing::ValuesIn(RememberingKinds()),
                         [](const ::testing::TestParamInfo<RememberingKind>& info) { return CaseName(info.param.kind); });

}  // namespace
}  // namespace vorlane::host::test
