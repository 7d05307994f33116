#pragma once
// The plug-in's six tabbed dock bars: the frame classes the host creates by
// name, and the table that registers them in their order. Each frame is the
// one shared dock-bar class with the traits of its slot (DockBars.cpp).
#include <vector>

#include "widgets/PlugInDockBar.h"

namespace vorlane::plugin {

struct DockBarClass {
  CRuntimeClass* runtimeClass;
  DockBarSlot slot;
  const wchar_t* failureMessage;
  const wchar_t* successMessage;
};
// The six dock-bar classes in their registration order.
const std::vector<DockBarClass>& PlugInDockBarClasses();

}  // namespace vorlane::plugin

// A dock-bar class of the shell: the host creates it by its runtime class and
// knows it by its tab id; everything else comes from the traits of its slot.
#define VORLANE_SHELL_DOCK_BAR(Class, SlotName)                         \
  class Class : public CPlugInDockBar {                                 \
    DECLARE_DYNCREATE(Class)                                            \
   public:                                                              \
    Class() : CPlugInDockBar(vorlane::plugin::DockBarSlot::SlotName) {} \
    static const ON_UUID kTabId;                                        \
  };

VORLANE_SHELL_DOCK_BAR(CAnimationTimelineDockBar, Timeline)
VORLANE_SHELL_DOCK_BAR(CAnimationInspectorDockBar, Inspector)
VORLANE_SHELL_DOCK_BAR(CAdvancedAnimationDockBar, AdvancedAnimation)
VORLANE_SHELL_DOCK_BAR(CUtilityToolsDockBar, UtilityTools)
VORLANE_SHELL_DOCK_BAR(CConstraintsDockBar, Constraints)

#undef VORLANE_SHELL_DOCK_BAR
