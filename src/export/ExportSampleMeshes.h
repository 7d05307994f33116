#pragma once
// Sample meshes: at every admitted sample of the general capture, the
// record's current shape from the first source that gives one (the track's
// deformation, a live morph preview, the morph-deformed object, a curl
// deformer, the render mesh), brought into the record's local space and kept
// when it differs from the reference mesh; and, when the loop ends, the
// post-pass that turns the meshes of history-record objects back into
// transforms when every one of them is a rigid motion of the reference.
#include <vector>

#include "on_mesh.h"
#include "on_uuid.h"
#include "on_xform.h"

class CRhinoObject;
struct AbcAnimatedObject;
struct AbcExportBake;
struct AbcSampleMesh;
struct RecordWorkState;
struct SamplingPassInput;
struct TrackContext;

// Vertices of the rigid fit and of the deformation test may move this far.
inline constexpr double kRigidFitTolerance = 1e-4;

// The sample's local space: the translation to its worldPosition times its
// transform when it has one.
ON_Xform SampleLocalToWorld(const AbcSampleMesh& sample);

// The state of one sample's capture the pass hands in.
struct SampleMeshContext {
  const SamplingPassInput* input = nullptr;
  const TrackContext* context = nullptr;  // how the record's track is evaluated
  double time = 0.0;                      // the document time
  int sampleIndex = 0;
  const CRhinoObject* object = nullptr;  // null: absent at this sample
  ON_UUID sourceId = ON_nil_uuid;
  bool hasTransform = false;                                // of the general capture
  ON_Xform worldMotion = ON_Xform::IdentityTransformation;  // W of the general capture
  std::vector<ON_UUID>* appliedControllers = nullptr;       // morph controls deformed at this time
};

// Of two meshes one sample delivered (a preview and the render mesh, the
// render mesh and a curled copy), the second is kept only when it departs
// from the reference by more than the first does, plus the deformation
// tolerance; a mesh of another topology departs without bound.
bool PreferAlternativeMesh(const ON_Mesh& reference, const ON_Mesh& primary, const ON_Mesh& alternative);

// Captures and classifies the sample's mesh and sets its isRigidSample.
void CaptureSampleMesh(const SampleMeshContext& context, AbcAnimatedObject& record, RecordWorkState& work,
                       AbcSampleMesh& sample);

// The rigid motion (rotation, translation, per-axis scale, a mirror as a
// negative z scale) taking reference onto target within the tolerance,
// fitted from three well-spread vertices and checked on all.
bool FitRigidTransform(const ON_Mesh& reference, const ON_Mesh& target, double tolerance, ON_Xform& transform);

// For every history-record object without a track: rigid samples become
// transforms without meshes, otherwise every sample becomes a world mesh
// relative to the pivot with identity transforms.
void RunHistoryObjectPostPass(AbcExportBake& bake, std::vector<RecordWorkState>& work);
