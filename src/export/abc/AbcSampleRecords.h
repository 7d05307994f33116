#pragma once
// The records the Alembic export bakes on the UI thread and hands to the
// archive writer on its worker: one exported object with its reference mesh
// and its samples, and the object's state at one sample time. Plain values:
// a copy owns its strings, meshes and samples and is independent of its
// source; Rhino objects are referred to by id only.
#include "on_array.h"
#include "on_mesh.h"
#include "on_plane.h"
#include "on_point.h"
#include "on_quaternion.h"
#include "on_string.h"
#include "on_uuid.h"
#include "on_xform.h"

// The object's state at one sample time.
struct AbcSampleMesh {
  double time = 0.0;  // seconds
  // Set by the bake when xform is valid and not the identity within 2^-32.
  bool hasTransform = false;
  ON_Xform xform = ON_Xform::IdentityTransformation;  // relative to the reference pose
  ON_3dPoint pivot = ON_3dPoint::Origin;              // the pivot xform was evaluated about
  // The transform and pivot came from the object's animation evaluation
  // (false for samples with vertex data only); the writer does not read it.
  bool pivotFromAnimation = false;
  ON_3dVector localTranslation = ON_3dVector::ZeroVector;
  ON_Quaternion localRotation = ON_Quaternion::Identity;
  ON_3dVector localScale = ON_3dVector(1.0, 1.0, 1.0);
  // xform applied to pivot; the pivot itself without a valid xform.
  ON_3dPoint worldPosition = ON_3dPoint::Origin;
  ON_Quaternion worldRotation = ON_Quaternion::Identity;
  ON_3dVector worldScale = ON_3dVector(1.0, 1.0, 1.0);
  // Kept for the stored layout; neither set by the bake nor read by the writer.
  bool reservedFlag = false;
  int reservedCount = 1;
  double reservedValue = 0.0;
  bool hasMesh = false;  // mesh holds this sample's own mesh
  ON_Mesh mesh;
  bool transformOnly = false;  // a rigid motion: a transform and no deformation
  // The comparison with the reference mesh (CompareWithReferenceMesh).
  bool hasDeformation = false;
  bool topologyChanged = false;
  double maxDeviation = 0.0;  // +infinity when the topologies differ
};

// One exported object.
struct AbcAnimatedObject {
  ON_UUID id = ON_nil_uuid;
  ON_wString name;
  ON_wString layerPath;  // full layer path; empty when unknown
  bool historyDriven = false;
  ON_3dPoint pivot = ON_3dPoint::Origin;
  ON_Plane baseFrame = ON_Plane::World_xy;
  bool hasBaseFrame = false;  // baseFrame holds the object's frame
  ON_Mesh mesh;               // the reference mesh, in the reference pose
  ON_ClassArray<AbcSampleMesh> samples;  // in the order of the bake's sample times
};

// A vertex counts as moved when it lies farther than this from its
// reference position.
inline constexpr double kAbcDeformationTolerance = 0.0001;

// How a sample mesh differs from the reference mesh.
struct AbcMeshDeviation {
  bool hasDeformation = false;
  // Not the reference's topology: equal non-zero vertex and face counts and
  // identical face index lists are required.
  bool topologyChanged = false;
  // The largest vertex distance; +infinity when the topologies differ or a
  // vertex is not finite (such a sample always counts as deformed).
  double maxDeviation = 0.0;
};

AbcMeshDeviation CompareWithReferenceMesh(const ON_Mesh& reference, const ON_Mesh& sample);
// Compares the sample's mesh with the reference and stores the outcome in
// hasDeformation, topologyChanged and maxDeviation.
void MarkSampleDeformation(const ON_Mesh& reference, AbcSampleMesh& sample);
