// The gravity page in the loaded plug-in: what it shows of its bound clip,
// which edits bake the clip again (alone or with its group) and that one
// Undo brings the old keys back.
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_app.h"
#include "simulation/BakeClip.h"
#include "simulation/GravityBake.h"
#include "simulation/SimulationParams.h"
#include "simulation_ui/GravitySimInspectorDialog.h"
#include "support/page_driver.h"

namespace {

using Page = CGravitySimInspectorDialog;

class GravityPageTest : public LoadedPlugInTest, protected PageDriver {
 protected:
  void SetUp() override {
    LoadedPlugInTest::SetUp();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
    page = std::make_unique<Page>(&host);
    ASSERT_TRUE(page->Create(Page::IDD, &host));
    Drive(page.get());
  }
  void TearDown() override {
    page->DestroyWindow();
    page.reset();
    host.DestroyWindow();
    LoadedPlugInTest::TearDown();
  }

  // A baked gravity drop of a point `height` up, with its clip; `group` tags the object.
  ON_UUID Baked(double height, const wchar_t* group = nullptr, double gravityScale = 1.0) {
    ON_3dmObjectAttributes attributes;
    if (group) attributes.SetUserString(L"Tamsorin.GravitySim.GroupId", group);
    attributes.m_name = group ? L"Member" : L"Drop";
    const ON_UUID object = doc.AddPointObject(ON_3dPoint(0, 0, height), &attributes)->Id();
    AnimationTrack* track = Manager().GetOrCreateTrack(object, TrackType::GravitySim);
    track->SetInitialPosition(ON_3dPoint(0, 0, height));
    GravitySimParams p;
    p.gravityScale = gravityScale;
    EXPECT_TRUE(SimulateGravityBody(*track, 0.0, 30.0, p));
    return CreateBakeClip(Manager(), GravityBakeClipStyle(), track->GetTrackId(), object);
  }
  AnimationTrack& TrackOf(const ON_UUID& clipId) {
    return *Manager().GetTrackById(Manager().FindClip(clipId)->ownerTrackId);
  }
  GravitySimParams Stored(const ON_UUID& clipId) {
    GravitySimParams p;
    double start = 0.0;
    EXPECT_TRUE(ReadGravitySimParams(TrackOf(clipId), p, start));
    return p;
  }

  CWnd host;
  std::unique_ptr<Page> page;
};

TEST_F(GravityPageTest, ShowsTheBoundClipAndNothingWhenUnbound) {
  EXPECT_EQ(Text(Page::kObjectName), L"<None>");
  EXPECT_EQ(Text(Page::kGravityEdit), L"9.81");
  for (const int id : {Page::kGravityEdit, Page::kFrictionSlider, Page::kApplyToGroup, Page::kAffectedByGravity})
    EXPECT_FALSE(Enabled(id)) << id;

  const ON_UUID clip = Baked(2.0, nullptr, 0.0);
  page->SetTarget(&Manager(), clip);
  EXPECT_EQ(Text(Page::kObjectName), L"Drop");
  EXPECT_EQ(Text(Page::kFrictionEdit), L"1");
  EXPECT_EQ(page->GetDlgItem(Page::kGravitySlider)->SendMessage(TBM_GETPOS), 981);
  EXPECT_EQ(page->GetDlgItem(Page::kFrictionSlider)->SendMessage(TBM_GETRANGEMAX), 500);
  EXPECT_EQ(page->IsDlgButtonChecked(Page::kAffectedByGravity), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(page->IsDlgButtonChecked(Page::kApplyToGroup), static_cast<UINT>(BST_UNCHECKED));  // no group id
  for (const int id : {Page::kGravityEdit, Page::kFrictionSlider, Page::kApplyToGroup, Page::kAffectedByGravity})
    EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(page->GetDlgItem(Page::kApplyButton)->IsWindowVisible());
  EXPECT_FALSE(page->GetDlgItem(IDCANCEL)->IsWindowVisible());

  // The user's "Apply to group" stays while the same clip is bound again; another clip resets it.
  const ON_UUID grouped = Baked(3.0, L"g1");
  Toggle(Page::kApplyToGroup);
  page->SetTarget(&Manager(), clip);
  EXPECT_TRUE(page->ApplyToGroup());
  page->SetTarget(&Manager(), grouped);
  EXPECT_TRUE(page->ApplyToGroup());
  page->SetTarget(&Manager(), clip);
  EXPECT_FALSE(page->ApplyToGroup());

  page->ClearTarget();
  EXPECT_EQ(Text(Page::kObjectName), L"<None>");
  EXPECT_FALSE(Enabled(Page::kGravityEdit));
}

TEST_F(GravityPageTest, CommittedEditsBakeAgainAndDragsOnlyShowTheValue) {
  const ON_UUID clip = Baked(2.0);
  page->SetTarget(&Manager(), clip);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool newUndoStep;
    double gravity, friction, gravityScale;
  };
  const Step steps[] = {
      {"dragging shows the value", [&] { Slide(Page::kGravitySlider, 500, TB_THUMBTRACK); }, false, 9.81, 1.0, 1.0},
      {"letting go bakes", [&] { Slide(Page::kGravitySlider, 500, TB_ENDTRACK); }, true, 5.0, 1.0, 1.0},
      {"a key step bakes once, at its end", [&] {
         Slide(Page::kGravitySlider, 550, TB_LINEDOWN);
         Slide(Page::kGravitySlider, 550, TB_ENDTRACK);
       }, true, 5.5, 1.0, 1.0},
      // Baked with the stored friction: the same keys, so no undo step.
      {"letters keep the stored friction", [&] { TypeAndLeave(Page::kFrictionEdit, L"abc"); }, false, 5.5, 1.0, 1.0},
      {"12 is clamped to 5", [&] { TypeAndLeave(Page::kFrictionEdit, L"12"); }, true, 5.5, 5.0, 1.0},
      {"the gravity switch", [&] { Toggle(Page::kAffectedByGravity); }, true, 5.5, 5.0, 0.0},
  };
  for (const Step& step : steps) {
    const int records = doc.UndoRecordCount();
    step.act();
    const GravitySimParams stored = Stored(clip);
    EXPECT_EQ(doc.UndoRecordCount() == records + 1, step.newUndoStep) << step.what;
    EXPECT_DOUBLE_EQ(stored.gravity, step.gravity) << step.what;
    EXPECT_DOUBLE_EQ(stored.friction, step.friction) << step.what;
    EXPECT_DOUBLE_EQ(stored.gravityScale, step.gravityScale) << step.what;
  }
  EXPECT_EQ(Text(Page::kGravityEdit), L"5.5");
  EXPECT_EQ(Text(Page::kFrictionEdit), L"5");  // the reload shows the clamped value
  EXPECT_TRUE(doc.IsModified());
  // Undo takes the switch back, then the friction.
  ASSERT_TRUE(doc.Undo());
  EXPECT_DOUBLE_EQ(Stored(clip).gravityScale, 1.0);
  ASSERT_TRUE(doc.Undo());
  EXPECT_DOUBLE_EQ(Stored(clip).friction, 1.0);
}

TEST_F(GravityPageTest, AGroupBakesTogetherFromTheClipsStartAndLength) {
  const ON_UUID a = Baked(2.0, L"g1");
  const ON_UUID b = Baked(5.0, L" G1 ", 0.0);  // trimmed and any case: the same group
  const ON_UUID lone = Baked(7.0, L"g2");
  // The clip of A moved to 1 s and made 3 s long on the timeline.
  TrackOf(a).AssignRotationClips({RotationClip{1.0, 4.0}}, 0.0, true);
  page->SetTarget(&Manager(), a);
  ASSERT_TRUE(page->ApplyToGroup());
  const GravitySimParams loneBefore = Stored(lone);
  TypeAndLeave(Page::kGravityEdit, L"3");
  for (const ON_UUID& clip : {a, b}) {
    const GravitySimParams p = Stored(clip);
    EXPECT_DOUBLE_EQ(p.gravity, 3.0);
    EXPECT_DOUBLE_EQ(p.duration, 3.0);
    EXPECT_DOUBLE_EQ(TrackOf(clip).Keyframes().front().GetTime(), 1.0);
  }
  EXPECT_DOUBLE_EQ(Stored(a).gravityScale, 1.0);
  EXPECT_DOUBLE_EQ(Stored(b).gravityScale, 0.0);  // a member keeps its own
  EXPECT_DOUBLE_EQ(Stored(lone).gravity, loneBefore.gravity);

  // Without "Apply to group" only the page's object bakes.
  Toggle(Page::kApplyToGroup);
  TypeAndLeave(Page::kGravityEdit, L"4");
  EXPECT_DOUBLE_EQ(Stored(a).gravity, 4.0);
  EXPECT_DOUBLE_EQ(Stored(b).gravity, 3.0);
}

}  // namespace
