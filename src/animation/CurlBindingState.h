#pragma once
// The Curl deformer's per-document state the manager holds: which
// controllers curl which targets, and the interactive edit's previews. The
// functions that fill and use it live with the deformer (CurlBindings.h).
#include <cstdint>
#include <vector>

#include "on_mesh.h"
#include "on_uuid.h"
#include "animation/UuidMaps.h"

// The preview of one target during an interactive Curl edit.
struct CurlEditPreviewEntry {
  ON_Mesh base;                  // the target's undeformed display mesh
  ON_Mesh preview;               // the curled mesh
  std::uint64_t generation = 0;  // the edit generation it was made for; 0 = none
  bool baseReady = false;
};

// Curl controller <-> target bindings read from the targets'
// "Tamsorin.Curl1.ControlStack" strings, and the interactive edit.
struct CurlBindingState {
  bool dirty = true;
  unsigned int document = 0;  // runtime serial number the maps were built for
  UuidMap<UuidSet> controllerTargets;
  UuidMap<std::vector<ON_UUID>> targetStacks;  // in stack order, live controllers only
  bool editActive = false;
  ON_UUID editController = ON_nil_uuid;
  std::uint64_t editGeneration = 0;  // moved by every start, update and end of an edit
  UuidSet editedTargets;
  UuidMap<CurlEditPreviewEntry> editPreviews;
};
