// XYZSetBasePoint, XYZResetBasePoint and making sure an object has a frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rh_hostapi.h"
#include "support/document_fixture.h"
#include "xyz/BasePointInterop.h"
#include "xyz/EnsureBasePoint.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameStore.h"

namespace {

using namespace BasePointInterop;

// Two triangles over four vertices, not a closed box. Since lo and hi are both vertices and the
// other two lie between them, the bounding box is exactly lo..hi, which is what the base point is
// worked out from.
ON_Mesh BoxMesh(const ON_3dPoint& lo, const ON_3dPoint& hi) {
  ON_Mesh mesh;
  mesh.SetVertex(0, lo);
  mesh.SetVertex(1, ON_3dPoint(hi.x, lo.y, lo.z));
  mesh.SetVertex(2, ON_3dPoint(hi.x, hi.y, lo.z));
  mesh.SetVertex(3, hi);
  mesh.SetTriangle(0, 0, 1, 2);
  mesh.SetTriangle(1, 0, 2, 3);
  return mesh;
}

class SetBasePointTest : public DocumentTest {
 protected:
  void SetUp() override {
    XYZSetBasePointCommand();
    XYZResetBasePointCommand();
    DocumentTest::SetUp();
    // The text gathers in out until a test clears it, so a test with two runs clears it in between
    // to check the second one alone.
    RhinoApp().SetCommandLineSink([this](const std::wstring& s) { out += s; });
  }
  vorlane::host::MacroSummary Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0); }
  ON_UUID AddMesh(const ON_3dPoint& lo, const ON_3dPoint& hi, const wchar_t* basePoint = nullptr) {
    ON_3dmObjectAttributes a;
    // Lets a mesh start with strings but no user data, a state that XYZSetBasePoint does not leave
    // on a mesh.
    if (basePoint) a.SetUserString(L"XYZ.BasePoint", basePoint);
    return doc->AddMeshObject(BoxMesh(lo, hi), &a)->Id();
  }
  // With userDataOnly the frame must come from the geometry's user data, otherwise whatever
  // GetFrame finds will do. A missing frame fails the test without stopping it, and a default
  // frame is returned.
  XYZFrame Frame(const ON_UUID& id, bool userDataOnly = false) {
    XYZFrame f;
    const CRhinoObject* object = doc->LookupObject(id);
    EXPECT_TRUE(userDataOnly ? GetFrameFromUserData(object, f) : GetFrame(object, f));
    return f;
  }

  std::wstring out;
};

TEST_F(SetBasePointTest, SelectedMeshGetsUserDataAtItsBoxCentre) {
  const ON_UUID id = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 4, 6));
  doc->LookupObject(id)->Select(true);
  EXPECT_TRUE(Run(L"XYZSetBasePoint").Ok());
  EXPECT_NE(out.find(L"Stored base point for 1 object(s)."), std::wstring::npos) << std::string(out.begin(), out.end());
  const XYZFrame f = Frame(id, true);
  EXPECT_EQ(f.point, ON_3dPoint(1, 2, 3));
  XYZFrame strings;
  // A mesh that had no strings before gets none from the command; the user data is enough.
  EXPECT_FALSE(GetFrameFromAttributes(doc->LookupObject(id), strings));
}

TEST_F(SetBasePointTest, NothingSelectedAsksForObjects) {
  const ON_UUID first = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
  const ON_UUID last = AddMesh(ON_3dPoint(10, 0, 0), ON_3dPoint(12, 2, 2));
  EXPECT_FALSE(Run(L"XYZSetBasePoint").Ok());  // no answer: cancelled, the last object is not edited
  XYZFrame none;
  EXPECT_FALSE(GetFrame(doc->LookupObject(last), none));
  // The id answers the prompt for objects and _Enter ends the picking, so this run needs no
  // selection beforehand.
  EXPECT_TRUE(Run(L"XYZSetBasePoint " + std::wstring(ON_UuidToString(first).Array()) + L" _Enter").Ok());
  EXPECT_EQ(Frame(first).point, ON_3dPoint(1, 1, 1));
}

TEST_F(SetBasePointTest, ExistingStringsAreRewrittenSoTheCommandLasts) {
  // The stored point is far from the box centre (1, 1, 1), so a string left alone would show. It
  // would also matter later, because EnsureBasePoint lets strings win over user data and would
  // bring 9 9 9 back.
  const ON_UUID id = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2), L"9 9 9");
  doc->LookupObject(id)->Select(true);
  EXPECT_TRUE(Run(L"XYZSetBasePoint").Ok());
  XYZFrame strings;
  ASSERT_TRUE(GetFrameFromAttributes(doc->LookupObject(id), strings));
  EXPECT_EQ(strings.point, ON_3dPoint(1, 1, 1));
  EXPECT_EQ(Frame(id, true).point, ON_3dPoint(1, 1, 1));
}

TEST_F(SetBasePointTest, GroupMembersShareTheGroupCentreAndExtents) {
  const ON_UUID a = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
  // This mesh is flat, with no height in Y or Z. The union with the first one is 0..4, 0..4 and
  // 0..1, so the shared centre is (2, 2, 0.5).
  const ON_UUID b = AddMesh(ON_3dPoint(3, 4, 0), ON_3dPoint(4, 4, 0));
  doc->GroupTable().AddGroup(L"G", {a, b});
  doc->LookupObject(a)->Select(true);
  doc->LookupObject(b)->Select(true);
  EXPECT_TRUE(Run(L"XYZSetBasePoint").Ok());
  EXPECT_NE(out.find(L"Stored base point for 2 object(s)."), std::wstring::npos);
  // The diagonal is taken over the whole group: the square root of 16 + 16 + 1 is about 5.745, and
  // 0.15 of that about 0.862.
  const double e = 0.15 * ON_3dVector(4, 4, 1).Length();
  for (const ON_UUID& id : {a, b}) {
    const XYZFrame f = Frame(id);
    EXPECT_EQ(f.point, ON_3dPoint(2, 2, 0.5));
    EXPECT_NEAR(f.extents.x, e, 1e-12);
  }
}

TEST_F(SetBasePointTest, GroupMembersProxySourcesGetTheGroupFrameToo) {
  // The source lies far off on purpose. Together the three boxes span 0..51 in X and 0..4 in Y and
  // Z, which gives (25.5, 2, 2); without the source the centre would be (2, 2, 2).
  const ON_UUID source = AddMesh(ON_3dPoint(50, 0, 0), ON_3dPoint(51, 1, 1));
  ON_3dmObjectAttributes proxyAttributes;
  // The link to the source is this string on the proxy, holding the source's id. The source itself
  // is not in the group.
  proxyAttributes.SetUserString(L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array());
  const ON_UUID proxy = doc->AddMeshObject(BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2)), &proxyAttributes)->Id();
  const ON_UUID other = AddMesh(ON_3dPoint(2, 2, 2), ON_3dPoint(4, 4, 4));
  doc->GroupTable().AddGroup(L"G", {proxy, other});
  // One pick is enough: the group brings in the proxy, and the proxy brings in its source, which
  // makes three objects.
  doc->LookupObject(other)->Select(true);
  EXPECT_TRUE(Run(L"XYZSetBasePoint").Ok());
  EXPECT_NE(out.find(L"Stored base point for 3 object(s)."), std::wstring::npos);
  // One point for all three: the centre of the box of every target, the source included.
  for (const ON_UUID& id : {source, proxy, other}) EXPECT_EQ(Frame(id).point, ON_3dPoint(25.5, 2, 2));
}

TEST_F(SetBasePointTest, PointObjectsGetTheStrings) {
  const ON_UUID id = doc->AddPointObject(ON_3dPoint(5, 6, 7))->Id();
  doc->LookupObject(id)->Select(true);
  EXPECT_TRUE(Run(L"XYZSetBasePoint").Ok());
  XYZFrame strings;
  ASSERT_TRUE(GetFrameFromAttributes(doc->LookupObject(id), strings));
  EXPECT_EQ(strings.point, ON_3dPoint(5, 6, 7));
  // The extent is a share of the box diagonal, and a single point has a diagonal of zero, so no
  // extents are stored.
  EXPECT_FALSE(strings.hasExtents);  // zero-size box
}

TEST_F(SetBasePointTest, ResetOverwritesBothFormsAndRemovesLegacyKeys) {
  const ON_UUID id = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
  doc->LookupObject(id)->Select(true);
  ASSERT_TRUE(Run(L"XYZSetBasePoint").Ok());
  // Moves the stored point off the box centre. Otherwise the frame would already be what the reset
  // produces, and the checks below would prove nothing.
  XYZFrame moved;
  moved.hasPoint = true;
  moved.point = ON_3dPoint(7, 7, 7);
  ASSERT_TRUE(WriteFrame(*doc, id, moved));
  // The copy is taken after WriteFrame, so writing it back adds the legacy key without undoing the
  // moved point.
  ON_3dmObjectAttributes a = doc->LookupObject(id)->Attributes();
  a.SetUserString(L"XYZ.FrameX", L"0 1 0");
  doc->ModifyObjectAttributes(CRhinoObjRef(id), a);
  // Selected again so that the reset has its target whatever the edits above did to the selection.
  doc->LookupObject(id)->Select(true);
  out.clear();
  EXPECT_TRUE(Run(L"XYZResetBasePoint").Ok());
  EXPECT_NE(out.find(L"Reset base point for 1 object(s).\n"), std::wstring::npos);
  EXPECT_EQ(Frame(id).point, ON_3dPoint(1, 1, 1));
  EXPECT_EQ(Frame(id, true).point, ON_3dPoint(1, 1, 1));
  ON_wString legacy;
  EXPECT_FALSE(doc->LookupObject(id)->Attributes().GetUserString(L"XYZ.FrameX", legacy));
}

TEST_F(SetBasePointTest, EnsureBasePointCopiesOneFormIntoTheOtherOrRunsTheCommand) {
  // Strings only on a mesh with user data that disagrees: the strings win and overwrite it.
  const ON_UUID withData = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
  doc->LookupObject(withData)->Select(true);
  ASSERT_TRUE(Run(L"XYZSetBasePoint").Ok());
  doc->UnselectAll();
  // Only the attributes are written, so the user data still holds (1, 1, 1) from the command and
  // the two forms disagree.
  ASSERT_TRUE(WriteFrameAttributes(*doc, withData, [] {
    XYZFrame f;
    f.hasPoint = true;
    f.point = ON_3dPoint(3, 3, 3);
    return f;
  }()));
  XYZFrame out1;
  const CRhinoObject* current = nullptr;
  ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(withData), out1, current, false));
  EXPECT_EQ(out1.point, ON_3dPoint(3, 3, 3));
  // The returned frame is not enough: the user data must have been brought into line with the
  // strings too.
  EXPECT_EQ(Frame(withData, true).point, ON_3dPoint(3, 3, 3));

  // No frame at all: XYZSetBasePoint runs; the selection is restored.
  const ON_UUID bare = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 4, 4));
  const ON_UUID other = AddMesh(ON_3dPoint(9, 9, 9), ON_3dPoint(10, 10, 10));
  // The selected object is not the one that needs a frame. The command works on a selection, so
  // EnsureBasePoint has to put this one back afterwards, as the last two checks show.
  doc->LookupObject(other)->Select(true);
  XYZFrame out2;
  ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(bare), out2, current, false));
  EXPECT_EQ(out2.point, ON_3dPoint(2, 2, 2));
  EXPECT_EQ(ON_UuidCompare(current->Id(), bare), 0);
  EXPECT_TRUE(doc->LookupObject(other)->IsSelected());
  EXPECT_FALSE(doc->LookupObject(bare)->IsSelected());
}

TEST_F(SetBasePointTest, EnsureBasePointDuringABatchTouchesNothing) {
  const ON_UUID id = AddMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
  const int undoRecords = doc->UndoRecordCount();
  XYZFrameBatchCache cache;
  {
    // While the scope is alive, the computed frame is kept in the cache and not in the document.
    // GetFrame finds it there, and the same call fails once the closing brace has ended the scope.
    BatchCacheScope scope(cache);
    XYZFrame f;
    const CRhinoObject* current = nullptr;
    ASSERT_TRUE(EnsureBasePoint(*doc, doc->LookupObject(id), f, current, false));
    EXPECT_EQ(f.point, ON_3dPoint(1, 1, 1));
    XYZFrame again;
    ASSERT_TRUE(GetFrame(doc->LookupObject(id), again));
  }
  XYZFrame none;
  EXPECT_FALSE(GetFrame(doc->LookupObject(id), none));
  // No undo record and no printed text: the batch neither edited the object nor ran the command.
  EXPECT_EQ(doc->UndoRecordCount(), undoRecords);
  EXPECT_TRUE(out.empty());
}

TEST_F(SetBasePointTest, BlockCommandSwitchReadsEightCharactersAtMost) {
  // Any text other than "0" and "no" in the table switches the permission on as long as it is
  // short enough: "1234567" with seven characters still counts, "12345678" with eight reads as
  // off.
  struct Row {
    const wchar_t* value;
    bool on;
  } rows[] = {{L"1", true}, {L"yes", true}, {L"True", true}, {L"0", false}, {L"no", false}, {L"1234567", true},
              {L"12345678", false}};
  for (const Row& r : rows) {
    SetEnvironmentVariableW(L"TMN_XYZ_ALLOW_BLOCK_COMMAND", r.value);
    EXPECT_EQ(IsBlockCommandAllowed(), r.on) << ON_wString(r.value).Array();
  }
  // A null value removes the variable, so the setting does not leak into later tests in the same
  // process. The loop uses EXPECT, so this line is reached even when a row fails.
  SetEnvironmentVariableW(L"TMN_XYZ_ALLOW_BLOCK_COMMAND", nullptr);
  EXPECT_FALSE(IsBlockCommandAllowed());
}

}  // namespace
