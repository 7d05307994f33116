#pragma once
// What the timeline's menus ask of the shell for the whole plug-in's
// appearance: switching the UI language (stored, activated and re-applied
// everywhere) and re-theming the panels beside the timeline (advanced
// animation, utility tools). The shell registers it at load (ServiceSlot);
// until then no language switches and no other panel is themed.
#include "common/ServiceSlot.h"

class AppearanceService {
 public:
  virtual ~AppearanceService() = default;
  // False when the code cannot be activated.
  virtual bool SetUiLanguage(const wchar_t* code) { return false; }
  virtual void ApplyCompanionThemes() {}
};

inline AppearanceService& Appearance() { return ServiceSlot<AppearanceService>::Get(); }
