#include "panels/MainPanelDockBar.h"

#include "plugin/DockBars.h"
#include "plugin/TamsorinPlugIn.h"

IMPLEMENT_DYNCREATE(CMainPanelDockBar, CRhinoTabbedDockBarDialog)

BEGIN_MESSAGE_MAP(CMainPanelDockBar, CRhinoTabbedDockBarDialog)
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CMainPanelDockBar::OnLanguageChanged)
END_MESSAGE_MAP()

const ON_UUID CMainPanelDockBar::kTabId = ON_UuidFromString(L"F87E0D55-3C3E-4EA0-9E4D-2B0B6B3ED1B2");

CMainPanelDockBar::~CMainPanelDockBar() {
  vorlane::plugin::ForgetPlugInDockBar(this);
  if (TamsorinPlugIn().GetMainPanel() == this) TamsorinPlugIn().SetMainPanel(nullptr);
}

const wchar_t* CMainPanelDockBar::Caption() const {
  return vorlane::plugin::CaptionBuffer<CMainPanelDockBar>(L"ui.mainpanel.caption", L"Tools");
}
ON_UUID CMainPanelDockBar::TabId() const { return kTabId; }
ON_UUID CMainPanelDockBar::PlugInId() const { return vorlane::plugin::PlugInUuid(); }

BOOL CMainPanelDockBar::OnInitDialog() {
  CRhinoTabbedDockBarDialog::OnInitDialog();
  vorlane::plugin::RememberPlugInDockBar(this);
  vorlane::plugin::SetDockBarTexts(*this, Caption());
  TamsorinPlugIn().SetMainPanel(this);
  return TRUE;
}

LRESULT CMainPanelDockBar::OnLanguageChanged(WPARAM, LPARAM) {
  if (m_hWnd) vorlane::plugin::SetDockBarTexts(*this, Caption());
  return 0;
}
