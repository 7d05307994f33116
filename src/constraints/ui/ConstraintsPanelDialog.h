#pragma once
// The constraints panel; for now an empty page.
#include "rh_ui.h"

class CConstraintsPanelDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2000 };
  explicit CConstraintsPanelDialog(CWnd* parent = nullptr) : CRhinoUiDialog(IDD, parent) {}
  // Refills the panel's texts and combo entries in the current language.
  void ApplyLocalizedTexts() { ++m_languageCount; }
  // Re-reads the panel's state from the active document and the selection.
  void RefreshFromSelection() { ++m_refreshCount; }
  int LanguageCount() const { return m_languageCount; }
  int RefreshCount() const { return m_refreshCount; }

 private:
  int m_languageCount = 0;
  int m_refreshCount = 0;
};
