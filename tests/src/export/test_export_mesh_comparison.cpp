// How a sampled mesh is compared with a record's reference mesh, vertex
// offsets applied to a reference, and the node names of records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "export/ExportReferenceMeshes.h"
#include "export/ExportSampleMeshes.h"
#include "export/AbcSampleRecords.h"

#include "export_test_support.h"

using export_test::kInf;
using export_test::kNaN;
using export_test::UnitQuad;

namespace {



// Fresh copies of a unit quad are each changed in a known way, then compared with the untouched
// quad. The topology and deviation functions are tested directly first, then ClassifySampleMesh,
// which turns such differences into sample flags and a stored mesh, and PreferAlternativeMesh,
// which chooses between two candidates. A vertex count that does not match is expressed as an
// infinite deviation. Vertex offsets and node names are tested separately and share nothing with
// the comparison but the quad.
struct ChangeRow {
  const char* name;
  void (*change)(ON_Mesh&);
  bool sameTopology;
  double deviation;
};

// The deviation is the largest single displacement, not a sum: moves of 3 and 4 give 4. It looks
// at vertices only, so a missing or reordered face breaks the topology and still gives 0. A vertex
// that is not finite is skipped, which leaves the 0.5 of vertex 3.
const ChangeRow kChanges[] = {
    {"unchanged", [](ON_Mesh&) {}, true, 0.0},
    {"moved within the tolerance", [](ON_Mesh& m) { m.m_V[1].x += 0.00009; }, true, 0.00009},
    {"moved by 2e-4", [](ON_Mesh& m) { m.m_V[1].y += 0.0002; }, true, 0.0002},
    {"largest of several moves", [](ON_Mesh& m) { m.m_V[0].z = 3; m.m_V[3].z = 4; }, true, 4.0},
    {"a vertex more", [](ON_Mesh& m) { m.SetVertex(4, ON_3dPoint(2, 2, 0)); }, false, kInf},
    {"a face less", [](ON_Mesh& m) { m.m_F.pop_back(); }, false, 0.0},
    {"a face listed in another order", [](ON_Mesh& m) { m.m_F[1].vi[0] = 2; m.m_F[1].vi[1] = 3; m.m_F[1].vi[2] = m.m_F[1].vi[3] = 0; },
     false, 0.0},
    {"empty", [](ON_Mesh& m) { m = ON_Mesh(); }, false, kInf},
    {"a vertex not finite is left out", [](ON_Mesh& m) { m.m_V[2].x = kNaN; m.m_V[3].y += 0.5; }, true, 0.5},
};

void ExpectDeviation(double actual, double expected, const char* row) {
  // Infinity minus infinity is not a number, so a near comparison cannot be relied on for it and
  // equality is used.
  if (std::isinf(expected))
    EXPECT_EQ(actual, kInf) << row;
  else
    EXPECT_NEAR(actual, expected, 1e-12) << row;
}

}  // namespace

TEST(ExportMeshComparison, TopologyAndDeviationOfChangedMeshes) {
  const ON_Mesh reference = UnitQuad();
  for (const ChangeRow& row : kChanges) {
    ON_Mesh sample = reference;
    row.change(sample);
    EXPECT_EQ(SameTopology(reference, sample), row.sameTopology) << row.name;
    // No deviation can be negative, so a call that fails to write its result is noticed.
    double deviation = -1.0;
    const bool differs = MaxVertexDeviation(reference, sample, kAbcDeformationTolerance, deviation);
    ExpectDeviation(deviation, row.deviation, row.name);
    // The limit itself does not count as different, and an infinite deviation does. The two rows
    // that change only faces return false here, so a caller needs SameTopology as well to notice
    // them.
    EXPECT_EQ(differs, row.deviation > kAbcDeformationTolerance) << row.name;
  }
  EXPECT_FALSE(SameTopology(ON_Mesh(), ON_Mesh())) << "meshes without vertices have no topology to share";
}

TEST(ExportMeshComparison, AToleranceThatIsNotPositiveCountsAsZero) {
  const ON_Mesh reference = UnitQuad();
  ON_Mesh moved = reference;
  moved.m_V[0].x += 1e-9;
  // Taken literally, an infinite tolerance would accept any move; it counts as zero like the
  // others, so a shift of 1e-9 is reported. An unmoved mesh still passes, because 0 is not greater
  // than 0.
  for (double tolerance : {0.0, -1.0, kNaN, kInf}) {
    double deviation = 0.0;
    EXPECT_TRUE(MaxVertexDeviation(reference, moved, tolerance, deviation)) << tolerance;
    EXPECT_NEAR(deviation, 1e-9, 1e-15);
    EXPECT_FALSE(MaxVertexDeviation(reference, reference, tolerance, deviation)) << "no displacement, " << tolerance;
  }
}

// A mesh that is not stored leaves a deviation of 0 in the sample, even though the vertex moved by
// 0.00009. Forcing the same mesh stores it and records the 0.00009.
TEST(ExportMeshComparison, ASampleKeepsItsMeshOnlyWhenItDiffersOrIsForced) {
  struct Row {
    const char* name;
    void (*change)(ON_Mesh&);
    bool forced;
    bool stored;
    bool topologyChanged;
    double deviation;
  } rows[] = {
      {"within 1e-4", [](ON_Mesh& m) { m.m_V[1].x += 0.00009; }, false, false, false, 0.0},
      {"within 1e-4 but forced", [](ON_Mesh& m) { m.m_V[1].x += 0.00009; }, true, true, false, 0.00009},
      {"one vertex moved by 2e-4", [](ON_Mesh& m) { m.m_V[2].z += 0.0002; }, false, true, false, 0.0002},
      {"another vertex count", [](ON_Mesh& m) { m.SetVertex(4, ON_3dPoint(5, 5, 5)); }, false, true, true, kInf},
  };
  AbcAnimatedObject record;
  record.referenceMesh = UnitQuad();
  for (const Row& row : rows) {
    ON_Mesh mesh = record.referenceMesh;
    row.change(mesh);
    AbcSampleMesh sample;
    ClassifySampleMesh(record, sample, mesh, row.forced);
    EXPECT_EQ(sample.hasMesh, row.stored) << row.name;
    EXPECT_EQ(sample.hasDeformation, row.stored) << row.name;
    EXPECT_EQ(sample.topologyChanged, row.topologyChanged) << row.name;
    ExpectDeviation(sample.maxDeviation, row.deviation, row.name);
    EXPECT_EQ(sample.mesh.VertexCount(), row.stored ? mesh.VertexCount() : 0) << row.name;
  }

  // Without a reference only the forced flag decides.
  AbcAnimatedObject empty;
  // With no reference there is nothing to measure against, so even the forced sample reports
  // unchanged topology and a deviation of 0, not infinity.
  AbcSampleMesh unforced, forced;
  ClassifySampleMesh(empty, unforced, UnitQuad(), false);
  ClassifySampleMesh(empty, forced, UnitQuad(), true);
  EXPECT_FALSE(unforced.hasMesh);
  EXPECT_TRUE(forced.hasMesh);
  EXPECT_FALSE(forced.topologyChanged);
  EXPECT_EQ(forced.maxDeviation, 0.0);
}

TEST(ExportMeshComparison, VertexOffsetsMoveTheVerticesTheyAreValidFor) {
  const ON_Mesh base = UnitQuad();
  ON_Mesh out;
  EXPECT_FALSE(ApplyVertexOffsets(base, {ON_3dVector(1, 0, 0)}, out)) << "too few offsets";
  EXPECT_FALSE(ApplyVertexOffsets(ON_Mesh(), {}, out)) << "no vertices";
  // Offsets pair with vertices by index, one for each. The second is not a number and leaves
  // vertex 1 in place without stopping the others: vertex 3 still goes from (0, 1, 0) to (0, 3,
  // 0).
  const std::vector<ON_3dVector> offsets = {ON_3dVector(0, 0, 1), ON_3dVector(kNaN, 0, 0), ON_3dVector::ZeroVector,
                                            ON_3dVector(0, 2, 0)};
  ASSERT_TRUE(ApplyVertexOffsets(base, offsets, out));
  ASSERT_EQ(out.VertexCount(), 4);
  EXPECT_EQ(out.m_V[0], ON_3dPoint(0, 0, 1));
  EXPECT_EQ(out.m_V[1], base.m_V[1]) << "an offset that is not valid leaves its vertex";
  EXPECT_EQ(out.m_V[3], ON_3dPoint(0, 3, 0));
  EXPECT_TRUE(SameTopology(base, out));
}

TEST(ExportMeshComparison, NodeNamesAreAsciiWithAnIdSuffixWhenCharactersWereLost) {
  // The suffix is the last eight hex digits of this id in lower case, 9abcdef0. Spaces, dots and
  // exclamation marks become underscores without a suffix; a tab or a non-ASCII letter brings one,
  // as does falling back from an empty name. Underscore runs shrink to one and are trimmed at the
  // ends, so "  __x.y!  " becomes x_y. A null or nil id gives no suffix, and a null or empty
  // fallback becomes Object.
  const ON_UUID id = ON_UuidFromString(L"12345678-9ABC-DEF0-1234-56789ABCDEF0");
  struct Row {
    const wchar_t* name;
    const wchar_t* fallback;
    const ON_UUID* id;
    const wchar_t* expected;
  } rows[] = {
      {L"Wheel 01", L"Object", &id, L"Wheel_01"},
      {L"a--b__c", L"Object", &id, L"a--b_c"},
      {L"  __x.y!  ", L"Object", &id, L"x_y"},
      {L"", L"Object", &id, L"Object_9abcdef0"},
      {L"   ", L"Object", &id, L"Object_9abcdef0"},
      {L"R\u00e4der", L"Object", &id, L"R_der_9abcdef0"},
      {L"tab\there", L"Object", &id, L"tab_here_9abcdef0"},
      {L"", nullptr, nullptr, L"Object"},
      {L"", L"", &ON_nil_uuid, L"Object"},
      {L"\u00e4", L"Piece", nullptr, L"Piece"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(SanitizeNodeName(ON_wString(row.name), row.fallback, row.id), std::wstring(row.expected))
        << std::wstring(row.name).size();
}

TEST(ExportMeshComparison, TheSecondCandidateMeshWinsOnlyWhenItDepartsFurther) {
  const ON_Mesh reference = UnitQuad();
  // Only vertex 2 is raised, so the deviation of a lifted mesh equals dz.
  const auto lifted = [&](double dz) {
    ON_Mesh m = reference;
    m.m_V[2].z += dz;
    return m;
  };
  ON_Mesh grown = reference;
  grown.SetVertex(4, ON_3dPoint(3, 3, 3));
  struct Row {
    const char* name;
    ON_Mesh primary, alternative;
    bool alternativeWins;
  } rows[] = {
      {"both equal the reference", reference, reference, false},
      {"the alternative departs further", lifted(0.1), lifted(0.5), true},
      {"further by no more than the tolerance", lifted(0.1), lifted(0.1 + 0.00009), false},
      {"the primary departs further", lifted(0.5), lifted(0.1), false},
      {"the alternative has another topology", lifted(0.1), grown, true},
      {"both have another topology", grown, grown, false},
  };
  // The alternative must lead by more than the tolerance: 0.10009 against 0.1 is not enough.
  // Another topology beats a finite deviation, but when both candidates have one the primary
  // stays.
  for (const Row& row : rows) EXPECT_EQ(PreferAlternativeMesh(reference, row.primary, row.alternative), row.alternativeWins) << row.name;
  EXPECT_FALSE(PreferAlternativeMesh(ON_Mesh(), reference, grown)) << "without a reference the first stays";
}
