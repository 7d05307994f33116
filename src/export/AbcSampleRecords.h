#pragma once
// The bake record: what the Alembic export bakes on the UI thread and hands
// to the archive writer on its worker, and what callers of the exported
// ABCExport_ExportAnimation fill themselves. The whole export, one exported
// object with its reference mesh and its samples, and the object's state at
// one sample time. Plain values: a copy owns its strings, meshes and samples
// and is independent of its source; Rhino objects are referred to by id only.
// The field order and widths are the exported entry's contract: change
// neither.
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
  // Set by the bake when transform is valid and not the identity within 2^-32.
  bool hasTransform = false;
  // The linear part (rotation, scale, shear) of the object's world motion at
  // this time: translation column zero, bottom row 0, 0, 0, 1. The node's
  // matrix is the translation to worldPosition times this.
  ON_Xform transform = ON_Xform::IdentityTransformation;
  ON_3dPoint pivot = ON_3dPoint::Origin;  // the pivot used for this sample
  // Something drives the object at this time (track, history frame, applied
  // pose, group or morph control); the writer does not read it.
  bool isDriven = false;
  ON_3dVector localTranslation = ON_3dVector::ZeroVector;
  ON_Quaternion localRotation = ON_Quaternion::Identity;
  ON_3dVector localScale = ON_3dVector(1.0, 1.0, 1.0);
  // The world position of the pivot at this time.
  ON_3dPoint worldPosition = ON_3dPoint::Origin;
  ON_Quaternion worldRotation = ON_Quaternion::Identity;
  ON_3dVector worldScale = ON_3dVector(1.0, 1.0, 1.0);
  // Kept for the stored layout; neither set by the bake nor read by the writer.
  bool reservedFlag = false;
  int reservedCount = 1;
  double reservedValue = 0.0;
  bool hasMesh = false;        // mesh holds this sample's own mesh
  ON_Mesh mesh;                // in the same local space as the object's referenceMesh
  bool isRigidSample = false;  // a rigid motion: a non-identity transform and no deformation
  // The comparison with the reference mesh (ClassifySampleMesh).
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
  // The reference mesh, moved so that pivot is at the origin.
  ON_Mesh referenceMesh;
  ON_ClassArray<AbcSampleMesh> samples;  // in time order
};

// The whole export. It carries no writer options.
struct AbcExportBake {
  double fps = 30.0;      // frames per second; a value not above 0 counts as 30
  double duration = 0.0;  // the last archive sample time
  // The samples come from evaluating the whole scene at each time (else from the tracks alone).
  bool sceneEvaluation = false;
  double metersPerUnit = 1.0;  // a value not above 0 counts as 1
  int keyframeOnly = 0;        // 1: the sample times are the keyframe-only timeline
  double tolerance = 0.001;    // carries no behaviour
  // Archive sample times in seconds, ascending, the first 0.
  ON_SimpleArray<double> sampleTimes;
  ON_ClassArray<AbcAnimatedObject> objects;  // in export order
};

// A vertex counts as moved when it lies farther than this from its
// reference position.
inline constexpr double kAbcDeformationTolerance = 0.0001;
