#pragma once
// Draws the manager's preview shapes in place of the objects they stand for:
// the curled mesh of each target of an interactive Curl edit, and, with the
// live deform preview on, each bound morph captive deformed by its cage. The
// conduit draws nothing of its own; every shape comes from the manager and
// stays owned by it. While no preview can exist (no manager, or neither the
// live preview, a Curl edit, playback nor an evaluation pass) it returns at once.
#include "rhinoSdk.h"

class CTMNMorphDeformPreviewConduit : public CRhinoDisplayConduit {
 public:
  CTMNMorphDeformPreviewConduit() : CRhinoDisplayConduit(SC_DRAWOBJECT) {}
  bool ExecConduit(CRhinoDisplayPipeline& dp, UINT channel, bool& terminate) override;
};

// The process-wide instance, enabled for all documents; made on first use so
// that it never outlives the host's conduit table. Enabling twice changes nothing.
void EnableMorphDeformPreview();
void DisableMorphDeformPreview();
bool IsMorphDeformPreviewEnabled();
