#pragma once
// The base of every page dialog (inspector pages, tool pages, panels): the
// theme it paints with, taken in one pass (ApplyTheme), optionally polled on
// a timer, its background erased in the theme's colour and its controls'
// colour messages answered from a table of rules. A page says which of these
// it wants in a PageThemeStyle; what it leaves out is the dialog's own answer,
// so a page without a theme behaves as a plain dialog.
#include "rh_ui.h"
#include "widgets/PageThemeBrushes.h"

// How a page answers one kind of control-colour message (a CTLCOLOR_* value).
struct ControlColourRule {
  enum Colour : unsigned char { kNone, kBackground, kField };
  Colour brush;     // kNone: the dialog's own brush
  Colour bkColour;  // kNone: the text background colour is left as it is
  int bkMode;       // TRANSPARENT, OPAQUE, or 0: left as it is
  bool text;        // takes the page's text colour (ControlTextColour)
};

// One rule per control kind, indexed by CTLCOLOR_MSGBOX .. CTLCOLOR_STATIC.
inline constexpr int kControlColourKindCount = 7;
struct ControlColourRules {
  ControlColourRule kinds[kControlColourKindCount];
};

struct PageThemeStyle {
  // WM_ERASEBKGND fills the client area with the theme's background.
  bool erasesBackground = false;
  // Null: control colours are the dialog's own.
  const ControlColourRules* controlColours = nullptr;
  // A colour message without a control window gets the dialog's own answer.
  bool coloursNeedControl = false;
  // A colour message takes a theme mode changed since the last pass (without
  // repainting): for a page that repaints on a timer of its own.
  bool coloursFollowTheme = false;
  // The text background colours of the rules come from the current theme
  // rather than from the colours of the last pass.
  bool bkColoursFromCurrentTheme = false;
  // Milliseconds between theme polls on kThemeTimerId; 0: the page's host
  // applies the theme.
  unsigned themePollMs = 0;
};

// The inspector pages' rules: edits on the field colour, the dialog, buttons
// and statics on the background, every kind in the page's text colour.
extern const ControlColourRules kInspectorControlColours;

// A page that leaves theme, background and control colours to the dialog.
inline constexpr PageThemeStyle kUnthemedPage{};

class CThemedPage : public CRhinoUiDialog {
 public:
  static constexpr UINT kThemeTimerId = 1;

  CThemedPage(UINT templateId, CWnd* parent, const PageThemeStyle& style)
      : CRhinoUiDialog(templateId, parent), m_style(style) {}

  // Takes the current theme when its mode differs from the one last taken,
  // or when forced, then runs OnThemeChanged.
  void ApplyTheme(bool force);
  int AppliedThemeMode() const { return m_theme.Mode(); }

 protected:
  // What a new theme changes on the page; by default the page and its
  // children are invalidated and erased.
  virtual void OnThemeChanged();
  // The text colour the control-colour rules give a control.
  virtual COLORREF ControlTextColour(CWnd* control) const;
  // Starts the theme poll of the style (nothing without one).
  void StartThemePoll();
  const PageThemeBrushes& Theme() const { return m_theme; }
  // Shows the vertical scroll bar over content that many pixels high while
  // anything is left to scroll (scrollRange above 0), else hides it at 0.
  void ShowVerticalScroll(int scrollRange, int contentHeight, int pageHeight, int position);
  // Everything the vertical scroll bar holds (SIF_ALL), for a scroll request.
  SCROLLINFO VerticalScrollInfo() const;

  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT ctlColor);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  const PageThemeStyle& m_style;
  PageThemeBrushes m_theme;
};
