#pragma once
// K's step for Curl1 controllers: their parameters become the channel
// values of one Custom key in the controller's Curl track, with a Curl clip.
#include <vector>

#include "animation/AnimationManager.h"
#include "rhinoSdk.h"

namespace vorlane::commands {

struct CurlSelection {
  UuidSet controllers;  // to key
  UuidSet handledIds;   // taken over from K's selection
};

// Controllers selected themselves or named by a selected object's "Tamsorin.Curl1.ControlStack".
CurlSelection FindCurlControllersToKey(CRhinoDoc& doc, const UuidSet& selectedIds);
// Keys each controller, prints the summary; the number keyed.
int KeyCurlControllers(CRhinoDoc& doc, AnimationManager& manager, const UuidSet& controllers);
bool KeyCurlController(CRhinoDoc& doc, AnimationManager& manager, const ON_UUID& controllerId);

}  // namespace vorlane::commands
