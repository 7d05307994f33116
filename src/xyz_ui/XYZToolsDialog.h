#pragma once
// The XYZ tools page: seven icon buttons, one per everyday XYZ command (show
// or hide the display, add, delete, place Z, move, three-point frame, infer).
// A right click on the place-Z or move button toggles the matching quick
// button of the viewport display instead. The main panel hosts it as its
// "XYZ Axes" page; it follows the theme by polling it every 600 ms.
#include "rh_ui.h"
#include "widgets/IconButton.h"
#include "widgets/ThemedPage.h"
#include "widgets/ThemePalette.h"

// Runs an XYZ command by script in the active document: the name, then "_" +
// name, then "_-" + name, until one is taken. Nothing without a document or a
// name; prints "[XYZTools] Failed to start command: <name>" when no form is
// taken. A command the host knows that ran and did not succeed counts as
// started: the next form would only run it again.
void RunXYZToolCommand(const wchar_t* name);

class CXYZToolsDialog : public CThemedPage {
  DECLARE_DYNCREATE(CXYZToolsDialog)
 public:
  enum { IDD = 2302 };
  static constexpr int kButtonCount = 7;
  static constexpr UINT kThemeTimerMs = 600;

  explicit CXYZToolsDialog(CWnd* parent = nullptr);
  ~CXYZToolsDialog() override;

  // The tooltips of the seven buttons in the current language.
  void UpdateTooltips();
  // Places the buttons left to right from (6, 2), wrapping into rows 34 px apart.
  void LayoutButtons(int cx, int cy);

  // The button of a table row (0..6), for the panel and tests.
  CAddKeyButton& Button(int index) { return m_buttons[index]; }

 protected:
  BOOL OnInitDialog() override;
  // The button images of the new mode; the page is erased again.
  void OnThemeChanged() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnContextMenu(CWnd* window, CPoint point);
  afx_msg void OnToggleAxes();
  afx_msg void OnAddXYZ();
  afx_msg void OnDeleteXYZ();
  afx_msg void OnPlaceZ();
  afx_msg void OnMoveXYZ();
  afx_msg void OnThreePoint();
  afx_msg void OnAdaptive();
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateButtonImages();

  CAddKeyButton m_buttons[kButtonCount];
};
