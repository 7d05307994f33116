#pragma once
// The Curl controller's parameters on its object (read here, written with
// the frame helpers of deform/CurlFrame.h). The widget's switch lives with
// its conduit and mouse callback in deform/ui/CurlWidgetHandles.h.
#include "on_uuid.h"
#include "common/SharedRecords.h"

class CRhinoDoc;
class CRhinoObject;

// The object carries "Tamsorin.Curl1Controller" whose trimmed value is empty or anything but "0".
bool IsCurlController(const CRhinoObject* object);
// The parameters from the object's "Tamsorin.Curl1.*" user strings; false when they cannot be read.
bool ReadCurlParamsFromObject(const CRhinoObject* object, CurlParams& params);
// Writes the marker and the eleven "Tamsorin.Curl1.*" keys onto the
// controller (quietly; a radius, length or strength that is not finite is
// not written, so the stored value stays) and moves the controller point to
// its anchor. False, nothing changed, for a nil id, a missing or deleted
// object or a refused attribute change.
bool WriteCurlParams(CRhinoDoc& doc, const ON_UUID& objectId, const CurlParams& params);
