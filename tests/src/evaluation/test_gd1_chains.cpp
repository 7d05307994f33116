// GD1 orbit chains: the copies a path track keeps in the document.
#include <cmath>
#include <cwchar>
#include <limits>
#include <map>

#include "evaluation/GD1Chains.h"
#include "evaluation_test_support.h"
#include "on_nurbscurve.h"

namespace {

// The path runs along x from 0 to 100, so a fraction f of it lies at x = 100 f. The gear is
// centred on its pivot at the origin, which makes the centre of a copy the very path point it was
// given.
class GD1ChainTest : public EvaluationTest {
 protected:
  void SetUp() override {
    // The base setup comes first because the lines below work through the document and manager
    // that the base class holds.
    EvaluationTest::SetUp();
    ON_NurbsCurve line;
    line.CreateLine(ON_Line({0, 0, 0}, {100, 0, 0}));
    pathId = doc->AddCurveObject(line)->Id();
    ON_3dmObjectAttributes a;
    a.m_name = L"Gear";
    std::unique_ptr<ON_Brep> brep(ON_Brep::CreateBox(ON_BoundingBox(ON_3dPoint(-0.5, -0.5, -0.5), ON_3dPoint(0.5, 0.5, 0.5))));
    gear = doc->AddBrepObject(*brep, &a)->Id();
    track = manager->GetOrCreateTrack(gear, TrackType::GD1Clip);
    track->SetPathCurveId(pathId);
    track->SetPivot(ON_3dPoint(0, 0, 0));
    track->SetGD1FollowDirection(false);
    track->SetGD1Spacing(0);  // copies split the path by Count
  }
  // The copies of the track in the document, hidden ones included, by index.
  std::map<int, const CRhinoObject*> Copies() {
    // Copies that share an index share one slot, so the size counts distinct indexes, not objects.
    // Tests with several sources count document objects instead. The pointers are for use at once;
    // tests keep ids across a Sync and fetch the map again.
    std::map<int, const CRhinoObject*> out;
    for (const CRhinoObject* o : doc->Objects()) {
      ON_wString index;
      if (o->Attributes().GetUserString(L"Tamsorin.GD1.Index", index)) out[static_cast<int>(std::wcstol(index.Array(), nullptr, 10))] = o;
    }
    return out;
  }
  void Sync() { SyncGD1ChainObjects(*manager, *doc, *track); }

  ON_UUID pathId, gear;
  AnimationTrack* track = nullptr;
};

TEST(GD1ChainRules, FractionsFollowCountOrSpacingAndWrap) {
  struct Case {
    const char* what;
    int count;
    bool spacingMode;
    double spacing, length;
    int index;
    double fraction;
  } cases[] = {
      {"index 0 is the source", 4, false, 0, 0, 0, 0.0},
      {"count splits the path", 4, false, 0, 0, 1, 0.25},
      {"count, third copy", 4, false, 0, 0, 3, 0.75},
      {"spacing 30 on 100", 4, true, 30, 100, 2, 0.6},
      {"spacing 40 wraps", 4, true, 40, 100, 3, 0.2},
      {"negative index", 4, true, 40, 100, -2, 0.0},
  };
  // Count mode gives index / count, so 3 of 4 is 0.75. Spacing mode gives index * spacing / length
  // with whole turns dropped: 3 * 40 / 100 = 1.2 becomes 0.2. Index -2 would wrap to 0.2 by the
  // same sum, yet 0 is expected: an index below zero is treated like the source.
  for (const Case& c : cases) {
    GD1ChainSpacing s;
    s.count = c.count;
    s.spacingMode = c.spacingMode;
    s.spacing = c.spacing;
    s.length = c.length;
    EXPECT_NEAR(s.Fraction(c.index), c.fraction, 1e-12) << c.what;
  }
  EXPECT_EQ(WrapUnit(-0.25), 0.75);
  // Values that are not finite have no place on the path and fall back to its start, so they can't
  // spread into a transform.
  EXPECT_EQ(WrapUnit(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(WrapUnit(std::nan("")), 0.0);
}

TEST(GD1ChainRules, PointStringsReadBackBitForBit) {
  // 0.1 has no exact binary form and 1e-300 would vanish in fixed decimals, so the text needs
  // enough significant digits and an exponent for the exact comparisons below to hold.
  const ON_3dPoint p(0.1, -1e-300, 12345.678901234567);
  ON_3dPoint back;
  ASSERT_TRUE(ParsePointString(FormatPointString(p), back));
  EXPECT_EQ(back.x, p.x);
  EXPECT_EQ(back.y, p.y);
  EXPECT_EQ(back.z, p.z);
  for (const wchar_t* bad : {L"", L"1,2", L"a,b,c", L"nan,0,0"}) EXPECT_FALSE(ParsePointString(bad, back)) << bad;
}

TEST_F(GD1ChainTest, CopiesAreNamedTaggedAndPlacedAlongThePath) {
  track->SetGD1Count(4);
  Sync();
  const auto copies = Copies();
  // The count includes the source as index 0, so a count of 4 leaves three copies, at x = 25, 50
  // and 75.
  ASSERT_EQ(copies.size(), 3u);
  const double fractions[] = {0.25, 0.5, 0.75};
  for (int i = 1; i <= 3; ++i) {
    const CRhinoObject* c = copies.at(i);
    EXPECT_EQ(ON_wString(c->Attributes().m_name), ON_wString::FormatToString(L"Gear_gd1_%d", i));
    ON_wString source;
    ASSERT_TRUE(c->Attributes().GetUserString(L"Tamsorin.GD1.SourceId", source));
    EXPECT_EQ(ON_UuidCompare(ON_UuidFromString(source.Array()), gear), 0);
    EXPECT_TRUE(PointNear(c->BoundingBox().Center(), ON_3dPoint(100 * fractions[i - 1], 0, 0), 1e-9));
  }
  std::vector<ON_UUID> listed;
  ASSERT_TRUE(manager->GetGD1ChainObjectIds(track->GetTrackId(), listed));
  EXPECT_EQ(listed.size(), 3u);
  // A second run changes nothing.
  doc->SetModifiedFlag(false);
  // The modified flag has just been cleared, so even a rewrite that leaves the number of objects
  // alone would show up after the second Sync.
  const int objects = doc->ObjectCount();
  Sync();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->ObjectCount(), objects);
}

TEST_F(GD1ChainTest, HiddenCopiesAreReusedOrRemovedNeverDuplicated) {
  track->SetGD1Count(3);
  Sync();
  const ON_UUID second = Copies().at(2)->Id();
  // A hidden copy still occupies its index. If Sync overlooked it, it would add a second object
  // for index 2, which the id check would reveal.
  ASSERT_TRUE(doc->HideObject(CRhinoObjRef(second)));
  Sync();
  EXPECT_EQ(Copies().size(), 2u);
  EXPECT_EQ(ON_UuidCompare(Copies().at(2)->Id(), second), 0);
  // Lowering the count removes the hidden copy, highest index first.
  track->SetGD1Count(2);
  Sync();
  const auto left = Copies();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.count(1));
  // The lookup still returns an object after its deletion, so the test asks for the deleted state
  // rather than for null.
  EXPECT_TRUE(doc->LookupObject(second)->IsDeleted());
}

TEST_F(GD1ChainTest, RemovingTheTrackRemovesItsCopiesHiddenOnesToo) {
  track->SetGD1Count(3);
  Sync();
  ASSERT_TRUE(doc->HideObject(CRhinoObjRef(Copies().at(1)->Id())));
  // No Sync follows: removing the track has to clear the copies by itself, because afterwards
  // there is no track left to sync.
  ASSERT_TRUE(manager->RemoveTrack(gear, TrackType::GD1Clip));
  EXPECT_TRUE(Copies().empty());
  EXPECT_FALSE(doc->LookupObject(gear)->IsDeleted());
}

TEST_F(GD1ChainTest, DeletedCopiesComeBackAndOneSourcesCopiesCanBeDeleted) {
  track->SetGD1Count(3);
  const ON_UUID follower = AddBox(ON_3dPoint(10, 10, 0));
  // The count applies to each source, so with a count of 3 the follower adds two copies to the
  // gear's two.
  ASSERT_TRUE(track->AddGD1ChainMember(follower, 0.0, false));
  Sync();
  // The path, two sources and two copies of each.
  ASSERT_EQ(doc->ObjectCount(), 1 + 2 + 4);
  std::vector<ON_UUID> listed;
  ASSERT_TRUE(manager->GetGD1ChainObjectIds(track->GetTrackId(), listed));
  ASSERT_EQ(listed.size(), 4u);
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(listed[0])));
  Sync();
  EXPECT_EQ(doc->ObjectCount(), 1 + 2 + 4);
  // Naming a source limits the deletion to its copies. The follower's two go, the gear's two stay,
  // and the manager's list must shrink along with the document.
  DeleteGD1ChainObjects(*manager, *doc, track->GetTrackId(), follower);
  EXPECT_EQ(doc->ObjectCount(), 1 + 2 + 2);
  ASSERT_TRUE(manager->GetGD1ChainObjectIds(track->GetTrackId(), listed));
  EXPECT_EQ(listed.size(), 2u);
}

TEST_F(GD1ChainTest, APointSourceGetsNoCopies) {
  const ON_UUID point = doc->AddPointObject(ON_3dPoint(3, 3, 3))->Id();
  AnimationTrack* t = manager->GetOrCreateTrack(point, TrackType::GD1Clip);
  t->SetPathCurveId(pathId);
  t->SetGD1Count(5);
  const int objects = doc->ObjectCount();
  SyncGD1ChainObjects(*manager, *doc, *t);
  EXPECT_EQ(doc->ObjectCount(), objects);
  std::vector<ON_UUID> listed;
  // The lookup succeeds for a chain without copies and hands back an empty list, so success alone
  // doesn't mean that there are copies.
  ASSERT_TRUE(manager->GetGD1ChainObjectIds(t->GetTrackId(), listed));
  EXPECT_TRUE(listed.empty());
}

TEST_F(GD1ChainTest, PlaybackCarriesTheCopiesAndStopPutsThemBack) {
  track->SetGD1Count(3);
  track->SetDuration(4.0);
  std::map<ON_UUID, ON_BoundingBox, ON_UuidByteLess> rest;
  Sync();
  // The snapshot is taken after Sync so that it holds the copies as well as the path and the gear.
  for (const CRhinoObject* o : doc->Objects()) rest[o->Id()] = o->BoundingBox();
  manager->Play();
  manager->Seek(1.0);
  const auto moving = Copies();
  ASSERT_EQ(moving.size(), 2u);
  const ON_3dVector travelled = Centre(gear) - rest[gear].Center();
  EXPECT_GT(travelled.Length(), 1.0);
  // One common shift is right only while no copy passes the end of the path. The last copy rests
  // near x = 66.7, and running beyond 100 would wrap it back to the start; hence the early seek, a
  // quarter of the duration.
  for (const auto& [i, copy] : moving) EXPECT_TRUE(PointNear(copy->BoundingBox().Center(), rest[copy->Id()].Center() + travelled, 1e-6));
  manager->Stop();
  // An equal number of objects shows that playback neither left extra copies behind nor lost one.
  EXPECT_EQ(static_cast<size_t>(doc->ObjectCount()), rest.size());
  for (const auto& [id, box] : rest) EXPECT_TRUE(BoxNear(Box(id), box, 1e-9));
}

TEST_F(GD1ChainTest, RestPoseRestoreBringsSourcesAndCopiesBackBeforeAnEdit) {
  track->SetGD1Count(2);
  track->SetDuration(4.0);
  Sync();
  std::map<ON_UUID, ON_BoundingBox, ON_UuidByteLess> rest;
  for (const CRhinoObject* o : doc->Objects()) rest[o->Id()] = o->BoundingBox();
  manager->Seek(2.0);
  ASSERT_GT(Centre(gear).x, 10.0);
  RestoreGD1ChainRestPose(*manager, *doc, track->GetTrackId());
  for (const auto& [id, box] : rest) EXPECT_TRUE(BoxNear(Box(id), box, 1e-9));
  // The poses have to go together with the moves. One left behind would describe a displacement
  // that the objects no longer have.
  EXPECT_TRUE(manager->Pass().AppliedPoses().empty());
  RestoreGD1ChainRestPose(*manager, *doc, ON_nil_uuid);  // nothing to do
}

TEST_F(GD1ChainTest, AHugeCountIsReportedAndCut) {
  track->SetGD1Count(2000000000);
  // Taking the history empties it, so the text read after Sync comes from that call alone.
  RhinoApp().TakeCommandLineHistory();
  Sync();
  const std::wstring text = RhinoApp().TakeCommandLineHistory();
  EXPECT_NE(text.find(L"[GD1] Chain count 2000000000 is above 1000; the chain keeps 1000 objects per source."), std::wstring::npos)
      << std::string(text.begin(), text.end());
  // The limit includes the source, so 1000 objects per source means 999 copies.
  EXPECT_EQ(Copies().size(), static_cast<size_t>(kMaxGD1ChainCount - 1));
  EXPECT_EQ(track->GetGD1Count(), 2000000000);  // the stored value stays as it was
  // Negative or zero counts hold no chain.
  track->SetGD1Count(-5);
  Sync();
  EXPECT_TRUE(Copies().empty());
}

TEST_F(GD1ChainTest, ChangedSpacingMovesTheSameCopies) {
  track->SetGD1Count(3);
  Sync();
  const ON_UUID first = Copies().at(1)->Id(), second = Copies().at(2)->Id();
  // A spacing above zero replaces the split by count: the copies go from about 33.3 and 66.7 to 40
  // and 80. They are moved rather than made anew, so their ids stay valid.
  track->SetGD1Spacing(40);
  Sync();
  ASSERT_EQ(Copies().size(), 2u);
  EXPECT_EQ(ON_UuidCompare(Copies().at(1)->Id(), first), 0);
  EXPECT_EQ(ON_UuidCompare(Copies().at(2)->Id(), second), 0);
  EXPECT_TRUE(PointNear(Centre(first), ON_3dPoint(40, 0, 0), 1e-9));
  EXPECT_TRUE(PointNear(Centre(second), ON_3dPoint(80, 0, 0), 1e-9));
  ON_wString pivot;
  ASSERT_TRUE(doc->LookupObject(second)->Attributes().GetUserString(L"Tamsorin.GD1.ReferencePivot", pivot));
  // The strings are compared as text, so the pivot must be written in the same format and come out
  // as exactly 80.
  EXPECT_EQ(pivot, FormatPointString(ON_3dPoint(80, 0, 0)));
}

}  // namespace

namespace {

// The id must belong to an object in the document, as the lookup result is used directly. A
// missing key leaves the value empty.
ON_wString PivotString(const CRhinoDoc& doc, const ON_UUID& id, const wchar_t* key) {
  ON_wString value;
  doc.LookupObject(id)->Attributes().GetUserString(key, value);
  return value;
}

// A source's rest pivot is its own: one a user's copy brought along (naming
// the object it was copied from) is replaced by the copy's own anchor when a
// chain takes the copy; one written before pivots named their owner is kept
// and named as the source's.
TEST_F(GD1ChainTest, ASourceRestsOnItsOwnPivotNotOneItsCopyBroughtAlong) {
  struct Case {
    const char* what;
    const wchar_t* owner;  // null: none
    ON_3dPoint expected;
  };
  const ON_wString other = ON_UuidToString(ON_CreateUuid());
  for (const Case& c : {Case{"copied with the user's copy", other.Array(), ON_3dPoint(0, 0, 0)},
                        Case{"written before pivots named their owner", nullptr, ON_3dPoint(7, 7, 7)}}) {
    SCOPED_TRACE(c.what);
    // Both rounds use the same gear, so the track and any copies of the previous round are cleared
    // before the pivot strings are written again.
    manager->RemoveTrack(gear, TrackType::GD1Clip);
    for (const auto& [index, copy] : Copies()) doc->DeleteObject(CRhinoObjRef(copy->Id()), true, true);
    track = manager->GetOrCreateTrack(gear, TrackType::GD1Clip);
    track->SetPathCurveId(pathId);
    track->SetPivot(ON_3dPoint(0, 0, 0));
    track->SetGD1Spacing(0);
    ON_3dmObjectAttributes a = doc->LookupObject(gear)->Attributes();
    a.SetUserString(L"Tamsorin.GD1.ReferencePivot", L"7,7,7");
    // A null value removes the key, which gives the second case its pivot without an owner.
    a.SetUserString(L"Tamsorin.GD1.ReferencePivotOwner", c.owner);
    doc->ModifyObjectAttributes(CRhinoObjRef(gear), a, true);
    track->SetGD1Count(2);
    // The strings are already on the gear when the chain first takes it as a source, and this is
    // where the pivot is kept or replaced.
    Sync();
    ON_3dPoint pivot;
    ASSERT_TRUE(ParsePointString(PivotString(*doc, gear, L"Tamsorin.GD1.ReferencePivot"), pivot));
    EXPECT_TRUE(PointNear(pivot, c.expected, 1e-12));
    EXPECT_STREQ(PivotString(*doc, gear, L"Tamsorin.GD1.ReferencePivotOwner").Array(), ON_UuidToString(gear).Array());
    ASSERT_EQ(Copies().size(), 1u);
    ASSERT_TRUE(ParsePointString(PivotString(*doc, Copies().at(1)->Id(), L"Tamsorin.GD1.ReferencePivot"), pivot));
    // With a count of 2 the single copy sits halfway along the path, 50 from the source. Its pivot
    // is therefore (50, 0, 0) in the first case and (57, 7, 7) in the second.
    EXPECT_TRUE(PointNear(pivot, c.expected + ON_3dVector(50, 0, 0), 1e-9));
  }
}

}  // namespace
