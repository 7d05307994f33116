#pragma once
// The Utility Tools button page; for now an empty page.
#include "rh_ui.h"

class CUtilityToolsDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2000 };
  explicit CUtilityToolsDialog(CWnd* parent = nullptr) : CRhinoUiDialog(IDD, parent) {}
  void ApplyLanguage() { ++m_languageCount; }
  void RefreshTheme() { ++m_themeCount; }
  int LanguageCount() const { return m_languageCount; }
  int ThemeCount() const { return m_themeCount; }

 private:
  int m_languageCount = 0;
  int m_themeCount = 0;
};
