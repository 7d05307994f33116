#include <gtest/gtest.h>

#include <cmath>

#include "common/PluginSettings.h"
#include "constraints_ui/ConstraintsPanelKinds.h"
#include "constraints_ui/ConstraintsPanelRules.h"

using namespace cpanel;

namespace {

ON_UUID Id(int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = static_cast<unsigned int>(n);
  return id;
}

KinematicConstraintInfo Record(int id, KinematicConstraintType type, int driver, int follower) {
  KinematicConstraintInfo info;
  info.id = Id(id);
  info.type = type;
  info.driverId = Id(driver);
  info.followerId = Id(follower);
  return info;
}

using T = KinematicConstraintType;

}  // namespace

TEST(ConstraintsPanelRules, TypeIndexMapsBothWays) {
  struct Case {
    int index;
    T type;
  } cases[] = {{1, T::Follow}, {2, T::Attach},   {3, T::Look},     {4, T::Hinge},
               {5, T::Slider}, {6, T::Screw},    {7, T::Distance}, {8, T::Piston}};
  for (const Case& c : cases) {
    EXPECT_EQ(PanelTypeIndexToConstraintType(c.index), c.type) << c.index;
    EXPECT_EQ(ConstraintTypeToPanelTypeIndex(c.type), c.index) << c.index;
  }
  // Every row of the panel's kinds maps both ways; the list ends with them.
  for (int index = 1; index < TypeCount(); ++index) {
    const PanelKind* kind = PanelKindAt(index);
    ASSERT_NE(kind, nullptr) << index;
    EXPECT_EQ(PanelTypeIndexToConstraintType(index), kind->entry.type) << index;
    EXPECT_EQ(ConstraintTypeToPanelTypeIndex(kind->entry.type), index) << index;
  }
  for (int outside : {0, -1, TypeCount(), 100})
    EXPECT_EQ(PanelTypeIndexToConstraintType(outside), T::Follow) << outside;
  for (T unlisted : {T::PlanarIK, T::IKChain, T::Link2Pin, T::Rivet, T::Fixed, T::Rail, T::PinJoint})
    EXPECT_EQ(ConstraintTypeToPanelTypeIndex(unlisted), 1);
}

TEST(ConstraintsPanelRules, SliderAndLevelMaps) {
  struct Case {
    int pos;
    double level;
  } toLevel[] = {{347, 3.47}, {100, 1.0}, {50, 1.0}, {1000, 10.0}, {5000, 10.0}};
  for (const Case& c : toLevel) EXPECT_DOUBLE_EQ(SliderPosToLineWidthLevel(c.pos), c.level) << c.pos;
  struct Back {
    double level;
    int pos;
    int display;
  } back[] = {{2.5, 250, 3},  {2.4, 240, 2},   {1.125, 113, 1},  {0.2, 100, 1},
              {12.0, 1000, 10}, {NAN, 100, 1}, {9.999, 1000, 10}, {3.47, 347, 3}};
  for (const Back& c : back) {
    EXPECT_EQ(LineWidthLevelToSliderPos(c.level), c.pos) << c.level;
    EXPECT_EQ(LineWidthLevelToDisplay(c.level), c.display) << c.level;
  }
}

TEST(ConstraintsPanelRules, LineStyleComboAndToggle) {
  EXPECT_EQ(LineStyleComboIndex(3, 1), 3);
  EXPECT_EQ(LineStyleComboIndex(kLineStyleHidden, 4), 4);
  EXPECT_EQ(LineStyleComboIndex(kLineStyleHidden, kLineStyleHidden), 5);
  EXPECT_EQ(LineStyleComboIndex(-3, 0), 0);
  struct Case {
    int style, last;
    LineStylePair after;
  } cases[] = {{1, 0, {kLineStyleHidden, 1}},
               {kLineStyleHidden, 1, {1, 1}},
               {kLineStyleHidden, kLineStyleHidden, {0, 0}},
               {0, 5, {kLineStyleHidden, 0}}};
  for (const Case& c : cases) {
    const LineStylePair p = ToggleLines(c.style, c.last);
    EXPECT_EQ(p.style, c.after.style) << c.style << "," << c.last;
    EXPECT_EQ(p.lastVisible, c.after.lastVisible) << c.style << "," << c.last;
  }
}

TEST(ConstraintsPanelRules, OwnerAndTargetFromSelection) {
  const ON_UUID a = Id(1), b = Id(2), c = Id(3);
  struct Case {
    std::vector<ON_UUID> selected;
    ON_UUID current, owner, target;
  } cases[] = {
      {{}, a, ON_nil_uuid, ON_nil_uuid},
      {{a}, ON_nil_uuid, a, ON_nil_uuid},
      {{b}, a, b, ON_nil_uuid},            // a left the selection
      {{a, b}, a, a, b},                   // a stays while b is added
      {{b, a}, a, a, b},
      {{a, c}, b, ON_nil_uuid, ON_nil_uuid},  // neither is the owner
      {{a, b, c}, a, a, ON_nil_uuid},      // two others: no target
  };
  for (const Case& k : cases) {
    const ON_UUID owner = OwnerFromSelection(k.selected, k.current);
    EXPECT_EQ(owner, k.owner);
    EXPECT_EQ(TargetFromSelection(k.selected, owner), k.target);
  }
}

TEST(ConstraintsPanelRules, CurrentTypeFollowsTheOwnersRecords) {
  // Listed by type, then id, as the engine lists them.
  const std::vector<KinematicConstraintInfo> list = {
      Record(10, T::Hinge, 1, 9), Record(11, T::Slider, 2, 9), Record(12, T::Fixed, 3, 3),
      Record(13, T::Fixed, 4, 4), Record(14, T::Screw, 4, 9)};
  struct Case {
    int owner, current;
    bool changed;
    int expected;
  } cases[] = {
      {1, 0, true, 4},   // first owner: its Hinge
      {2, 4, true, 5},   // a new owner that drives a Slider selects Slider
      {2, 4, false, 4},  // same owner: the type stays
      {5, 4, true, 4},   // drives nothing: keeps the current type
      {5, 0, true, 0},
      {3, 0, true, 1},   // only an unlisted kind: Follow
      {3, 5, true, 5},
      {4, 0, true, 6},   // the listed Screw wins over the earlier Fixed
  };
  for (const Case& c : cases)
    EXPECT_EQ(CurrentTypeForOwner(list, Id(c.owner), c.current, c.changed), c.expected) << c.owner;

  KinematicConstraintInfo found;
  ASSERT_TRUE(FindOwnerConstraint(list, Id(4), T::Screw, found));
  EXPECT_EQ(found.id, Id(14));
  EXPECT_FALSE(FindOwnerConstraint(list, Id(9), T::Hinge, found));  // a follower is not a driver
  EXPECT_TRUE(ON_UuidIsNil(found.id));
}

TEST(ConstraintsPanelRules, NumberFieldsAndLabels) {
  struct Case {
    const wchar_t* text;
    double fallback, value;
  } cases[] = {{L"30", 0, 30},  {L"  -2.5e1xyz", 0, -25}, {L"abc", 0, 0},   {L"", 1, 1},
               {nullptr, 7, 7}, {L"1e999", 3, 3},         {L"nan", 4, 4}, {L".5", 0, 0.5}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseDoubleOr(c.text, c.fallback), c.value);
  for (const wchar_t* bad : {L"0", L"-2", L"abc"}) EXPECT_DOUBLE_EQ(ScrewPitchFromField(bad), 1.0);
  EXPECT_DOUBLE_EQ(ScrewPitchFromField(L"0.25"), 0.25);
  EXPECT_STREQ(FormatFieldNumber(90.0).Array(), L"90");
  EXPECT_STREQ(FormatFieldNumber(1.0 / 3).Array(), L"0.333333");
  EXPECT_STREQ(FormatFieldNumber(1e300).Array(), L"1e+300");
  for (double stored : {HUGE_VAL, -HUGE_VAL, std::nan("")}) EXPECT_STREQ(FormatFieldNumber(stored).Array(), L"") << stored;

  ON_UUID id = ON_UuidFromString(L"1a2b3c4d-0000-0000-0000-000000000001");
  EXPECT_STREQ(PanelObjectLabel(ON_nil_uuid, true, L"x").Array(), L"-");
  EXPECT_STREQ(PanelObjectLabel(id, false, L"x").Array(), L"(missing)");
  EXPECT_STREQ(PanelObjectLabel(id, true, L"  Lid ").Array(), L"Lid");
  EXPECT_STREQ(PanelObjectLabel(id, true, L"  ").Array(), L"[1a2b3c4d]");
}

// Captions whose texts need more than their default widths get them, and
// what follows on the row moves right by as much.
TEST(ConstraintsPanelRules, CaptionsWidenToTheirTexts) {
  LayoutInput in;
  in.width = 600;
  in.height = 300;
  in.fixed = in.axisLink = in.sliderLink = in.look = {true, {34, 34}};
  in.unbind = in.lines = {true, {24, 24}};
  const LayoutResult narrowTexts = LayoutControls(in);
  in.guideCaptionTextWidth = 30;  // below the default widths: nothing moves
  in.widthCaptionTextWidth = 30;
  const LayoutResult same = LayoutControls(in);
  EXPECT_EQ(same.guideCaption, narrowTexts.guideCaption);
  EXPECT_EQ(same.widthCaption, narrowTexts.widthCaption);
  EXPECT_EQ(same.slider, narrowTexts.slider);
  in.guideCaptionTextWidth = 70;
  in.widthCaptionTextWidth = 66;
  const LayoutResult wide = LayoutControls(in);
  EXPECT_EQ(wide.guideCaption, (Rect{6, 46, 70, 14}));
  EXPECT_EQ(wide.lineStyleCombo, (Rect{78, 42, 110, 220}));
  EXPECT_EQ(wide.unbind.x, 194);
  EXPECT_EQ(wide.widthCaption, (Rect{270, 46, 66, 14}));
  EXPECT_EQ(wide.slider.x, 270 + 66 + 6);
  EXPECT_EQ(wide.slider.x + wide.slider.w, narrowTexts.slider.x + narrowTexts.slider.w);
}

// The parameter area stays at its template places while they fit, and flows
// into rows when the panel is narrower, each control in view.
TEST(ConstraintsPanelRules, ParameterAreaFlowsWhenItsPlacesDoNotFit) {
  const std::vector<FlowItem> items = {
      {{10, 80, 60, 16}, false},   // Enabled
      {{200, 80, 120, 16}, false},  // target
      {{500, 78, 60, 22}, false},   // Pick
      {{620, 78, 60, 22}, false},   // Delete
      {{10, 110, 60, 16}, true},    // Invert
      {{140, 110, 80, 16}, false},  // caption
      {{250, 108, 90, 20}, false},  // field
      {{10, 140, 700, 30}, true},   // details
  };
  const std::vector<Rect> wide = FitParameterArea(items, 720);
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(wide[i], items[i].place) << i;
  const std::vector<Rect> narrow = FitParameterArea(items, 260);
  ASSERT_EQ(narrow.size(), items.size());
  EXPECT_EQ(narrow[0], (Rect{6, 80, 60, 16}));
  EXPECT_EQ(narrow[1], (Rect{72, 80, 120, 16}));
  EXPECT_EQ(narrow[2], (Rect{6, 102, 60, 22}));   // Pick wraps under the first row (16 + 6)
  EXPECT_EQ(narrow[3], (Rect{72, 102, 60, 22}));
  EXPECT_EQ(narrow[4], (Rect{6, 130, 60, 16}));   // Invert starts its own row
  EXPECT_EQ(narrow[5], (Rect{72, 130, 80, 16}));
  EXPECT_EQ(narrow[6], (Rect{158, 130, 90, 20}));
  EXPECT_EQ(narrow[7], (Rect{6, 156, 248, 30}));  // the details text, cut to the page
  for (const Rect& r : narrow) EXPECT_LE(r.x + r.w, 260 - 6);
}

TEST(ConstraintsPanelRules, LayoutWideAndNarrow) {
  LayoutInput in;
  in.width = 600;
  in.height = 300;
  in.fixed = in.axisLink = in.sliderLink = in.look = {true, {34, 34}};
  in.unbind = in.lines = {true, {24, 24}};
  LayoutResult wide = LayoutControls(in);
  ASSERT_TRUE(wide.placed);
  EXPECT_EQ(wide.fixed, (Rect{6, 4, 34, 34}));  // top = 6 + (30 - 34) / 2, toward zero
  EXPECT_EQ(wide.axisLink, (Rect{46, 4, 34, 34}));
  EXPECT_EQ(wide.look, (Rect{126, 4, 34, 34}));
  // Guide-line row at 6 + 36; unbind/lines 32 wide (the floor), slider the rest.
  EXPECT_EQ(wide.lineStyleCombo, (Rect{72, 42, 110, 220}));
  EXPECT_EQ(wide.unbind, (Rect{188, 42, 32, 24}));
  EXPECT_EQ(wide.lines, (Rect{226, 42, 32, 24}));
  EXPECT_EQ(wide.widthCaption, (Rect{264, 46, 44, 14}));
  EXPECT_EQ(wide.slider, (Rect{314, 43, 594 - 44 - 6 - 314, 22}));
  EXPECT_EQ(wide.widthValue, (Rect{550, 46, 44, 14}));

  EXPECT_EQ(wide.guideBottom, 42 + 24);

  // Narrow: the icons wrap 36 px apart; the combo keeps its width and the
  // width caption, slider (at its floor) and value take the row below.
  in.width = 120;
  in.look.exists = false;
  LayoutResult narrow = LayoutControls(in);
  EXPECT_EQ(narrow.fixed.y, 4);
  EXPECT_EQ(narrow.axisLink, (Rect{46, 4, 34, 34}));
  EXPECT_EQ(narrow.sliderLink, (Rect{6, 40, 34, 34}));
  EXPECT_EQ(narrow.look, Rect{});
  EXPECT_EQ(narrow.lineStyleCombo.y, 78);
  EXPECT_EQ(narrow.lineStyleCombo.w, 110);
  EXPECT_EQ(narrow.widthCaption, (Rect{6, 78 + 30 + 4, 44, 14}));
  EXPECT_EQ(narrow.slider.w, 40);
  EXPECT_EQ(narrow.guideBottom, 78 + 30 + 24);

  in.width = 0;
  EXPECT_FALSE(LayoutControls(in).placed);
}

// The combo is as wide as its widest style needs; where that leaves the
// slider too little room, the width caption, slider and value move below,
// and the guide rows' bottom follows them.
TEST(ConstraintsPanelRules, TheLineStyleComboShowsItsWidestStyleWhole) {
  LayoutInput in;
  in.width = 400;
  in.height = 300;
  in.fixed = in.axisLink = in.sliderLink = in.look = {true, {34, 34}};
  in.unbind = in.lines = {true, {24, 24}};
  in.guideCaptionTextWidth = 66;
  in.widthCaptionTextWidth = 66;
  const struct {
    int need, width;
    bool below;
  } rows[] = {{0, 400, true}, {150, 400, true}, {0, 720, false}, {150, 720, false}, {400, 720, true}};
  for (const auto& row : rows) {
    in.lineStyleComboWidth = row.need;
    in.width = row.width;
    const LayoutResult out = LayoutControls(in);
    EXPECT_EQ(out.lineStyleCombo.w, std::max(110, row.need)) << row.need << " at " << row.width;
    EXPECT_LE(out.lines.x + out.lines.w, row.width - 6) << row.need << " at " << row.width;
    EXPECT_GE(out.slider.w, row.below ? 40 : 96) << row.need << " at " << row.width;
    EXPECT_EQ(out.slider.y - 1 > out.lineStyleCombo.y, row.below) << row.need << " at " << row.width;
    EXPECT_EQ(out.guideBottom, out.slider.y - 1 + 24) << row.need << " at " << row.width;
  }
}

TEST(ConstraintsPanelRules, DropWidth) {
  struct Case {
    int combo, text, screen, width;
  } cases[] = {{110, 100, 1920, 220}, {110, 200, 1920, 256}, {110, 2000, 1920, 1880},
               {110, 100, 0, 220},    {-5, 0, 0, 56},        {110, 100, 30, 0}};
  for (const Case& c : cases) EXPECT_EQ(LineStyleDropWidth(c.combo, c.text, c.screen), c.width) << c.text;
}
