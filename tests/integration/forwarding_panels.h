#pragma once
// The shell's panels and pages as registered, for a test that overrides a
// call or two and leaves the rest to the shell.
#include "common/PanelService.h"

class ForwardingPanels : public PanelService {
 public:
  ForwardingPanels() : m_shell(Panels()) {}
  void OpenMainPanelTab() override { m_shell.OpenMainPanelTab(); }
  bool ShowMainPanelPage(int page) override { return m_shell.ShowMainPanelPage(page); }
  void ShowConstraintsPage() override { m_shell.ShowConstraintsPage(); }
  void RefreshConstraintsPanel() override { m_shell.RefreshConstraintsPanel(); }
  void OpenAdvancedAnimationTab() override { m_shell.OpenAdvancedAnimationTab(); }
  InspectorPageShown ShowInspectorForCommand(InspectorPages::Id page, const ON_UUID& id) override {
    return m_shell.ShowInspectorForCommand(page, id);
  }
  void ShowInspectorInFront(InspectorPages::Id page, const ON_UUID& id) override {
    m_shell.ShowInspectorInFront(page, id);
  }

 private:
  PanelService& m_shell;
};
