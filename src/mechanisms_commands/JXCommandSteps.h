#pragma once
// The steps the JX commands share: picking one object (groups and proxies
// map to the id the engine stores), refusing objects the kinematic
// constraints occupy, making sure a body has a base point, checking a
// marker's frame, and labelling objects in report lines.
#include "on_string.h"
#include "on_uuid.h"
#include "rhinoSdk.h"

namespace vorlane::mechanisms {

// The smallest source id among the live members of the id's top group
// (a proxy stands for its source); the id itself outside a group; nil for
// a missing object.
ON_UUID ResolveGroupRepresentative(const CRhinoDoc& doc, const ON_UUID& id);

// One pick with the prompt: the stored id in pickedId. Anything but
// success ends the command with that result (failure when nothing usable
// was picked). The picked objects end unselected.
CRhinoCommand::result PickStoredId(CRhinoDoc& doc, const ON_wString& prompt, ON_UUID& pickedId);

// An enabled kinematic constraint drives the stored object or any live
// member of its top group (the stored one moves them all).
bool IsOccupiedWithGroup(const CRhinoDoc& doc, const ON_UUID& storedId);

// Texts a command prints when a body or a marker fails its check.
struct JXCheckTexts {
  const char* poseKey;
  const wchar_t* poseEnglish;  // one %ls: the label
  const char* missingBasePointKey;
  const wchar_t* missingBasePoint;
  const char* missingFrameKey;
  const wchar_t* missingFrame;
  const char* zInvalidKey;
  const wchar_t* zInvalid;
};

// The body has a base point, made when it has none; prints the pose text with the label.
bool EnsureXYZPose(CRhinoDoc& doc, const ON_UUID& id, const wchar_t* label, const JXCheckTexts& texts);
// The marker has a base point, a valid frame and a Z axis; none is ever made for it.
bool CheckMarkerFrame(CRhinoDoc& doc, const ON_UUID& id, const JXCheckTexts& texts);

// "(nil)", the live object's name, else the id's text.
ON_wString FormatObjectLabel(const CRhinoDoc& doc, const ON_UUID& id);
// Prints a translated line that has no placeholder.
void PrintText(const char* key, const wchar_t* english);
// The manager's current time; 0 without a manager or for a time that is not finite.
double CurrentAnimationTime();

}  // namespace vorlane::mechanisms
