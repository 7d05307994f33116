// Which objects the export takes, and the start pose's group baselines.
#include <gtest/gtest.h>

#include "common/MadeObjectMark.h"
#include "export/ExportCandidates.h"
#include "export/ExportPreparation.h"
#include "export/ExportStartPose.h"
#include "export_scene_fixture.h"

namespace {

// Gives each test a context over the fixture's manager and document. The collection is kept as a
// member, so a test can look at its candidates, kinds and selection flag after comparing the list.
class ExportCollectionTest : public ExportSceneTest {
 protected:
  ExportCollectionContext Context() { return ExportCollectionContext{manager.get(), doc.get(), false, {}}; }
  // The candidates' ids and animated flags, in export order.
  std::vector<std::pair<ON_UUID, bool>> Collect() {
    // Starts from an empty collection, so a test may collect twice, before and after a change to
    // the document, without candidates from the first pass. The result of the call is dropped; a
    // failed collection is seen as an empty list.
    collection = ExportCollection();
    CollectExportCandidates(Context(), collection);
    std::vector<std::pair<ON_UUID, bool>> out;
    // Ids and flags are copied by value, so the list can still be compared after an object has
    // been deleted.
    for (const ExportCandidate& c : collection.candidates) out.emplace_back(c.object->Id(), c.animated);
    return out;
  }
  using Listed = std::vector<std::pair<ON_UUID, bool>>;
  ExportCollection collection;
};

}  // namespace

// With nothing selected, a box enters by its track or by the force string. A value of 0 or of
// blanks does not force, even with spaces around it, and the untracked box without the string is
// left out. Both boxes taken count as animated.
TEST_F(ExportCollectionTest, TrackExportTakesTrackedAndForcedObjects) {
  const ON_UUID keyed = AddBox({0, 0, 0}, L"Keyed");
  AddBox({2, 0, 0}, L"Still");
  const ON_UUID forced = AddBox({4, 0, 0}, L"Forced", {{L"Tamsorin.ForceAnimated", L"1"}});
  AddBox({6, 0, 0}, L"Zero", {{L"Tamsorin.ForceAnimated", L" 0 "}});
  AddBox({8, 0, 0}, L"Blank", {{L"Tamsorin.ForceAnimated", L"  "}});
  Key(keyed, TrackType::Keyframe);
  EXPECT_EQ(Collect(), (Listed{{keyed, true}, {forced, true}}));
  EXPECT_EQ(collection.candidates[0].kind, TrackType::Keyframe);
  EXPECT_FALSE(collection.hasSelection);
}

// One box with neither track, force string nor selection: the call returns false and prints its
// single line itself.
TEST_F(ExportCollectionTest, NothingToExportSaysSo) {
  AddBox({0, 0, 0});
  ExportCollection out;
  EXPECT_FALSE(CollectExportCandidates(Context(), out));
  EXPECT_EQ(Printed(), L"[ABC Export] Nothing to export.\n");
}

// Both boxes are selected and neither has a track. The proxy resolves to the source, which is
// already there, so the source is listed once and not as animated.
TEST_F(ExportCollectionTest, AProxyStandsForItsLiveSourceOnly) {
  const ON_UUID source = AddBox({0, 0, 0}, L"Source");
  const ON_UUID proxy = AddBox({0, 3, 0}, L"Proxy", {{L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array()}});
  Object(source)->Select(true);
  Object(proxy)->Select(true);
  EXPECT_EQ(Collect(), (Listed{{source, false}}));
  // A proxy whose source is gone is exported as itself.
  doc->DeleteObject(CRhinoObjRef(source));
  // The proxy is still selected from before; only its source id no longer leads to an object.
  EXPECT_EQ(Collect(), (Listed{{proxy, false}}));
}

// Only the first member is selected and only the second has a track. The driving track brings in
// the whole group, and the members come in the order they were added, with the selected one first
// rather than moved behind its driver.
TEST_F(ExportCollectionTest, ASelectedMemberOfADrivenGroupKeepsItsPlaceAndBecomesAnimated) {
  const ON_UUID still = AddBox({0, 0, 0}, L"Still");
  const ON_UUID driver = AddBox({2, 0, 0}, L"Driver");
  const ON_UUID other = AddBox({4, 0, 0}, L"Other");
  doc->m_group_table.AddGroup(L"G", {still, driver, other});
  Key(driver, TrackType::BZ1Position)->SetDrivesTopGroup(true);
  Object(still)->Select(true);
  EXPECT_EQ(Collect(), (Listed{{still, true}, {driver, true}, {other, true}}));
  EXPECT_TRUE(GroupHasDrivingTrack(Context(), Object(still)->Attributes().TopGroup()));
}

TEST_F(ExportCollectionTest, ChainCopiesNeedAllThreeStringsAndAPositiveIndex) {
  const ON_UUID track = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");
  const ON_UUID source = ON_UuidFromString(L"66666666-2222-3333-4444-555555555555");
  // Copied into strings of their own because ON_UuidToString returns a temporary, whose characters
  // are gone after this statement. The rows below keep bare pointers into these two.
  const std::wstring t = ON_UuidToString(track).Array(), s = ON_UuidToString(source).Array();
  struct Row {
    const wchar_t* index;
    const wchar_t* pivot;
    bool isCopy;
    bool pivotSet;
  };
  // The index decides whether the box is a copy; the pivot is optional. With index 2, a pivot
  // without commas is ignored and the box still counts. With index 0, even a well-formed pivot is
  // not handed out.
  const Row rows[] = {{L"2", L"1,2,3", true, true},
                      {L"2", L"1 2 3", true, false},
                      {L"0", L"1,2,3", false, false},
                      {L"-1", nullptr, false, false},
                      {L"", nullptr, false, false}};
  for (const Row& row : rows) {
    std::vector<std::pair<const wchar_t*, const wchar_t*>> strings = {{L"Tamsorin.GD1.TrackId", t.c_str()},
                                                                      {L"Tamsorin.GD1.SourceId", s.c_str()},
                                                                      {L"Tamsorin.GD1.Index", row.index}};
    if (row.pivot) strings.emplace_back(L"Tamsorin.GD1.ReferencePivot", row.pivot);
    // Declared anew for each row, so a pivot read for an earlier row cannot pass for this one's.
    GD1ChainCopyInfo info;
    EXPECT_EQ(ReadGD1ChainCopyInfo(*Object(AddBox({0, 0, 0}, L"", strings)), info), row.isCopy) << row.index;
    EXPECT_EQ(info.referencePivot.IsValid(), row.pivotSet) << row.index;
    if (row.pivotSet) {
      EXPECT_EQ(info.referencePivot, ON_3dPoint(1, 2, 3));
    }
  }
}

// A chain copy carries its own id in its made mark; a user's copy of it
// inherits the strings with the mark of another object and is exported as
// the still object it is in the document, not sampled along the path.
TEST_F(ExportCollectionTest, AUsersCopyOfAChainCopyIsNoChainCopy) {
  const std::wstring track = ON_UuidToString(ON_UuidFromString(L"11111111-2222-3333-4444-555555555555")).Array();
  const std::wstring source = ON_UuidToString(ON_UuidFromString(L"66666666-2222-3333-4444-555555555555")).Array();
  const std::wstring other = ON_UuidToString(ON_UuidFromString(L"77777777-2222-3333-4444-555555555555")).Array();
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> strings = {{L"Tamsorin.GD1.TrackId", track.c_str()},
                                                                          {L"Tamsorin.GD1.SourceId", source.c_str()},
                                                                          {L"Tamsorin.GD1.Index", L"1"}};
  const ON_UUID own = AddBox({0, 0, 0}, L"", strings);
  // The mark holds the object's own id, which is known only once the box is in the document. So
  // the attributes are copied, marked and then written back.
  ON_3dmObjectAttributes marked = Object(own)->Attributes();
  WriteMadeMark(marked, own);
  // Must stop the test on failure: as the rows of the previous test show, a box without any mark
  // is accepted too, so the first check below would pass even if the mark had never been stored.
  ASSERT_TRUE(doc->ModifyObjectAttributes(CRhinoObjRef(own), marked, true));
  auto userStrings = strings;
  // The same three strings, but the mark names an id other than the one this box gets, which is
  // the only reason for the refusal below.
  userStrings.emplace_back(kMadeIdKey, other.c_str());
  const ON_UUID users = AddBox({0, 0, 10}, L"", userStrings);
  GD1ChainCopyInfo info;
  EXPECT_TRUE(ReadGD1ChainCopyInfo(*Object(own), info));
  EXPECT_FALSE(ReadGD1ChainCopyInfo(*Object(users), info));
}

// One object goes through a row of states, and each check builds on the tracks left by the ones
// before. A track counts only if its kind moves the object, it is enabled and it is not driven by
// history.
TEST_F(ExportCollectionTest, OwnMotionTracksByKindAndState) {
  const ON_UUID id = AddBox({0, 0, 0});
  EXPECT_FALSE(HasOwnMotionTrack(*manager, id));
  EXPECT_FALSE(HasOwnMotionTrack(*manager, ON_nil_uuid));
  AnimationTrack* curl = manager->GetOrCreateTrack(id, TrackType::Curl);
  EXPECT_FALSE(HasOwnMotionTrack(*manager, id)) << "a curl track deforms, it does not move";
  (void)curl;
  AnimationTrack* gravity = Key(id, TrackType::GravitySim);
  EXPECT_TRUE(HasOwnMotionTrack(*manager, id));
  gravity->SetEnabled(false);
  EXPECT_FALSE(HasOwnMotionTrack(*manager, id));
  // The gravity track stays disabled from here on, so the last two results depend on the keyframe
  // track alone.
  AnimationTrack* keys = Key(id, TrackType::Keyframe);
  keys->SetHistoryDriven(true);
  EXPECT_FALSE(HasOwnMotionTrack(*manager, id));
  keys->SetHistoryDriven(false);
  EXPECT_TRUE(HasOwnMotionTrack(*manager, id));
}

// The driver's source is not in the group itself; only its proxy is. The search has to go from the
// group's member through the proxy to the source that carries the track.
TEST_F(ExportCollectionTest, GroupDriverFoundThroughAProxyGivesBaselinesWithoutItsOffset) {
  // The group holds a proxy of the driver's source and an unkeyed member.
  const ON_UUID source = AddBox({10, 0, 0}, L"Source");
  const ON_UUID proxy = AddBox({0, 0, 0}, L"Proxy", {{L"Tamsorin.ProxySourceId", ON_UuidToString(source).Array()}});
  const ON_UUID member = AddBox({2, 0, 0}, L"Member");
  doc->m_group_table.AddGroup(L"G", {proxy, member});
  Key(source, TrackType::BZ1Position, ON_3dVector(4, 0, 0))->SetDrivesTopGroup(true);
  Object(member)->Select(true);
  ASSERT_TRUE(CollectExportCandidates(Context(), collection));
  const BZ1GroupDriverMap drivers = FindBZ1GroupDrivers(Context(), collection);
  const int group = Object(member)->Attributes().TopGroup();
  // Stops here if the group has no driver, since at() below would throw.
  ASSERT_EQ(drivers.count(group), 1u);
  // The driver is recorded under the source's id, not the proxy's; ON_UuidCompare gives 0 for
  // equal ids.
  EXPECT_EQ(ON_UuidCompare(drivers.at(group).memberId, source), 0);
  // At the call time 1 s the driver shows its whole offset: the member's
  // baseline is where it stands without it.
  CallPoseMap callPose;
  // The member's pivot as it stands at the call time, with the driver's offset in it: 2.5 + 4 =
  // 6.5 in x. Taking the offset away must give back 2.5.
  callPose[member] = ON_3dPoint(6.5, 0.5, 0.5);
  const BZ1BaselinePivotMap baselines = ComputeBZ1GroupBaselines(Context(), collection, drivers, callPose, 1.0);
  ASSERT_EQ(baselines.count(member), 1u);
  EXPECT_LT(baselines.at(member).DistanceTo(ON_3dPoint(2.5, 0.5, 0.5)), 1e-9);
  EXPECT_EQ(baselines.count(source), 0u) << "the driver has a track of its own";
}

// Builds three layers, each linked to its parent by id and added after it, and reads the path from
// the innermost one.
TEST_F(ExportCollectionTest, LayerPathsRunFromTheRootDown) {
  ON_Layer top;
  top.m_name = L"Top";
  top.m_id = ON_UuidFromString(L"aaaaaaaa-0000-0000-0000-000000000001");
  doc->m_layer_table.AddLayer(top);
  ON_Layer child;
  child.m_name = L"B";
  child.m_id = ON_UuidFromString(L"aaaaaaaa-0000-0000-0000-000000000002");
  child.m_parent_layer_id = top.m_id;
  ON_Layer grandchild;
  grandchild.m_name = L"C";
  grandchild.m_parent_layer_id = child.m_id;
  doc->m_layer_table.AddLayer(child);
  const int index = doc->m_layer_table.AddLayer(grandchild);
  ASSERT_GE(index, 0);
  EXPECT_STREQ(BuildLayerPath(doc->m_layer_table, index).Array(), L"Top::B::C");
  EXPECT_STREQ(BuildLayerPath(doc->m_layer_table, doc->m_layer_table.FindLayerFromId(top.m_id)).Array(), L"Top");
  // An index beyond the table or below zero gives an empty path instead of a failure.
  EXPECT_STREQ(BuildLayerPath(doc->m_layer_table, 9999).Array(), L"");
  EXPECT_STREQ(BuildLayerPath(doc->m_layer_table, -1).Array(), L"");
}

TEST_F(ExportCollectionTest, ProxySourceIdIsTrimmedAndNeverNil) {
  struct Row {
    const wchar_t* value;
    bool found;
  };
  const Row rows[] = {{L"  66666666-2222-3333-4444-555555555555 ", true},
                      {L"00000000-0000-0000-0000-000000000000", false},
                      {L"not an id", false},
                      {nullptr, false}};
  for (const Row& row : rows) {
    std::vector<std::pair<const wchar_t*, const wchar_t*>> strings;
    if (row.value) strings.emplace_back(L"Tamsorin.ProxySourceId", row.value);
    // Starts with a valid id, so the check below shows that a failed read sets the id to nil and
    // does not just leave it as it was.
    ON_UUID id = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(ReadProxySourceId(*Object(AddBox({0, 0, 0}, L"", strings)), id), row.found);
    EXPECT_EQ(ON_UuidIsNil(id), !row.found);
  }
}
