#include "panels/MainPanelDockBar.h"

IMPLEMENT_DYNCREATE(CMainPanelDockBar, CPlugInDockBar)

const ON_UUID CMainPanelDockBar::kTabId = ON_UuidFromString(L"F87E0D55-3C3E-4EA0-9E4D-2B0B6B3ED1B2");
