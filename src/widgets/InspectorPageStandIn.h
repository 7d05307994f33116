#pragma once
// What every inspector page offers the plug-in hub while the page's own
// controls are not built: it remembers what it is bound to and counts
// language changes. Each real page replaces this base with its own panel.
#include "on_uuid.h"
#include "rh_ui.h"

class AnimationManager;

class CInspectorPageStandIn : public CRhinoUiDialog {
 public:
  CInspectorPageStandIn(UINT templateId, CWnd* parent) : CRhinoUiDialog(templateId, parent) {}

  // Binds the page to the manager and a target id (never owned) and reloads it.
  void SetTarget(AnimationManager* manager, const ON_UUID& id) {
    m_manager = manager;
    m_targetId = id;
  }
  void ClearTarget() {
    m_manager = nullptr;
    m_targetId = ON_nil_uuid;
  }
  // Re-reads the page's texts in the current UI language.
  void ApplyLanguage() { ++m_languageCount; }

  AnimationManager* Manager() const { return m_manager; }
  const ON_UUID& TargetId() const { return m_targetId; }
  int LanguageCount() const { return m_languageCount; }

 private:
  AnimationManager* m_manager = nullptr;
  ON_UUID m_targetId = ON_nil_uuid;
  int m_languageCount = 0;
};
