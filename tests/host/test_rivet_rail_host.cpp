// Rivet, Rail and PinJoint records come only from documents: the test
// writes one through the constraint part's own writer, the host opens it,
// the user moves the anchor, and the followers follow.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vorlane::host::test
