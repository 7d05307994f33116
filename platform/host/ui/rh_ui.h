#pragma once
// The host's user interface for plug-ins: Rhino-style dialogs, the tabbed
// dock bars that hold plug-in panels, and the shared tooltip.
//
// The host has one main window. Its dock bars are child windows of it, each
// with a tab control along its top and a client window below that holds the
// tab pages; a page is a CRhinoTabbedDockBarDialog of a registered class,
// created (MFC dynamic creation, then Create from its dialog template, which
// runs its OnInitDialog) when its tab is opened and deleted when its tab is
// closed. Tabs opened without a dock-bar id share one dock bar.
#include <vector>

#include "afxwin.h"
#include "opennurbs.h"

class CRhinoDoc;

// A dialog of the host's look (the host keeps the system colours).
class CRhinoUiDialog : public CDialog {
  DECLARE_DYNAMIC(CRhinoUiDialog)
 public:
  CRhinoUiDialog() = default;
  explicit CRhinoUiDialog(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
};

class CRhinoDialog : public CRhinoUiDialog {
  DECLARE_DYNAMIC(CRhinoDialog)
 public:
  CRhinoDialog() = default;
  explicit CRhinoDialog(UINT templateId, CWnd* parent = nullptr) : CRhinoUiDialog(templateId, parent) {}
};

// A dock bar frame of the host: window text = its caption.
class CRhinoUiDockBar : public CWnd {
  DECLARE_DYNAMIC(CRhinoUiDockBar)
 public:
  explicit CRhinoUiDockBar(const ON_UUID& id) : m_id(id) {}
  ON_UUID DockBarID() const { return m_id; }
  // The window that holds the tab pages.
  CWnd* DockBarClientWnd() const { return CWnd::FromHandle(m_client); }
  HWND TabControl() const { return m_tabs; }

  // Host side (vorlane::host and the tab dialogs use these).
  bool CreateIn(HWND mainWindow, const RECT& rect);
  void Layout();
  int TabCount() const { return static_cast<int>(m_pages.size()); }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnTabChanged(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  friend class CRhinoTabbedDockBarDialog;
  friend struct CRhinoDockBarHost;
  struct Page {
    ON_UUID tabId;
    class CRhinoTabbedDockBarDialog* dialog;
  };
  ON_UUID m_id;
  HWND m_tabs = nullptr;
  HWND m_client = nullptr;
  std::vector<Page> m_pages;
};

// A panel that lives in a tab of the host's dock bars. Plug-ins derive from
// it with DECLARE_DYNCREATE / IMPLEMENT_DYNCREATE and register the class at
// load time.
class CRhinoTabbedDockBarDialog : public CRhinoDialog {
  DECLARE_DYNAMIC(CRhinoTabbedDockBarDialog)
 public:
  CRhinoTabbedDockBarDialog() = default;
  // Destroys the window if it still exists (after the derived destructors
  // ran, so those see their windows alive).
  ~CRhinoTabbedDockBarDialog() override;

  virtual const wchar_t* Caption() const = 0;
  virtual ON_UUID TabId() const = 0;
  virtual ON_UUID PlugInId() const = 0;
  // Called when the tab is shown in or hidden from its dock bar.
  virtual void OnShowDockBar(bool show);

  // The dock bar that shows this page, or null.
  CRhinoUiDockBar* DockBar() const;

  // Makes the class known to the host: an instance is created (and deleted
  // again) to read its tab id, which must not be registered yet. The class
  // needs dynamic creation and must derive from this one. `moduleState` is
  // made current while the host creates, drives and deletes the pages.
  static bool Register(CRuntimeClass* runtimeClass, UINT templateId, int iconId, AFX_MODULE_STATE* moduleState);
  // Forgets a registered class, closing its open pages first: a plug-in whose
  // load is refused takes back what it registered before its library goes.
  // False when the class was not registered.
  static bool Unregister(CRuntimeClass* runtimeClass);
  // Creates the tab's page when it is not open (in the dock bar with the id,
  // else the shared one) and shows it; with `makeSelectedTab` it becomes the
  // selected tab. False for a tab id nobody registered or a page whose
  // creation failed. The document may be null.
  static bool OpenDockbarTab(CRhinoDoc* doc, const ON_UUID& tabId, bool makeSelectedTab = true,
                             const ON_UUID* dockBarId = nullptr);
  // Deletes the tab's page (in the given dock bar, else wherever it is open).
  // False when it is not open.
  static bool CloseDockbarTab(CRhinoDoc* doc, const ON_UUID& tabId, const ON_UUID* dockBarId = nullptr);
  static bool ShowDockbarTab(CRhinoDoc* doc, const ON_UUID& tabId, bool show, bool makeSelectedTab,
                             const ON_UUID* dockBarId);
  // Open, the selected tab of its dock bar, and the dock bar visible.
  static bool IsTabVisible(const CRhinoDoc* doc, const ON_UUID& tabId);
  // The dock bars that hold the tab; returns how many.
  static int DockBarsForTab(const CRhinoDoc* doc, const ON_UUID& tabId, std::vector<CRhinoUiDockBar*>& dockBars);
};

// The one tooltip window a plug-in shares between its controls.
class CRhinoUiToolTip {
 public:
  CRhinoUiToolTip() = default;
  ~CRhinoUiToolTip();
  CRhinoUiToolTip(const CRhinoUiToolTip&) = delete;
  CRhinoUiToolTip& operator=(const CRhinoUiToolTip&) = delete;

  // Creates the tooltip window for the parent (destroying an earlier one).
  bool Create(CWnd* parent);
  void Destroy();
  bool IsCreated() const;
  HWND GetSafeHwnd() const { return IsCreated() ? m_tooltip : nullptr; }
  // The window it was created for.
  HWND Parent() const { return m_parent; }
  // Whether the tip hides when the mouse moves over it (it does by default).
  void SetHideOnMouseOver(bool hide) { m_hideOnMouseOver = hide; }
  bool HideOnMouseOver() const { return m_hideOnMouseOver; }
  void SetText(const wchar_t* text);
  // Shows the text below the screen rectangle of the control it is for.
  void Show(const RECT& screenRect);
  void Hide(const RECT& screenRect);
  bool IsVisible() const;

 private:
  HWND m_tooltip = nullptr;
  HWND m_parent = nullptr;
  bool m_hideOnMouseOver = true;
  std::wstring m_text;
};

namespace vorlane::host {

// The host's main window, created on first use (the main window of the MFC
// stand-in too).
HWND MainWindow();
// Registered tab classes and open pages.
int RegisteredTabCount();
std::vector<CRhinoTabbedDockBarDialog*> OpenTabs();
// The open page whose tab caption (as its tab shows it, or as Caption()
// answers, compared without regard to case) or tab id (a GUID string) is
// `name`; null when none is open.
CRhinoTabbedDockBarDialog* FindOpenTab(const std::wstring& name);
// The tab id of the registered class whose tab id (a GUID string) or caption
// (Caption() of a probe instance, compared without regard to case) is
// `name`; nil when none is. Lets the host open a panel by its caption.
ON_UUID RegisteredTabId(const std::wstring& name);
// Every registered tab class in registration order, with the caption of a
// probe instance, so the host can tell a user which panels there are.
struct RegisteredTab {
  ON_UUID tabId;
  std::wstring caption;
};
std::vector<RegisteredTab> RegisteredTabs();
// Closes the tabs of classes that live in the module and forgets their
// registrations; the host calls it before unloading a library. Returns how
// many tabs were closed.
int CloseTabsOfModule(HMODULE module);
// Resizes the dock bar that holds the open page so that its pages (this one
// and the other tabs of that dock bar) are `width` x `height` pixels, and
// arranges the dock bars again: the shared one at the main window's right
// edge, the others to its left, the main window grown to hold them. False
// when the page is not in a dock bar or a size is below 1.
bool SetPanelSize(CRhinoTabbedDockBarDialog* page, int width, int height);
// Closes every tab, destroys the dock bars and the main window, and forgets
// every registration; for host shutdown and test isolation.
void ResetDockBars();

}  // namespace vorlane::host
