// The track registry on its own: templates, creation, lookup, the ordered
// list, the primary track, adoption, removal and links.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animation/AnimationTrack.h"
#include "animation/TrackOwner.h"
#include "animation/TrackRegistry.h"

namespace {

// A stored kind this build has no row for.
constexpr int kKindOutsideTheTable = 42;

// The number goes into the id's first field, so ids sort by n and the order of objects in a list
// can be foretold. An n of 0 would give the nil id, which GetOrCreate refuses.
ON_UUID TrackRegistryId(int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = static_cast<unsigned int>(n);
  return id;
}

// An owner that records which tracks told it they changed.
struct RecordingTrackOwner : TrackOwner {
  double FrameRateForTracks() const override { return 24.0; }
  double StartTimeForTracks() const override { return 0.0; }
  double EndTimeForTracks() const override { return 10.0; }
  // The time range is dropped because the tests count reports. Both callbacks append to the same
  // list, so one change reported through both would count twice.
  void TrackTimesChanged(const ON_UUID& trackId, double, double) override { told.push_back(trackId); }
  void TrackChanged(const ON_UUID& trackId) override { told.push_back(trackId); }
  std::vector<ON_UUID> told;
};

// A registry with the templates a manager gives it.
struct RegistryWithTemplates {
  // The templates must be in place before the first GetOrCreate, which takes a new track's
  // category and clip setting from them.
  RegistryWithTemplates() { registry.InitTemplates(); }
  TrackRegistry* operator->() { return &registry; }
  TrackRegistry registry;
};

}  // namespace

TEST(TrackRegistry, CreateUsesTemplateOrFallback) {
  RegistryWithTemplates r;
  AnimationTrack* curl = r->GetOrCreate(TrackRegistryId(1), TrackType::Curl);
  EXPECT_EQ(3, curl->GetCategory());
  AnimationTrack* xz1 = r->GetOrCreate(TrackRegistryId(1), TrackType::XZ1Clip);
  EXPECT_EQ(1, xz1->GetCategory());
  EXPECT_TRUE(xz1->ClipsEnabled());
  // Without a template the kind still gets a track, with category 3 and clips off, and it is
  // indexed by id like the others.
  AnimationTrack* odd = r->GetOrCreate(TrackRegistryId(1), kKindOutsideTheTable);
  EXPECT_EQ(3, odd->GetCategory());
  EXPECT_FALSE(odd->ClipsEnabled());
  EXPECT_EQ(odd, r->FindById(odd->GetTrackId()));
  EXPECT_EQ(nullptr, r->GetOrCreate(ON_nil_uuid, TrackType::Keyframe));
  AnimationTrack* history = r->GetOrCreate(TrackRegistryId(2), TrackType::HistoryTransform);
  // Switched off by hand to show that GetOrCreate on an existing track returns that same track and
  // switches history driving on again.
  history->SetHistoryDriven(false);
  EXPECT_EQ(history, r->GetOrCreate(TrackRegistryId(2), TrackType::HistoryTransform));
  EXPECT_TRUE(history->IsHistoryDriven());
}

TEST(TrackRegistry, RotationClipOnlyTrackIsUnlistedAndLastChoice) {
  RegistryWithTemplates r;
  AnimationTrack* xz1 = r->GetOrCreate(TrackRegistryId(1), TrackType::XZ1Clip);
  xz1->AssignRotationClips({{0.0, 1.0}}, 360.0, true);
  ASSERT_TRUE(xz1->UsesRotationClipsOnly());
  // A track with nothing but rotation clips is left out of the list, yet it is the object's
  // primary track as long as there is no other.
  EXPECT_TRUE(r->List().empty());
  EXPECT_EQ(xz1, r->Primary(TrackRegistryId(1)));
  // By priority alone xz1 would stay primary. It gives way because a track with only rotation
  // clips is considered last.
  AnimationTrack* bz1 = r->GetOrCreate(TrackRegistryId(1), TrackType::BZ1Position);  // priority 40 < 50
  EXPECT_EQ(bz1, r->Primary(TrackRegistryId(1)));
  // An unlinked track counts itself, so the smallest answer for an existing track is 1.
  EXPECT_EQ(1, r->CountLinkedTracks(xz1->GetTrackId()));
}

TEST(TrackRegistry, ListOrdersByPriorityThenObjectThenTrackBytes) {
  RegistryWithTemplates r;
  // Object 2 is created before object 1, so a list in order of creation would fail. Kind priority
  // puts q first although its object id is the highest, and the two keyframe tracks then follow by
  // object id.
  AnimationTrack* a = r->GetOrCreate(TrackRegistryId(2), TrackType::Keyframe);
  AnimationTrack* b = r->GetOrCreate(TrackRegistryId(1), TrackType::Keyframe);
  AnimationTrack* q = r->GetOrCreate(TrackRegistryId(3), TrackType::QuaternionKey);
  const auto list = r->List();
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(q, list[0].track);
  EXPECT_EQ(b, list[1].track);
  EXPECT_EQ(a, list[2].track);
}

TEST(TrackRegistry, AddTrackReplacesSameKind) {
  RegistryWithTemplates r;
  // The id is kept and not the pointer, because adopting the replacement ends the old track.
  const ON_UUID oldId = r->GetOrCreate(TrackRegistryId(1), TrackType::Keyframe)->GetTrackId();
  // Adopt takes ownership of the raw pointer, so the test must not delete it. The track is made
  // for object 9 and moves to object 1 when adopted.
  auto* replacement = new AnimationTrack(TrackRegistryId(9), 3);
  EXPECT_TRUE(r->Adopt(TrackRegistryId(1), replacement));
  EXPECT_EQ(TrackRegistryId(1), replacement->GetObjectId());
  EXPECT_EQ(replacement, r->Find(TrackRegistryId(1), TrackType::Keyframe));
  EXPECT_EQ(nullptr, r->FindById(oldId));
  EXPECT_EQ(1u, r->TrackCount());
  EXPECT_FALSE(r->Adopt(TrackRegistryId(1), nullptr));
}

TEST(TrackLinks, LinkRulesAndSpeedCurveCopies) {
  RegistryWithTemplates r;
  AnimationTrack* a = r->GetOrCreate(TrackRegistryId(1), TrackType::Keyframe);
  AnimationTrack* b = r->GetOrCreate(TrackRegistryId(2), TrackType::Keyframe);
  AnimationTrack* c = r->GetOrCreate(TrackRegistryId(3), TrackType::Keyframe);
  AnimationTrack* otherCategory = r->GetOrCreate(TrackRegistryId(4), TrackType::Keyframe);
  otherCategory->SetCategory(1);
  AnimationTrack* xz1 = r->GetOrCreate(TrackRegistryId(5), TrackType::XZ1Clip);
  SpeedCurveKey k0, k1;
  k1.t = 1.0;
  k1.value = 1.0;
  // Two keys and mode 2 on the future master, to be recognized on the followers after linking.
  a->SetSpeedCurveKeys({k0, k1});
  a->SetSpeedCurveMode(2);
  EXPECT_FALSE(r->LinkTracks(xz1->GetTrackId(), {b->GetTrackId()}));
  // Tracks that do not fit are passed over without failing the call: otherCategory has category 1
  // against 3 and stays unlinked, while b and c are linked.
  EXPECT_TRUE(r->LinkTracks(a->GetTrackId(), {b->GetTrackId(), c->GetTrackId(), otherCategory->GetTrackId()}));
  EXPECT_FALSE(otherCategory->IsLinked());
  EXPECT_EQ(2, c->GetSpeedCurveMode());
  EXPECT_EQ(2u, b->SpeedCurveKeys().size());
  // The master is counted too: a, b and c make 3, while GetLinkedTracks returns just the two
  // followers.
  EXPECT_EQ(3, r->CountLinkedTracks(a->GetTrackId()));
  EXPECT_EQ((std::vector<ON_UUID>{b->GetTrackId(), c->GetTrackId()}).size(), r->GetLinkedTracks(a->GetTrackId()).size());
  EXPECT_FALSE(r->LinkTracks(b->GetTrackId(), {c->GetTrackId()}));  // a linked master
  // An unlinked master of others cannot become a follower.
  AnimationTrack* d = r->GetOrCreate(TrackRegistryId(6), TrackType::Keyframe);
  EXPECT_FALSE(r->LinkTracks(d->GetTrackId(), {a->GetTrackId()}));
  EXPECT_TRUE(r->LinkTracks(d->GetTrackId(), {b->GetTrackId()}));  // relinks to another master
  EXPECT_EQ(d->GetTrackId(), b->GetLinkMasterId());
}

TEST(TrackLinks, ResolveStaysFiniteOnCycles) {
  RegistryWithTemplates r;
  AnimationTrack* a = r->GetOrCreate(TrackRegistryId(1), TrackType::Keyframe);
  AnimationTrack* b = r->GetOrCreate(TrackRegistryId(2), TrackType::Keyframe);
  // The master ids are set directly because LinkTracks would refuse such a loop. Data that holds
  // one must still resolve.
  a->SetLinkMasterId(b->GetTrackId());
  b->SetLinkMasterId(a->GetTrackId());
  // From a the walk reaches b, whose master is a again, and it stops there instead of going round.
  EXPECT_EQ(b->GetTrackId(), r->ResolveLinkMaster(a->GetTrackId()));
  b->SetLinkMasterId(b->GetTrackId());
  EXPECT_EQ(b->GetTrackId(), r->ResolveLinkMaster(b->GetTrackId()));
  EXPECT_EQ(ON_nil_uuid, r->ResolveLinkMaster(ON_nil_uuid));
  // An id without a track resolves to itself, so a caller gets back what it passed in.
  EXPECT_EQ(TrackRegistryId(77), r->ResolveLinkMaster(TrackRegistryId(77)));
}

TEST(TrackRegistry, EraseDropsTheEmptyObjectAndTheIndexEntry) {
  RegistryWithTemplates r;
  EXPECT_EQ(static_cast<size_t>(kTrackTypeCount), r->Templates().size());  // one per kind
  EXPECT_EQ(110, r->TemplatePriority(TrackType::QuaternionKey));
  EXPECT_EQ(0, r->TemplatePriority(kKindOutsideTheTable));
  const ON_UUID keys = r->GetOrCreate(TrackRegistryId(1), TrackType::Keyframe)->GetTrackId();
  const ON_UUID quat = r->GetOrCreate(TrackRegistryId(1), TrackType::QuaternionKey)->GetTrackId();
  // Two kinds on the same object are one object with two tracks.
  EXPECT_EQ(1u, r->ObjectCount());
  EXPECT_EQ(2u, r->TrackCount());
  EXPECT_TRUE(r->Erase(TrackRegistryId(1), TrackType::Keyframe));
  EXPECT_FALSE(r->Erase(TrackRegistryId(1), TrackType::Keyframe));
  EXPECT_EQ(nullptr, r->FindById(keys));
  // The object's entry lasts as long as one of its kinds does; erasing the quaternion track below
  // removes it.
  EXPECT_TRUE(r->HasObject(TrackRegistryId(1)));
  EXPECT_TRUE(r->Erase(TrackRegistryId(1), TrackType::QuaternionKey));
  EXPECT_FALSE(r->HasObject(TrackRegistryId(1)));
  // A stale index entry would let FindById hand out a pointer to a destroyed track.
  EXPECT_EQ(0u, r->Index().count(quat));
  EXPECT_FALSE(r->Erase(TrackRegistryId(2), TrackType::Keyframe));
}

TEST(TrackRegistry, AdoptObjectIndexesAndClearEmptiesEverything) {
  RegistryWithTemplates r;
  TrackRegistry::KindMap kinds;
  auto track = std::make_unique<AnimationTrack>(TrackRegistryId(3), 3);
  track->SetKind(TrackType::Keyframe);
  // Taken before the move, which leaves the unique pointer empty. The track itself stays at the
  // same address.
  AnimationTrack* raw = track.get();
  kinds.emplace(TrackType::Keyframe, std::move(track));
  // A whole map arrives at once, so its tracks must be entered in the id index here for FindById
  // to see them.
  r->AdoptObject(TrackRegistryId(3), std::move(kinds));
  EXPECT_EQ(raw, r->FindById(raw->GetTrackId()));
  EXPECT_EQ(raw, r->Find(TrackRegistryId(3), TrackType::Keyframe));
  r->GetOrCreate(TrackRegistryId(4), TrackType::Curl);
  r->Clear();
  // The tearing-down mark is lifted again after Clear, so the registry can go on being used.
  EXPECT_FALSE(r->IsTearingDown());
  EXPECT_EQ(0u, r->ObjectCount());
  EXPECT_EQ(0u, r->TrackCount());
  EXPECT_EQ(static_cast<size_t>(kTrackTypeCount), r->Templates().size());  // the templates stay
}

// Every track the registry takes, however it comes, reports to the
// registry's owner; a registry disowned reports to nobody, also as its
// tracks die.
TEST(TrackRegistry, TracksTakenReportToTheOwner) {
  RegistryWithTemplates r;
  // Declared after the registry, so it is destroyed first. The owner must be taken away before the
  // end, or the dying tracks could report to an object that is gone.
  RecordingTrackOwner owner;
  r->SetOwner(&owner);
  AnimationTrack* created = r->GetOrCreate(TrackRegistryId(1), TrackType::Keyframe);
  AnimationTrack* adopted = new AnimationTrack(TrackRegistryId(2), 3);
  ASSERT_TRUE(r->Adopt(TrackRegistryId(2), adopted));
  TrackRegistry::KindMap kinds;
  auto read = std::make_unique<AnimationTrack>(TrackRegistryId(3), 3);
  AnimationTrack* fromBlock = read.get();
  kinds.emplace(0, std::move(read));
  r->AdoptObject(TrackRegistryId(3), std::move(kinds));
  for (AnimationTrack* track : {created, adopted, fromBlock}) EXPECT_EQ(&owner, track->Owner());
  // Creation and adoption may have reported already; from here the list holds the kind change
  // alone.
  owner.told.clear();
  created->SetKind(TrackType::BZ1Position);
  ASSERT_EQ(1u, owner.told.size());
  EXPECT_EQ(created->GetTrackId(), owner.told[0]);
  r->SetOwner(nullptr);
  for (AnimationTrack* track : {created, adopted, fromBlock}) EXPECT_EQ(nullptr, track->Owner());
  r->Clear();
  // Still the one report from the kind change: destroying the tracks added none.
  EXPECT_EQ(1u, owner.told.size());
}
