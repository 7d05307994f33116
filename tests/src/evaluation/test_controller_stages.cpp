// Where a controller is before its track moves it: the rotation clip's
// base-point snapshot and the inference of its previous transform.
#include <cmath>

#include "animation/StandingRecord.h"
#include "evaluation/ControllerStages.h"
#include "evaluation/StandingInference.h"
#include "evaluation/FrameHelpers.h"
#include "evaluation/GroupDriveUtilities.h"
#include "evaluation_test_support.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "xyz/BasePointInterop.h"
#include "xyz/XYZFrameStore.h"

namespace {

// At most one field differs in a row, so a failing row points to the comparison that changed. Two
// unset points count as equal but one unset point counts as a difference, so distance cannot be
// what decides once a point is unset.
TEST(SnapshotStateDiffers, Table) {
  const auto state = [](bool attrs, bool frame, ON_3dPoint p) {
    XZ1SnapshotState s;
    s.valid = true;
    s.useAttributes = attrs;
    s.hasFrame = frame;
    s.point = p;
    return s;
  };
  // The z of 3 matters to the row at the tolerance: 3 + 1e-3 rounds so that the stored difference
  // is a hair under 1e-3, while the last row's 1.1e-3 is clearly over it.
  const ON_3dPoint o(1, 2, 3), unset = ON_3dPoint::UnsetPoint;
  struct Row {
    XZ1SnapshotState a, b;
    bool differs;
  } rows[] = {
      {state(true, true, o), state(true, true, o), false},
      {state(true, true, o), state(false, true, o), true},                            // another copy chosen
      {state(true, true, o), state(true, false, o), true},                            // the plane came or went
      {state(true, true, o), state(true, true, unset), true},                         // one point only
      {state(true, true, unset), state(true, true, unset), false},                    // neither has a point
      {state(true, true, o), state(true, true, o + ON_3dVector(0, 0, 1e-3)), false},  // exactly the tolerance
      {state(true, true, o), state(true, true, o + ON_3dVector(0, 0, 1.1e-3)), true},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(SnapshotStateDiffers(rows[i].a, rows[i].b, 1e-3), rows[i].differs) << "row " << i;
}

class ControllerStagesTest : public EvaluationTest {};

// The track runs x from 0 to 4 over two seconds, so t = 1 gives +2 and t = 1.5 gives +3. The
// user's +5 in z moves both box and base point, and the next pass has to see from the base point
// that the transform it last applied no longer tells where the box stands.
TEST_F(ControllerStagesTest, AControllerTheUserMovedBetweenPassesIsPickedUpFromItsBasePoint) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  const ON_3dPoint rest = Centre(id);
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, WorldFrameAt(rest)));
  Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  manager->Seek(1.0);
  EXPECT_TRUE(PointNear(Centre(id), rest + ON_3dVector(2, 0, 0), kPlaceTolerance));
  // A move of the user's, base point carried along.
  ASSERT_TRUE(TransformDocumentObject(*doc, id, ON_Xform::TranslationTransformation(0, 0, 5)));
  // Going on from the transform of t = 1 alone would leave the box at z + 5; the expected place
  // has no z offset.
  manager->Seek(1.5);
  EXPECT_TRUE(
      PointNear(Centre(id), rest + ON_3dVector(3, 0, 0), kPlaceTolerance));  // on the track, the user's move not added
  manager->Stop();
  EXPECT_TRUE(PointNear(Centre(id), rest, kPlaceTolerance));
}

// The box never moves here: its centre stays at U while the base point and the cached transform
// claim other places. Each row asks which claim InferPreviousTransform believes, and the last one
// shows that the centre, at offset 0, does not beat a cache of +1 in x.
TEST_F(ControllerStagesTest, InferenceTableForQuaternionControllers) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  const ON_3dPoint U = Centre(id);
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {4, 0, 0}, 0.0}});
  const ON_Xform cached = ON_Xform::TranslationTransformation(1, 0, 0);
  // baseOffset counts only where writeBase is set. expectInferred is false without a cache even
  // though prev then comes from the base point, so the flag tells of a cache being overruled, not
  // of prev being filled in.
  struct Row {
    const char* name;
    bool writeBase;
    ON_3dVector baseOffset;
    bool hasCache;
    bool forceAbsolute;
    bool expectInferred;
    ON_3dVector expectMove;  // prev * U - U
  } rows[] = {
      {"cache explains the base point", true, {1, 0, 0}, true, false, false, {1, 0, 0}},
      {"base point elsewhere: re-inferred", true, {0, 3, 0}, true, false, true, {0, 3, 0}},
      {"no cache: from the base point", true, {0, 0, 2}, false, false, false, {0, 0, 2}},
      {"forced absolute: nothing inferred", true, {0, 3, 0}, true, true, false, {1, 0, 0}},
      {"no base point: the box centre never overrules the cache", false, {0, 0, 0}, true, false, false, {1, 0, 0}},
  };
  for (const Row& row : rows) {
    ON_3dmObjectAttributes clean = doc->LookupObject(id)->Attributes();
    // The last row writes no base point, so without this removal it would meet the one at (0, 3,
    // 0) left by the row before it.
    clean.DeleteUserString(L"XYZ.BasePoint");
    ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(id), clean));
    if (row.writeBase) {
      ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, WorldFrameAt(U + row.baseOffset)));
    }
    ON_Xform prev = row.hasCache ? cached : ON_Xform::IdentityTransformation;
    bool hasPrev = row.hasCache;
    const PreviousTransformInference r = InferPreviousTransform(*manager, *doc, id, *track, *doc->LookupObject(id), 1.0,
                                                                row.forceAbsolute, U, prev, hasPrev);
    EXPECT_TRUE(hasPrev) << row.name;
    EXPECT_EQ(r.inferred, row.expectInferred) << row.name;
    EXPECT_TRUE(PointNear(prev * U, U + row.expectMove, kPlaceTolerance));
  }
}

// The pivot starts at the box's centre, is taken from the frame at (7, 7, 7) by an idle pass, and
// then has to stay there when the stored frame moves to (8, 8, 8) during playback.
TEST_F(ControllerStagesTest, ARotationClipTakesTheBasePointIntoItsTrackOnlyWhileIdle) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* clip = manager->GetOrCreateTrack(id, TrackType::XZ1Clip);
  clip->SetPivot(Centre(id));
  clip->AssignRotationClips({{1.0, 2.0}}, 90.0, true);
  clip->RebuildRotationKeys();
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, id, WorldFrameAt(ON_3dPoint(7, 7, 7))));
  manager->ApplyTransforms();  // neither playing nor seeking
  EXPECT_TRUE(PointNear(clip->GetEffectivePivot(), ON_3dPoint(7, 7, 7), kPlaceTolerance));
  manager->Play();
  ASSERT_TRUE(BasePointInterop::WriteFrameAttributes(*doc, id, WorldFrameAt(ON_3dPoint(8, 8, 8))));
  // At 30 frames a second a frame lasts about 33 ms, so 40 ms is enough for playback to reach a
  // new one.
  TickAfter(40);
  EXPECT_TRUE(PointNear(clip->GetEffectivePivot(), ON_3dPoint(7, 7, 7), kPlaceTolerance));
  manager->Pause();
}

}  // namespace

namespace {

// Gives a box with two stored copies of its base point, attribute strings and user data, and a way
// to change each without the other.
class SnapshotSourceTest : public ControllerStagesTest {
 protected:
  // A box whose base point is stored in both forms.
  ON_UUID FramedBox(const ON_3dPoint& base) {
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
    // Attached user data belongs to the geometry it hangs on, so it comes from new and is not
    // deleted here.
    CXYZBasePointUserData* data = new CXYZBasePointUserData;
    data->SetBasePoint(base);
    brep->AttachUserData(data);
    const ON_UUID id = doc->AddBrepObject(*brep)->Id();
    EXPECT_TRUE(BasePointInterop::WriteFrameAttributes(*doc, id, WorldFrameAt(base)));
    return id;
  }
  // Changes the user data copy alone and leaves the attribute strings as they are. The object must
  // already carry the user data, as one from FramedBox does.
  void MoveUserDataPoint(const ON_UUID& id, const ON_3dPoint& p) {
    // The document's geometry is read-only, so a duplicate is edited and put in its place under
    // the same id.
    std::unique_ptr<ON_Geometry> copy(static_cast<ON_Geometry*>(doc->LookupObject(id)->Geometry()->DuplicateObject()));
    CXYZBasePointUserData::GetOrCreate(copy.get(), false)->SetBasePoint(p);
    ASSERT_TRUE(doc->ReplaceObject(CRhinoObjRef(id), *copy));
  }
};

// In the user data row the strings still say (0.5, 0.5, 0.5) and the user data says (0, 3, 0);
// after the second pass both copies and the clip's pivot say (0, 3, 0).
TEST_F(SnapshotSourceTest, TheCopyChangedSinceTheLastPassWinsAndIsWrittenToBoth) {
  const ON_3dPoint p0(0.5, 0.5, 0.5), pa(2, 0, 0), pu(0, 3, 0);
  struct Row {
    const char* name;
    bool editAttributes, editUserData;
    ON_3dPoint expected;
  } rows[] = {
      {"attribute strings edited", true, false, pa},
      {"user data edited", false, true, pu},
      {"both edited: the strings win", true, true, pa},
  };
  for (const Row& row : rows) {
    manager->ClearAllTracks();
    const ON_UUID id = FramedBox(p0);
    AnimationTrack* clip = manager->GetOrCreateTrack(id, TrackType::XZ1Clip);
    clip->AssignRotationClips({{1.0, 2.0}}, 90.0, true);
    clip->RebuildRotationKeys();
    // This pass sets what later changes are measured against. With no frames seen before, the
    // strings would be chosen and the user data row would fail.
    manager->ApplyTransforms();  // both copies seen once
    if (row.editAttributes) {
      ASSERT_TRUE(BasePointInterop::WriteFrameAttributes(*doc, id, WorldFrameAt(pa)));
    }
    if (row.editUserData) MoveUserDataPoint(id, pu);
    manager->ApplyTransforms();
    XYZFrame a, u;
    ASSERT_TRUE(BasePointInterop::GetFrameFromAttributes(doc->LookupObject(id), a)) << row.name;
    ASSERT_TRUE(BasePointInterop::GetFrameFromUserData(doc->LookupObject(id), u)) << row.name;
    EXPECT_LT(a.point.DistanceTo(row.expected), 1e-9) << row.name;
    EXPECT_LT(u.point.DistanceTo(row.expected), 1e-9) << row.name;
    EXPECT_LT(clip->GetEffectivePivot().DistanceTo(row.expected), 1e-9) << row.name;  // idle: taken into the track
  }
}

// Which stored copy of a frame is current when the two disagree: the
// standing record first (a frame edit of the XYZ tools since the last pass
// means the strings, a hand change it holds the user data), and only where
// it knows of neither, the copy that changed against the frames the last
// pass saw (none seen, as after an Open: the strings).
TEST_F(ControllerStagesTest, TheRecordSaysWhichFrameCopyIsCurrentBeforeTheLastSeenFrames) {
  // The id names no object added to the document: the choice needs only the record, the two
  // current frames and the two last seen.
  const ON_UUID id = ON_UuidFromString(L"5B0E8F0A-0C67-4C1E-9F1A-7D2C5B6A0E11");
  const XYZFrame before = WorldFrameAt(ON_3dPoint(0.5, 0.5, 0.5));
  const XYZFrame strings = WorldFrameAt(ON_3dPoint(2, 0, 0));
  const XYZFrame userData = WorldFrameAt(ON_3dPoint(0, 3, 0));
  // stringsChanged and userDataChanged count only where seen is set, since otherwise no last
  // frames are handed over.
  struct Row {
    const char* name;
    bool hand, frameEdit, seen, stringsChanged, userDataChanged;
    bool userDataCurrent;
  } rows[] = {
      {"nothing known: the strings", false, false, false, true, true, false},
      {"the user data changed since the last pass", false, false, true, false, true, true},
      {"the strings changed since the last pass", false, false, true, true, false, false},
      {"both changed: the strings", false, false, true, true, true, false},
      {"a hand change, no frame seen", true, false, false, true, true, true},
      {"a hand change, both changed", true, false, true, true, true, true},
      {"a hand change, then the tools' edit", true, true, true, false, true, false},
      {"the tools' edit, the user data changed", false, true, true, false, true, false},
  };
  for (const Row& row : rows) {
    StandingRecord standing;
    standing.PassBegins(4);
    if (row.hand) standing.NoteUserTransform(id, ON_Xform::TranslationTransformation(0, 2.5, 0), before.point, 0.0);
    if (row.frameEdit) standing.NoteFrameEdit(id);
    // A changed copy gets a last frame at (0.5, 0.5, 0.5), an unchanged one a last frame equal to
    // the current. In the second row the strings match at (2, 0, 0) and the user data differs, so
    // the user data is current.
    const XYZFrame lastStrings = row.stringsChanged ? before : strings;
    const XYZFrame lastUserData = row.userDataChanged ? before : userData;
    EXPECT_EQ(UserDataFrameIsCurrent(standing, id, strings, userData, row.seen ? &lastStrings : nullptr,
                                     row.seen ? &lastUserData : nullptr, 1e-6),
              row.userDataCurrent)
        << row.name;
  }
}

// A group member's two copies disagree: the record first (the tools' edit
// wrote the strings, a hand change carried the user data); where it knows of
// neither, the copy nearer the member's box centre, then nearer the group's
// pivot.
TEST_F(ControllerStagesTest, AMemberCopyIsChosenByTheRecordBeforeWhereTheMemberStands) {
  const ON_UUID id = ON_UuidFromString(L"5B0E8F0A-0C67-4C1E-9F1A-7D2C5B6A0E13");
  const ON_3dPoint strings(2, 0, 0), userData(0, 3, 0);
  // In the first two rows the pivot lies exactly on the copy that must lose, so the box has to be
  // weighed first: (0, 2.5, 0) is 0.5 from the user data and about 3.2 from the strings. In the
  // last two rows box and pivot both favour the copy that the record rules out.
  struct Row {
    const char* name;
    bool hand, frameEdit;
    ON_3dPoint box, pivot;
    bool userDataCurrent;
  } rows[] = {
      {"the box nearer the user data", false, false, {0, 2.5, 0}, {2, 0, 0}, true},
      {"the box nearer the strings", false, false, {2, 0.5, 0}, {0, 3, 0}, false},
      {"no box: the pivot nearer the user data", false, false, ON_3dPoint::UnsetPoint, {0, 3, 0}, true},
      {"a hand change, the box nearer the strings", true, false, {2, 0.5, 0}, {2, 0, 0}, true},
      {"the tools' edit, the box nearer the user data", false, true, {0, 2.5, 0}, {0, 3, 0}, false},
  };
  for (const Row& row : rows) {
    StandingRecord standing;
    standing.PassBegins(4);
    if (row.hand) standing.NoteUserTransform(id, ON_Xform::TranslationTransformation(0, 2.5, 0), strings, 0.0);
    if (row.frameEdit) standing.NoteFrameEdit(id);
    EXPECT_EQ(MemberUserDataFrameIsCurrent(standing, id, strings, userData, row.box, row.pivot, 1e-6),
              row.userDataCurrent)
        << row.name;
  }
}

// A frame edit holds between the passes that pose the object: the pass after
// the next one no longer sees it.
TEST_F(ControllerStagesTest, AFrameEditHoldsUntilThePassAfterTheNext) {
  const ON_UUID id = ON_UuidFromString(L"5B0E8F0A-0C67-4C1E-9F1A-7D2C5B6A0E12");
  StandingRecord standing;
  standing.PassBegins(7);
  standing.NoteFrameEdit(id);
  EXPECT_TRUE(standing.FrameEditedSinceLastPass(id));
  // Pass 8 is the one that acts on an edit made after pass 7, so it must still see it while it
  // runs; pass 9 starts with it used up.
  standing.PassBegins(8);
  EXPECT_TRUE(standing.FrameEditedSinceLastPass(id));
  standing.PassBegins(9);
  EXPECT_FALSE(standing.FrameEditedSinceLastPass(id));
  standing.NoteFrameEdit(id);
  standing.Clear();
  EXPECT_FALSE(standing.FrameEditedSinceLastPass(id));
}

// Only some vertices are probed. With nine, index 4 is one of them and index 2 is not, so a vertex
// 1 unit off at index 2 still counts as uniform.
TEST_F(ControllerStagesTest, UniformDeformationOffsetTable) {
  const ON_UUID id = AddBox(ON_3dPoint(0, 0, 0));
  AnimationTrack* track = Animate(id, {{0.0, {0, 0, 0}, 0.0}, {2.0, {1, 0, 0}, 0.5}});
  ON_Mesh mesh;
  mesh.m_V.assign(9, ON_3dPoint(0, 0, 0));
  track->SetMeshSnapshot(mesh);
  const ON_3dVector o(0.2, 0, 0);
  struct Row {
    const char* name;
    std::vector<ON_3dVector> offsets;
    bool uniform;
  } rows[] = {
      {"every vertex alike", std::vector<ON_3dVector>(9, o), true},
      {"within 0.001 per coordinate", {o, o, o, o + ON_3dVector(0.0009, 0, 0), o, o, o, o, o}, true},
      {"a probe index differs", {o, o, o, o, o + ON_3dVector(0, 0.01, 0), o, o, o, o}, false},
      {"a vertex between the probes differs", {o, o, o + ON_3dVector(1, 0, 0), o, o, o, o, o, o}, true},
      {"no longer than 0.001", std::vector<ON_3dVector>(9, ON_3dVector(0.001, 0, 0)), false},
  };
  for (const Row& row : rows) {
    // Both keys hold the same offsets, so the value at t = 1, halfway between them, is the row's
    // own and the blend adds no difference.
    AnimationKeyframe a(0.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0)),
        b(2.0, KeyframeType::Custom, ON_3dPoint(0, 0, 0));
    a.SetVertexOffsets(row.offsets);
    b.SetVertexOffsets(row.offsets);
    track->SetKeyframes({a, b});
    ON_3dVector found;
    const TrackContext context = manager->EvaluationContext(RhinoApp().ActiveDoc());
    EXPECT_EQ(UniformDeformationOffset(*manager, context, *track, 1.0, found), row.uniform) << row.name;
    if (row.uniform) {
      EXPECT_LT((found - row.offsets.front()).Length(), 1e-12) << row.name;
    }
  }
}

}  // namespace
