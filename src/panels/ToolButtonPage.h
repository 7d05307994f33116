#pragma once
// A page of icon buttons that start commands by script: the Advanced
// Animation and Utility Tools pages are two tables for this one class. Its
// host creates it from the shared template 2000, moves it and registers it;
// a page never registers itself. A click refuses while the exploded-view
// preview is not Document, starts the command in the active document with
// the tool pages' rule (StartToolCommand), then refreshes the timeline and
// marks the document modified. UI thread only.
#include "widgets/IconButton.h"
#include "widgets/ThemePalette.h"
#include "widgets/ThemedPage.h"

class CRhinoDoc;

struct ToolPageButton {
  UINT controlId;
  const wchar_t* fallbackText;
  UINT lightNormal, lightHover, darkNormal, darkHover;
  const wchar_t* tooltipKey;
  const wchar_t* tooltipEnglish;
  const wchar_t* command;
  // Printed when the command does not start; a key (with its English
  // default in failureEnglish) when failureIsKey.
  const wchar_t* failureLine;
  const wchar_t* failureEnglish;
  bool failureIsKey;
};

struct ToolPageTable {
  const ToolPageButton* buttons;
  int buttonCount;
  const wchar_t* titleKey;
  const wchar_t* titleEnglish;
  int firstRowTop;  // pixels
  // The page follows the theme on its own (timer 1, 600 ms) and re-applies
  // only a changed mode unless forced.
  bool pollsTheme;
};

class CToolButtonPage : public CThemedPage {
  DECLARE_DYNAMIC(CToolButtonPage)
 public:
  enum { IDD = 2000 };
  static constexpr int kMaxButtons = 4;
  static constexpr UINT kThemeTimerMs = 600;

  CToolButtonPage(const ToolPageTable& table, CWnd* parent);
  ~CToolButtonPage() override;

  // The window title and the buttons' tooltips in the current language.
  void ApplyLanguage();
  // The buttons in table order as a flow of rows for the page width (a width
  // of 0 or less never breaks a row).
  void LayoutButtons(int width);
  // Runs a button's click: refused while the preview mode is not Document,
  // otherwise StartToolCommand with the command; a command that does not
  // start prints its failure line. Nothing without an active document.
  void RunButtonCommand(const wchar_t* command, const wchar_t* failureLine, const wchar_t* failureEnglish,
                        bool failureIsKey);

  int ButtonCount() const { return m_table.buttonCount; }
  CAddKeyButton& Button(int index) { return m_buttons[index]; }
  const ToolPageTable& Table() const { return m_table; }
  COLORREF BackgroundColorSeen() const { return m_backgroundSeen; }
  bool HasBackgroundBrush() const { return m_backgroundBrush.GetSafeHandle() != nullptr; }

 protected:
  BOOL OnInitDialog() override;
  // Colour 0 as background (brush remade only when the colour changed) and
  // the button images of the mode. A page that does not poll the theme is
  // always applied forced by its host.
  void OnThemeChanged() override;
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);
  afx_msg void OnDestroy();
  afx_msg void OnButtonClicked(UINT id);
  DECLARE_MESSAGE_MAP()

  const ToolPageButton* FindButton(UINT id) const;

 private:
  const ToolPageTable& m_table;
  CAddKeyButton m_buttons[kMaxButtons];
  CBrush m_backgroundBrush;
  COLORREF m_backgroundSeen = RGB(237, 237, 237);
};
