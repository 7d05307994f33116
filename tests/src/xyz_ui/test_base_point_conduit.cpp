// The base-point conduit: what it draws where, which handles it records, and
// for which objects. Front view: world (x, y, z) lands on pixel (200 + 15x, 150 - 15z).
#include "src/xyz_ui/xyz_ui_test_support.h"

namespace {

using xyzui::XYZUiTest;

// Installs the display before each test. A test then sets up objects and switches, calls Draw, and
// checks two results of that draw: pixels in the image and the handle hits recorded for the view.
// Changing a switch or a selection shows only after another Draw.
class ConduitTest : public XYZUiTest {
 protected:
  void SetUp() override {
    XYZUiTest::SetUp();
    InstallXYZBasePointDisplay();
  }
};

TEST_F(ConduitTest, TwoFramedObjectsShowAxesAndQuickButtonsAtTheirBasePoints) {
  const ON_UUID a = AddFramedMesh(ON_3dPoint(0, 0, 0), ON_3dVector(2, 2, 2), ON_3dPoint(-1, 0, -1), ON_3dPoint(1, 0, 1));
  const ON_UUID b = AddFramedPoint(ON_3dPoint(-6, 0, 2), L"-6 0 2");
  doc->AddPointObject(ON_3dPoint(6, 0, 0));  // no frame: nothing of the display
  auto image = Draw(L"Front");
  ASSERT_TRUE(image);
  // Unselected: L = 2 * 0.5 = 1 unit = 15 pixels.
  EXPECT_EQ(At(*image, 208, 150), ON_Color(255, 0, 0));    // a's X axis
  // Smaller rows are higher up: 141 is 9 pixels above the base point, inside the 15 pixel axis.
  EXPECT_EQ(At(*image, 200, 141), ON_Color(0, 128, 255));  // a's Z axis
  EXPECT_EQ(At(*image, 200, 150), ON_Color(255, 165, 0));  // a's move quick button
  // b sits at (-6, 0, 2), which is pixel (200 - 90, 150 - 30) = (110, 120); this samples 8 pixels
  // along its X axis.
  EXPECT_EQ(At(*image, 118, 120), ON_Color(255, 0, 0));    // b's X axis
  EXPECT_EQ(At(*image, 110, 120), ON_Color(255, 165, 0));  // b's move quick button
  EXPECT_EQ(At(*image, 300, 100), ON_Color(200, 200, 200));

  const std::vector<XYZHandleHit>& hits = GetXYZHandleHits(Serial(L"Front"));
  // Two quick buttons for each framed object, and none for the point without a frame.
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(Kinds(L"Front"), (std::vector<int>{MoveQuick, AlignZQuick, MoveQuick, AlignZQuick}));
  EXPECT_EQ(ON_UuidCompare(hits[0].objectId, a), 0);
  EXPECT_EQ(ON_UuidCompare(hits[2].objectId, b), 0);
  // The Z quick button sits at p + Z (L + 0.8 w), w = 0.2 L.
  EXPECT_NEAR(hits[1].point.z, 1.16, 1e-9);
  EXPECT_NEAR(hits[0].pickRadius, 0.2 * 2.5, 1e-9);
}

TEST_F(ConduitTest, SwitchesHideWhatTheyNameAndTheWholeDisplay) {
  AddFramedMesh(ON_3dPoint(0, 0, 0), ON_3dVector(2, 2, 2), ON_3dPoint(-1, 0, -1), ON_3dPoint(1, 0, 1));
  GetXYZDisplayState().unselectedMoveQuickVisible = false;
  auto image = Draw(L"Front");
  EXPECT_EQ(Kinds(L"Front"), (std::vector<int>{AlignZQuick}));
  // The base point is still drawn when its button is off; it only stops being a handle.
  EXPECT_EQ(At(*image, 200, 150), ON_Color(255, 64, 64));  // the plain base point instead
  GetXYZDisplayState().unselectedZQuickVisible = false;
  Draw(L"Front");
  EXPECT_TRUE(Kinds(L"Front").empty());
  GetXYZDisplayState().axesVisible = false;
  // Set by hand to show that drawing with the axes off also closes the menu.
  GetXYZDisplayState().menuExpanded = true;
  image = Draw(L"Front");
  EXPECT_EQ(At(*image, 208, 150), ON_Color(200, 200, 200));
  EXPECT_FALSE(GetXYZDisplayState().menuExpanded);
}

TEST_F(ConduitTest, SelectedObjectsShowNothingUntilSwitchedOnThenEveryHandle) {
  const ON_UUID a = AddFramedMesh(ON_3dPoint(0, 0, 0), ON_3dVector(2, 2, 2), ON_3dPoint(-1, 0, -1), ON_3dPoint(1, 0, 1));
  doc->LookupObject(a)->Select(true);
  auto image = Draw(L"Front");
  EXPECT_TRUE(Kinds(L"Front").empty());
  EXPECT_EQ(At(*image, 208, 150), ON_Color(200, 200, 200));

  GetXYZDisplayState().selectedAxesVisible = true;
  image = Draw(L"Front");
  // The order matters, since the checks below pick hits by index: 0 is the menu toggle, 1 to 3
  // belong to X, and 6 is the Y ring.
  EXPECT_EQ(Kinds(L"Front"), (std::vector<int>{MenuToggle, MoveX, ScaleX, RotateX, MoveY, ScaleY, RotateY, MoveZ, ScaleZ,
                                                RotateZ}));
  const std::vector<XYZHandleHit>& hits = GetXYZHandleHits(Serial(L"Front"));
  // Selected: L = 2, w = 0.4; move segment p .. p + X (L + w), scale the other way.
  EXPECT_NEAR(hits[0].point.z, 2.2, 1e-9);  // menu toggle at p + Z (L + 0.5 w)
  EXPECT_NEAR(hits[1].segment.to.x, 2.4, 1e-9);
  EXPECT_NEAR(hits[2].segment.to.x, -2.4, 1e-9);
  EXPECT_NEAR(hits[3].ringRadius, 0.5, 1e-9);
  // Each ring covers a quarter turn, so the X ring ends where the Y ring starts.
  EXPECT_NEAR(hits[3].ringEnd - hits[3].ringStart, ON_PI / 2, 1e-12);
  EXPECT_NEAR(hits[6].ringStart, ON_PI / 2, 1e-12);  // the Y ring: 90 to 180 degrees
  // Pixel 220 is 20 / 15 = 1.33 units out, beyond the unselected length of 1 but within the
  // selected length of 2.
  EXPECT_EQ(At(*image, 220, 150), ON_Color(255, 0, 0));
  // Pixel 192 is on the negative side. Adding 60 to (255, 0, 0) gives (255, 60, 60), because red
  // is already at its maximum.
  EXPECT_EQ(At(*image, 192, 150), ON_Color(255, 60, 60));  // dashed back half and scale box: brightened by 60
}

TEST_F(ConduitTest, AxisLengthIsCappedInPixels) {
  // Uncapped, half of 1000 would be 500 units, or 7500 pixels.
  AddFramedMesh(ON_3dPoint(0, 0, 0), ON_3dVector(1000, 1000, 1000), ON_3dPoint(-1, 0, -1), ON_3dPoint(1, 0, 1));
  Draw(L"Front");
  ASSERT_EQ(GetXYZHandleHits(Serial(L"Front")).size(), 2u);
  // Unselected: 90 pixels = 6 units; the Z quick button is at 1.16 L.
  EXPECT_NEAR(GetXYZHandleHits(Serial(L"Front"))[1].point.z, 1.16 * 6.0, 1e-9);
  doc->LookupObject(GetXYZHandleHits(Serial(L"Front"))[0].objectId)->Select(true);
  GetXYZDisplayState().selectedAxesVisible = true;
  Draw(L"Front");
  // A selected object has the larger cap of 140 pixels, which at 15 pixels per unit is 9.33 units.
  // Hit 1 is now the X move handle, as the menu toggle comes first.
  EXPECT_NEAR(GetXYZHandleHits(Serial(L"Front"))[1].referenceLength, 140.0 / 15.0, 1e-9);
}

TEST_F(ConduitTest, ZeroExtentsAndNoBoxGiveUnitAxes) {
  AddFramedPoint(ON_3dPoint(0, 0, 0), L"0 0 0", L"0 0 0");
  Draw(L"Front");
  ASSERT_EQ(GetXYZHandleHits(Serial(L"Front")).size(), 2u);
  // L = 0.5, w = max(0.1, 0.125): the Z quick button at L + 0.8 w.
  EXPECT_NEAR(GetXYZHandleHits(Serial(L"Front"))[1].point.z, 0.6, 1e-9);
}

TEST_F(ConduitTest, OneBasePointPerGroupFromTheFirstMemberWithAFrame) {
  const ON_UUID plain = doc->AddPointObject(ON_3dPoint(3, 0, 0))->Id();
  const ON_UUID a = AddFramedPoint(ON_3dPoint(0, 0, 0), L"0 0 0");
  const ON_UUID b = AddFramedPoint(ON_3dPoint(-6, 0, 2), L"-6 0 2");
  // The member without a frame is put first, so being first in the group is not enough; a is the
  // first that has a frame, and b gets no handles.
  doc->GroupTable().AddGroup(L"G", {plain, a, b});
  Draw(L"Front");
  const std::vector<XYZHandleHit>& hits = GetXYZHandleHits(Serial(L"Front"));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(ON_UuidCompare(hits[0].objectId, a), 0);
}

TEST_F(ConduitTest, XZ1MarkedObjectsUseTheWidgetColourUnlessTheMarkIsZero) {
  // Blank text still counts as marked, while a zero is recognised despite the blanks around it.
  struct Case { const wchar_t* value; bool marked; } cases[] = {{L"1", true}, {L"  ", true}, {L" 0 ", false}, {L"yes", true}};
  for (const Case& c : cases) {
    doc = std::make_unique<CRhinoDoc>();
    // Assigning doc destroys the previous document, so the new one must be made active before
    // anything draws.
    RhinoApp().SetActiveDoc(doc.get());
    ON_3dmObjectAttributes attributes;
    attributes.SetUserString(L"XYZ.BasePoint", L"0 0 0");
    attributes.SetUserString(L"XYZ.Extents", L"2 2 2");
    attributes.SetUserString(L"Tamsorin.XZ1Widget", c.value);
    doc->AddPointObject(ON_3dPoint(0, 0, 0), &attributes);
    EXPECT_EQ(IsUserStringFlagSet(attributes, L"Tamsorin.XZ1Widget"), c.marked);
    auto image = Draw(L"Front");
    // Seven pixels above the base point is on the Z axis, which is 15 pixels long here.
    EXPECT_EQ(At(*image, 200, 143), c.marked ? ON_Color(0, 122, 204) : ON_Color(0, 128, 255));
  }
}

TEST_F(ConduitTest, AttributeFramesReadTheirAxesAndFallBackToTheOlderKeys) {
  ON_3dmObjectAttributes attributes;
  attributes.SetUserString(L"XYZ.BasePoint", L"1 2 3");
  // X comes from the older key because XYZ.AxisX is absent, and Y from the current one. No Z is
  // stored; (0, 1, 0) × (-1, 0, 0) gives (0, 0, 1).
  attributes.SetUserString(L"XYZ.FrameX", L"0 1 0");
  attributes.SetUserString(L"XYZ.AxisY", L"-1 0 0");
  ON_Plane plane;
  // Starts at 9s, so the zeros checked below must have been written by the call.
  ON_3dVector extents(9, 9, 9);
  ON_Point point(ON_3dPoint(1, 2, 3));
  ASSERT_TRUE(ReadDisplayFrameFromAttributes(attributes, &point, plane, extents));
  EXPECT_EQ(plane.origin, ON_3dPoint(1, 2, 3));
  EXPECT_NEAR(plane.xaxis.y, 1.0, 1e-12);
  EXPECT_NEAR(plane.zaxis.z, 1.0, 1e-12);
  EXPECT_EQ(extents, ON_3dVector(0, 0, 0));  // a point's box has no diagonal
  for (const wchar_t* bad : {L"", L"1 2", L"nan 0 0", L"1e999 0 0", L"1 2 3 4", L"x y z"}) {
    attributes.SetUserString(L"XYZ.BasePoint", bad);
    EXPECT_FALSE(ReadDisplayFrameFromAttributes(attributes, &point, plane, extents)) << std::wstring(bad);
  }
}

TEST_F(ConduitTest, PixelCapHelpers) {
  // 90 pixels at 15 per unit is 6 units, shorter than 10. The 5 on the next line is already below
  // the cap and stays.
  EXPECT_DOUBLE_EQ(CapLengthToPixels(10, 15, 90), 6);
  EXPECT_DOUBLE_EQ(CapLengthToPixels(5, 15, 90), 5);
  // With no usable scale there is nothing to divide by, so the length comes back uncapped.
  EXPECT_DOUBLE_EQ(CapLengthToPixels(10, 0, 90), 10);
  ON_Xform w2s;
  ASSERT_TRUE(View(L"Front").ActiveViewport().VP().GetXform(ON::world_cs, ON::screen_cs, w2s));
  // The direction is 3 long, yet the answer is 15 and not 45: the result is per unit of world
  // length.
  EXPECT_NEAR(PixelsPerUnitAt(w2s, ON_3dPoint(0, 0, 0), ON_3dVector(3, 0, 0)), 15.0, 1e-9);
  // A zero direction gives 0, the very value that the cap helper above answers by leaving the
  // length alone.
  EXPECT_EQ(PixelsPerUnitAt(w2s, ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 0)), 0.0);
}

}  // namespace
