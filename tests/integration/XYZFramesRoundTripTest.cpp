// Frames set by the XYZ commands of the loaded plug-in go out through the
// host's document file and come back in both stored forms, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "integration/loaded_plugin_fixture.h"
#include "doc_file.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rhinoSdk.h"
#include "src/plugin/shell_test_hooks.h"
#include "win_api.h"
#include "xyz/BasePointInterop.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameStore.h"

namespace {


// The three objects are keyed by the same command set but hold different forms, so one save and
// one load cover user data, user strings and both together.
class XYZFramesRoundTripTest : public LoadedPlugInTest {
 protected:
  void SetUp() override {
    // Both functions are called for their side effects alone, since the results are dropped, and
    // run before the base SetUp loads the plug-in.
    XYZAICommand();
    XYZSetBasePointCommand();
    LoadedPlugInTest::SetUp();
  }
  // Hides the base class's Run(macro) and reports success instead of expecting it. Clearing the
  // selection first keeps an object left selected by an earlier command out of this one; the id
  // typed after the command names the object to work on.
  bool Run(const ON_UUID& id, const wchar_t* command) {
    doc.UnselectAll();
    return vorlane::host::RunMacro(std::wstring(command) + L" " + ON_UuidToString(id).Array() + L" _Enter", L"", 1, 0)
        .Ok();
  }
};

// Compares presence as well as text, so a key that is missing on one side and empty on the other
// counts as a difference.
bool SameStrings(const CRhinoObject& a, const CRhinoObject& b) {
  for (const wchar_t* key : {L"XYZ.BasePoint", L"XYZ.AxisX", L"XYZ.AxisY", L"XYZ.AxisZ", L"XYZ.Extents"}) {
    ON_wString va, vb;
    const bool ha = a.Attributes().GetUserString(key, va), hb = b.Attributes().GetUserString(key, vb);
    if (ha != hb || va != vb) return false;
  }
  return true;
}

TEST_F(XYZFramesRoundTripTest, BothStoredFormsComeBackFromTheDocumentFile) {
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0.1, 0, 0), ON_3dPoint(10, 4.3, 2))));
  const ON_UUID inferred = doc.AddBrepObject(*box)->Id();
  ON_Mesh mesh;
  mesh.SetVertex(0, ON_3dPoint(0, 0, 0));
  // One third has no exact binary value, so a form that rounded it on the way to the file would
  // show up in the exact comparisons below.
  mesh.SetVertex(1, ON_3dPoint(1.0 / 3.0, 0, 0));
  mesh.SetVertex(2, ON_3dPoint(0, 7, 0));
  mesh.SetTriangle(0, 0, 1, 2);
  const ON_UUID set = doc.AddMeshObject(mesh)->Id();
  const ON_UUID point = doc.AddPointObject(ON_3dPoint(1, 2, 3))->Id();
  ASSERT_TRUE(Run(inferred, L"XYZAI"));
  ASSERT_TRUE(Run(set, L"XYZSetBasePoint"));
  ASSERT_TRUE(Run(point, L"XYZSetBasePoint"));

  std::vector<CRhinoPlugIn*> plugIns = {&TamsorinPlugIn()};
  std::vector<unsigned char> file;
  std::wstring reason;
  ASSERT_TRUE(vorlane::host::WriteDocumentBuffer(doc, plugIns, file, reason)) << reason;
  std::unique_ptr<CRhinoDoc> opened = vorlane::host::ReadDocumentBuffer(file.data(), file.size(), plugIns, reason);
  ASSERT_NE(opened, nullptr) << reason;

  for (const ON_UUID& id : {inferred, set, point}) {
    const CRhinoObject* before = doc.LookupObject(id);
    const CRhinoObject* after = opened->LookupObject(id);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(SameStrings(*before, *after));
    const CXYZBasePointUserData* a = CXYZBasePointUserData::Get(before->Geometry());
    const CXYZBasePointUserData* b = CXYZBasePointUserData::Get(after->Geometry());
    // User data must be there on both sides or on neither; after this check a non-null a means
    // that b can be read too.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a) {
      // Comparing memory is stricter than ==, which would accept 0.0 for -0.0.
      EXPECT_EQ(std::memcmp(&a->BasePoint(), &b->BasePoint(), sizeof(ON_3dPoint)), 0);
      EXPECT_EQ(a->AxisX(), b->AxisX());
      EXPECT_EQ(a->AxisZ(), b->AxisZ());
      EXPECT_EQ(a->Extents(), b->Extents());
    }
  }
  // What each form holds: the inferred box in both, the mesh in user data, the point in strings.
  XYZFrame f;
  EXPECT_TRUE(BasePointInterop::GetFrameFromAttributes(opened->LookupObject(inferred), f));
  EXPECT_TRUE(BasePointInterop::GetFrameFromUserData(opened->LookupObject(inferred), f));
  // The box measures 9.9 by 4.3 by 2, and the frame's z axis is expected along X, its longest
  // side.
  EXPECT_NEAR((f.frame.zaxis - ON_3dVector(1, 0, 0)).Length(), 0, 1e-12);
  EXPECT_TRUE(BasePointInterop::GetFrameFromUserData(opened->LookupObject(set), f));
  // The mesh spans 0 to 1/3, 0 to 7 and 0 to 0, so the middle of its box is (1/6, 3.5, 0).
  EXPECT_EQ(f.point, ON_3dPoint(1.0 / 6.0, 3.5, 0));
  EXPECT_TRUE(BasePointInterop::GetFrameFromAttributes(opened->LookupObject(point), f));
  EXPECT_EQ(f.point, ON_3dPoint(1, 2, 3));

  // Saved again, the same bytes.
  std::vector<unsigned char> again;
  // This copy is written from the reopened document, so equal bytes show that reading kept
  // everything the writer puts in the file.
  ASSERT_TRUE(vorlane::host::WriteDocumentBuffer(*opened, plugIns, again, reason)) << reason;
  EXPECT_TRUE(again == file);
}

}  // namespace
