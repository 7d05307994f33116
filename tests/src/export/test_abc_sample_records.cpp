// The export's sample records: their defaults and independent copies.
#include <gtest/gtest.h>

#include <string>

#include "export/AbcSampleRecords.h"
#include "export_test_support.h"

namespace {

// Compares exactly, so only the literal 1, 0, 0, 0 passes; the negated quaternion, which stands
// for the same rotation, does not.
bool IsIdentity(const ON_Quaternion& q) { return q.a == 1.0 && q.b == 0.0 && q.c == 0.0 && q.d == 0.0; }

}  // namespace

TEST(AbcSampleRecords, DefaultsAreTheRestPoseWithoutMeshOrFlags) {
  const AbcSampleMesh s;
  EXPECT_EQ(s.time, 0.0);
  EXPECT_TRUE(s.transform.IsIdentity());
  EXPECT_EQ(s.pivot, ON_3dPoint::Origin);
  EXPECT_EQ(s.localTranslation, ON_3dVector::ZeroVector);
  EXPECT_TRUE(IsIdentity(s.localRotation));
  EXPECT_TRUE(IsIdentity(s.worldRotation));
  EXPECT_EQ(s.localScale, ON_3dVector(1, 1, 1));
  EXPECT_EQ(s.worldScale, ON_3dVector(1, 1, 1));
  EXPECT_EQ(s.worldPosition, ON_3dPoint::Origin);
  EXPECT_EQ(s.reservedCount, 1);
  EXPECT_EQ(s.reservedValue, 0.0);
  EXPECT_EQ(s.mesh.VertexCount(), 0);
  EXPECT_EQ(s.maxDeviation, 0.0);
  // The seven flags are copied into one list, so a failure here does not say which of them was
  // set.
  for (bool flag : {s.hasTransform, s.isDriven, s.reservedFlag, s.hasMesh, s.isRigidSample,
                    s.hasDeformation, s.topologyChanged})
    EXPECT_FALSE(flag);

  const AbcAnimatedObject o;
  EXPECT_TRUE(ON_UuidIsNil(o.id));
  EXPECT_TRUE(o.name.IsEmpty());
  EXPECT_TRUE(o.layerPath.IsEmpty());
  EXPECT_FALSE(o.historyDriven);
  EXPECT_FALSE(o.hasBaseFrame);
  EXPECT_EQ(o.pivot, ON_3dPoint::Origin);
  EXPECT_EQ(o.baseFrame.origin, ON_3dPoint::Origin);
  EXPECT_EQ(o.baseFrame.zaxis, ON_3dVector::ZAxis);
  EXPECT_EQ(o.referenceMesh.VertexCount(), 0);
  EXPECT_EQ(o.samples.Count(), 0);
}

// Checks both ways of copying: the copy constructor by changing the copy and reading the source,
// the assignment by changing the source and reading the assigned object.
TEST(AbcSampleRecords, ACopyWithAHundredSamplesIsIndependentOfItsSource) {
  AbcAnimatedObject source;
  source.id = ON_CreateUuid();
  source.name = L"Gear";
  source.referenceMesh = export_test::UnitQuad();
  for (int i = 0; i < 100; ++i) {
    AbcSampleMesh& s = source.samples.AppendNew();
    s.time = i / 30.0;
    s.hasMesh = true;
    s.mesh = export_test::UnitQuad();
    // Gives each sample a height of its own, so a mixed-up or shared mesh shows: sample 57 must
    // read 57.
    s.mesh.m_V[2].z = i;
  }
  AbcAnimatedObject copy(source);
  ASSERT_EQ(copy.samples.Count(), 100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(copy.samples[i].mesh.VertexCount(), 4) << i;
    EXPECT_EQ(copy.samples[i].mesh.m_V[2].z, i) << i;
  }
  copy.name = L"Other";
  copy.referenceMesh.m_V[0].x = 42;
  // Sample 57 is changed before the removal below, which shifts the rest down: afterwards index 57
  // of the copy is the source's sample 58.
  copy.samples[57].mesh.m_V[2].z = -1;
  copy.samples[57].hasDeformation = true;
  copy.samples.Remove(0);
  EXPECT_EQ(std::wstring(source.name.Array()), L"Gear");
  EXPECT_EQ(source.referenceMesh.m_V[0].x, 0.0);
  ASSERT_EQ(source.samples.Count(), 100);
  EXPECT_EQ(source.samples[57].mesh.m_V[2].z, 57.0);
  EXPECT_FALSE(source.samples[57].hasDeformation);

  AbcAnimatedObject assigned;
  assigned = source;
  // The quad uses vertices 0 to 3, so index 4 adds a fifth; a shared vertex array would show 5 in
  // the assigned object.
  source.samples[3].mesh.SetVertex(4, ON_3dPoint(9, 9, 9));
  EXPECT_EQ(assigned.samples[3].mesh.VertexCount(), 4);
  EXPECT_EQ(assigned.id, source.id);
}
