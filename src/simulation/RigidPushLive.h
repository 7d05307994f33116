#pragma once
// The live rigid push: when the user moves a driver by hand, every body of
// the same setup that overlaps the driver's sphere is moved straight out of
// it. One pass against the driver only: bodies do not push each other, and
// no keyframe is made (the moves are internal transforms the watchers and
// the recording ignore). UI thread only.
#include "on_uuid.h"
#include "simulation/RigidPush.h"

class CRhinoDoc;

// True when some body moved. False for a nil id, a driver that is missing,
// deleted, not tagged "Driver" or without a group or a sphere. The parameters
// take no part: there are no velocities.
bool ApplyRigidPushForDriver(CRhinoDoc& doc, const ON_UUID& driverId, const RigidPushParams& params);
