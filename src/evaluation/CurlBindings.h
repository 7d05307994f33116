#pragma once
// Curl controller bindings and the interactive Curl edit. A target lists
// its controllers in "Tamsorin.Curl1.ControlStack" and is curled by each
// live controller in stack order, always from its stored original, so
// repeated edits do not accumulate. During an interactive edit only the
// targets' display meshes are curled (once per edit generation); the
// document is written once, when the edit ends. The state lives in the
// manager (CurlBindingState.h, reached through AnimationManager::Curl).
#include "on_uuid.h"

class AnimationManager;
class CRhinoDoc;
class ON_Mesh;
struct CurlEditPreviewEntry;

// Rebuilds the maps when they are dirty or were built for another document.
void EnsureCurlBindings(AnimationManager& manager, CRhinoDoc& doc);
// Every live object that is not a proxy and whose stack names live
// controllers bound to it (CurlControllerRecordsTarget): its stack (those
// controllers, in order) and the controllers' target sets.
void RebuildCurlBindings(AnimationManager& manager, CRhinoDoc& doc);
// After a controller was created, re-axed or keyed: re-read the bindings and curl its targets.
void RefreshCurlController(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId);
void ApplyCurlController(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId);
void ApplyCurlTargetsOf(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId);
bool ApplyCurlToTarget(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId);
// Curls the target's stored original (captured on first use) by its stack
// and replaces its geometry; with no live controller left the original is
// written back. False, object unchanged, when nothing could be written.
bool DeformCurlTarget(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId);

void BeginCurlEdit(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId);
void UpdateCurlEdit(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& controllerId);
// The curled display mesh of an edited target; null when no edit runs, the
// object is not a target of the edited controller or has no mesh. Valid
// until the edit previews are emptied; remade after the generation moved.
const ON_Mesh* GetCurlEditPreviewMesh(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId);
bool EnsureCurlEditBaseMesh(AnimationManager& manager, CRhinoDoc& doc, const ON_UUID& targetId,
                            CurlEditPreviewEntry& entry);

// Previews above this many faces keep the base mesh's normals.
inline constexpr int kCurlPreviewNormalFaceLimit = 200000;
