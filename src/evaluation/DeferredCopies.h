#pragma once
// Applying the inverse transforms the base-point follow-up deferred for
// objects a group controller drives: at the start of every pass and in the
// reset to rest.
class AnimationManager;
class CRhinoDoc;

// Each record, in id order: when its transform is valid and not the identity
// within 2^-32 and the object is still driven by a group controller, the
// object is moved by it and gets back the frame carried from before the
// user's move (attribute strings). Every record is forgotten, applied or not.
void ApplyDeferredCopyTransforms(AnimationManager& manager, CRhinoDoc& doc);
