// A minimal plug-in library for the host's loading tests. Built twice: one
// whose plug-in object refuses to load, one whose object reports another id
// than its description export.
#include "rhinoSdk.h"

namespace {

const wchar_t* const kId = L"0b5a1c3e-7d2f-4e6a-9c81-3f4d5e6a7b8c";

class CTestPlugIn : public CRhinoUtilityPlugIn {
 public:
  const wchar_t* PlugInName() const override { return L"TestPlugIn"; }
  const wchar_t* PlugInVersion() const override { return L"0.1"; }
#ifdef VORLANE_TEST_WRONG_ID
  ON_UUID PlugInID() const override { return ON_UuidFromString(L"6e2d9f01-4b3c-4a5d-8e7f-0a1b2c3d4e5f"); }
#else
  ON_UUID PlugInID() const override { return ON_UuidFromString(kId); }
#endif
#ifdef VORLANE_TEST_REFUSE
  bool OnLoadPlugIn() override { return false; }
#endif
};

CTestPlugIn thePlugIn;

}  // namespace

RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInName() { return L"TestPlugIn"; }
RHINO_PLUG_IN_EXPORT const char* RhinoPlugInVersion() { return "0.1"; }
RHINO_PLUG_IN_EXPORT const wchar_t* RhinoPlugInId() { return kId; }
