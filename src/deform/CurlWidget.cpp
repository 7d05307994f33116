#include "deform/CurlWidget.h"

#include "rh_object.h"

namespace {
bool g_curlWidgetEnabled = false;
}

void EnableCurlWidget() { g_curlWidgetEnabled = true; }
void DisableCurlWidget() { g_curlWidgetEnabled = false; }
bool IsCurlWidgetEnabled() { return g_curlWidgetEnabled; }

bool IsCurlController(const CRhinoObject* object) {
  if (!object) return false;
  ON_wString value;
  if (!object->Attributes().GetUserString(L"Tamsorin.Curl1Controller", value)) return false;
  value.TrimLeftAndRight();
  return value.IsEmpty() || value != L"0";
}

bool ReadCurlParamsFromObject(const CRhinoObject*, CurlParams&) { return false; }

bool WriteCurlParams(CRhinoDoc&, const ON_UUID&, const CurlParams&) { return false; }
