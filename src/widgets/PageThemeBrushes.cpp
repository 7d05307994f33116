/*
 * Keeps a page's two theme colours and a brush of each, so that erasing and control colouring use
 * stored values instead of asking the palette on every message. The brushes stay owned here: a
 * handle given out by ColourControl is dead after the next Update that returns true, or after
 * Release.
 */
#include "widgets/PageThemeBrushes.h"

#include "widgets/ThemePalette.h"

bool PageThemeBrushes::Update(bool force) {
  const int mode = GetThemeMode();
  // The stored mode starts at 0, which is also light, so a first unforced call in light mode
  // returns here with no brush made. The first call has to be forced.
  if (!force && mode == m_mode) return false;
  m_mode = mode;
  m_backgroundColour = GetThemeControlPalette()[kThemeWindowBackground];
  m_fieldColour = GetThemeControlPalette()[kThemeFieldBackground];
  // A CBrush must be empty before CreateSolidBrush attaches a new handle to it.
  Release();
  m_background.CreateSolidBrush(m_backgroundColour);
  m_field.CreateSolidBrush(m_fieldColour);
  return true;
}

void PageThemeBrushes::Release() {
  m_background.DeleteObject();
  m_field.DeleteObject();
}

void PageThemeBrushes::EraseBackground(HWND window, CDC* dc) const {
  if (!dc) return;
  RECT client;
  ::GetClientRect(window, &client);
  dc->FillSolidRect(&client, m_backgroundColour);
}

HBRUSH PageThemeBrushes::ColourControl(CDC* dc, UINT ctlColor, HBRUSH fallback) const {
  switch (ctlColor) {
    case CTLCOLOR_DLG: dc->SetBkColor(m_backgroundColour); return m_background;
    case CTLCOLOR_STATIC: dc->SetBkMode(TRANSPARENT); return m_background;
    case CTLCOLOR_BTN:
      dc->SetBkMode(TRANSPARENT);
      dc->SetBkColor(m_backgroundColour);
      return m_background;
    case CTLCOLOR_EDIT: dc->SetBkColor(m_fieldColour); return m_field;
    default: return fallback;
  }
}
