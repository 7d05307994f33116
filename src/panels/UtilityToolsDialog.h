#pragma once
// The Utility Tools page: GDC (curve length), KZQ1 (morph-controller
// binding), FL1 (a right click runs FL2) and Curl1. It follows the theme on
// its own 600 ms timer. The Utility Tools dock bar hosts one, the Tools
// panel another as its page 1.
#include "panels/ToolButtonPage.h"

class CUtilityToolsDialog : public CToolButtonPage {
  DECLARE_DYNCREATE(CUtilityToolsDialog)
 public:
  explicit CUtilityToolsDialog(CWnd* parent = nullptr);
  // The theme applied again even when the mode did not change.
  void RefreshTheme() { ApplyTheme(true); }

 protected:
  afx_msg LRESULT OnButtonRightClick(WPARAM controlId, LPARAM);
  DECLARE_MESSAGE_MAP()
};
