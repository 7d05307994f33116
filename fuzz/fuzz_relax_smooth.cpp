// libFuzzer target: the relax engine on arbitrary meshes. Byte 0: bit 0 pins
// the boundary, bits 1 to 4 the sweep count; byte 1: the strength in 1/255.
// Then a vertex count byte, that many vertices (three doubles each, any bits:
// NaN and infinities included) as far as the bytes go, and the rest as faces
// of four 16-bit signed corner indices (out of range and repeated corners
// included; equal last two corners make a triangle). The promises: the
// topology lists only in-range, ascending, distinct neighbours; smoothing
// either fails and leaves its output alone, or gives a valid mesh of the same
// vertex count with finite vertices, its pinned boundary unmoved; a bake
// either fails and leaves the track alone, or writes keys of finite offsets
// that end on the smoothed shape.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "animation/AnimationTrack.h"
#include "rhinoSdk.h"
#include "simulation/RelaxMesh.h"
#include "simulation/SimulationParams.h"

namespace {

void CheckTopology(const ON_Mesh& mesh, const MeshTopology& t) {
  const int v = mesh.VertexCount();
  if (t.VertexCount() != v || (int)t.offsets.size() != v + 1 || t.offsets[0] != 0) __builtin_trap();
  for (int k = 0; k < v; ++k) {
    if (t.offsets[(size_t)k + 1] < t.offsets[(size_t)k]) __builtin_trap();
    for (int i = t.offsets[(size_t)k]; i < t.offsets[(size_t)k + 1]; ++i) {
      const int n = t.neighbours[(size_t)i];
      if (n < 0 || n >= v) __builtin_trap();
      if (i > t.offsets[(size_t)k] && t.neighbours[(size_t)i - 1] >= n) __builtin_trap();
    }
  }
  if ((size_t)t.offsets[(size_t)v] != t.neighbours.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool pin = (data[0] & 1) != 0;
  const int iterations = (data[0] >> 1) & 15;
  const double strength = data[1] / 255.0;
  std::size_t at = 3;
  ON_Mesh mesh;
  for (int i = 0; i < data[2] && at + 3 * sizeof(double) <= size; ++i, at += 3 * sizeof(double)) {
    double xyz[3];
    std::memcpy(xyz, data + at, sizeof(xyz));
    mesh.m_V.emplace_back(xyz[0], xyz[1], xyz[2]);
  }
  for (; at + 8 <= size; at += 8) {
    std::int16_t corners[4];
    std::memcpy(corners, data + at, sizeof(corners));
    ON_MeshFace f;
    for (int c = 0; c < 4; ++c) f.vi[c] = corners[c];
    mesh.m_F.push_back(f);
  }

  MeshTopology topology;
  BuildMeshTopology(mesh, topology);
  CheckTopology(mesh, topology);

  const ON_3dPoint marker(7, 7, 7);
  ON_Mesh output;
  output.m_V.push_back(marker);
  if (!SmoothMeshLaplacian(mesh, output, iterations, strength, pin)) {
    if (output.m_V.size() != 1 || output.m_V[0] != marker) __builtin_trap();
    return 0;
  }
  if (!output.IsValid() || output.VertexCount() != mesh.VertexCount() || output.FaceCount() != mesh.FaceCount())
    __builtin_trap();
  for (size_t k = 0; k < output.m_V.size(); ++k) {
    if (!output.m_V[k].IsValid()) __builtin_trap();
    if (pin && topology.boundary[k] && output.m_V[k] != mesh.m_V[k]) __builtin_trap();
  }

  // The bake of the same mesh: a short clip at 24 frames per second.
  AnimationTrack track(ON_nil_uuid, 1);
  track.SetMeshSnapshot(mesh);
  RelaxParams params;
  params.iterations = iterations;
  params.strength = strength;
  params.pinBoundary = pin;
  params.duration = 0.1;
  if (!BakeRelaxAnimation(track, 0.0, 24.0, params)) {
    if (!track.Keyframes().empty()) __builtin_trap();
    return 0;
  }
  ON_Mesh base(mesh);
  base.Compact();
  ON_Mesh relaxed;
  if (!SmoothMeshLaplacian(base, relaxed, iterations, strength, pin)) __builtin_trap();
  const std::vector<AnimationKeyframe>& keys = track.Keyframes();
  if (keys.size() != 3) __builtin_trap();  // round(0.1 x 24) + 1
  for (const AnimationKeyframe& key : keys) {
    if (key.VertexOffsets().size() != base.m_V.size()) __builtin_trap();
    for (const ON_3dVector& offset : key.VertexOffsets())
      if (!offset.IsValid()) __builtin_trap();
  }
  // The last key lands on the smoothed shape, up to the rounding of b + (r - b) - b.
  for (size_t k = 0; k < base.m_V.size(); ++k) {
    const ON_3dPoint reached = base.m_V[k] + keys.back().VertexOffsets()[k];
    for (int c = 0; c < 3; ++c) {
      const double scale = 1.0 + std::fabs(base.m_V[k][c]) + std::fabs(relaxed.m_V[k][c]);
      if (!(std::fabs(reached[c] - relaxed.m_V[k][c]) <= 1e-12 * scale)) __builtin_trap();
    }
  }
  return 0;
}
