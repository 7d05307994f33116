#pragma once
// BakeCaptiveProxy: the captives of morph cages baked into hidden proxies on
// the layer "TMN_Proxy". Each proxy is its captive deformed by the cage at
// time 0, linked back by "Tamsorin.ProxySourceId", with a Keyframe track
// keyed at every sample time (a whole curve, surface, B-rep or SubD per key,
// or one offset per mesh vertex) and a clip, so that the timeline plays the
// cached deformation. Everything is read and checked before the document
// changes; the proxies, tracks and clips are then one undo step.
#include <cstdint>
#include <vector>

#include "evaluation/PoseHelpers.h"
#include "on_brep.h"
#include "on_mesh.h"
#include "on_nurbscurve.h"
#include "on_nurbssurface.h"
#include "on_subd.h"
#include "on_uuid.h"
#include "rh_command.h"

class AnimationManager;
class CRhinoDoc;
class CRhinoObject;
class ON_SpaceMorph;

// What a proxy's keys carry (the stored deformation payload kinds).
enum ProxyPayloadKind : int {
  kProxyMeshOffsets = 0,
  kProxyCurveSnapshot = 1,
  kProxySurfaceSnapshot = 2,
  kProxyBrepSnapshot = 3,
  kProxySubDSnapshot = 4,
};

// A bake refuses more sample times, or more keys x points (control points,
// SubD or mesh vertices) in all, before it changes anything: beyond them
// the keys alone would not fit in memory, let alone their undo copies.
inline constexpr std::size_t kMaxProxyBakeSamples = 100000;
inline constexpr std::uint64_t kMaxProxyBakeKeyPoints = 64ull * 1024 * 1024;
// Two sample or key times closer than this are one time.
inline constexpr double kProxySampleTimeTolerance = 1e-8;

// "CurveSnapshot", "SurfaceSnapshot", "BrepSnapshot", "SubDSnapshot"; any other value "MeshOffsets".
const wchar_t* PayloadKindName(int kind);
// Curve, surface, B-rep or SubD object (tested in that order); anything else
// is baked as mesh offsets.
int ClassifyProxyPayload(const CRhinoObject& object);
// A frame rate that is not finite or not above 0 bakes at 30.
double ProxyBakeFrameRate(double fps);

// The times a bake samples, from 0 to end: i / fps below end, end itself,
// and each key time within [0, end] (1e-8 of slack, clamped); sorted, a
// time within 1e-8 of the one kept before it dropped, 0 always first. False
// (times empty) when end is not above 0 or not finite, or when more than
// kMaxProxyBakeSamples times would be sampled: nothing that large is built.
bool BuildProxySampleTimes(double end, double fps, const std::vector<double>& keyTimes, std::vector<double>& times);

// A captive's shape as the bake deforms it: the member of its payload kind.
struct ProxyShape {
  int kind = kProxyMeshOffsets;
  ON_NurbsCurve curve;
  ON_NurbsSurface surface;
  ON_Brep brep;
  ON_SubD subd;
  ON_Mesh mesh;
  // What one key stores per point: control points (the B-rep's faces' in
  // all), SubD vertices or mesh vertices.
  std::uint64_t PointCount() const;
};

// The source's shape for its payload kind: the NURBS form of a curve or
// surface, the B-rep, the SubD, else its mesh (a mesh object's own,
// compacted, or its render meshes). False when it has none that is valid (a
// point has no mesh).
bool ReadProxyShape(const CRhinoObject& source, ProxyShape& shape);
// A copy of rest deformed by the morph; false when the result is not valid
// (a mesh needs a vertex and a face).
bool MorphProxyShape(const ProxyShape& rest, const ON_SpaceMorph& morph, ProxyShape& out);
// The offsets that carry base's vertices onto rest's vertices deformed by
// the morph; false when the two have no vertex or not as many.
bool MorphedVertexOffsets(const ON_Mesh& rest, const ON_Mesh& base, const ON_SpaceMorph& morph,
                          std::vector<ON_3dVector>& offsets);

// Holds the scene still while a bake samples: the transport paused and put
// back as `PlaybackSamplingScope` does (the user's unkeyed changes given
// back last), and in between every object put at rest and the morph
// evaluation held (passes move the cages, not their captives) until the
// scope ends. A null manager does nothing.
class ProxyBakeScope {
 public:
  explicit ProxyBakeScope(AnimationManager* manager);
  ~ProxyBakeScope();
  ProxyBakeScope(const ProxyBakeScope&) = delete;
  ProxyBakeScope& operator=(const ProxyBakeScope&) = delete;
  // The bake changed the object (a source its new proxy stands in for, or
  // the proxy that stood in for it before): not given back as found.
  void Leave(const ON_UUID& objectId) { m_playback.Leave(objectId); }

 private:
  PlaybackSamplingScope m_playback;  // first: the transport put back after the hold ends
  AnimationManager* m_manager;
};

// What a bake did.
struct ProxyBakeReport {
  CRhinoCommand::result result = CRhinoCommand::nothing;
  std::vector<ON_UUID> proxies;  // in candidate order: each proxy added
  int bakedCount = 0;            // proxies whose track deforms
  int frameCount = 0;            // sample times after 0 (one seek each)
  int cageMorphCount = 0;        // cage morphs built while sampling
};

// The command after its pick: morph controls among the picked objects stand
// for their captives, any other object for itself. Prints the command's
// lines; changes nothing unless it bakes at least one proxy.
ProxyBakeReport BakeCaptiveProxies(CRhinoDoc& doc, AnimationManager& manager,
                                   const std::vector<const CRhinoObject*>& picked);
