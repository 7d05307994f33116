// Rivet, Rail and PinJoint records come only from documents: the test
// writes one through the constraint part's own writer, the host opens it,
// the user moves the anchor, and the followers follow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "common/PlugInInfo.h"
#include "constraints/KinematicConstraints.h"
#include "doc_file.h"
#include "host_test_util.h"
#include "on_brep.h"
#include "rhinoSdk.h"

namespace vorlane::host::test {
namespace {

// Stands in for the plug-in when the document is written: its chunk holds
// an empty animation block and the document's constraint part.
class ConstraintDocumentWriter : public CRhinoPlugIn {
 public:
  const wchar_t* PlugInName() const override { return L"constraint document writer"; }
  const wchar_t* PlugInVersion() const override { return L"1.0"; }
  ON_UUID PlugInID() const override { return vorlane::plugin::PlugInUuid(); }
  bool CallWriteDocument(const CRhinoFileWriteOptions&) override { return true; }
  bool WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions&) override {
    if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 2, 0)) return false;
    const AnimationManager manager;
    const bool ok = manager.WriteAnimationBlock(archive, true) && KinematicConstraints::Write(doc, archive);
    return archive.EndWrite3dmChunk() && ok;
  }
  bool ReadDocument(CRhinoDoc&, ON_BinaryArchive&, const CRhinoFileReadOptions&) override { return true; }
};

// A named unit box centred on origin; its pose is its centre with world
// axes, stored as its base point when withBasePoint is set.
ON_UUID AddNamedBox(CRhinoDoc& doc, const wchar_t* name, const ON_3dPoint& origin, bool withBasePoint) {
  const ON_3dVector half(0.5, 0.5, 0.5);
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(origin - half, origin + half)));
  ON_3dmObjectAttributes attributes;
  attributes.m_name = name;
  if (withBasePoint)
    attributes.SetUserString(L"XYZ.BasePoint", ON_wString::FormatToString(L"%g,%g,%g", origin.x, origin.y, origin.z));
  return doc.AddBrepObject(*brep, &attributes)->Id();
}

ON_UUID RecordId(unsigned char seed) {
  ON_UUID id = ON_nil_uuid;
  id.Data4[7] = seed;
  id.Data1 = 0x52495645;
  return id;
}

// Anchor A at the origin. F is riveted to it (its pin where A's origin is);
// R rides on A's Z line; marker M sits on A, and body B of the PinJoint, P,
// is pinned at M.
void WriteRiggedDocument(const std::string& path, bool withBasePoints) {
  CRhinoDoc doc;
  const bool b = withBasePoints;
  const ON_UUID a = AddNamedBox(doc, L"A", {0, 0, 0}, b), f = AddNamedBox(doc, L"F", {2, 0, 0}, b),
                r = AddNamedBox(doc, L"R", {0, 0, 4}, b), m = AddNamedBox(doc, L"M", {0, -2, 0}, b),
                p = AddNamedBox(doc, L"P", {0, -4, 0}, b);
  KinematicConstraintState& state = KinematicConstraints::GetOrCreateState(doc);
  const ON_3dVector z(0, 0, 1);
  state.rivets.push_back({RecordId(1), true, a, f, ON_3dPoint(-2, 0, 0), z, ON_3dPoint::UnsetPoint});
  state.rails.push_back({RecordId(2), true, a, r, ON_3dPoint(0, 0, 0), z, ON_3dPoint::UnsetPoint, false});
  state.pinJoints.push_back({RecordId(3), true, a, p, m, ON_Xform::TranslationTransformation(ON_3dVector(0, -2, 0)),
                             ON_3dPoint(0, 2, 0), z, ON_3dPoint::UnsetPoint});
  ConstraintDocumentWriter writer;
  std::vector<unsigned char> bytes;
  std::wstring reason;
  const bool written = WriteDocumentBuffer(doc, {&writer}, bytes, reason);
  KinematicConstraints::ClearDocument(doc);
  ASSERT_TRUE(written) << std::string(reason.begin(), reason.end());
  WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

// A box of the given half sizes centred on origin, its frame's axes stored
// with its base point (x, y and z of the frame).
ON_UUID AddFramedBox(CRhinoDoc& doc, const wchar_t* name, const ON_3dPoint& origin, const ON_3dVector& half,
                     const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z) {
  std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(origin - half, origin + half)));
  ON_3dmObjectAttributes attributes;
  attributes.m_name = name;
  const auto triple = [](const ON_3dVector& v) {
    return ON_wString::FormatToString(L"%.17g %.17g %.17g", v.x, v.y, v.z);
  };
  attributes.SetUserString(L"XYZ.BasePoint", triple(ON_3dVector(origin)));
  attributes.SetUserString(L"XYZ.AxisX", triple(x));
  attributes.SetUserString(L"XYZ.AxisY", triple(y));
  attributes.SetUserString(L"XYZ.AxisZ", triple(z));
  return doc.AddBrepObject(*brep, &attributes)->Id();
}

// Anchor A at the origin, its frame's Z tilted 45 degrees towards +Y. F is
// riveted to it (its pin on A's origin, its rivet axis along A's Z); R rides
// on A's Z line at (0,3,3), its frame's Z along the line. Both followers
// stand where their records hold. With a driver, A is attached to a box D
// at the origin (world axes): D's turns about world Z swing A's Z line
// round a cone.
void WriteTiltedRig(const std::string& path, bool withDriver) {
  CRhinoDoc doc;
  const double r = std::sqrt(0.5);
  const ON_3dVector wx(1, 0, 0), wy(0, 1, 0), wz(0, 0, 1), ty(0, r, -r), tz(0, r, r);
  const ON_UUID a = AddFramedBox(doc, L"A", {0, 0, 0}, {0.5, 0.5, 0.5}, wx, ty, tz);
  const ON_UUID f = AddFramedBox(doc, L"F", {2, 0, 0}, {1, 0.1, 0.3}, wx, wy, wz);
  const ON_UUID rail = AddFramedBox(doc, L"R", {0, 3, 3}, {0.25, 0.25, 0.25}, wx, ty, tz);
  KinematicConstraintState& state = KinematicConstraints::GetOrCreateState(doc);
  state.rivets.push_back({RecordId(1), true, a, f, ON_3dPoint(-2, 0, 0), tz, ON_3dPoint::UnsetPoint});
  state.rails.push_back({RecordId(2), true, a, rail, ON_3dPoint(0, 0, 0), wz, ON_3dPoint::UnsetPoint, false});
  if (withDriver) {
    const ON_UUID d = AddFramedBox(doc, L"D", {0, 0, -2}, {0.2, 0.2, 0.2}, wx, wy, wz);
    ON_Xform aPose(1);
    aPose.m_xform[1][1] = r, aPose.m_xform[2][1] = -r, aPose.m_xform[1][2] = r, aPose.m_xform[2][2] = r;
    state.attaches.push_back({RecordId(3), true, d, a, ON_Xform::TranslationTransformation(0, 0, 2) * aPose});
  }
  ConstraintDocumentWriter writer;
  std::vector<unsigned char> bytes;
  std::wstring reason;
  const bool written = WriteDocumentBuffer(doc, {&writer}, bytes, reason);
  KinematicConstraints::ClearDocument(doc);
  ASSERT_TRUE(written) << std::string(reason.begin(), reason.end());
  WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
}

const char kRestF[] = "\"F\" polysurface bbox=(1,-0.1,-0.3)-(3,0.1,0.3)";
const char kRestR[] = "\"R\" polysurface bbox=(-0.25,2.75,2.75)-(0.25,3.25,3.25)";

// The List lines of F and R, in that order, from each List of the run.
std::vector<std::string> FollowerLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& rest : ListRests(out))
    if (rest.rfind("\"F\"", 0) == 0 || rest.rfind("\"R\"", 0) == 0) lines.push_back(rest);
  return lines;
}

// The followers' poses at a time are a function of the time and of what
// the user did: the same whichever times were sought before, after Play
// trips, and after Stop. Turned about its own tilted Z, A leaves its Z line
// where it is: the rail follower stays at rest, and so does the rivet
// follower, free to turn about its pin. Swung by D, A's line sweeps a cone,
// and the followers go with it, to the same place at each time.
TEST(RivetRailHost, FollowersOfATiltedAnchorDoNotDependOnWhatWasSoughtOrPlayedBefore) {
  const std::vector<std::vector<std::string>> orders = {
      {"TMN_Seek 0.333333333333"},
      {"TMN_Seek 0.166666666667", "TMN_Seek 0.333333333333"},
      {"TMN_Seek 0.9", "TMN_Seek 0.333333333333"},
      {"TMN_Seek 0.333333333333", "TMN_Seek 0.666666666667", "TMN_Seek 0.333333333333"},
  };
  const std::vector<std::string> trip = {"TMN_Transport Play", "Wait 300", "TMN_Transport Stop", "Wait 50", "List",
                                         "TMN_Seek 0.333333333333", "Wait 50", "List"};
  for (const bool withDriver : {false, true}) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    ASSERT_NO_FATAL_FAILURE(WriteTiltedRig(dir.File("tilt.vdoc"), withDriver));
    const std::string turned = withDriver ? "SelName D" : "SelName A";
    const std::vector<std::string> setup = {"Open tilt.vdoc", "SelNone", turned, "XZ1", "SelNone", "List"};
    std::vector<std::string> atThird;  // F and R at 1/3 s, from the direct seek
    for (const std::vector<std::string>& order : orders) {
      std::vector<std::string> macro = setup;
      for (const std::string& seek : order) macro.insert(macro.end(), {seek, "Wait 50", "List"});
      for (int n = 0; n < 3; ++n) macro.insert(macro.end(), trip.begin(), trip.end());
      macro.insert(macro.end(), {"TMN_Seek 0", "Wait 50", "List"});
      const HostRun run = RunHostProgram(MacroArgs(macro), dir.Path());
      ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
      const std::vector<std::string> lines = FollowerLines(run.out);
      const size_t lists = order.size() + 8;
      ASSERT_EQ(lines.size(), 2 * lists) << run.out;
      const std::string label = std::string(withDriver ? "swung by D, " : "turned about its Z, ") + order.front() +
                                " first (" + std::to_string(order.size()) + " seeks)";
      // At rest (the first List), after each Stop and at 0 s after the trips, nothing moved.
      for (const size_t list : {size_t(0), order.size() + 1, order.size() + 3, order.size() + 5, lists - 1}) {
        EXPECT_EQ(lines[2 * list], kRestF) << label << ", list " << list << "\n" << run.out;
        EXPECT_EQ(lines[2 * list + 1], kRestR) << label << ", list " << list << "\n" << run.out;
      }
      // At 1/3 s: after the seeks and after each Play trip.
      if (atThird.empty()) atThird = {lines[2 * order.size()], lines[2 * order.size() + 1]};
      if (!withDriver) EXPECT_EQ(atThird, (std::vector<std::string>{kRestF, kRestR})) << label << "\n" << run.out;
      for (const size_t list : {order.size(), order.size() + 2, order.size() + 4, order.size() + 6})
        EXPECT_EQ((std::vector<std::string>{lines[2 * list], lines[2 * list + 1]}), atThird)
            << label << ", list " << list << "\n"
            << run.out;
    }
  }
}

// A key made on the anchor where it stands changes nothing the passes see.
TEST(RivetRailHost, AKeyOnTheTiltedAnchorWhereItStandsMovesNoFollower) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  ASSERT_NO_FATAL_FAILURE(WriteTiltedRig(dir.File("tilt.vdoc"), false));
  const HostRun run = RunHostProgram(
      MacroArgs({"Open tilt.vdoc", "SelNone", "SelName A", "K", "SelNone", "TMN_Seek 0", "Wait 50", "List"}),
      dir.Path());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(FollowerLines(run.out), (std::vector<std::string>{kRestF, kRestR})) << run.out;
}

// The user's moves of the anchor are inputs to the passes, not new binds,
// whether or not the boxes carry stored base points.
TEST(RivetRailHost, FollowersOfAnOpenedDocumentFollowTheMovedAnchor) {
  for (const bool withBasePoints : {false, true}) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
    ASSERT_NO_FATAL_FAILURE(WriteRiggedDocument(dir.File("rig.vdoc"), withBasePoints));
    const HostRun run = RunHostProgram(MacroArgs({"Open rig.vdoc", "List", "SelNone SelName A Move 0,0,0 1,3,0",
                                                  "SelNone", "Wait 50", "List", "SelNone SelName A Move 0,0,0 -2,0,0",
                                                  "SelNone", "Wait 50", "List"}),
                                       dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> rests = ListRests(run.out);
    ASSERT_EQ(rests.size(), 15u) << run.out;
    const std::vector<std::string> before(rests.begin(), rests.begin() + 5), after(rests.begin() + 5, rests.begin() + 10),
        again(rests.begin() + 10, rests.end());
    const char* const with = withBasePoints ? "with stored base points" : "without stored base points";
    EXPECT_EQ(before, (std::vector<std::string>{
                          "\"A\" polysurface bbox=(-0.5,-0.5,-0.5)-(0.5,0.5,0.5)",
                          "\"F\" polysurface bbox=(1.5,-0.5,-0.5)-(2.5,0.5,0.5)",
                          "\"R\" polysurface bbox=(-0.5,-0.5,3.5)-(0.5,0.5,4.5)",
                          "\"M\" polysurface bbox=(-0.5,-2.5,-0.5)-(0.5,-1.5,0.5)",
                          "\"P\" polysurface bbox=(-0.5,-4.5,-0.5)-(0.5,-3.5,0.5)",
                      }))
        << with << "\n" << run.out;
    // Everything moved by A's shift: the rivet's pin, the rail's line and the pin joint's marker went with A.
    EXPECT_EQ(after, (std::vector<std::string>{
                         "\"A\" polysurface bbox=(0.5,2.5,-0.5)-(1.5,3.5,0.5)",
                         "\"F\" polysurface bbox=(2.5,2.5,-0.5)-(3.5,3.5,0.5)",
                         "\"R\" polysurface bbox=(0.5,2.5,3.5)-(1.5,3.5,4.5)",
                         "\"M\" polysurface bbox=(0.5,0.5,-0.5)-(1.5,1.5,0.5)",
                         "\"P\" polysurface bbox=(0.5,-1.5,-0.5)-(1.5,-0.5,0.5)",
                     }))
        << with << "\n" << run.out;
    EXPECT_EQ(again, (std::vector<std::string>{
                         "\"A\" polysurface bbox=(-1.5,2.5,-0.5)-(-0.5,3.5,0.5)",
                         "\"F\" polysurface bbox=(0.5,2.5,-0.5)-(1.5,3.5,0.5)",
                         "\"R\" polysurface bbox=(-1.5,2.5,3.5)-(-0.5,3.5,4.5)",
                         "\"M\" polysurface bbox=(-1.5,0.5,-0.5)-(-0.5,1.5,0.5)",
                         "\"P\" polysurface bbox=(-1.5,-1.5,-0.5)-(-0.5,-0.5,0.5)",
                     }))
        << with << "\n" << run.out;
  }
}

// A hand turn of a follower the anchor's swing carries is a new rest for
// it; its Undo and Redo give the rest back with the bind. Each List, at
// another time than the turn's, is the one of a fresh run: without the turn
// after the Undo, with it after the Redo.
TEST(RivetRailHost, AFollowersHandTurnIsUndoneAndRedoneWithItsRest) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  ASSERT_NO_FATAL_FAILURE(WriteTiltedRig(dir.File("tilt.vdoc"), true));
  const std::vector<std::string> swung = {"Open tilt.vdoc",          "SelNone", "SelName D", "XZ1", "SelNone",
                                          "TMN_Seek 0.333333333333", "Wait 50"};
  const std::vector<std::string> turn = {"SelName F", "SelName R", "Rotate 0,0,0 30", "SelNone", "Wait 50"};
  const std::vector<std::string> later = {"TMN_Seek 0.666666666667", "Wait 50", "List"};
  const auto run = [&](const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> macros;
    for (const auto& part : parts) macros.insert(macros.end(), part.begin(), part.end());
    const HostRun ran = RunHostProgram(MacroArgs(macros), dir.Path());
    EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    return FollowerLines(ran.out);
  };
  const std::vector<std::string> unturned = run({swung, later}), turned = run({swung, turn, later});
  ASSERT_EQ(unturned.size(), 2u);
  ASSERT_NE(unturned, turned);
  EXPECT_EQ(run({swung, turn, {"Undo", "Wait 50"}, later}), unturned);
  EXPECT_EQ(run({swung, turn, {"Undo", "Wait 50", "Redo", "Wait 50"}, later}), turned);
}

}  // namespace
}  // namespace vorlane::host::test
