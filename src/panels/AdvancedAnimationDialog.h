#pragma once
// The Advanced Animation button page; for now an empty page.
#include "rh_ui.h"

class CAdvancedAnimationDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2000 };
  explicit CAdvancedAnimationDialog(CWnd* parent = nullptr) : CRhinoUiDialog(IDD, parent) {}
  // The page's localized title and button tooltips.
  void ApplyLanguage() { ++m_languageCount; }
  // The theme colours and button images.
  void ApplyTheme() { ++m_themeCount; }
  int LanguageCount() const { return m_languageCount; }
  int ThemeCount() const { return m_themeCount; }

 private:
  int m_languageCount = 0;
  int m_themeCount = 0;
};
