// The shared mechanics of the XYZ commands: targets, axes, the suspend bracket.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rh_hostapi.h"
#include "support/document_fixture.h"
#include "xyz/ApplySuspensionService.h"
#include "xyz/XYZCommandSupport.h"
#include "xyz_commands/XYZCommands.h"
#include "xyz/XYZFrameStore.h"

namespace {

using namespace xyz;

// One triangle is enough here, since lo and hi are both vertices and the bounding box therefore
// spans exactly those two corners.
ON_Mesh Quad(const ON_3dPoint& lo, const ON_3dPoint& hi) {
  ON_Mesh mesh;
  mesh.SetVertex(0, lo);
  mesh.SetVertex(1, ON_3dPoint(hi.x, lo.y, lo.z));
  mesh.SetVertex(2, hi);
  mesh.SetTriangle(0, 0, 1, 2);
  return mesh;
}

// Builds on the fresh document of DocumentTest. Objects are placed by their x offset, two units or
// more apart where a test needs several, and are referred to by id; pointers are looked up only
// when a call needs them.
class SharedTest : public DocumentTest {
 protected:
  // The mesh runs from x to x + 1. With a null proxyOf the proxy key is not written at all, which
  // makes a plain object; other text goes in unchecked, so a test can store a malformed link.
  ON_UUID Add(double x, const wchar_t* proxyOf = nullptr) {
    ON_3dmObjectAttributes a;
    if (proxyOf) a.SetUserString(L"Tamsorin.ProxySourceId", proxyOf);
    return doc->AddMeshObject(Quad(ON_3dPoint(x, 0, 0), ON_3dPoint(x + 1, 1, 1)), &a)->Id();
  }
  // Keeps the order of ids, which matters because target resolution reports ids in the order it
  // meets them. The pointers belong to the document.
  std::vector<const CRhinoObject*> Objects(std::initializer_list<ON_UUID> ids) {
    std::vector<const CRhinoObject*> out;
    for (const ON_UUID& id : ids) out.push_back(doc->LookupObject(id));
    return out;
  }
};

// The one text form of an id used for both proxy links and macro lines.
std::wstring SharedText(const ON_UUID& id) { return ON_UuidToString(id).Array(); }

TEST_F(SharedTest, TargetsTakeEachIdOnceWithGroupsAndProxySources) {
  const ON_UUID source = Add(0);
  // The blanks around the id are deliberate: a link has to resolve even when its text is padded.
  const ON_UUID proxy = Add(2, (L"  " + SharedText(source) + L" ").c_str());
  const ON_UUID a = Add(4), b = Add(6);
  const ON_UUID bProxySource = Add(8);
  const ON_UUID bProxy = Add(10, SharedText(bProxySource).c_str());
  doc->GroupTable().AddGroup(L"G", {a, b, bProxy});
  // A proxy with its source, two members of one group: each id once, in first-met order.
  const std::vector<ON_UUID> ids = ResolveFrameTargetIds(*doc, Objects({proxy, source, b, a}));
  // Traced: proxy and source come from the first two picks. Picking b brings in its whole group in
  // group order, so a precedes b although b was picked first, and bProxy follows. bProxySource was
  // neither picked nor grouped; it is reached through the link on bProxy. The last pick, a, is
  // already listed.
  const std::vector<ON_UUID> expected = {proxy, source, a, b, bProxy, bProxySource};
  ASSERT_EQ(ids.size(), expected.size());
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ON_UuidCompare(ids[i], expected[i]), 0) << i;
  // GetGroupTargetIds: an ungrouped proxy alone; a member gives the group; unknown ids nothing.
  EXPECT_EQ(GetGroupTargetIds(*doc, proxy).size(), 1u);
  // Three group members, plus the source that the grouped proxy links to.
  EXPECT_EQ(GetGroupTargetIds(*doc, a).size(), 4u);
  EXPECT_TRUE(GetGroupTargetIds(*doc, ON_UuidFromString(L"01234567-89AB-CDEF-0123-456789ABCDEF")).empty());
}

TEST_F(SharedTest, ProxyLinksThatNameNothingAddOnlyTheProxy) {
  // A deleted object can still be found by LookupObject, so this link is a well-formed id that
  // leads to an object and must still be turned down.
  const ON_UUID deleted = Add(20);
  doc->DeleteObject(CRhinoObjRef(deleted));
  // In order: empty, blank, not an id, the nil id, and the id of a deleted object.
  const std::wstring bad[] = {L"", L"   ", L"not-an-id", L"00000000-0000-0000-0000-000000000000", SharedText(deleted)};
  for (const std::wstring& value : bad) {
    const ON_UUID proxy = Add(0, value.c_str());
    EXPECT_EQ(ResolveFrameTargetIds(*doc, Objects({proxy})).size(), 1u) << std::string(value.begin(), value.end());
  }
}

TEST(CompleteFrameFromZ, BuildsARightHandedFrameAndAvoidsHintsAlongZ) {
  // The fifth row's hint leans atan(0.04), about 2.29 degrees, from Z. That is under the 2.56
  // degree limit, so it is replaced by Z × world X = (0, 1, 0) rather than projected to (1, 0, 0).
  struct Row {
    ON_3dVector z, hint, wantX;
  } rows[] = {
      {{0, 0, 2}, {1, 0, 0}, {1, 0, 0}},
      {{0, 0, 1}, {1, 1, 0}, {std::sqrt(0.5), std::sqrt(0.5), 0}},
      {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}},  // hint tilted out of the plane is projected
      {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}},  // hint along -Z: Z × world X
      {{0, 0, 1}, {0.04, 0, 1}, {0, 1, 0}},  // within 2.56 degrees of Z: replaced
      {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}},  // Z is world X: Z × world Y
      {{0, 0, 1}, {0, 0, 0}, {0, 1, 0}},  // zero hint
  };
  for (const Row& r : rows) {
    ON_3dVector x, y, z;
    ASSERT_TRUE(CompleteFrameFromZ(r.z, r.hint, x, y, z));
    EXPECT_NEAR((x - r.wantX).Length(), 0, 1e-12) << x.x << " " << x.y << " " << x.z;
    // A left-handed result would give -z here and miss by a length of 2.
    EXPECT_NEAR((ON_CrossProduct(x, y) - z).Length(), 0, 1e-12);
    // The first row passes a Z of length 2, so this also shows that direction is kept while the
    // length is dropped.
    EXPECT_NEAR(ON_DotProduct(z, r.z.UnitVector()), 1, 1e-12);
  }
  ON_3dVector x, y, z;
  // A zero Z has no direction to build on, and no hint can make up for it.
  EXPECT_FALSE(CompleteFrameFromZ(ON_3dVector(0, 0, 0), ON_3dVector(1, 0, 0), x, y, z));
}

TEST(AxisScaleTransform, ScalesAlongTheDirectionAboutThePlaneThroughThePoint) {
  // The direction has length 5 on purpose: only where it points may count, not how long it is.
  const ON_Xform s = AxisScaleTransform(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 5), 3.0);
  EXPECT_EQ(s * ON_3dPoint(7, 8, 3), ON_3dPoint(7, 8, 3));  // on the plane: fixed
  // The point lies 1 above the plane z = 3, and that distance triples: 3 + 1 * 3 = 6.
  EXPECT_EQ(s * ON_3dPoint(7, 8, 4), ON_3dPoint(7, 8, 6));
  const ON_Xform d = AxisScaleTransform(ON_3dPoint(0, 0, 0), ON_3dVector(1, 1, 0), 2.0);
  // (1, 1, 0) lies along the direction, so the whole vector doubles. Normalizing the diagonal
  // brings in square roots, hence the tolerance below.
  const ON_3dPoint p = d * ON_3dPoint(1, 1, 0);
  EXPECT_NEAR(p.x, 2, 1e-15);
  EXPECT_NEAR(p.y, 2, 1e-15);
  // The dot product of (1, -1, 7) with (1, 1, 0) is 0, so the point is on the plane and stays put.
  EXPECT_EQ(d * ON_3dPoint(1, -1, 7), ON_3dPoint(1, -1, 7));
  // Factor 1 and a zero direction both give the identity; the latter means a degenerate axis
  // leaves geometry alone instead of spreading NaN.
  EXPECT_TRUE(AxisScaleTransform(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 0), 1.0).IsIdentity());
  EXPECT_TRUE(AxisScaleTransform(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 0), 4.0).IsIdentity());
}

TEST_F(SharedTest, FrameStringsWriteAllOrNothingAndReadBackExactly) {
  const ON_UUID id = Add(0);
  // These values have no short decimal form or are extremely small, so the exact comparison after
  // reading fails if the text drops digits or rounds to zero.
  const ON_3dPoint point(0.1, 1.0 / 3.0, -2e-300);
  // The axes have lengths 2, 1 and 9 and one extent is negative. Reading back shows unit axes and
  // an extent of 0.5, so writing normalizes the axes and takes the absolute extent.
  const ON_3dVector x(0, 2, 0), y(-1, 0, 0), z(0, 0, 9), extents(-0.5, 0, 0);
  ASSERT_TRUE(WriteFrameUserStrings(*doc, *doc->LookupObject(id), point, &x, &y, &z, &extents));
  const ON_3dmObjectAttributes& a = doc->LookupObject(id)->Attributes();
  ON_3dPoint readPoint;
  ASSERT_TRUE(ReadBasePointUserString(a, readPoint));
  EXPECT_EQ(readPoint, point);
  // Starting from 9s shows that each axis is really overwritten by the read.
  ON_3dVector rx(9, 9, 9), ry(9, 9, 9), rz(9, 9, 9), re;
  ASSERT_TRUE(ReadAxisUserStrings(a, rx, ry, rz));
  EXPECT_EQ(rx, ON_3dVector(0, 1, 0));
  EXPECT_EQ(ry, ON_3dVector(-1, 0, 0));
  EXPECT_EQ(rz, ON_3dVector(0, 0, 1));
  ASSERT_TRUE(ReadVectorUserString(a, L"XYZ.Extents", re));
  EXPECT_EQ(re, ON_3dVector(0.5, 0, 0));
  // Garbage in a key does not read and leaves the output as it came.
  ON_3dmObjectAttributes bad = a;
  // Commas do not separate the numbers of a triple; blanks do.
  bad.SetUserString(L"XYZ.AxisX", L"1,0,0");
  bad.SetUserString(L"XYZ.BasePoint", L"nan 0 0");
  ON_3dVector keep(4, 4, 4);
  EXPECT_FALSE(ReadVectorUserString(bad, L"XYZ.AxisX", keep));
  EXPECT_EQ(keep, ON_3dVector(4, 4, 4));
  EXPECT_FALSE(ReadBasePointUserString(bad, readPoint));
  // A point that is not finite writes nothing at all.
  const ON_3dPoint nan(std::nan(""), 0, 0);
  EXPECT_FALSE(WriteFrameUserStrings(*doc, *doc->LookupObject(id), nan, &x, &y, &z, nullptr));
  // The earlier point is still there, so the refused write did not clear or half replace the
  // stored frame.
  ASSERT_TRUE(ReadBasePointUserString(doc->LookupObject(id)->Attributes(), readPoint));
  EXPECT_EQ(readPoint, point);
  ON_3dmObjectAttributes removing = a;
  // The return value tells whether the key was present, hence true once and false on the repeat.
  EXPECT_TRUE(RemoveUserString(removing, L"XYZ.AxisY"));
  EXPECT_FALSE(RemoveUserString(removing, L"XYZ.AxisY"));
}

TEST_F(SharedTest, ScalingAlongALocalAxisScalesOnlyThatExtentInBothForms) {
  // A frame turned 90 degrees about Z: local X is world Y.
  const ON_3dPoint point(1, 1, 0);
  const ON_3dVector x(0, 1, 0), y(-1, 0, 0), z(0, 0, 1), extents(1, 2, 3);
  ON_Mesh mesh = Quad(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 0));
  // The frame is stored twice, as user data on the geometry and as strings on the attributes. Both
  // start equal so that they can be compared after the scale.
  CXYZBasePointUserData* data = CXYZBasePointUserData::GetOrCreate(&mesh, true);
  data->SetBasePoint(point);
  data->SetAxes(x, y, z);
  data->SetExtents(extents);
  const ON_UUID id = doc->AddMeshObject(mesh)->Id();
  ASSERT_TRUE(WriteFrameUserStrings(*doc, *doc->LookupObject(id), point, &x, &y, &z, &extents));
  // Local X is world Y, so this scales y about the plane y = 1. The negative factor also mirrors.
  const ON_Xform scale = AxisScaleTransform(point, x, -3.0);
  ON_3dmObjectAttributes moved;
  // The new strings are worked out from the object as it stands before its geometry changes, and
  // applied only after the transform. Index 0 names the local X extent: 1 * |-3| = 3, the other
  // two stay.
  ASSERT_TRUE(TransformFrameUserStrings(*doc->LookupObject(id), scale, 0, -3.0, moved));
  ASSERT_TRUE(doc->TransformObject(CRhinoObjRef(id), scale) != nullptr);
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), moved));
  // Looked up afresh, so the checks see the object as it is after both changes.
  const CRhinoObject* object = doc->LookupObject(id);
  ON_3dVector fromStrings, p;
  ASSERT_TRUE(ReadVectorUserString(object->Attributes(), L"XYZ.Extents", fromStrings));
  EXPECT_EQ(fromStrings, ON_3dVector(3, 2, 3));
  ON_Plane plane;
  ON_3dVector fromData;
  ASSERT_TRUE(CXYZBasePointUserData::GetPlaneAndExtents(object->Geometry(), plane, fromData));
  // The user data followed the geometry transform on its own path, so agreement here means the two
  // forms did not drift apart.
  EXPECT_NEAR((fromData - fromStrings).Length(), 0, 1e-12);
  ASSERT_TRUE(ReadVectorUserString(object->Attributes(), L"XYZ.BasePoint", p));
  EXPECT_EQ(p, ON_3dVector(1, 1, 0));  // on the fixed plane
  // No base point: false and the output is left alone.
  const ON_UUID bare = Add(5);
  ON_3dmObjectAttributes untouched;
  // The marker would vanish if the failing call overwrote its output with the object's attributes.
  untouched.SetUserString(L"marker", L"kept");
  EXPECT_FALSE(TransformFrameUserStrings(*doc->LookupObject(bare), scale, 0, 2.0, untouched));
  ON_wString text;
  EXPECT_TRUE(untouched.GetUserString(L"marker", text));
}

// Stand-ins for the constraint commands: they log the order of the scripts.
std::vector<std::wstring>& ScriptLog() {
  // Lives as long as the process and is shared by both fakes, so the fixture has to empty it
  // before each test.
  static std::vector<std::wstring> log;
  return log;
}
bool& FakeSuspended() {
  static bool suspended = false;
  return suspended;
}
// An object the suspend script deletes: a nested script that removes a
// target between the pick and the writes.
ON_UUID& DeleteOnSuspend() {
  static ON_UUID id = ON_nil_uuid;
  return id;
}

class FakeSuspendCommand : public CRhinoCommand {
 public:
  FakeSuspendCommand() : CRhinoCommand(true) {}
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"11111111-2222-3333-4444-555555555501"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsSuspend"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoGetOption go;
    // The index of On is kept, because the chosen option is recognised by comparing with it; the
    // other choice counts as off.
    const int on = go.AddCommandOption(RHCMDOPTNAME(L"On"));
    go.AddCommandOption(RHCMDOPTNAME(L"Off"));
    if (go.GetOption() != CRhinoGet::option) return cancel;
    // The flag changes before the log entry is written, since the entry is derived from it.
    FakeSuspended() = go.Option()->m_option_index == on;
    ScriptLog().push_back(FakeSuspended() ? L"on" : L"off");
    // Runs for both choices, but the on script comes first, so the object is already gone when the
    // writes inside the bracket begin.
    if (!ON_UuidIsNil(DeleteOnSuspend())) RhinoApp().ActiveDoc()->DeleteObject(CRhinoObjRef(DeleteOnSuspend()));
    return success;
  }
};
class FakeRebindCommand : public CRhinoCommand {
 public:
  FakeRebindCommand() : CRhinoCommand(true) {}
  ON_UUID CommandUUID() override { return ON_UuidFromString(L"11111111-2222-3333-4444-555555555502"); }
  const wchar_t* EnglishCommandName() override { return L"TMN_ConstraintsRebind"; }
  result RunCommand(const CRhinoCommandContext&) override {
    // Only logs: the suspended flag stays as it is, so a test can see that rebinding did not
    // resume anything.
    ScriptLog().push_back(L"rebind");
    return success;
  }
};

// Lets the real scope run against fake commands that share their state through the statics above.
// Those statics outlive a test, so SetUp resets them before creating the fakes. The fakes belong
// to the fixture, which allows a test to drop one and see what happens without it.
class SuspendScopeTest : public SharedTest {
 protected:
  void SetUp() override {
    SharedTest::SetUp();
    // Called only for its effect, with the result dropped; the macros below run the command by
    // name.
    XYZAICommand();
    ScriptLog().clear();
    FakeSuspended() = false;
    DeleteOnSuspend() = ON_nil_uuid;
    suspend = std::make_unique<FakeSuspendCommand>();
    rebind = std::make_unique<FakeRebindCommand>();
  }
  void TearDown() override {
    DeleteOnSuspend() = ON_nil_uuid;
    // The fakes go before the base fixture is torn down.
    suspend.reset();
    rebind.reset();
    SharedTest::TearDown();
  }
  std::unique_ptr<FakeSuspendCommand> suspend;
  std::unique_ptr<FakeRebindCommand> rebind;
  // Answers from the same flag the fake command sets, so setting that flag by hand looks like a
  // suspension made earlier.
  struct FakeSuspension final : ApplySuspensionService {
    bool WasApplySuspendedBeforeCommand(const CRhinoDoc&) override { return FakeSuspended(); }
  } suspension;
  // Declared after suspension, so it is destroyed first and the service is unregistered while it
  // still exists.
  ScopedService<ApplySuspensionService> suspensionRegistered{suspension};
};

TEST_F(SuspendScopeTest, RebindsOnlyWhenAskedAndResumesLast) {
  { ConstraintSuspendScope scope(*doc); }
  EXPECT_EQ(ScriptLog(), (std::vector<std::wstring>{L"on", L"off"}));
  ScriptLog().clear();
  {
    ConstraintSuspendScope scope(*doc);
    // Only records the wish. The rebind script runs when the scope closes, before the off script.
    scope.RequestRebind();
  }
  EXPECT_EQ(ScriptLog(), (std::vector<std::wstring>{L"on", L"rebind", L"off"}));
}

TEST_F(SuspendScopeTest, AnEditThatStopsPartWayStillRebinds) {
  try {
    ConstraintSuspendScope scope(*doc);
    scope.RequestRebind();  // one target written
    // Unwinding destroys the scope, so rebind and resume do not depend on the edit reaching its
    // end.
    throw std::runtime_error("second target failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ScriptLog(), (std::vector<std::wstring>{L"on", L"rebind", L"off"}));
  EXPECT_FALSE(FakeSuspended());
}

TEST_F(SuspendScopeTest, ConstraintsSuspendedBeforeStaySuspended) {
  FakeSuspended() = true;
  {
    ConstraintSuspendScope scope(*doc);
    scope.RequestRebind();
  }
  // Already suspended: not suspended again (a suspend line without its
  // resume line would be announced), only rebound, and left suspended.
  EXPECT_EQ(ScriptLog(), (std::vector<std::wstring>{L"rebind"}));
  EXPECT_TRUE(FakeSuspended());
}

TEST_F(SuspendScopeTest, WithoutTheSuspendCommandNothingElseRuns) {
  // The rebind command stays available, so an empty log shows that the scope itself drops the
  // request when it could not suspend.
  suspend.reset();
  {
    ConstraintSuspendScope scope(*doc);
    EXPECT_FALSE(scope.Suspended());
    scope.RequestRebind();
  }
  EXPECT_TRUE(ScriptLog().empty());
}

TEST_F(SuspendScopeTest, XYZAIBracketsItsEditsAndRebindsOnlyWhenItWrote) {
  const ON_UUID id = Add(0);
  EXPECT_TRUE(vorlane::host::RunMacro(L"XYZAI " + SharedText(id) + L" _Enter", L"", 1, 0).Ok());
  EXPECT_EQ(ScriptLog(), (std::vector<std::wstring>{L"on", L"rebind", L"off"}));
  ScriptLog().clear();
  // Clears what the first run may have left selected, so the second starts without a pick.
  doc->UnselectAll();
  vorlane::host::RunMacro(L"XYZAI _Cancel", L"", 1, 0);  // cancelled pick: nothing suspended
  EXPECT_TRUE(ScriptLog().empty());
}

TEST_F(SuspendScopeTest, AnObjectDeletedMidCommandFailsAndIsNotWritten) {
  const ON_UUID kept = Add(0), doomed = Add(3);
  DeleteOnSuspend() = doomed;
  std::wstring out;
  // The sink captures a local by reference and must be removed before that local goes out of
  // scope.
  RhinoApp().SetCommandLineSink([&](const std::wstring& s) { out += s; });
  const vorlane::host::MacroSummary run =
      vorlane::host::RunMacro(L"XYZAI " + SharedText(doomed) + L" _Enter", L"", 1, 0);
  RhinoApp().SetCommandLineSink(nullptr);
  EXPECT_EQ(run.worst, CRhinoCommand::failure);
  EXPECT_NE(out.find(L"XYZAI: updated 0 object(s), skipped 0, failed 1.\n"), std::wstring::npos);
  EXPECT_EQ(ScriptLog(), (std::vector<std::wstring>{L"on", L"off"}));  // nothing written: no rebind
  // The deleted object can still be looked up, which makes it possible to check that neither form
  // of the frame was written to it.
  const CRhinoObject* gone = doc->LookupObject(doomed);
  ASSERT_NE(gone, nullptr);
  ON_3dPoint p;
  EXPECT_FALSE(ReadBasePointUserString(gone->Attributes(), p));
  EXPECT_EQ(CXYZBasePointUserData::Get(gone->Geometry()), nullptr);
  // One of two deleted: the other is written and the rebind still runs.
  ScriptLog().clear();
  const ON_UUID doomed2 = Add(6);
  DeleteOnSuspend() = doomed2;
  doc->UnselectAll();
  // The doomed object is named first, so the kept one is written only if the command carries on
  // after a failure.
  vorlane::host::RunMacro(L"XYZAI " + SharedText(doomed2) + L" " + SharedText(kept) + L" _Enter", L"", 1, 0);
  EXPECT_EQ(ScriptLog(), (std::vector<std::wstring>{L"on", L"rebind", L"off"}));
  EXPECT_TRUE(ReadBasePointUserString(doc->LookupObject(kept)->Attributes(), p));
}

TEST_F(SharedTest, GarbageFrameStringsAreNoFrameAndCommandsReplaceThem) {
  XYZAICommand();
  XYZDeleteCommand();
  // Covers text, NaN, a value too large for a double, too few numbers, too many, and trailing
  // junk.
  const wchar_t* garbage[] = {L"garbage", L"nan 0 0", L"1e999 0 0", L"1 2", L"1 2 3 4", L"0x1p3 0 0 junk"};
  for (const wchar_t* value : garbage) {
    ON_3dmObjectAttributes a;
    a.SetUserString(L"XYZ.BasePoint", value);
    a.SetUserString(L"XYZ.AxisX", L"inf inf inf");
    std::unique_ptr<ON_Brep> box(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 4, 2))));
    const ON_UUID id = doc->AddBrepObject(*box, &a)->Id();
    ON_3dPoint p;
    EXPECT_FALSE(ReadBasePointUserString(doc->LookupObject(id)->Attributes(), p)) << ON_wString(value).Array();
    doc->UnselectAll();
    ASSERT_TRUE(vorlane::host::RunMacro(L"XYZAI " + SharedText(id) + L" _Enter", L"", 1, 0).Ok());
    const ON_3dmObjectAttributes& after = doc->LookupObject(id)->Attributes();
    ASSERT_TRUE(ReadBasePointUserString(after, p));
    // The centre of the 10 x 4 x 2 box, so the point comes from the geometry and owes nothing to
    // the garbage.
    EXPECT_EQ(p, ON_3dPoint(5, 2, 1));
    ON_3dVector x;
    ASSERT_TRUE(ReadVectorUserString(after, L"XYZ.AxisX", x));
    EXPECT_NEAR((x - ON_3dVector(0, 1, 0)).Length(), 0, 1e-12);
    doc->UnselectAll();
    ASSERT_TRUE(vorlane::host::RunMacro(L"XYZDelete " + SharedText(id) + L" _Enter", L"", 1, 0).Ok());
    ON_wString text;
    // Asks for the raw key rather than a parsed point, because leftover garbage would fail to
    // parse as well and hide a key that was not removed.
    EXPECT_FALSE(doc->LookupObject(id)->Attributes().GetUserString(L"XYZ.BasePoint", text));
  }
}

}  // namespace
