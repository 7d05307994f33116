// The speed-curve page bound to tracks of a manager: what it shows, what it
// writes back, its key fields and its size setters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TrackKindTable.h"
#include "resources/EmbeddedResources.h"
#include "rh_app.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "support/page_driver.h"
#include "win_ui.h"

namespace {

const ON_UUID kObjectA = ON_UuidFromString(L"5C0E0000-0000-0000-0000-00000000000A");
const ON_UUID kObjectB = ON_UuidFromString(L"5C0E0000-0000-0000-0000-00000000000B");

// Mode 1 is the default and shows as aligned handles; 0 shows as break handles and 2 as smooth, as
// the tangent-button test checks.
SpeedCurveKey Key(double t, double value, int mode = 1) {
  SpeedCurveKey k;
  k.t = t;
  k.value = value;
  k.mode = mode;
  return k;
}

// Gives each test a fresh manager and an opened page; a test that needs a track binds it with
// SetTarget. Numbers in the tests rest on the 4 second end time set here: a normalised value of
// 0.5, for example, reaches the track as 2.0.
class SpeedCurvePageTest : public WindowTest {
 protected:
  SpeedCurvePageTest() : WindowTest(560, 700) {}
  void SetUp() override {
    WindowTest::SetUp();
    // MFC finds dialog resources through this handle, so it has to be set before OpenPage creates
    // the page.
    AfxSetResourceHandle(vorlane::plugin::RegisterEmbeddedResources());
    manager.SetEndTime(4.0);
    OpenPage(page);
  }
  void TearDown() override {
    // The page window goes while its host window still exists. The timer test has already
    // destroyed it by this point, so the call must also bear a second use.
    page->DestroyWindow();
    WindowTest::TearDown();
  }
  AnimationTrack& Track(const ON_UUID& object, int kind = TrackType::QuaternionKey) {
    return *manager.GetOrCreateTrack(object, kind);
  }
  // Types into a key field and moves the focus on, as a person leaving it.
  void EnterField(int id, const wchar_t* text) {
    SetText(id, text);
    Control(id)->SetFocus();
    // The focus has to move to a different control for the edited field to lose it, so the time
    // field hands over to the value field and any other field to the time field.
    Control(id == kScTimeField ? kScValueField : kScTimeField)->SetFocus();
  }
  // Declared before the page so that it is destroyed after it: members go in reverse order, and
  // the page is given this manager's address.
  AnimationManager manager;
  std::unique_ptr<CSpeedCurveInspectorDialog> page;
};

TEST_F(SpeedCurvePageTest, FieldNumbersHaveTwoDecimalsRoundedAwayFromZero) {
  struct Case {
    double value;
    const wchar_t* text;
  };
  // 0.125 is exact in binary, a true tie, and goes up to 0.13 where rounding to even would give
  // 0.12. A tiny negative shows no minus sign, and NaN shows as zero.
  for (const Case& c : {Case{0.125, L"0.13"}, Case{-2.345, L"-2.35"}, Case{-0.0004, L"0.00"}, Case{7, L"7.00"},
                        Case{NAN, L"0.00"}, Case{1e-5, L"0.00"}})
    EXPECT_EQ(c.text, CSpeedCurveInspectorDialog::FormatFieldNumber(c.value)) << c.value;
}

TEST_F(SpeedCurvePageTest, AKeylessTrackShowsTheDefaultCurveAndStaysKeylessUntilAnEdit) {
  AnimationTrack& track = Track(kObjectA);
  page->SetTarget(&manager, track.GetTrackId());
  EXPECT_TRUE(page->IsBound());
  ASSERT_EQ(2, page->GetKeyCount());
  EXPECT_EQ(0, page->GetSelectedKeyIndex());
  // The two keys on the page are only shown so far. The click below is the first edit and writes
  // both of them, the second at 4.0, the end of the range.
  EXPECT_TRUE(track.SpeedCurveKeys().empty());
  EXPECT_EQ(L"0.00", Text(kScTimeField));
  Click(kScLinearTangents);
  ASSERT_EQ(2u, track.SpeedCurveKeys().size());
  EXPECT_EQ(4.0, track.SpeedCurveKeys()[1].t);
}

TEST_F(SpeedCurvePageTest, ClipsOfTracksWithoutASpeedCurveLeaveThePageUnbound) {
  const int clipKinds[] = {TrackType::XZ1Clip, TrackType::GD1Clip, TrackType::GravitySim, TrackType::GD2Clip};
  // Every kind that keys do not drive is among them.
  for (const TrackKindRow& row : TrackKindRows())
    if (!row.keyframeDriven)
      EXPECT_NE(std::end(clipKinds), std::find(std::begin(clipKinds), std::end(clipKinds), row.kind))
          << "kind " << row.kind << " (" << row.name << ") has no speed curve: add it to this test's clip kinds";
  for (int kind : clipKinds) {
    // A new manager for each kind, so object A has no track of an earlier kind in it. The page is
    // handed the address of this local, which is why ClearTarget runs before the loop body ends.
    AnimationManager other;
    AnimationTrack* track = other.GetOrCreateTrack(kObjectA, kind);
    ASSERT_NE(track, nullptr) << kind;
    page->SetTarget(&other, track->GetTrackId());
    EXPECT_FALSE(page->IsBound()) << kind;
    EXPECT_EQ(2, page->GetKeyCount());
    EXPECT_FALSE(::IsWindowEnabled(page->Editor().m_hWnd)) << kind;
    EXPECT_FALSE(page->ApplyCurveToTrack());
    EXPECT_TRUE(track->SpeedCurveKeys().empty()) << kind;
    page->ClearTarget();
  }
}

TEST_F(SpeedCurvePageTest, TheRangeRunsFromStartToStartPlusEndTime) {
  manager.SetStartTime(2.0);
  manager.SetEndTime(10.0);
  AnimationTrack& track = Track(kObjectA);
  // The range is 2 to 2 + 10 = 12, so the middle key shows at (7 - 2) / 10 = 0.5 with value (4 -
  // 2) / 10 = 0.2. Applying maps its time back to 2 + 0.5 * 10 = 7.
  track.SetSpeedCurveKeys({Key(2, 2), Key(7, 4, 2), Key(12, 12, 0)});
  page->SetTarget(&manager, track.GetTrackId());
  EXPECT_EQ(2.0, page->GetRangeStart());
  EXPECT_EQ(12.0, page->GetRangeEnd());
  page->SelectKey(1);
  EXPECT_DOUBLE_EQ(0.5, page->KeyList().Keys()[1].t);
  EXPECT_EQ(L"7.00", Text(kScTimeField));
  EXPECT_EQ(L"0.20", Text(kScValueField));  // values show normalised
  EXPECT_EQ(2, page->KeyList().Keys()[1].mode);
  ASSERT_TRUE(page->ApplyCurveToTrack());
  EXPECT_EQ(2, track.SpeedCurveKeys()[1].mode);
  EXPECT_DOUBLE_EQ(7.0, track.SpeedCurveKeys()[1].t);
}

TEST_F(SpeedCurvePageTest, FieldsMoveTheSelectedKeyAndKeepItBetweenItsNeighbours) {
  AnimationTrack& track = Track(kObjectA);
  track.SetSpeedCurveKeys({Key(0, 0), Key(1, 1), Key(2, 3), Key(4, 4)});
  page->SetTarget(&manager, track.GetTrackId());
  page->SelectKey(1);
  EnterField(kScTimeField, L"99");
  // Just before its right neighbour, far enough that the track keeps both keys.
  ASSERT_EQ(4u, track.SpeedCurveKeys().size());
  EXPECT_NEAR(2.0, track.SpeedCurveKeys()[1].t, 1e-4);
  EXPECT_LT(track.SpeedCurveKeys()[1].t, 2.0);
  EXPECT_EQ(3.0, track.SpeedCurveKeys()[2].value);
  const double before = track.SpeedCurveKeys()[1].t;
  EnterField(kScTimeField, L"soon");
  EXPECT_EQ(before, track.SpeedCurveKeys()[1].t);  // not a number: the time stays
  EnterField(kScValueField, L" 0.5 s");
  EXPECT_DOUBLE_EQ(2.0, track.SpeedCurveKeys()[1].value);  // 0.5 of the 4 s range, trailing text ignored
}

TEST_F(SpeedCurvePageTest, ALinkedClipEditsItsMasterAndEveryLinkedTrack) {
  AnimationTrack& master = Track(kObjectA);
  AnimationTrack& follower = Track(kObjectB);
  master.SetSpeedCurveKeys({Key(0, 0), Key(4, 4)});
  ASSERT_TRUE(manager.LinkTracks(master.GetTrackId(), {follower.GetTrackId()}));
  page->SetTarget(&manager, follower.GetTrackId());
  // Two is also the key count of the default curve, so the link shows only further down, where one
  // added key brings both tracks to three.
  ASSERT_EQ(2, page->GetKeyCount());
  int index = -1;
  // The time is in seconds, not a fraction of the range: 1.0 lands between the keys at 0 and 4.
  // The new key's index comes back through the second argument.
  ASSERT_TRUE(page->AddKeyAtTime(1.0, index));
  page->SelectKey(index);
  Click(kScLinearTangents);
  ASSERT_EQ(3u, master.SpeedCurveKeys().size());
  ASSERT_EQ(3u, follower.SpeedCurveKeys().size());
  EXPECT_DOUBLE_EQ(1.0, follower.SpeedCurveKeys()[1].t);
  EXPECT_EQ(0, follower.SpeedCurveKeys()[1].mode);
}

TEST_F(SpeedCurvePageTest, SizeSettersClampAndLayTheEditorOut) {
  struct Case {
    int asked, curve;
  };
  for (const Case& c : {Case{5, 90}, Case{190, 190}, Case{5000, 2000}}) {
    page->SetCurveAreaHeight(c.asked);
    CRect r;
    page->Editor().GetWindowRect(&r);
    EXPECT_EQ(c.curve, r.Height()) << c.asked;  // the layout narrows the setter's 80 to 90
  }
  page->SetAiSplitPercent(90);
  EXPECT_EQ(80, page->GetAiSplitPercent());
  page->SetAiSplitPercent(10);
  EXPECT_EQ(35, page->GetAiSplitPercent());
  page->SetTemplateListHeight(20);
  EXPECT_EQ(80, page->GetTemplateListHeight());
  page->SetTemplateListHeight(9000);
  EXPECT_EQ(4000, page->GetTemplateListHeight());
}

TEST_F(SpeedCurvePageTest, TangentButtonsFollowTheSelectedKey) {
  AnimationTrack& track = Track(kObjectA);
  // The modes do not run in step with the indices: key 1 has mode 2 and key 2 has mode 1, so
  // buttons that followed the index would fail.
  track.SetSpeedCurveKeys({Key(0, 0, 0), Key(2, 1, 2), Key(4, 4, 1)});
  page->SetTarget(&manager, track.GetTrackId());
  struct Case {
    int key;
    int checked;  // the handle-mode button that shows checked
  };
  for (const Case& c : {Case{0, kScBreakHandles}, Case{1, kScSmoothHandles}, Case{2, kScAlignedHandles}}) {
    page->SelectKey(c.key);
    for (int id : {kScBreakHandles, kScAlignedHandles, kScSmoothHandles})
      EXPECT_EQ(id == c.checked, page->StripButton(id)->IsChecked()) << c.key << " " << id;
  }
  Click(kScLinearTangents);
  EXPECT_TRUE(page->StripButton(kScLinearTangents)->IsChecked());
  EXPECT_FALSE(page->StripButton(kScSmoothTangents)->IsChecked());
  page->SelectKey(-1);
  EXPECT_FALSE(::IsWindowEnabled(page->StripButton(kScLinearTangents)->m_hWnd));
  EXPECT_EQ(L"", Text(kScTimeField));
}

}  // namespace

TEST_F(SpeedCurvePageTest, ARepeatedFullPassKeepsOneTooltipToolPerControl) {
  // The count after opening is the reference. A pass that registered its controls again without
  // dropping the old tools would raise it.
  const int tools = page->GetTooltipToolCount();
  ASSERT_GT(tools, 0);
  for (int pass = 0; pass < 2; ++pass) {
    // Losing the template list is what makes the next pass a full one.
    page->GetDlgItem(kScTemplateList)->DestroyWindow();
    page->ApplyLanguage();
    ASSERT_NE(page->GetDlgItem(kScTemplateList), nullptr);
    EXPECT_EQ(page->GetTooltipToolCount(), tools) << "pass " << pass;
  }
}

TEST_F(SpeedCurvePageTest, ThePageWidthChoosesTheTemplateColumnsWithHysteresis) {
  struct Step {
    int pageWidth, columns;
  };
  // Content is the page width less 24 px; grouped by folder at first, so two
  // columns from 600 px of content and back to one below 560.
  const Step steps[] = {{560, 1}, {623, 1}, {624, 2}, {600, 2}, {584, 2}, {583, 1}};
  // The steps depend on their order. 600 leaves 576 of content, too little to bring on a second
  // column but enough to keep one; 584 leaves exactly 560 and still keeps it, and 583 leaves 559
  // and drops it.
  for (const Step& s : steps) {
    page->MoveWindow(0, 0, s.pageWidth, 700);
    EXPECT_EQ(page->GetTemplateColumns(), s.columns) << "page width " << s.pageWidth;
  }
}

// Binds the page to a track of object A that carries one audio clip.
class SpeedCurvePageAudioTest : public SpeedCurvePageTest {
 protected:
  void SetUp() override {
    SpeedCurvePageTest::SetUp();
    track = &Track(kObjectA);
    ASSERT_TRUE(manager.CreateClip(audioClip, AnimationClip::AudioSegment, track->GetTrackId()));
  }
  AnimationTrack* track = nullptr;
  ON_UUID audioClip = ON_nil_uuid;
};

TEST_F(SpeedCurvePageAudioTest, AReloadBindsTheEditedTracksAudioAndShowsItsButtons) {
  page->SetTarget(&manager, track->GetTrackId());
  EXPECT_TRUE(page->HasBoundAudio());
  EXPECT_EQ(page->GetAudioClipId(), audioClip);
  EXPECT_TRUE(Shown(kScMuteAudio));
  EXPECT_TRUE(Shown(kScExportAudio));
  EXPECT_TRUE(Shown(kScImportAudio));

  // Another object's track has no audio: the buttons go with it.
  page->SetTarget(&manager, Track(kObjectB).GetTrackId());
  EXPECT_FALSE(page->HasBoundAudio());
  EXPECT_FALSE(Shown(kScMuteAudio));
  EXPECT_FALSE(Shown(kScExportAudio));
  page->ScheduleAudioCurveRebuild();
  EXPECT_FALSE(page->IsAudioCurveRebuildScheduled());
}

TEST_F(SpeedCurvePageAudioTest, TheAudioCurveRebuildWaitsForCallsToPauseThenStopsItsTimer) {
  // Moves the host clock on and delivers the window timers that fell due.
  const auto advance = [](int ms) {
    vorlane::win::HostClock::Advance(ms);
    vorlane::win::PumpMessages();
  };
  page->SetTarget(&manager, track->GetTrackId());
  page->ScheduleAudioCurveRebuild();
  ASSERT_TRUE(page->IsAudioCurveRebuildScheduled());
  advance(100);
  EXPECT_TRUE(page->IsAudioCurveRebuildScheduled());
  page->ScheduleAudioCurveRebuild();  // a further edit pushes the rebuild back
  // By the end of this step 200 ms have passed since the first call but only 100 since the second,
  // and the rebuild still waits, so the second call restarted the delay. The next 60 ms take it to
  // 160, by which time it has ended.
  advance(100);
  EXPECT_TRUE(page->IsAudioCurveRebuildScheduled());
  advance(60);
  EXPECT_FALSE(page->IsAudioCurveRebuildScheduled());

  // Destroying the page leaves no timer of its own behind.
  page->ScheduleAudioCurveRebuild();
  // The rebuild is pending here and the clock is not moved on, so the destroy itself has to clear
  // it.
  page->DestroyWindow();
  EXPECT_FALSE(page->IsAudioCurveRebuildScheduled());
}
