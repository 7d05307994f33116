/*
 * Measures how far a sample mesh departs from its reference, pairing vertices by index, and stores
 * the outcome in the sample's record. The topology test comes first, because distances mean
 * something only when counts and face lists agree.
 */
#include "export/abc/AbcSampleRecords.h"

#include <cmath>
#include <limits>

namespace {

// A reference without vertices or without faces matches nothing, not even an equally empty sample.
bool SameTopology(const ON_Mesh& reference, const ON_Mesh& sample) {
  if (reference.VertexCount() == 0 || reference.FaceCount() == 0) return false;
  if (reference.VertexCount() != sample.VertexCount() || reference.FaceCount() != sample.FaceCount()) return false;
  for (int i = 0; i < reference.FaceCount(); ++i)
    if (!(reference.m_F[static_cast<size_t>(i)] == sample.m_F[static_cast<size_t>(i)])) return false;
  return true;
}

}  // namespace

AbcMeshDeviation CompareWithReferenceMesh(const ON_Mesh& reference, const ON_Mesh& sample) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  AbcMeshDeviation deviation;
  if (!SameTopology(reference, sample)) {
    deviation.topologyChanged = true;
    deviation.hasDeformation = true;
    deviation.maxDeviation = kInfinity;
    return deviation;
  }
  for (size_t i = 0; i < sample.m_V.size(); ++i) {
    const ON_3dPoint& a = reference.m_V[i];
    const ON_3dPoint& b = sample.m_V[i];
    const double distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    // A NaN would lose the > comparison below and go unnoticed, so it is turned into infinity,
    // which no later vertex could exceed.
    if (!std::isfinite(distance)) {
      deviation.maxDeviation = kInfinity;
      break;
    }
    if (distance > deviation.maxDeviation) deviation.maxDeviation = distance;
  }
  // The test is strict: a largest distance equal to the tolerance is not a deformation.
  deviation.hasDeformation = deviation.maxDeviation > kAbcDeformationTolerance;
  return deviation;
}

void MarkSampleDeformation(const ON_Mesh& reference, AbcSampleMesh& sample) {
  const AbcMeshDeviation deviation = CompareWithReferenceMesh(reference, sample.mesh);
  sample.hasDeformation = deviation.hasDeformation;
  sample.topologyChanged = deviation.topologyChanged;
  sample.maxDeviation = deviation.maxDeviation;
}
