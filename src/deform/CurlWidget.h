#pragma once
// The Curl1 widget (display conduit and mouse callback) and the Curl
// controller's parameters on its object. For now the widget is a switch and
// the parameters are read from objects but not yet written.
#include "on_uuid.h"
#include "common/SharedRecords.h"

class CRhinoDoc;
class CRhinoObject;

// Created once and enabled; later calls do nothing.
void EnableCurlWidget();
// Disables and frees the widget when it exists.
void DisableCurlWidget();
bool IsCurlWidgetEnabled();

// The object carries "Tamsorin.Curl1Controller" whose trimmed value is empty or anything but "0".
bool IsCurlController(const CRhinoObject* object);
// The parameters from the object's "Tamsorin.Curl1.*" user strings; false when they cannot be read.
bool ReadCurlParamsFromObject(const CRhinoObject* object, CurlParams& params);
// Writes the parameters as the object's "Tamsorin.Curl1.*" user strings.
bool WriteCurlParams(CRhinoDoc& doc, const ON_UUID& objectId, const CurlParams& params);
