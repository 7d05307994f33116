/*
 * A dock bar tab whose caption follows the plug-in's language. OnInitDialog registers the bar and
 * sets its texts, the language message sets them again, and the destructor takes the registration
 * back.
 */
#include "constraints/ConstraintsDockBar.h"

#include "plugin/DockBars.h"

// Lets MFC create the bar from its runtime class, which needs the default constructor.
IMPLEMENT_DYNCREATE(CConstraintsDockBar, CRhinoTabbedDockBarDialog)

BEGIN_MESSAGE_MAP(CConstraintsDockBar, CRhinoTabbedDockBarDialog)
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CConstraintsDockBar::OnLanguageChanged)
END_MESSAGE_MAP()

const ON_UUID CConstraintsDockBar::kTabId = ON_UuidFromString(L"7F2C9A11-2B86-4D33-9A6F-9E8C51C6A2E0");

CConstraintsDockBar::~CConstraintsDockBar() { vorlane::plugin::ForgetPlugInDockBar(this); }

const wchar_t* CConstraintsDockBar::Caption() const {
  return vorlane::plugin::CaptionBuffer<CConstraintsDockBar>(L"ui.constraints.caption", L"Constraints");
}
ON_UUID CConstraintsDockBar::TabId() const { return kTabId; }
ON_UUID CConstraintsDockBar::PlugInId() const { return vorlane::plugin::PlugInUuid(); }

BOOL CConstraintsDockBar::OnInitDialog() {
  CRhinoTabbedDockBarDialog::OnInitDialog();
  vorlane::plugin::RememberPlugInDockBar(this);
  vorlane::plugin::SetDockBarTexts(*this, Caption());
  return TRUE;
}

LRESULT CConstraintsDockBar::OnLanguageChanged(WPARAM, LPARAM) {
  // Without a window there is nothing to retitle; OnInitDialog sets the texts once one exists.
  if (m_hWnd) vorlane::plugin::SetDockBarTexts(*this, Caption());
  return 0;
}
