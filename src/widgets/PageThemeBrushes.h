#pragma once
// The theme state an inspector page paints with: the theme mode it last took,
// its window and field colours, and one solid brush of each. Update remakes
// them only when the mode changed (or when forced), so a page's idle theme
// poll with nothing changed creates no brush and repaints nothing.
#include "afxwin.h"

class PageThemeBrushes {
 public:
  // Takes the current theme's colours when its mode differs from the one last
  // taken, or when forced; true when it did (the page then repaints).
  bool Update(bool force);
  void Release();

  bool Ready() const { return m_background.GetSafeHandle() != nullptr; }
  int Mode() const { return m_mode; }
  COLORREF Background() const { return m_backgroundColour; }
  COLORREF Field() const { return m_fieldColour; }
  HBRUSH BackgroundBrush() const { return m_background; }
  HBRUSH FieldBrush() const { return m_field; }

  // Fills the window's client area with the background colour.
  void EraseBackground(HWND window, CDC* dc) const;
  // Answers a control-colour message for the dialog, its statics, buttons and
  // edits (the text colour is the page's own); other kinds get the fallback.
  HBRUSH ColourControl(CDC* dc, UINT ctlColor, HBRUSH fallback) const;

 private:
  int m_mode = 0;
  COLORREF m_backgroundColour = RGB(237, 237, 237);
  COLORREF m_fieldColour = RGB(255, 255, 255);
  CBrush m_background, m_field;
};
