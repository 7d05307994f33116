#pragma once
// Where a Curl controller's curl sits in space: the curl frame drawn by the
// widget (x the unit tangent, y the binormal axis x tangent, z the unit axis,
// origin the point the curl turns about) and the controller point's anchor
// just below it. Every successful WriteCurlParams puts the controller point
// on its anchor, so the point always follows the frame.
#include "deform/CurlParams.h"
#include "on_plane.h"

class CRhinoDoc;

// The frame origin is the origin itself in wind mode; in rolling mode (with
// a domain) the centre of the roll: moved along the tangent to where the
// uncurled part begins, then by the roll radius against the binormal (along
// it when reversed).
ON_Plane ComputeCurlFrame(const CurlParams& params);
// The frame origin moved back along the axis by max(0.1, 1.2 * the larger
// radius); the stored origin when the frame is not valid.
ON_3dPoint CurlControllerAnchor(const CurlParams& params);
// Moves the controller point so its box centre lies on the anchor (nothing
// within 1e-6, or for a missing object, a bad box or anchor).
void PlaceCurlController(CRhinoDoc& doc, const ON_UUID& controllerId, const CurlParams& params);
