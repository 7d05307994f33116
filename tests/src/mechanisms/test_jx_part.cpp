// The JX part: what is written reads back and writes the same bytes, and
// a damaged part is refused with the document left without JX state.
#include <functional>

#include "jx_test_support.h"

namespace {

// A state with one record of each kind, every stored field away from its default.
JXConstraintState EveryRecord() {
  JXConstraintState s;
  s.stopped = true;
  s.fixed.push_back({TestId(1), false, TestId(2), TestXform(0.5)});
  JXPinConstraint pin = TestPin(TestId(3), TestId(4), TestId(5));
  pin.marker = TestId(6);
  pin.sideA = {ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 0), ON_3dPoint(4, 5, 6)};
  pin.sideB = {ON_3dPoint(-1, -2, -3), ON_3dVector(1, 0, 0), ON_3dPoint::UnsetPoint};
  s.pins.push_back(pin);
  s.sliders.push_back({TestId(7), true, TestId(8), TestId(9), false, ON_3dPoint(7, 8, 9), ON_3dVector(0, 0, -1),
                       ON_3dPoint(1, 1, 1)});
  return s;
}

std::vector<unsigned char> HandPart(int major, int minor, const std::function<void(ON_BinaryArchive&)>& content) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, minor);
  content(archive);
  archive.EndWrite3dmChunk();
  return archive.ReleaseBuffer();
}

void WriteBytes(ON_BinaryArchive& a, int count) {
  for (int i = 0; i < count; ++i) a.WriteChar(static_cast<char>(0));
}

}  // namespace

TEST_F(JXTest, PartWritesReadsAndWritesTheSameBytes) {
  State() = EveryRecord();
  State().pins[0].orientationKnown = true;
  const std::vector<unsigned char> first = WriteJX();
  JXConstraints::ClearDocument(*doc);
  ASSERT_TRUE(ReadJX(first));
  EXPECT_EQ(WriteJX(), first);
  const JXConstraintState& read = *JXConstraints::FindState(*doc);
  EXPECT_TRUE(read.stopped);
  EXPECT_FALSE(read.fixed[0].enabled);
  EXPECT_EQ(read.pins[0].sideA.referencePoint, ON_3dPoint(4, 5, 6));
  EXPECT_FALSE(read.pins[0].sideB.referencePoint.IsValid());
  // Orientation is not stored; the topology is rebuilt at once.
  EXPECT_FALSE(read.pins[0].orientationKnown);
  EXPECT_FALSE(read.topologyDirty);
  EXPECT_NE(read.pins[0].slotA, 0u);
  EXPECT_FALSE(read.sliders[0].lockTwist);
}

TEST_F(JXTest, EmptyDocumentWritesAnEmptyStateThatReadsBack) {
  const std::vector<unsigned char> empty = WriteJX();
  const std::vector<unsigned char> expected = HandPart(1, 0, [](ON_BinaryArchive& a) {
    a.WriteBool(false);
    for (int i = 0; i < 3; ++i) a.WriteInt(0);
  });
  EXPECT_EQ(empty, expected);
  EXPECT_FALSE(JXConstraints::HasDocumentState(*doc));
  ASSERT_TRUE(ReadJX(empty));
  EXPECT_TRUE(JXConstraints::HasDocumentState(*doc));
  EXPECT_FALSE(JXConstraints::HasAnyConstraint(*doc));
}

TEST_F(JXTest, ReadReplacesTheStateAndAnyMinorOfMajorOneReads) {
  State().fixed.push_back({TestId(40), true, TestId(41), TestXform(1)});
  const std::vector<unsigned char> later = HandPart(1, 5, [](ON_BinaryArchive& a) {
    a.WriteBool(true);
    for (int i = 0; i < 3; ++i) a.WriteInt(0);
  });
  ASSERT_TRUE(ReadJX(later));
  EXPECT_TRUE(JXConstraints::IsStopped(*doc));
  EXPECT_FALSE(JXConstraints::HasAnyConstraint(*doc));
  // Nothing where the part would stand: a model saved without it.
  State().fixed.push_back({});
  ASSERT_TRUE(ReadJX({}));
  EXPECT_FALSE(JXConstraints::HasDocumentState(*doc));
}

TEST_F(JXTest, DamagedPartsAreRefusedAndLeaveNoState) {
  State() = EveryRecord();
  const std::vector<unsigned char> good = WriteJX();
  struct Row {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  const auto counts = [](int fixed, int pins, int sliders, int recordBytes) {
    return HandPart(1, 0, [=](ON_BinaryArchive& a) {
      a.WriteBool(false);
      a.WriteInt(fixed);
      WriteBytes(a, fixed > 0 ? recordBytes : 0);
      if (fixed == 0) {
        a.WriteInt(pins);
        WriteBytes(a, pins > 0 ? recordBytes : 0);
        if (pins == 0) {
          a.WriteInt(sliders);
          WriteBytes(a, sliders > 0 ? recordBytes : 0);
        }
      }
    });
  };
  std::vector<unsigned char> badChecksum = good;
  badChecksum[badChecksum.size() - 6] ^= 0x40;  // inside the last record, before the checksum
  std::vector<Row> rows = {
      {"major 2", HandPart(2, 0, [](ON_BinaryArchive& a) { a.WriteBool(false); })},
      {"negative fixed count", counts(-1, 0, 0, 0)},
      {"count over the bound", counts(0x100001, 0, 0, 0)},
      {"fixed count over the bytes left", counts(2, 0, 0, 161)},
      {"pin count over the bytes left", counts(0, 3, 0, 2 * 209)},
      {"slider count over the bytes left", counts(0, 0, 2, 122)},
      {"truncated fixed record", counts(1, 0, 0, 160)},
      {"truncated pin record", counts(0, 1, 0, 208)},
      {"truncated slider record", counts(0, 0, 1, 121)},
      {"bad checksum", badChecksum},
      {"cut short", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)},
      // Every list read and bytes left over: another part's, not this one.
      {"a byte after the last list", HandPart(1, 0, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         for (int i = 0; i < 3; ++i) a.WriteInt(0);
         a.WriteChar(static_cast<char>(0));
       })},
      // A newer minor version than this reader writes: a slider past a
      // count one too low, or a count one above the sliders.
      {"a newer minor version, a slider past a count too low", HandPart(1, 1, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         for (int i = 0; i < 3; ++i) a.WriteInt(0);
         WriteBytes(a, 122);
       })},
      {"a newer minor version, a count above the sliders", HandPart(1, 1, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         a.WriteInt(0), a.WriteInt(0), a.WriteInt(2);
         WriteBytes(a, 122);
       })},
      {"the kinematic constraint part", HandPart(1, 5, [](ON_BinaryArchive& a) {
         a.WriteBool(false);
         for (int i = 0; i < 15; ++i) a.WriteInt(0);
       })},
  };
  for (const NotRigidPose& notRigid : NotRigidPoses()) {
    State().fixed[0].bindXform = notRigid.pose;
    rows.push_back({notRigid.name, WriteJX()});
  }
  for (const Row& row : rows) {
    State() = EveryRecord();
    EXPECT_FALSE(ReadJX(row.bytes)) << row.what;
    EXPECT_FALSE(JXConstraints::HasDocumentState(*doc)) << row.what;
  }
  ASSERT_TRUE(ReadJX(good));
}

TEST_F(JXTest, ValueReadersStopAtTheFirstMissingValue) {
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  for (int i = 0; i < 5; ++i) out.WriteDouble(10 + i);
  for (const int count : {-1, 0x100000, 0x100001}) out.WriteInt(count);
  const std::vector<unsigned char> bytes = out.ReleaseBuffer();
  ON_Read3dmBufferArchive in(bytes.size() - 12, bytes.data(), false, 70, 0);
  ON_Xform x;
  EXPECT_FALSE(ReadXform16(in, x));
  EXPECT_EQ(x[0][3], 13);
  EXPECT_EQ(x[1][0], 14);
  EXPECT_EQ(x[1][1], 1);
  EXPECT_EQ(x[3][2], 0);

  ON_Read3dmBufferArchive counts(12, bytes.data() + 40, false, 70, 0);
  int count = 7;
  EXPECT_FALSE(ReadBoundedCount(counts, count, kJXMaxStoredCount));
  EXPECT_TRUE(ReadBoundedCount(counts, count, kJXMaxStoredCount));
  EXPECT_EQ(count, 0x100000);
  EXPECT_FALSE(ReadBoundedCount(counts, count, kJXMaxStoredCount));
  EXPECT_FALSE(ReadBoundedCount(counts, count, kJXMaxStoredCount));
  EXPECT_EQ(count, 0);

  ON_Read3dmBufferArchive two(16, bytes.data(), false, 70, 0);
  ON_3dPoint p(9, 9, 9);
  EXPECT_FALSE(ReadPoint3(two, p));
  EXPECT_EQ(p, ON_3dPoint(9, 9, 9));
}

// The objects come before the part: a read takes the poses they were read at
// as those of the last solve, so the first move after opening is a change.
TEST_F(JXTest, ReadTakesTheObjectsPosesAsTheLastSolvesAndAnEditKeepsThem) {
  const ON_UUID ground = AddFramed(ON_3dPoint(0, 0, 0)), arm = AddFramed(ON_3dPoint(2, 0, 0), kY, -kX);
  const ON_UUID marker = AddFramed(ON_3dPoint(1, 0, 0));
  Fix(ground);
  Pin(ground, arm, marker);
  State().pins.push_back(TestPin(TestId(50), arm, TestId(51)));  // a body with no object
  const std::vector<unsigned char> part = WriteJX();
  JXConstraints::ClearDocument(*doc);
  ASSERT_TRUE(ReadJX(part));
  const JXConstraintState& read = *JXConstraints::FindState(*doc);
  ASSERT_EQ(read.poseCache.size(), 3u);
  for (const ON_UUID& id : {ground, arm, marker}) {
    ON_Xform pose;
    ASSERT_TRUE(vorlane::mechanisms::ReadJXPose(*doc, id, pose));
    ASSERT_EQ(read.poseCache.count(id), 1u);
    EXPECT_FALSE(vorlane::mechanisms::XformsDiffer(read.poseCache.at(id), pose, 0));
  }
  EXPECT_FALSE(read.solveDue);
  // An edit keeps those poses as the baseline and asks for a solve; an
  // object the cache did not know joins it as it is now.
  const ON_UUID tip = AddFramed(ON_3dPoint(4, 0, 0)), elbow = AddFramed(ON_3dPoint(3, 0, 0));
  const ON_Xform armBefore = read.poseCache.at(arm);
  Pin(arm, tip, elbow);
  EXPECT_TRUE(read.solveDue);
  EXPECT_EQ(read.poseCache.size(), 5u);
  EXPECT_FALSE(vorlane::mechanisms::XformsDiffer(read.poseCache.at(arm), armBefore, 0));
  EXPECT_EQ(read.poseCache.count(tip), 1u);
}
