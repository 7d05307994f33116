// The constraint part: what is written reads back and writes the same
// bytes, every older minor version reads into the right lists, and a
// damaged part is refused with the document's state kept.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "constraint_test_support.h"
#include "constraints/ConstraintArchive.h"
#include "xyz/BasePointInterop.h"

namespace {

// Header (type code, length, version pair) before the content and the
// checksum after it, as the archive frames a chunk.
size_t ContentStart(const std::vector<unsigned char>& part) {
  return part.size() - 4 - (1 + 4 * kKinematicConstraintTypeCount);
}

// A part written by hand: minor version, then the raw content.
std::vector<unsigned char> HandPart(int major, int minor, const std::function<void(ON_BinaryArchive&)>& content) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, minor);
  content(archive);
  archive.EndWrite3dmChunk();
  return archive.ReleaseBuffer();
}

}  // namespace

TEST_F(ConstraintTest, EmptyDocumentWritesFlagAndAZeroCountPerKind) {
  const std::vector<unsigned char> part = WritePart();
  const size_t at = ContentStart(part);
  EXPECT_EQ(part[at], 0);  // not suspended
  for (size_t i = at + 1; i < at + 1 + 4 * kKinematicConstraintTypeCount; ++i) EXPECT_EQ(part[i], 0) << i;
  EXPECT_FALSE(KinematicConstraints::HasDocumentState(*doc));
  ASSERT_TRUE(ReadPart(part));
  EXPECT_TRUE(KinematicConstraints::HasDocumentState(*doc));
  EXPECT_FALSE(KinematicConstraints::HasAnyConstraint(*doc));
}

TEST_F(ConstraintTest, EveryKindWritesReadsAndWritesTheSameBytes) {
  KinematicConstraints::GetOrCreateState(*doc) = EveryKindState();
  const std::vector<unsigned char> first = WritePart();
  KinematicConstraints::ClearDocument(*doc);
  ASSERT_TRUE(ReadPart(first));
  EXPECT_EQ(WritePart(), first);

  const KinematicConstraintState& read = *KinematicConstraints::FindState(*doc);
  EXPECT_TRUE(read.applySuspended);
  EXPECT_TRUE(std::isnan(read.lastAppliedTime));
  EXPECT_TRUE(std::isnan(read.hinges[0].maxAngle));
  EXPECT_EQ(read.screws[0].lastAngle, 12.5);
  EXPECT_EQ(read.pistons[0].lastSlide, -0.25);
  EXPECT_EQ(read.ikChains[0].lastJointPoints.size(), 3u);
  EXPECT_EQ(read.planarIKs[0].bendSign, -1);
  // The Look's follower is not in the document: its up hints are unset.
  EXPECT_TRUE(read.looks[0].upCaptured);
  EXPECT_FALSE(read.looks[0].upHint.IsValid());
  EXPECT_FALSE(read.looks[0].upHintSecondary.IsValid());
}

// Each kind's record takes its stated size in the part.
TEST_F(ConstraintTest, RecordSizes) {
  const size_t emptySize = WritePart().size();
  const KinematicConstraintState every = EveryKindState();
  struct Row {
    const char* kind;
    std::function<void(KinematicConstraintState&)> keep;
    size_t bytes;
  };
  IKChainConstraint emptyChain;
  const Row rows[] = {
      {"Follow", [&](auto& s) { s.follows = every.follows; }, 74},
      {"Attach", [&](auto& s) { s.attaches = every.attaches; }, 177},
      {"Look", [&](auto& s) { s.looks = every.looks; }, 119},
      {"Piston", [&](auto& s) { s.pistons = every.pistons; }, 146},
      {"Hinge", [&](auto& s) { s.hinges = every.hinges; }, 251},
      {"Slider", [&](auto& s) { s.sliders = every.sliders; }, 219},
      {"Screw", [&](auto& s) { s.screws = every.screws; }, 236},
      {"Link2Pin", [&](auto& s) { s.link2Pins = every.link2Pins; }, 225},
      {"Distance", [&](auto& s) { s.distances = every.distances; }, 81},
      {"Fixed", [&](auto& s) { s.fixeds = every.fixeds; }, 161},
      {"Rivet", [&](auto& s) { s.rivets = every.rivets; }, 121},
      {"Rail", [&](auto& s) { s.rails = every.rails; }, 122},
      {"PinJoint", [&](auto& s) { s.pinJoints = every.pinJoints; }, 265},
      {"PlanarIK", [&](auto& s) { s.planarIKs = every.planarIKs; }, 373},
      {"IKChain 3 joints, 2 bones", [&](auto& s) { s.ikChains = every.ikChains; }, 70 + 48 + 256 + 16 + 72},
      {"IKChain empty", [&](auto& s) { s.ikChains = {emptyChain}; }, 70},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    KinematicConstraintState state;
    row.keep(state);
    KinematicConstraints::GetOrCreateState(*doc) = state;
    const std::vector<unsigned char> part = WritePart();
    EXPECT_EQ(part.size() - emptySize, row.bytes);
    ASSERT_TRUE(ReadPart(part));
    EXPECT_EQ(WritePart(), part);
  }
  // Every kind of the table has its size here.
  KinematicConstraints::ConstraintKinds::ForEach([&](auto kind) {
    const std::wstring name = decltype(kind)::kName;
    const std::string narrow(name.begin(), name.end());
    EXPECT_TRUE(std::any_of(std::begin(rows), std::end(rows),
                            [&](const Row& row) { return std::string(row.kind).rfind(narrow + " ", 0) == 0 || narrow == row.kind; }))
        << "kind " << narrow << " has no row in this test: add the bytes its record takes";
  });
}

// Older parts hold fewer lists, in the same order; a later minor reads as 5.
TEST_F(ConstraintTest, EveryMinorVersionReadsItsLists) {
  // Lists in stored order: follows .. distances (9), fixeds, rivets, rails, pinJoints, planarIKs, ikChains.
  struct Row {
    int minor;
    bool fixeds, rivets, rails, pinJoints;
    bool rivetRefStored;
  };
  const Row rows[] = {
      {-1, false, false, false, false, false}, {0, false, false, false, false, false},
      {1, false, true, false, false, false},   {2, true, true, false, false, false},
      {3, true, true, false, false, true},     {4, true, true, true, false, true},
      {5, true, true, true, true, true},       {9, true, true, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.minor);
    const std::vector<unsigned char> part = HandPart(1, row.minor, [&](ON_BinaryArchive& a) {
      a.WriteBool(false);
      for (int i = 0; i < 8; ++i) a.WriteInt(0);
      a.WriteInt(1);  // one Distance
      a.WriteUuid(TestId(1)), a.WriteBool(true), a.WriteUuid(TestId(2)), a.WriteUuid(TestId(3));
      a.WriteDouble(2.0), a.WriteVector(ON_3dVector(0, 1, 0));
      if (row.fixeds) a.WriteInt(0);
      if (row.rivets) {
        a.WriteInt(1);
        a.WriteUuid(TestId(4)), a.WriteBool(true), a.WriteUuid(TestId(5)), a.WriteUuid(TestId(6));
        a.WritePoint(ON_3dPoint(1, 2, 3)), a.WriteVector(ON_3dVector(0, 0, 1));
        if (row.rivetRefStored) a.WritePoint(ON_3dPoint(9, 9, 9));
      }
      if (row.rails) a.WriteInt(0);
      if (row.pinJoints) a.WriteInt(0);
      a.WriteInt(0);  // planarIKs
      a.WriteInt(1);  // one empty IKChain of mode 2, read as 0
      a.WriteUuid(TestId(7)), a.WriteBool(true), a.WriteInt(2), a.WriteInt(0);
      a.WriteUuid(TestId(8)), a.WriteUuid(TestId(9));
      a.WriteInt(0), a.WriteInt(0), a.WriteBool(false), a.WriteInt(0);
    });
    ASSERT_TRUE(ReadPart(part));
    const KinematicConstraintState& s = *KinematicConstraints::FindState(*doc);
    ASSERT_EQ(s.distances.size(), 1u);
    EXPECT_EQ(s.distances[0].distance, 2.0);
    ASSERT_EQ(s.rivets.size(), row.rivets ? 1u : 0u);
    if (row.rivets) {
      const ON_3dPoint expected = row.rivetRefStored ? ON_3dPoint(9, 9, 9) : ON_3dPoint(1, 3, 3);
      EXPECT_EQ(s.rivets[0].refPoint, expected);
    }
    ASSERT_EQ(s.ikChains.size(), 1u);
    EXPECT_EQ(s.ikChains[0].mode, 0);
    EXPECT_TRUE(s.ikChains[0].jointIds.empty());
  }
}

// Parts of minor 1 and 2 get a reference point one unit off the pin axis.
TEST_F(ConstraintTest, OldRivetsDeriveTheirReferencePoint) {
  const struct {
    ON_3dVector axis;
    ON_3dVector offset;
  } rows[] = {{ON_3dVector(0, 0, 1), ON_3dVector(0, 1, 0)},
              {ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)},
              {ON_3dVector(0, 0, 0), ON_3dVector(0, 1, 0)}};
  for (const auto& row : rows) {
    const std::vector<unsigned char> part = HandPart(1, 2, [&](ON_BinaryArchive& a) {
      a.WriteBool(false);
      for (int i = 0; i < 10; ++i) a.WriteInt(0);
      a.WriteInt(1);
      a.WriteUuid(TestId(4)), a.WriteBool(true), a.WriteUuid(TestId(5)), a.WriteUuid(TestId(6));
      a.WritePoint(ON_3dPoint(1, 1, 1)), a.WriteVector(row.axis);
      a.WriteInt(0), a.WriteInt(0);
    });
    ASSERT_TRUE(ReadPart(part));
    const RivetConstraint& rivet = KinematicConstraints::FindState(*doc)->rivets.at(0);
    EXPECT_EQ(rivet.refPoint, ON_3dPoint(1, 1, 1) + row.offset);
    EXPECT_EQ(rivet.pinAxis, row.axis);
  }
}

// The Look's axis and up hints are rebuilt from what the document holds now.
TEST_F(ConstraintTest, LookRecordsRebuildTheirUpHints) {
  const ON_UUID follower = AddBox(ON_3dPoint(0, 0, 0));
  XYZFrame frame;
  frame.hasPoint = frame.hasFrame = true;
  frame.point = ON_3dPoint(0.5, 0.5, 0.5);
  frame.frame = ON_Plane(frame.point, ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));  // X along world Y
  ASSERT_TRUE(BasePointInterop::WriteFrame(*doc, follower, frame));
  const ON_UUID bare = AddBox(ON_3dPoint(5, 0, 0));  // no base point: a default frame, nothing stored
  const struct {
    ON_UUID followerId;
    int storedAxis, axis;
    ON_3dVector up, secondary;
  } rows[] = {
      {follower, 7, 0, ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1)},
      {follower, 2, 2, ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1)},
      {follower, 1, 1, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)},
      {bare, 0, 0, ON_3dVector(0, 0, 1), ON_3dVector(0, 1, 0)},
  };
  for (const auto& row : rows) {
    LookConstraint look;
    look.followerId = row.followerId;
    look.lookAxis = row.storedAxis;
    KinematicConstraintState state;
    state.looks = {look};
    KinematicConstraints::GetOrCreateState(*doc) = state;
    ASSERT_TRUE(ReadPart(WritePart()));
    const LookConstraint& read = KinematicConstraints::FindState(*doc)->looks.at(0);
    EXPECT_EQ(read.lookAxis, row.axis);
    EXPECT_TRUE(read.upCaptured);
    EXPECT_LT((read.upHint - row.up).Length(), 1e-12);
    EXPECT_LT((read.upHintSecondary - row.secondary).Length(), 1e-12);
  }
  BasePointInterop::GetFrame(doc->LookupObject(bare), frame = XYZFrame());
  EXPECT_FALSE(frame.hasPoint);
}

// Damaged parts give false and leave the previous state as it was.
TEST_F(ConstraintTest, DamagedPartsKeepThePreviousState) {
  KinematicConstraints::GetOrCreateState(*doc) = EveryKindState();
  const std::vector<unsigned char> good = WritePart();
  const auto countsPart = [](int position, int count) {
    return HandPart(1, 5, [=](ON_BinaryArchive& a) {
      a.WriteBool(true);
      for (int i = 0; i < 15; ++i) a.WriteInt(i == position ? count : 0);
    });
  };
  struct Row {
    const char* name;
    std::vector<unsigned char> part;
  };
  std::vector<Row> rows = {
      {"negative count", countsPart(0, -1)},
      {"count over the bound", countsPart(14, 0x100001)},
      {"count over the bytes left", countsPart(2, 3)},
      {"major version 0", HandPart(0, 5, [](ON_BinaryArchive& a) { a.WriteBool(false); })},
      {"major version 2", HandPart(2, 5, [](ON_BinaryArchive& a) { a.WriteBool(false); })},
      // Every list read and bytes left over: another part's, not this one.
      {"a byte after the last list", HandPart(1, 5, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         for (int i = 0; i < 15; ++i) a.WriteInt(0);
         a.WriteChar(static_cast<char>(0));
       })},
      // A newer minor version than this reader writes: a record past the
      // last count, one too low, or a count one above the records.
      {"a newer minor version, a record past a count too low", HandPart(1, 6, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         for (int i = 0; i < 15; ++i) a.WriteInt(0);
         for (int i = 0; i < 128; ++i) a.WriteChar(static_cast<char>(0));
       })},
      {"a newer minor version, a count above the records", HandPart(1, 6, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         for (int i = 0; i < 15; ++i) a.WriteInt(i == 14 ? 1 : 0);
       })},
      {"the JX part, with a pin", HandPart(1, 0, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         a.WriteInt(0), a.WriteInt(1);
         for (int i = 0; i < 209; ++i) a.WriteChar(static_cast<char>(0x11));
         a.WriteInt(0);
       })},
  };
  // Each pose no writer makes, in turn in a different list that stores poses.
  const std::function<void(KinematicConstraintState&, const ON_Xform&)> places[] = {
      [](KinematicConstraintState& s, const ON_Xform& pose) { s.fixeds[0].pose = pose; },
      [](KinematicConstraintState& s, const ON_Xform& pose) { s.attaches[0].localPose = pose; },
      [](KinematicConstraintState& s, const ON_Xform& pose) { s.ikChains[0].boneLocalPoses[1] = pose; },
      [](KinematicConstraintState& s, const ON_Xform& pose) { s.planarIKs[0].endLocalPose = pose; },
  };
  size_t place = 0;
  for (const NotRigidPose& notRigid : NotRigidPoses()) {
    KinematicConstraintState& state = KinematicConstraints::GetOrCreateState(*doc);
    places[place++ % std::size(places)](state, notRigid.pose);
    rows.push_back({notRigid.name, WritePart()});
    state = EveryKindState();
  }
  std::vector<unsigned char> badSum = good;
  badSum[badSum.size() - 10] ^= 0x40;  // inside the last record's points
  rows.push_back({"bad checksum", badSum});
  // Cut short in the header and inside each record kind.
  for (size_t size = 1; size < good.size(); size += 7) rows.push_back({"truncated", {good.begin(), good.begin() + size}});

  const KinematicConstraintState before = *KinematicConstraints::FindState(*doc);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SCOPED_TRACE(row.part.size());
    EXPECT_FALSE(ReadPart(row.part));
    EXPECT_EQ(WritePart(), good);
    EXPECT_EQ(KinematicConstraints::FindState(*doc)->follows.size(), before.follows.size());
  }
}

TEST_F(ConstraintTest, CountAtTheBoundPassesTheBoundCheck) {
  // 0x100000 empty-chain records would need 70 MB: the bound passes and the
  // bytes left refuse it; 0x100000 at a list whose items fit is read.
  std::vector<unsigned char> bytes;
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.WriteInt(0x100000);
  for (int i = 0; i < 0x100000; ++i) archive.WriteChar(static_cast<char>(0));
  const std::vector<unsigned char> data = archive.ReleaseBuffer();
  ON_Read3dmBufferArchive in(data.size(), data.data(), false, 70, 0);
  int count = 0;
  EXPECT_TRUE(vorlane::constraints::ReadCount(in, count, 0x100000, 1));
  EXPECT_EQ(count, 0x100000);
  ON_Read3dmBufferArchive again(data.size(), data.data(), false, 70, 0);
  EXPECT_FALSE(vorlane::constraints::ReadCount(again, count, 0x100000, 2));
  ON_Read3dmBufferArchive over(data.size(), data.data(), false, 70, 0);
  EXPECT_FALSE(vorlane::constraints::ReadCount(over, count, 0xFFFFF, 1));
}

TEST_F(ConstraintTest, MissingPartErasesTheState) {
  KinematicConstraints::SetApplySuspended(*doc, true);
  EXPECT_TRUE(ReadPart({}));
  EXPECT_FALSE(KinematicConstraints::HasDocumentState(*doc));
}

TEST_F(ConstraintTest, ReadStateReplacesTheWholeEntry) {
  KinematicConstraintState& state = KinematicConstraints::GetOrCreateState(*doc);
  state = EveryKindState();
  state.lastAppliedTime = 2.0;
  state.poseCache[TestId(1)] = TestXform(1);
  state.appliedTransformCache[TestId(2)] = TestXform(2);
  const std::vector<unsigned char> part = WritePart();
  state.follows.clear();
  ASSERT_TRUE(ReadPart(part));
  const KinematicConstraintState& read = *KinematicConstraints::FindState(*doc);
  EXPECT_EQ(read.follows.size(), 1u);
  EXPECT_TRUE(std::isnan(read.lastAppliedTime));
  EXPECT_TRUE(read.poseCache.empty());
  EXPECT_TRUE(read.appliedTransformCache.empty());
}

// The stored examples of every minor version read, each list it holds with
// its one record, and write back as minor 5.
TEST_F(ConstraintTest, StoredPartsOfEveryMinorRead) {
  const int listsHeld[] = {11, 12, 13, 13, 14, 15};
  for (int minor = 0; minor <= 5; ++minor) {
    SCOPED_TRACE(minor);
    std::ifstream file(std::string(VORLANE_SOURCE_DIR "/fuzz/corpus/constraint_part/minor") + std::to_string(minor),
                       std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(ReadPart(bytes));
    int held = 0;
    KinematicConstraints::FindState(*doc)->ForEachList([&](const auto& list) { held += list.size() == 1 ? 1 : 0; });
    EXPECT_EQ(held, listsHeld[minor]);
    EXPECT_EQ(KinematicConstraints::IsApplySuspended(*doc), minor % 2 == 1);
    const std::vector<unsigned char> written = WritePart();
    ASSERT_TRUE(ReadPart(written));
    EXPECT_EQ(WritePart(), written);
  }
}
