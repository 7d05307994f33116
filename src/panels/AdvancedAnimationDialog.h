#pragma once
// The Advanced Animation page: BZ1 (exploded-view keyframes), XZ1 (rotation
// clips) and GD1 (path following). Its host calls ApplyTheme; it has no
// theme timer of its own.
#include "panels/ToolButtonPage.h"

class CAdvancedAnimationDialog : public CToolButtonPage {
  DECLARE_DYNCREATE(CAdvancedAnimationDialog)
 public:
  explicit CAdvancedAnimationDialog(CWnd* parent = nullptr);
  void ApplyTheme() { CToolButtonPage::ApplyTheme(true); }
};
