#pragma once
// Inspector page of a speed-curve: for now an empty page that remembers what it
// is bound to; its controls come with its own panel.
#include "on_uuid.h"
#include "rh_ui.h"

class AnimationManager;

class CSpeedCurveInspectorDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2204 };
  explicit CSpeedCurveInspectorDialog(CWnd* parent = nullptr) : CRhinoUiDialog(IDD, parent) {}

  // Binds the page to the manager and a clip id (never owned) and reloads it.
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
