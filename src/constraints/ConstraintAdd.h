#pragma once
// Adding the constraints that tie one driven object to one driver. Each
// checks the ids and the bind precondition, reads both poses (creating a
// missing base point), computes its bind data, drops the follower's older
// records of the kinds the new one replaces and appends the new record. On
// failure error holds one English message and nothing changed; on success
// the document is marked modified, its apply cache invalidated and the open
// undo record keeps the lists as they were. The caller runs Apply at the
// current time.
#include "on_string.h"
#include "on_uuid.h"

class CRhinoDoc;

namespace KinematicConstraints {

bool AddFollow(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, bool followRotation,
               ON_wString& error);
bool AddAttach(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error);
// lookAxis 1 (+Y) or 2 (+Z); anything else stores 0 (+X).
bool AddLook(CRhinoDoc& doc, const ON_UUID& targetId, const ON_UUID& followerId, ON_wString& error, int lookAxis);
bool AddHinge(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error);
bool AddSlider(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error);
bool AddDistance(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error);
bool AddScrew(CRhinoDoc& doc, const ON_UUID& driverId, const ON_UUID& followerId, ON_wString& error);

}  // namespace KinematicConstraints
