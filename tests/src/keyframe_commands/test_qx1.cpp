// QX1 opens the speed-curve page for the timeline's current clip, when its
// track can carry a speed curve.
#include <gtest/gtest.h>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "common/PanelService.h"
#include "common/TimelinePanelService.h"
#include "keyframe_commands/QX1Command.h"
#include "rhinoSdk.h"

#include <cwchar>
#include <string>

namespace {

using namespace vorlane::commands;

// A timeline with the current clip and the panels that show the page.
class QX1Test : public ::testing::Test, TimelinePanelService, PanelService {
 protected:
  void Install(bool window) { hasWindow = window; }
  bool HasTimelineWindow() override { return hasWindow; }
  ON_UUID SelectedClipId() override { return current; }
  InspectorPageShown ShowInspectorForCommand(InspectorPages::Id page, const ON_UUID& id) override {
    EXPECT_EQ(page, InspectorPages::SpeedCurve);
    shown = id;
    return answer;
  }
  ON_UUID ClipOf(int kind) {
    // One object per kind; two hex digits keep the id whole for kinds above 9.
    wchar_t id[40];
    std::swprintf(id, 40, L"11111111-2222-3333-4444-5555555555%02x", kind);
    AnimationTrack* track = manager.GetOrCreateTrack(ON_UuidFromString(id), kind);
    ON_UUID clip = ON_nil_uuid;
    EXPECT_TRUE(manager.CreateClip(clip, AnimationClip::KeyframeSegment, track->GetTrackId()));
    return clip;
  }
  ScopedService<TimelinePanelService> timeline{*this};
  ScopedService<PanelService> panels{*this};
  bool hasWindow = true;
  AnimationManager manager;
  ON_UUID current = ON_nil_uuid;
  ON_UUID shown = ON_nil_uuid;
  InspectorPageShown answer{InspectorPageShown::Tools, true};
};

TEST_F(QX1Test, OpensTheSpeedCurvePageOnlyForKeyframeDrivenTracks) {
  struct Case {
    int kind;
    CRhinoCommand::result result;
  } cases[] = {{TrackType::QuaternionKey, CRhinoCommand::success}, {TrackType::Keyframe, CRhinoCommand::success},
               {TrackType::BZ1Position, CRhinoCommand::success},   {TrackType::Curl, CRhinoCommand::success},
               {TrackType::XZ1Clip, CRhinoCommand::cancel},        {TrackType::GD1Clip, CRhinoCommand::cancel},
               {TrackType::GD2Clip, CRhinoCommand::cancel},        {TrackType::GravitySim, CRhinoCommand::cancel}};
  for (const Case& c : cases) {
    current = ClipOf(c.kind);
    shown = ON_nil_uuid;
    EXPECT_EQ(RunQX1(manager), c.result) << c.kind;
    EXPECT_EQ(shown, c.result == CRhinoCommand::success ? current : ON_nil_uuid) << c.kind;
  }
}

// Every kind of the table, a new one too, opens the page exactly when its
// row says keys drive it (the speed curve plays over its keys).
TEST_F(QX1Test, EveryKindOfTheTableOpensThePageAsItsRowSays) {
  for (const TrackKindRow& row : TrackKindRows()) {
    current = ClipOf(row.kind);
    ASSERT_FALSE(ON_UuidIsNil(current)) << "kind " << row.kind;
    shown = ON_nil_uuid;
    const CRhinoCommand::result expected = row.keyframeDriven ? CRhinoCommand::success : CRhinoCommand::cancel;
    EXPECT_EQ(RunQX1(manager), expected) << "kind " << row.kind;
    EXPECT_EQ(shown, expected == CRhinoCommand::success ? current : ON_nil_uuid) << "kind " << row.kind;
  }
}

TEST_F(QX1Test, RefusesWithoutTimelineClipOrTrack) {
  current = ON_nil_uuid;
  EXPECT_EQ(RunQX1(manager), CRhinoCommand::cancel);  // no current clip
  current = ON_UuidFromString(L"6A1E8B5C-0D3F-4A47-9A2B-3C4D5E6F7081");
  EXPECT_EQ(RunQX1(manager), CRhinoCommand::failure);  // no such clip
  current = ClipOf(TrackType::Keyframe);
  manager.FindClip(current)->ownerTrackId = ON_UuidFromString(L"6A1E8B5C-0D3F-4A47-9A2B-3C4D5E6F7082");
  EXPECT_EQ(RunQX1(manager), CRhinoCommand::failure);  // its track is gone
  manager.FindClip(current)->ownerTrackId = ON_nil_uuid;
  EXPECT_EQ(RunQX1(manager), CRhinoCommand::failure);  // no owner track
  Install(false);
  current = ClipOf(TrackType::QuaternionKey);
  EXPECT_EQ(RunQX1(manager), CRhinoCommand::cancel);  // no timeline window, even with a clip
  EXPECT_EQ(shown, ON_nil_uuid);
}

// A page no panel can show now is a failure the user is told of, not a
// silent success.
TEST_F(QX1Test, APageThatCannotBeShownIsAFailure) {
  RhinoApp().TakeCommandLineHistory();
  current = ClipOf(TrackType::Keyframe);
  answer = InspectorPageShown();
  EXPECT_EQ(RunQX1(manager), CRhinoCommand::failure);
  EXPECT_EQ(shown, current);  // asked all the same: the request waits for the page
  const std::wstring out = RhinoApp().TakeCommandLineHistory();
  EXPECT_NE(out.find(L"QX1: The speed-curve page cannot be shown now"), std::wstring::npos);
}

// QX1 says where the page opened, and that it waits behind the panel the
// user works in when it does, naming the object of the clip.
TEST_F(QX1Test, SaysWhereThePageOpened) {
  const struct {
    InspectorPageShown answer;
    const wchar_t* line;
  } rows[] = {
      {{InspectorPageShown::Inspector, true}, L"is open on the Animation Inspector panel.\n"},
      {{InspectorPageShown::Tools, true}, L"is open on the Tools panel's Animation Curves page.\n"},
      {{InspectorPageShown::Tools, false},
       L"is open on the Tools panel's Animation Curves page, behind the panel in front: its tab shows it, and the "
       L"Animation Inspector takes it when opened.\n"},
      {{InspectorPageShown::Inspector, false},
       L"is open on the Animation Inspector panel, behind the panel in front: its tab shows it.\n"},
  };
  current = ClipOf(TrackType::Keyframe);
  for (const auto& row : rows) {
    RhinoApp().TakeCommandLineHistory();
    answer = row.answer;
    EXPECT_EQ(RunQX1(manager), CRhinoCommand::success) << row.line;
    const std::wstring out = RhinoApp().TakeCommandLineHistory();
    EXPECT_NE(out.find(std::wstring(L"QX1: The speed curve of \"")), std::wstring::npos) << out;
    EXPECT_NE(out.find(row.line), std::wstring::npos) << row.line << L" in " << out;
  }
}

}  // namespace
