// The path-follow page's reads and edits on a real document and manager:
// binding states, the texts a refresh shows, commits, extra objects and
// reselection, each ending with the chain copies and one evaluation pass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/TimelineClips.h"
#include "animation/TrackKinds.h"
#include "evaluation/EvaluationPass.h"
#include "on_brep.h"
#include "on_nurbscurve.h"
#include "panels/GD1PageModel.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_object.h"
#include "src/evaluation/evaluation_test_support.h"

using namespace inspectors;

namespace {

// Every test starts from a line of length 10 along x, a unit box at its start and a GD1Clip track
// that ties both together, with one clip on that track. doc and manager come from the base class,
// so its SetUp has to run before anything is added here.
class GD1PageModelTest : public EvaluatedDocumentTest {
 protected:
  void SetUp() override {
    EvaluatedDocumentTest::SetUp();
    ON_NurbsCurve line;
    line.CreateLine(ON_Line({0, 0, 0}, {10, 0, 0}));
    ON_3dmObjectAttributes pathName;
    pathName.m_name = L"Rail";
    pathId = doc->AddCurveObject(line, &pathName)->Id();
    gear = AddBox(L"Gear", ON_3dPoint(0, 0, 0));
    track = manager->GetOrCreateTrack(gear, TrackType::GD1Clip);
    track->SetPathCurveId(pathId);
    track->SetGD1Spacing(0);
    // NaN marks the start offset as unset. The page then shows the track's start fraction times
    // the path length instead of a stored number.
    track->SetGD1StartOffset(std::nan(""));
    track->SetDuration(4.0);
    // CreateClip writes the new id into clipId, which the tests then hand to the page functions.
    // The clip is a RotationSegment although its track is a GD1Clip one, so what the page binds to
    // is decided by the track.
    manager->CreateClip(clipId, AnimationClip::RotationSegment, track->GetTrackId());
  }
  ON_UUID AddBox(const wchar_t* name, const ON_3dPoint& corner) {
    // CreateBox hands back a brep the caller owns. The unique_ptr frees it on return, after the
    // document has been given the object by reference.
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(corner, corner + ON_3dVector(1, 1, 1))));
    ON_3dmObjectAttributes a;
    a.m_name = name;
    return doc->AddBrepObject(*brep, &a)->Id();
  }
  // Documents objects that are chain copies of this track.
  int CopyCount() {
    // An object counts only when it carries the key and the key's text parses to this track's id,
    // so copies belonging to another track are left out. It reads track, so it must not be called
    // once that track has been removed.
    int n = 0;
    for (const CRhinoObject* o : doc->Objects()) {
      ON_wString v;
      if (o->Attributes().GetUserString(L"Tamsorin.GD1.TrackId", v) && ON_UuidFromString(v.Array()) == track->GetTrackId())
        ++n;
    }
    return n;
  }
  double PathLength() {
    // A length that cannot be read stays 0, because the result of GetCurveLength is not looked at.
    // Whether the path is closed plays no part here.
    double length = 0;
    bool closed = false;
    GetCurveLength(doc.get(), pathId, length, closed);
    return length;
  }
  // A commit in which only the given field was typed.
  static GD1CommitInput Typed(GD1FieldText GD1FieldTexts::*field, const wchar_t* text) {
    // The pointer to member picks which text to fill, so one helper serves each field of the page.
    GD1CommitInput in;
    (in.fields.*field).text = text;
    (in.fields.*field).changed = true;
    return in;
  }

  ON_UUID pathId, gear, clipId = ON_nil_uuid;
  // Not deleted here. A successful object reselect removes the track from the manager, and this
  // pointer must not be used after that.
  AnimationTrack* track = nullptr;
};

}  // namespace

TEST_F(GD1PageModelTest, PageBindsOnlyToClipsOfGD1Tracks) {
  EXPECT_TRUE(ResolveGD1Target(manager.get(), clipId));
  // A null manager and a nil id give an empty target that tests as false, so callers can check the
  // result instead of their arguments.
  EXPECT_FALSE(ResolveGD1Target(nullptr, clipId));
  EXPECT_FALSE(ResolveGD1Target(manager.get(), ON_nil_uuid));

  // This clip has the same segment type as the fixture's clip. Only the track type differs, so the
  // refusal below can come from nothing else.
  AnimationTrack* rotation = manager->GetOrCreateTrack(AddBox(L"Crate", {5, 5, 0}), TrackType::XZ1Clip);
  ON_UUID rotationClip;
  manager->CreateClip(rotationClip, AnimationClip::RotationSegment, rotation->GetTrackId());
  EXPECT_FALSE(ResolveGD1Target(manager.get(), rotationClip));

  // An unbound page still gets texts to draw: placeholders on both buttons, an empty length and a
  // count of 0.
  const GD1PageTexts unbound = ReadGD1PageTexts(manager.get(), rotationClip, doc.get());
  EXPECT_FALSE(unbound.valid);
  EXPECT_EQ(unbound.curveButton, ON_wString(L"Curve: <None>"));
  EXPECT_EQ(unbound.objectButton, ON_wString(L"Object: <None>"));
  EXPECT_EQ(unbound.length, ON_wString());
  EXPECT_EQ(unbound.count, ON_wString(L"0"));
  EXPECT_TRUE(unbound.rowNames.empty());

  // The page may still hold the id of a clip that has been deleted. Reading then gives an invalid
  // result and a commit returns false.
  EXPECT_TRUE(manager->DeleteClip(clipId));
  EXPECT_FALSE(ReadGD1PageTexts(manager.get(), clipId, doc.get()).valid);
  EXPECT_FALSE(CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::count, L"3")));
}

TEST_F(GD1PageModelTest, RefreshNamesCurveObjectAndRows) {
  GD1PageTexts texts = ReadGD1PageTexts(manager.get(), clipId, doc.get());
  ASSERT_TRUE(texts.valid);
  EXPECT_EQ(texts.curveButton, ON_wString(L"Curve: Rail"));
  EXPECT_EQ(texts.objectButton, ON_wString(L"Object: Gear"));
  EXPECT_EQ(texts.length, ON_wString(L"10"));
  EXPECT_EQ(texts.startOffset, ON_wString(L"0"));  // unset offset: fraction 0 of the path

  const ON_UUID follower = AddBox(L"Wheel", {3, 3, 0});
  // The empty offset text leaves the new member's offset unset, so its row shows the same text as
  // the track's start offset. With a second object in the chain the first button changes from
  // "Object" to "Object A".
  ASSERT_TRUE(AddGD1ExtraObject(manager.get(), clipId, doc.get(), follower, L""));
  texts = ReadGD1PageTexts(manager.get(), clipId, doc.get());
  EXPECT_EQ(texts.objectButton, ON_wString(L"Object A: Gear"));
  ASSERT_EQ(texts.rowNames.size(), 1u);
  EXPECT_EQ(texts.rowNames[0], ON_wString(L"Object B: Wheel"));
  EXPECT_EQ(texts.rowOffsets[0], texts.startOffset);  // follows the track

  // A deleted path curve leaves the page bound, without a length.
  doc->DeleteObject(CRhinoObjRef(pathId));
  texts = ReadGD1PageTexts(manager.get(), clipId, doc.get());
  // Binding depends on the clip and its track, not on the curve, so the other fields can still be
  // edited and a new curve picked.
  EXPECT_TRUE(texts.valid);
  EXPECT_EQ(texts.length, ON_wString());
}

TEST_F(GD1PageModelTest, ManyExtraObjectsShowAHundredRows) {
  // The members go straight onto the track, past AddGD1ExtraObject, so no commit runs for each of
  // the 150 beads.
  for (int i = 0; i < 150; ++i) track->AddGD1ChainMember(AddBox(L"Bead", {double(i), 2, 0}), std::nan(""), false);
  const GD1PageTexts texts = ReadGD1PageTexts(manager.get(), clipId, doc.get());
  EXPECT_EQ(texts.rowNames.size(), (size_t)kGD1MaxRows);
  // The main object is number 1 and row 0 is number 2, so row 25 is number 27. Rows 0 to 24 use
  // the letters B to Z.
  EXPECT_EQ(texts.rowNames[25], ON_wString(L"Object 27: Bead"));
}

TEST_F(GD1PageModelTest, CountCommitMakesChainCopiesInOnePass) {
  // The counter is compared by difference, so passes that ran before this point do not matter.
  const auto passesBefore = manager->Pass().PassCounter();
  ASSERT_TRUE(CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::count, L"3")));
  EXPECT_EQ(manager->Pass().PassCounter() - passesBefore, 1u);
  EXPECT_EQ(track->GetGD1Count(), 3);
  // The count includes the original object: 3 in the chain means 2 copies.
  EXPECT_EQ(CopyCount(), 2);

  // Nothing commits while a pass runs.
  manager->Pass().BeginApplyPass();
  EXPECT_FALSE(CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::count, L"5")));
  manager->Pass().EndApplyPass();
  // The refused 5 is dropped, not held back until the pass ends: the count is still 3 after
  // EndApplyPass.
  EXPECT_EQ(track->GetGD1Count(), 3);
}

TEST_F(GD1PageModelTest, LengthRescalesOnlyWhenItsOwnTextChanged) {
  GD1CommitInput tab = Typed(&GD1FieldTexts::count, L"2");
  tab.fields.length.text = L"13";  // shown but not typed: no rescale
  ASSERT_TRUE(CommitGD1Fields(manager.get(), clipId, doc.get(), tab));
  EXPECT_NEAR(PathLength(), 10.0, 1e-9);

  ASSERT_TRUE(CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::length, L"20")));
  EXPECT_NEAR(PathLength(), 20.0, 1e-9);
  // The object is looked up again by id after the commit instead of holding a pointer across the
  // rescale.
  const CRhinoObject* path = doc->LookupObject(pathId);
  ASSERT_NE(path, nullptr);  // the scaled curve keeps its id
  // The line ran from 0 to 10 and now runs from 0 to 20. Scaling about its middle would have given
  // -5 to 15 and a minimum of -5.
  EXPECT_NEAR(path->BoundingBox().m_min.x, 0.0, 1e-9);  // about its start point

  // Only the path's length is checked, not the return value. 1e308 is a finite number, yet it must
  // leave the path at 20 just like text that is no number.
  for (const wchar_t* bad : {L"0", L"", L"abc", L"nan", L"-5", L"1e308"}) {
    CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::length, bad));
    EXPECT_NEAR(PathLength(), 20.0, 1e-9) << bad;
  }
}

TEST_F(GD1PageModelTest, StartOffsetSetsTheFractionAndRowsKeepTheirOwn) {
  ASSERT_TRUE(CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::startOffset, L"12")));
  // The typed 12 is stored as it is, although the path is only 10 long. Only the fraction derived
  // from it, 12 / 10 = 1.2, is cut to 1.
  EXPECT_EQ(track->GetGD1StartOffset(), 12.0);
  EXPECT_EQ(track->GetGD1StartParameter(), 1.0);  // open path: clamped

  const ON_UUID follower = AddBox(L"Wheel", {3, 3, 0});
  ASSERT_TRUE(AddGD1ExtraObject(manager.get(), clipId, doc.get(), follower, L"4"));
  EXPECT_EQ(track->GD1ExtraObjects()[0].startOffset, 4.0);
  // A row edit that gives no finite number, or an index past the last row, returns false and
  // leaves the stored 4 alone. There is one extra object, so index 1 is already out of range.
  EXPECT_FALSE(SetGD1RowOffset(manager.get(), clipId, doc.get(), 0, L""));
  EXPECT_FALSE(SetGD1RowOffset(manager.get(), clipId, doc.get(), 0, L"inf"));
  EXPECT_FALSE(SetGD1RowOffset(manager.get(), clipId, doc.get(), 1, L"2"));
  EXPECT_EQ(track->GD1ExtraObjects()[0].startOffset, 4.0);
  EXPECT_TRUE(SetGD1RowOffset(manager.get(), clipId, doc.get(), 0, L"2.5"));
  EXPECT_EQ(track->GD1ExtraObjects()[0].startOffset, 2.5);
}

TEST_F(GD1PageModelTest, AddObjectRefusesTheChainsOwnObjectsAndDeleteRemovesCopies) {
  const ON_UUID b = AddBox(L"B", {3, 3, 0}), c = AddBox(L"C", {6, 3, 0});
  // The main object and an extra already in the chain are both refused, so no object appears twice
  // among the members.
  EXPECT_FALSE(AddGD1ExtraObject(manager.get(), clipId, doc.get(), gear, L""));
  // An offset text that is no number does not stop the object from being added; its offset is just
  // left unset.
  ASSERT_TRUE(AddGD1ExtraObject(manager.get(), clipId, doc.get(), b, L"abc"));
  EXPECT_TRUE(std::isnan(track->GD1ExtraObjects()[0].startOffset));  // follows the track
  EXPECT_FALSE(AddGD1ExtraObject(manager.get(), clipId, doc.get(), b, L""));
  ASSERT_TRUE(AddGD1ExtraObject(manager.get(), clipId, doc.get(), c, L""));
  // The clip lists the main object first and then the extras in the order they were added.
  EXPECT_EQ(manager->FindClip(clipId)->members, (std::vector<ON_UUID>{gear, b, c}));

  ASSERT_TRUE(CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::count, L"2")));
  EXPECT_EQ(CopyCount(), 3);  // one copy per source
  // Deleting row 0 takes out b and its copy, so 3 copies become 2, and c moves up to index 0.
  ASSERT_TRUE(DeleteGD1ExtraObject(manager.get(), clipId, doc.get(), 0));
  EXPECT_EQ(CopyCount(), 2);
  ASSERT_EQ(track->GD1ExtraObjectCount(), 1u);
  EXPECT_EQ(track->GD1ExtraObjects()[0].objectId, c);
  EXPECT_EQ(manager->FindClip(clipId)->members, (std::vector<ON_UUID>{gear, c}));
  EXPECT_FALSE(DeleteGD1ExtraObject(manager.get(), clipId, doc.get(), 5));
}

TEST_F(GD1PageModelTest, ReselectObjectMovesTheClipAndRefusesAnotherPathsObject) {
  const ON_UUID b = AddBox(L"B", {3, 3, 0});
  track->AddGD1ChainMember(b, 1.5, false);
  track->SetGD1Count(2);
  // Count, cycles and the extra's offset get values of their own so that the new track can be seen
  // to have taken them over.
  track->SetGD1Cycles(2.5);
  // Kept as an id because the track itself is gone after the successful reselect below.
  const ON_UUID oldTrackId = track->GetTrackId();

  EXPECT_EQ(ReselectGD1Object(manager.get(), clipId, doc.get(), gear), GD1ReselectResult::Unchanged);

  const ON_UUID busy = AddBox(L"Busy", {0, 8, 0});
  AnimationTrack* busyTrack = manager->GetOrCreateTrack(busy, TrackType::GD1Clip);
  const double busyCycles = busyTrack->GetGD1Cycles();
  // Empties the history first, so that the text found below can only come from the refused
  // reselect.
  RhinoApp().TakeCommandLineHistory();
  EXPECT_EQ(ReselectGD1Object(manager.get(), clipId, doc.get(), busy), GD1ReselectResult::RefusedOwnsTrack);
  EXPECT_NE(RhinoApp().TakeCommandLineHistory().find(L"Busy"), std::wstring::npos);
  // The refusal must leave both sides alone: the busy track keeps its cycles and the old track
  // stays registered.
  EXPECT_EQ(busyTrack->GetGD1Cycles(), busyCycles);
  EXPECT_EQ(manager->GetTrackById(oldTrackId), track);

  const ON_UUID crate = AddBox(L"Crate", {0, 5, 0});
  ASSERT_EQ(ReselectGD1Object(manager.get(), clipId, doc.get(), crate), GD1ReselectResult::Changed);
  EXPECT_EQ(manager->GetTrackById(oldTrackId), nullptr);
  // The clip now hangs on a new track made for the crate, so the target is resolved again instead
  // of using the fixture's pointer.
  const GD1Target moved = ResolveGD1Target(manager.get(), clipId);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved.track->GetObjectId(), crate);
  EXPECT_EQ(moved.track->GetGD1Cycles(), 2.5);
  EXPECT_EQ(moved.track->GetPathCurveId(), pathId);
  ASSERT_EQ(moved.track->GD1ExtraObjectCount(), 1u);
  EXPECT_EQ(moved.track->GD1ExtraObjects()[0].startOffset, 1.5);
  // The new main object takes the first place among the members and the extra b stays behind it.
  EXPECT_EQ(moved.clip->members, (std::vector<ON_UUID>{crate, b}));
}

TEST_F(GD1PageModelTest, ReselectCurveNeedsALiveObject) {
  ON_NurbsCurve other;
  other.CreateLine(ON_Line({0, 0, 0}, {0, 30, 0}));
  const ON_UUID otherId = doc->AddCurveObject(other)->Id();
  EXPECT_FALSE(ReselectGD1Curve(manager.get(), clipId, doc.get(), ON_nil_uuid));
  ASSERT_TRUE(ReselectGD1Curve(manager.get(), clipId, doc.get(), otherId));
  // Changing the curve edits the track in place, so the fixture's pointer stays usable, unlike
  // after an object reselect.
  EXPECT_EQ(track->GetPathCurveId(), otherId);
  EXPECT_EQ(ReadGD1PageTexts(manager.get(), clipId, doc.get()).length, ON_wString(L"30"));
}

TEST_F(GD1PageModelTest, DeletedTargetObjectLeavesThePageUsable) {
  doc->DeleteObject(CRhinoObjRef(gear));
  const GD1PageTexts texts = ReadGD1PageTexts(manager.get(), clipId, doc.get());
  EXPECT_TRUE(texts.valid);
  // With no object left to name, the button falls back to the text of the stored id.
  EXPECT_EQ(texts.objectButton, ON_wString(L"Object: ") + ON_UuidToString(gear));
  EXPECT_TRUE(CommitGD1Fields(manager.get(), clipId, doc.get(), Typed(&GD1FieldTexts::count, L"4")));
  EXPECT_EQ(track->GetGD1Count(), 4);
  EXPECT_EQ(CopyCount(), 0);  // no copies of an object that is gone
}
