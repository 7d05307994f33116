// The XYZ layer on block instances, extrusions and objects of a
// construction-history chain: insertion points, strings-only frames, the
// history steps of making sure a frame exists, and frames inferred from
// cylinders and extrusions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "rh_hostapi.h"
#include "support/document_fixture.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameInference.h"
#include "xyz/XYZFrameStore.h"

namespace {

using namespace BasePointInterop;

// Makes a point one unit above a point object, with history.
class CCommandLift : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return L"TestXYZLift"; }
  result RunCommand(const CRhinoCommandContext&) override { return success; }
  // Reads back the input that MakeChain recorded under id 0 and puts a new point into slot 1 of
  // each pair, as the successor of the object in slot 0. An input at (3, 0, 0) gives (3, 0, 1).
  // The old object's attributes go along, so base point strings stored on a child survive the
  // replay unchanged while the geometry moves.
  bool ReplayHistory(const CRhinoHistoryRecord& record, CRhinoObjectPairArray& pairs) override {
    CRhinoObjRef ref;
    // Without a resolvable input the replay fails before any pair is touched.
    if (!record.GetRhinoObjRef(0, ref)) return false;
    const ON_3dPoint p = ON_Point::Cast(ref.Geometry())->point + ON_3dVector(0, 0, 1);
    for (CRhinoObjectPair& pair : pairs)
      pair.m_object[1] = CRhinoObject::CreateForGeometry(new ON_Point(p), pair.m_object[0]->Attributes());
    return true;
  }

 private:
  ON_UUID m_id = ON_CreateUuid();
};

// A failed CreateCircle is recorded as a test failure but does not stop the test, so the curve is
// returned either way.
ON_NurbsCurve Circle(const ON_Plane& plane, double radius) {
  ON_NurbsCurve c;
  EXPECT_TRUE(c.CreateCircle(plane, radius));
  return c;
}

class XYZHistoryTest : public DocumentTest {
 protected:
  void SetUp() override {
    XYZSetBasePointCommand();
    DocumentTest::SetUp();
    // Command line text piles up in out from here on. A check that some text is absent therefore
    // covers everything printed since SetUp.
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
  }
  void TearDown() override {
    // One test raises the host version to 8. Googletest runs TearDown even after a failed ASSERT,
    // so the next test starts from 7 again.
    RhinoApp().SetExeVersion(7);
    DocumentTest::TearDown();
  }
  // A crate block (box 0..2 x 0..1 x 0..1) placed at `at`, optionally grouped.
  const CRhinoObject* PlaceCrate(const ON_3dPoint& at, bool grouped = false) {
    // The definition is added on the first call and found on later ones. It has to land at index
    // 0, because the instance below refers to it by that number.
    if (doc->InstanceDefinitionTable().FindInstanceDefinition(L"Crate") < 0) {
      std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 1))));
      EXPECT_EQ(doc->InstanceDefinitionTable().AddInstanceDefinition(L"Crate", {box.get()}), 0);
    }
    ON_3dmObjectAttributes a;
    // The new group holds this one instance, which is enough for it to count as grouped.
    if (grouped) a.AddToGroup(doc->GroupTable().AddGroup());
    return doc->AddInstanceObject(0, ON_Xform::TranslationTransformation(at - ON_3dPoint(0, 0, 0)), &a);
  }
  // A point at z = 0 and its lifted copy made with history.
  void MakeChain(ON_UUID& input, ON_UUID& output) {
    // Ids are handed out rather than pointers, since the tests look the objects up again after
    // steps that may replace them.
    input = doc->AddPointObject(ON_3dPoint(0, 0, 0))->Id();
    const CRhinoObject* made = doc->AddPointObject(ON_3dPoint(0, 0, 1));
    output = made->Id();
    CRhinoHistory history(lift);
    // The value id 0 must match the one ReplayHistory asks for.
    history.SetObjRefValue(0, CRhinoObjRef(doc->LookupObject(input)));
    // A failed ASSERT leaves this helper only, and the calling test carries on. The macro also
    // needs a void function, which is why the ids come back through references.
    ASSERT_TRUE(doc->HistoryRecordTable().CreateObjectHistory(made, history));
  }
  // Tests for the presence of the key alone. The text is dropped, so a stale point counts as well.
  bool HasStrings(const ON_UUID& id) {
    ON_wString text;
    return doc->LookupObject(id)->Attributes().GetUserString(L"XYZ.BasePoint", text);
  }
  // Looks on the geometry, whereas HasStrings looks on the attributes. Together they tell which of
  // the two storage forms an object carries.
  bool HasUserData(const ON_UUID& id) { return CXYZBasePointUserData::Get(doc->LookupObject(id)->Geometry()) != nullptr; }

  CCommandLift lift;
  std::wstring out;
};

TEST_F(XYZHistoryTest, BlockInstancesTakeTheirInsertionPointUnlessGrouped) {
  const CRhinoObject* crate = PlaceCrate(ON_3dPoint(5, 6, 7));
  ON_3dPoint origin;
  ASSERT_TRUE(GetInstanceReferenceOrigin(crate, origin));
  EXPECT_EQ(origin, ON_3dPoint(5, 6, 7));
  const CRhinoObject* point = doc->AddPointObject(ON_3dPoint(1, 1, 1));
  // origin still holds (5, 6, 7) from the call above, so the check after this one shows that a
  // refusal overwrites the output with an invalid point.
  EXPECT_FALSE(GetInstanceReferenceOrigin(point, origin));
  EXPECT_FALSE(origin.IsValid());

  XYZFrame f;
  ASSERT_TRUE(MakeDefaultFrame(*doc, crate, f, false));
  EXPECT_EQ(f.point, ON_3dPoint(5, 6, 7));
  // The moved box spans 10..12, 0..1 and 0..1, so its centre (11, 0.5, 0.5) differs from the
  // insertion point (10, 0, 0) and shows which rule was used.
  const CRhinoObject* grouped = PlaceCrate(ON_3dPoint(10, 0, 0), true);
  ASSERT_TRUE(MakeDefaultFrame(*doc, grouped, f, false));
  EXPECT_EQ(f.point, ON_3dPoint(11, 0.5, 0.5));  // the box centre

  // Without a frame the instance gets its insertion point in the strings only, no command run.
  const CRhinoObject* current = nullptr;
  XYZFrame ensured;
  ASSERT_TRUE(EnsureBasePoint(*doc, crate, ensured, current, false));
  EXPECT_EQ(ensured.point, ON_3dPoint(5, 6, 7));
  EXPECT_TRUE(HasStrings(crate->Id()));
  EXPECT_FALSE(HasUserData(crate->Id()));
  EXPECT_EQ(out.find(L"XYZSetBasePoint"), std::wstring::npos);
}

TEST_F(XYZHistoryTest, XYZSetBasePointGivesAnExtrusionUserDataAndAnInstanceStrings) {
  ON_NurbsCurve line;
  ASSERT_TRUE(line.CreateLine(ON_Line({0, 0, 0}, {4, 0, 0})));
  // Sweeping the 4 long line by 2 along Y gives a flat sheet, whose box centre is (2, 1, 0).
  std::unique_ptr<ON_Extrusion> e(ON_Extrusion::CreateFrom3dCurve(line, ON_3dVector(0, 2, 0)));
  const ON_UUID extrusion = doc->AddExtrusionObject(*e)->Id();
  const ON_UUID crate = PlaceCrate(ON_3dPoint(-3, 0, 0))->Id();
  doc->UnselectAll();
  doc->LookupObject(extrusion)->Select(true);
  doc->LookupObject(crate)->Select(true);
  ASSERT_TRUE(vorlane::host::RunMacro(L"XYZSetBasePoint", L"", 1, 0).Ok()) << std::string(out.begin(), out.end());
  EXPECT_NE(out.find(L"Stored base point for 2 object(s)."), std::wstring::npos);
  EXPECT_TRUE(HasUserData(extrusion));
  // Storing user data must not turn the extrusion into another kind of object, such as its B-rep
  // form.
  EXPECT_EQ(doc->LookupObject(extrusion)->ObjectType(), ON::extrusion_object);
  EXPECT_FALSE(HasStrings(extrusion));
  EXPECT_TRUE(HasStrings(crate));
  XYZFrame f;
  ASSERT_TRUE(GetFrame(doc->LookupObject(extrusion), f));
  EXPECT_EQ(f.point, ON_3dPoint(2, 1, 0));
  ASSERT_TRUE(GetFrame(doc->LookupObject(crate), f));
  // This is the insertion point. The centre of the crate's box would be (-2, 0.5, 0.5).
  EXPECT_EQ(f.point, ON_3dPoint(-3, 0, 0));
}

TEST_F(XYZHistoryTest, HistoryParentsAndChildrenOnNewerHostsGetDefaultFramesWithoutACommand) {
  ON_UUID input, output;
  MakeChain(input, output);
  // The input of a record counts as an antecedent. The output at the end of the chain feeds
  // nothing further, so it does not.
  EXPECT_TRUE(IsHistoryAntecedent(*doc, input));
  EXPECT_FALSE(IsHistoryAntecedent(*doc, output));
  EXPECT_FALSE(RunSetBasePointScript(*doc, input));  // never on a parent

  const CRhinoObject* current = nullptr;
  XYZFrame f;
  ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(input), f, current, false));
  EXPECT_EQ(f.point, ON_3dPoint(0, 0, 0));
  EXPECT_TRUE(HasStrings(input));
  EXPECT_EQ(out.find(L"Stored base point"), std::wstring::npos);

  // From version 8 on the child is handled like the parent and gets its default point written as
  // strings. The next test makes the same call on version 7, where the command runs instead.
  RhinoApp().SetExeVersion(8);
  ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(output), f, current, false));
  EXPECT_EQ(f.point, ON_3dPoint(0, 0, 1));
  EXPECT_TRUE(HasStrings(output));
  EXPECT_EQ(out.find(L"Stored base point"), std::wstring::npos);
}

TEST_F(XYZHistoryTest, HistoryChildrenOnVersion7RunTheCommandAndAStoredPointAwayFromTheGeometryIsRepaired) {
  ON_UUID input, output;
  MakeChain(input, output);
  const CRhinoObject* current = nullptr;
  XYZFrame f;
  ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(output), f, current, false));
  EXPECT_EQ(f.point, ON_3dPoint(0, 0, 1));
  // The caller gets the object as it stands after the call, under the same id, so it need not go
  // on using the pointer it passed in.
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Id(), output);
  EXPECT_EQ(out.find(L"Stored base point"), std::wstring::npos);  // the command ran quietly
  // Capture has to be off again after the quiet run.
  EXPECT_FALSE(RhinoApp().CommandWindowCaptureEnabled());

  // The child followed its parent, its stored point did not: away from the
  // centre by more than the tolerance, the point is made again.
  XYZFrame stale;
  stale.hasPoint = true;
  stale.point = ON_3dPoint(0, 0, 1);
  ASSERT_TRUE(WriteFrameAttributes(*doc, output, stale));
  // Moving the parent by 3 and replaying the chain puts the child at (3, 0, 1). Its attributes are
  // carried over with the old point (0, 0, 1), so the two are now 3 units apart.
  doc->TransformObject(CRhinoObjRef(input), ON_Xform::TranslationTransformation(3, 0, 0));
  RhinoHistoryManager(*doc)->UpdateDescendants();
  ASSERT_EQ(ON_Point::Cast(doc->LookupObject(output)->Geometry())->point, ON_3dPoint(3, 0, 1));
  XYZFrame repaired;
  ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(output), repaired, current, false));
  EXPECT_EQ(repaired.point, ON_3dPoint(3, 0, 1));  // XYZSetBasePoint ran again on the child
  XYZFrame strings;
  // The repair must reach the stored strings as well as the returned frame, or the next read would
  // find the old point again.
  ASSERT_TRUE(GetFrameFromAttributes(doc->LookupObject(output), strings));
  EXPECT_EQ(strings.point, ON_3dPoint(3, 0, 1));
  // Within the tolerance nothing runs: a stored point off by a hair stays.
  stale.point = ON_3dPoint(3, 0, 1 + 1e-7);
  ASSERT_TRUE(WriteFrameAttributes(*doc, output, stale));
  ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(output), repaired, current, false));
  // The exact comparison tells a kept point from a recomputed one: running the command again would
  // give z = 1 without the extra 1e-7.
  EXPECT_EQ(repaired.point, stale.point);
}

TEST_F(XYZHistoryTest, HistoryReplacementsScoreLayerThenNameThenType) {
  ON_UUID input, output;
  MakeChain(input, output);
  const ON_UUID recordId = doc->LookupObject(output)->HistoryRecord()->HistoryRecordId();
  EXPECT_EQ(FindHistoryReplacement(*doc, recordId, 0, L"", (int)ON::point_object)->Id(), output);
  // An unknown record id and the nil id both give null, so a caller has to test the result before
  // using it.
  EXPECT_EQ(FindHistoryReplacement(*doc, ON_CreateUuid(), 0, L"", 1), nullptr);
  EXPECT_EQ(FindHistoryReplacement(*doc, ON_nil_uuid, 0, L"", 1), nullptr);
  // Any match beats none, whatever its score.
  EXPECT_EQ(FindHistoryReplacement(*doc, recordId, 5, L"other", (int)ON::mesh_object)->Id(), output);
}

TEST_F(XYZHistoryTest, CylinderAxesComeFromTheLongestCylinderAndExtrusionsFromTheirBrepForm) {
  // A circle in the YZ plane swept 6 along X: a cylinder along X.
  ON_Plane yz(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
  // The rod has radius 1 and runs from x = 0 to x = 6, which puts its middle at x = 3.
  std::unique_ptr<ON_Extrusion> rod(ON_Extrusion::CreateFrom3dCurve(Circle(yz, 1), ON_3dVector(6, 0, 0)));
  ASSERT_TRUE(rod);
  ON_3dVector axis;
  ASSERT_TRUE(xyz::FindCylinderAxis(*rod, axis));
  // The sign of the axis is left open here, hence the absolute value.
  EXPECT_NEAR(std::fabs(axis.x), 1.0, 1e-12);
  // Two cylinders in one B-rep: the longer (along Z) wins over the wider.
  std::unique_ptr<ON_Brep> both(rod->BrepForm());
  std::unique_ptr<ON_Extrusion> post(ON_Extrusion::CreateFrom3dCurve(Circle(ON_Plane::World_xy, 0.5), ON_3dVector(0, 0, 9)));
  std::unique_ptr<ON_Brep> postForm(post->BrepForm());
  // The rod's B-rep now holds a second wall, 9 long with radius 0.5 against 6 long with radius 1.
  // Length decides, so the axis changes from X to Z.
  both->AddFace(*postForm->Face(0));
  ASSERT_TRUE(xyz::FindCylinderAxis(*both, axis));
  EXPECT_NEAR(std::fabs(axis.z), 1.0, 1e-12);
  std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
  // A box has planar faces only, so there is no axis to report.
  EXPECT_FALSE(xyz::FindCylinderAxis(*box, axis));

  // The rod keeps the cylinder's axis as its Z: no later step finds a direction.
  const CRhinoObject* rodObject = doc->AddExtrusionObject(*rod);
  xyz::InferredFrame frame;
  ASSERT_TRUE(xyz::InferObjectFrame(*rodObject, frame));
  // Unlike the raw cylinder axis, the inferred Z is checked with its sign: it points along +X.
  EXPECT_NEAR(frame.z.x, 1.0, 1e-12);
  EXPECT_NEAR(frame.point.x, 3.0, 1e-12);
}

TEST_F(XYZHistoryTest, AnExtrudedRectangleIsFramedAsItsBoxIs) {
  ON_NurbsCurve rectangle;
  // The last point repeats the first to close the outline. Extruded by 2, it has the same 10 x 4 x
  // 2 box as a plain B-rep box.
  ASSERT_TRUE(rectangle.CreatePolyline({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}, {0, 0, 0}}));
  std::unique_ptr<ON_Extrusion> slab(ON_Extrusion::CreateFrom3dCurve(rectangle, ON_3dVector(0, 0, 2)));
  const CRhinoObject* object = doc->AddExtrusionObject(*slab);
  xyz::InferredFrame frame;
  ASSERT_TRUE(xyz::InferObjectFrame(*object, frame));
  EXPECT_NEAR(frame.z.x, 1.0, 1e-12);  // Z along the longest side
  // X takes the side of length 4, and Y follows as Z cross X: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
  EXPECT_NEAR(frame.x.y, 1.0, 1e-12);
  EXPECT_NEAR(frame.y.z, 1.0, 1e-12);
  EXPECT_EQ(frame.point, ON_3dPoint(5, 2, 1));
  // The extent is 0.15 of the box diagonal: 100 + 16 + 4 = 120, so about 1.643.
  EXPECT_NEAR(frame.extents.x, 0.15 * std::sqrt(120.0), 1e-12);
}

}  // namespace
