// TMNRelaxMesh and the relax page in the loaded plug-in: the prompts and
// their clamps, the bake rate, the caps, a second run, and the page's
// committed edits, each one undo step.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "integration/loaded_plugin_fixture.h"
#include "rh_app.h"
#include "rh_hostapi.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"
#include "simulation_ui/RelaxMeshInspectorDialog.h"
#include "support/page_driver.h"

namespace {

using RelaxPage = CRelaxMeshInspectorDialog;

// Runs the relax command with typed answers on a small sheet, then reads the outcome from the
// mesh's keyframe track: vertex-offset keys, stored parameters and the clips that name the track
// as owner. The page tests below build on the same helpers, baking by command first and then
// binding the page to the resulting clip.
class RelaxMeshTest : public LoadedPlugInTest {
 protected:
  // A 4 x 4 grid of quads with its inside lifted: pinned, its border stays.
  ON_UUID AddSheet() {
    // Vertices run row by row, index j * 5 + i. The height test is true only for i and j from 1 to
    // 3, which lifts the nine inside vertices to 1. The quad at i = 1, j = 0 is 1, 2, 7, 6.
    ON_Mesh mesh;
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 4; ++i) mesh.SetVertex(mesh.VertexCount(), ON_3dPoint(i, j, (i % 4 && j % 4) ? 1.0 : 0.0));
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) mesh.SetQuad(mesh.FaceCount(), j * 5 + i, j * 5 + i + 1, j * 5 + i + 6, j * 5 + i + 5);
    return doc.AddMeshObject(mesh)->Id();
  }
  // Hides the fixture's one-argument Run within this class. The selection is cleared first so that
  // the mesh comes from the id in the macro, and earlier output is dropped so that the returned
  // text belongs to this run.
  std::wstring Run(const ON_UUID& mesh, const std::wstring& answers) {
    doc.UnselectAll();
    RhinoApp().TakeCommandLineHistory();
    vorlane::host::RunMacro(L"TMNRelaxMesh " + std::wstring(ON_UuidToString(mesh).Array()) + L" " + answers, L"test", 1, 0);
    return RhinoApp().TakeCommandLineHistory();
  }
  // Null when the object has no such track, which the refused and cancelled runs rely on.
  AnimationTrack* TrackOf(const ON_UUID& object) { return Manager().GetTrack(object, TrackType::Keyframe); }
  std::vector<ON_UUID> ClipsOfTrack(const ON_UUID& trackId) {
    std::vector<ON_UUID> ids;
    for (const auto& [id, clip] : Manager().Clips())
      if (clip.ownerTrackId == trackId) ids.push_back(id);
    return ids;
  }
  // Counts only keys that carry vertex offsets, so other keys on the track don't disturb the frame
  // count.
  int OffsetKeyCount(const AnimationTrack& track) {
    int n = 0;
    for (const AnimationKeyframe& key : track.Keyframes()) n += key.HasVertexOffsets() ? 1 : 0;
    return n;
  }
};

TEST_F(RelaxMeshTest, AnswersAreClampedAndTheRateIsAtLeastTwentyFour) {
  struct Case {
    double documentRate;
    std::wstring answers;
    int keys;
    RelaxParams want;
  };
  // Answers go in the order duration, iterations, strength, pin, while the wanted values start
  // with iterations and end with duration. Keys are duration times rate plus one for the first
  // frame: 1.0 * 30 + 1 = 31, and 0.5 * 24 + 1 = 13, since a document rate of 12 is raised to 24.
  // Out-of-range answers are clamped, not refused: 1000 iterations become 500, and a strength of 2
  // becomes 1.
  const Case cases[] = {
      {30.0, L"_Enter _Enter _Enter _Enter", 31, {25, 0.45, true, 1.0}},
      {12.0, L"0.5 7 0.2 No", 13, {7, 0.2, false, 0.5}},             // 24 frames per second
      {30.0, L"0 1000 2 Yes", 4, {500, 1.0, true, 0.1}},             // 0.1 s at 30: 3 steps
      {30.0, L"100 -4 -1 _Enter", 1801, {0, 0.0, true, 60.0}},       // a minute
  };
  for (const Case& c : cases) {
    const ON_UUID mesh = AddSheet();
    Manager().SetFrameRate(c.documentRate);
    const std::wstring out = Run(mesh, c.answers);
    const std::string what(c.answers.begin(), c.answers.end());
    const AnimationTrack* track = TrackOf(mesh);
    ASSERT_NE(track, nullptr) << what;
    EXPECT_EQ(OffsetKeyCount(*track), c.keys) << what;
    EXPECT_NE(out.find(L"TMNRelaxMesh: baked " + std::to_wstring(c.keys) + L" frames"), std::wstring::npos) << what;
    RelaxParams p;
    ASSERT_TRUE(ReadRelaxParams(*track, p)) << what;
    EXPECT_EQ(p.iterations, c.want.iterations) << what;
    EXPECT_DOUBLE_EQ(p.strength, c.want.strength) << what;
    EXPECT_EQ(p.pinBoundary, c.want.pinBoundary) << what;
    EXPECT_DOUBLE_EQ(p.duration, c.want.duration) << what;
    EXPECT_TRUE(track->HasMeshSnapshot());
  }
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(RelaxMeshTest, RefusedAndCancelledRunsChangeNothingAndASecondRunReplacesTheFirst) {
  const ON_UUID mesh = AddSheet();
  // One second at this rate is about a million frames, well over the cap of 100,000.
  Manager().SetFrameRate(1e6);
  EXPECT_NE(Run(mesh, L"_Enter _Enter _Enter _Enter").find(L"Bake too large: over 100,000 frames or 64 M keys x vertices.\n"),
            std::wstring::npos);
  EXPECT_EQ(TrackOf(mesh), nullptr);
  Manager().SetFrameRate(30.0);
  // Cancels at the second prompt, after a duration has already been accepted.
  Run(mesh, L"1 _Cancel");
  EXPECT_EQ(TrackOf(mesh), nullptr);
  EXPECT_EQ(doc.UndoRecordCount(), 0);

  Run(mesh, L"_Enter _Enter _Enter _Enter");
  Run(mesh, L"0.5 _Enter _Enter _Enter");
  const AnimationTrack* track = TrackOf(mesh);
  ASSERT_NE(track, nullptr);
  // 0.5 s at 30 frames per second gives 15 steps and 16 keys; none of the 31 from the first bake
  // may remain.
  EXPECT_EQ(OffsetKeyCount(*track), 16);
  EXPECT_EQ(ClipsOfTrack(track->GetTrackId()).size(), 1u);  // the clip is reused
  // One undo step each: the first Undo brings the one-second bake back, the second no bake.
  ASSERT_TRUE(doc.Undo());
  // The track is looked up again after each Undo instead of using the earlier pointer, which Undo
  // may have left stale.
  EXPECT_EQ(OffsetKeyCount(*TrackOf(mesh)), 31);
  ASSERT_TRUE(doc.Undo());
  const AnimationTrack* none = TrackOf(mesh);
  // Undoing the first bake may remove the track or leave it without offsets; either counts as no
  // bake.
  EXPECT_TRUE(!none || OffsetKeyCount(*none) == 0);
}

class RelaxPageTest : public RelaxMeshTest, protected PageDriver {
 protected:
  void SetUp() override {
    RelaxMeshTest::SetUp();
    // The parent is visible because Windows reports a child as visible only if its parents are
    // too; otherwise the check that the Apply button is hidden would prove nothing.
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400), nullptr, 0));
    page = std::make_unique<RelaxPage>(&host);
    ASSERT_TRUE(page->Create(RelaxPage::IDD, &host));
    Drive(page.get());
  }
  // Takes things down in reverse: the page before its parent window, and both before the fixture.
  void TearDown() override {
    page->DestroyWindow();
    page.reset();
    host.DestroyWindow();
    RelaxMeshTest::TearDown();
  }
  // Returns the clip id and passes the new sheet's id back through the parameter. The default
  // answers give 1.0 s, 25 iterations and pinning on.
  ON_UUID BakedClip(ON_UUID& object) {
    object = AddSheet();
    Run(object, L"_Enter _Enter _Enter _Enter");
    return ClipsOfTrack(TrackOf(object)->GetTrackId()).front();
  }
  RelaxParams Stored(const ON_UUID& object) {
    RelaxParams p;
    EXPECT_TRUE(ReadRelaxParams(*TrackOf(object), p));
    return p;
  }

  // Declared before the page, so it is destroyed after the page that points to it.
  CWnd host;
  std::unique_ptr<RelaxPage> page;
};

TEST_F(RelaxPageTest, ShowsTheBoundClipAndDefaultsWhenUnbound) {
  EXPECT_EQ(Text(RelaxPage::kObjectName), L"<None>");
  EXPECT_EQ(Text(RelaxPage::kDurationEdit), L"1");
  EXPECT_EQ(Text(RelaxPage::kIterationsEdit), L"25");
  EXPECT_EQ(Text(RelaxPage::kStrengthEdit), L"0.45");
  EXPECT_FALSE(page->GetDlgItem(RelaxPage::kIterationsSlider)->IsWindowEnabled());
  EXPECT_FALSE(page->GetDlgItem(RelaxPage::kApplyButton)->IsWindowVisible());

  ON_UUID object;
  const ON_UUID clip = BakedClip(object);
  // The clip moved to 2 s and made 1.5 s long on the timeline: the page shows its length.
  TrackOf(object)->AssignRotationClips({RotationClip{2.0, 3.5}}, 0.0, true);
  page->SetTarget(&Manager(), clip);
  EXPECT_EQ(Text(RelaxPage::kDurationEdit), L"1.5");
  // The duration slider counts tenths of a second, so 1.5 s is 15; the strength slider counts
  // thousandths, so 0.45 is 450.
  EXPECT_EQ(page->GetDlgItem(RelaxPage::kDurationSlider)->SendMessage(TBM_GETPOS), 15);
  EXPECT_EQ(page->GetDlgItem(RelaxPage::kStrengthSlider)->SendMessage(TBM_GETPOS), 450);
  EXPECT_EQ(page->IsDlgButtonChecked(RelaxPage::kPinBoundary), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(page->GetDlgItem(RelaxPage::kIterationsSlider)->IsWindowEnabled());
  page->ClearTarget();
  EXPECT_EQ(Text(RelaxPage::kObjectName), L"<None>");
}

TEST_F(RelaxPageTest, CommittedEditsBakeAgainFromTheClipsStart) {
  ON_UUID object;
  const ON_UUID clip = BakedClip(object);
  // Moves the clip away from zero, so that a bake starting at 0 instead of the clip's start would
  // show.
  TrackOf(object)->AssignRotationClips({RotationClip{2.0, 3.0}}, 0.0, true);
  page->SetTarget(&Manager(), clip);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool newUndoStep;
    int iterations;
    double duration;
    bool pin;
  };
  // The rows build on each other: each expects the values left by the rows before it, so their
  // order matters. Slider position 25 means 2.5 s; while it is dragged the stored duration stays
  // 1.0, and letting go stores it.
  const Step steps[] = {
      {"dragging shows the value", [&] { Slide(RelaxPage::kDurationSlider, 25, TB_THUMBTRACK); }, false, 25, 1.0, true},
      {"letting go bakes", [&] { Slide(RelaxPage::kDurationSlider, 25, TB_ENDTRACK); }, true, 25, 2.5, true},
      {"700 iterations are 500", [&] { TypeAndLeave(RelaxPage::kIterationsEdit, L"700"); }, true, 500, 2.5, true},
      {"letters read as _wtoi reads them: 0 iterations", [&] { TypeAndLeave(RelaxPage::kIterationsEdit, L"abc"); }, true, 0, 2.5, true},
      {"12.7 iterations are 12", [&] { TypeAndLeave(RelaxPage::kIterationsEdit, L"12.7"); }, true, 12, 2.5, true},
      {"a duration of 0 is 0.1", [&] { TypeAndLeave(RelaxPage::kDurationEdit, L"0"); }, true, 12, 0.1, true},
      {"the pin switch", [&] { Toggle(RelaxPage::kPinBoundary); }, true, 12, 0.1, false},
  };
  for (const Step& step : steps) {
    const int records = doc.UndoRecordCount();
    step.act();
    const RelaxParams stored = Stored(object);
    EXPECT_EQ(doc.UndoRecordCount() == records + 1, step.newUndoStep) << step.what;
    EXPECT_EQ(stored.iterations, step.iterations) << step.what;
    EXPECT_DOUBLE_EQ(stored.duration, step.duration) << step.what;
    EXPECT_EQ(stored.pinBoundary, step.pin) << step.what;
    double start = 0, end = 0;
    ASSERT_TRUE(GetRelaxClipRange(*TrackOf(object), start, end)) << step.what;
    EXPECT_DOUBLE_EQ(start, 2.0) << step.what;
  }
  // The boxes show the values as stored, not as typed: 12.7 reads 12 and 0 reads 0.1.
  EXPECT_EQ(Text(RelaxPage::kIterationsEdit), L"12");
  EXPECT_EQ(Text(RelaxPage::kDurationEdit), L"0.1");
  // Undo takes the switch back, then the duration.
  ASSERT_TRUE(doc.Undo());
  EXPECT_TRUE(Stored(object).pinBoundary);
  ASSERT_TRUE(doc.Undo());
  // The second Undo reverts the typed 0, so the duration returns to the 2.5 s set by the slider.
  EXPECT_DOUBLE_EQ(Stored(object).duration, 2.5);
}

}  // namespace
