// The host's main window, its tabbed dock bars and the shared tooltip.
#include "rh_ui.h"

#include <algorithm>
#include <cwctype>
#include <memory>

#include "rh_app.h"

namespace {

// Both the child window id of the tab control and the id in the message map; the two must agree or
// OnTabChanged is not reached.
constexpr int kTabControlId = 1;
constexpr int kClientId = 2;
constexpr int kTabStripHeight = 26;
constexpr RECT kMainRect{0, 0, 1280, 800};
// The shared dock bar sits at the right of the main window, as the host's panels do.
constexpr RECT kSharedDockBarRect{880, 0, 1280, 800};
constexpr ON_UUID kSharedDockBarId = {0x7a1e52c0, 0x4b3d, 0x4e0f, {0x9c, 0x21, 0x5d, 0x8e, 0x33, 0x0a, 0x6b, 0x01}};

// One registered page class. The tab id is read from a probe object at registration, the module
// state is made current around calls into the page's code, and the module tells which classes go
// when a library is unloaded.
struct TabClass {
  CRuntimeClass* runtimeClass;
  UINT templateId;
  int iconId;
  AFX_MODULE_STATE* moduleState;
  ON_UUID tabId;
  HMODULE module;
};

std::vector<TabClass>& TabClasses() {
  static auto* classes = new std::vector<TabClass>;
  return *classes;
}

// Held through unique_ptr so that a dock bar keeps its address when the vector grows; plain
// pointers to bars are handed out and kept across calls.
std::vector<std::unique_ptr<CRhinoUiDockBar>>& DockBars() {
  static auto* bars = new std::vector<std::unique_ptr<CRhinoUiDockBar>>;
  return *bars;
}

HWND g_main = nullptr;

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The result points into the class list, so it holds only until the next class is registered or
// removed.
const TabClass* ClassOf(const ON_UUID& tabId) {
  for (const TabClass& c : TabClasses())
    if (c.tabId == tabId) return &c;
  return nullptr;
}

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  // The reference count stays as it is, so the lookup does not keep the library loaded. If no
  // module owns the address, the result is null.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  return module;
}

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring TabText(HWND tabs, int index) {
  // Zeroed, so an index without a tab gives an empty string. Text longer than 255 characters is
  // cut.
  wchar_t text[256] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return text;
}

}  // namespace

// The host side of the dock bars; a friend of the classes it manages.
struct CRhinoDockBarHost {
  static CRhinoUiDockBar* Find(const ON_UUID& id) {
    for (auto& bar : DockBars())
      if (bar->m_id == id) return bar.get();
    return nullptr;
  }

  static CRhinoUiDockBar* FindOrCreate(const ON_UUID& id) {
    if (CRhinoUiDockBar* bar = Find(id)) return bar;
    const HWND main = vorlane::host::MainWindow();
    auto bar = std::make_unique<CRhinoUiDockBar>(id);
    // A new bar starts on the shared bar's rectangle whatever its id; Arrange then moves it to its
    // own place. If creation fails, the unique_ptr deletes the bar and the list stays unchanged.
    if (!bar->CreateIn(main, kSharedDockBarRect)) return nullptr;
    DockBars().push_back(std::move(bar));
    Arrange();
    return DockBars().back().get();
  }

  // The shared dock bar at the right edge of the main window, the others
  // stacked to its left in the order they were made, each keeping its size;
  // the main window grows to hold them all, so every pixel of a dock bar can
  // be clicked.
  static void Arrange() {
    // Two passes put the shared bar first and leave the rest in creation order. Hidden bars are
    // included, so an emptied bar keeps its room.
    std::vector<CRhinoUiDockBar*> order;
    for (auto& bar : DockBars())
      if (bar->m_id == kSharedDockBarId) order.push_back(bar.get());
    for (auto& bar : DockBars())
      if (bar->m_id != kSharedDockBarId) order.push_back(bar.get());
    int totalWidth = 0, tallest = 0;
    for (CRhinoUiDockBar* bar : order) {
      CRect r;
      bar->GetWindowRect(&r);
      totalWidth += r.Width();
      tallest = std::max(tallest, static_cast<int>(r.Height()));
    }
    const HWND main = vorlane::host::MainWindow();
    // The window is never made smaller than 1280 by 800. Three bars of 400 need 1200 and leave it
    // at 1280; a fourth makes it 1600.
    const int mainWidth = std::max(static_cast<int>(kMainRect.right - kMainRect.left), totalWidth);
    const int mainHeight = std::max(static_cast<int>(kMainRect.bottom - kMainRect.top), tallest);
    RECT mainRect;
    ::GetWindowRect(main, &mainRect);
    if (mainRect.right - mainRect.left != mainWidth || mainRect.bottom - mainRect.top != mainHeight)
      ::MoveWindow(main, kMainRect.left, kMainRect.top, mainWidth, mainHeight, TRUE);
    // Places are handed out from the right edge leftwards: with a width of 1280 and two bars of
    // 400, the first lands at 880 and the second at 480.
    int x = mainWidth;
    for (CRhinoUiDockBar* bar : order) {
      CRect r;
      bar->GetWindowRect(&r);
      // GetWindowRect answers in screen coordinates, while MoveWindow on a child takes those of
      // the parent's client area.
      POINT at{r.left, r.top};
      ::ScreenToClient(main, &at);
      x -= r.Width();
      if (at.x != x || at.y != 0) bar->MoveWindow(x, 0, r.Width(), r.Height(), TRUE);
    }
  }

  static bool SetPageSize(CRhinoTabbedDockBarDialog* page, int width, int height) {
    CRhinoUiDockBar* bar = page ? page->DockBar() : nullptr;
    if (!bar || width < 1 || height < 1) return false;
    // The pages fill the client window below the tab strip.
    CRect barRect;
    bar->GetWindowRect(&barRect);
    POINT at{barRect.left, barRect.top};
    ::ScreenToClient(vorlane::host::MainWindow(), &at);
    // The strip's height is added so that the page itself gets the size asked for: a page of 300
    // by 500 needs a bar of 300 by 526. The resize reaches the page through OnSize and Layout.
    bar->MoveWindow(at.x, at.y, width, height + kTabStripHeight, TRUE);
    // A changed width shifts the bars to the left and may change the width of the main window.
    Arrange();
    return true;
  }

  // The dock bar and page index of an open tab (in `only` when given).
  static bool Locate(const ON_UUID& tabId, const ON_UUID* only, CRhinoUiDockBar*& bar, size_t& index) {
    // Takes the first match in creation order. On failure bar and index are left untouched, so
    // callers must test the result before using them.
    for (auto& b : DockBars()) {
      if (only && b->m_id != *only) continue;
      for (size_t i = 0; i < b->m_pages.size(); ++i)
        if (b->m_pages[i].tabId == tabId && b->m_pages[i].dialog) {
          bar = b.get();
          index = i;
          return true;
        }
    }
    return false;
  }

  static void Select(CRhinoUiDockBar* bar, size_t index) {
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so OnTabChanged does not run and the pages have to be
    // switched by hand.
    SendMessageW(bar->m_tabs, TCM_SETCURSEL, index, 0);
    ShowSelected(bar);
  }

  // Shows the selected page, hides the others, and captions the dock bar.
  static void ShowSelected(CRhinoUiDockBar* bar) {
    // The tab index doubles as the index into m_pages, which is why pages and tabs are added and
    // removed in step. Without a selection this is -1 and no page matches.
    const int selected = static_cast<int>(SendMessageW(bar->m_tabs, TCM_GETCURSEL, 0, 0));
    for (size_t i = 0; i < bar->m_pages.size(); ++i) {
      CRhinoTabbedDockBarDialog* dialog = bar->m_pages[i].dialog;
      if (!dialog || !dialog->m_hWnd) continue;
      const bool show = static_cast<int>(i) == selected;
      // Pages already in the right state are passed over, so OnShowDockBar reports changes only.
      // IsWindowVisible looks at the parents too: a page in a hidden dock bar counts as hidden.
      if (show == (dialog->IsWindowVisible() != FALSE)) continue;
      const TabClass* tabClass = ClassOf(bar->m_pages[i].tabId);
      // The page's own code runs below, so its library's module state is current for the rest of
      // this pass of the loop.
      AFX_MANAGE_STATE(tabClass ? tabClass->moduleState : nullptr);
      dialog->ShowWindow(show ? SW_SHOW : SW_HIDE);
      dialog->OnShowDockBar(show);
    }
    if (selected >= 0) ::SetWindowTextW(bar->m_hWnd, TabText(bar->m_tabs, selected).c_str());
    if (!bar->m_pages.empty()) bar->ShowWindow(SW_SHOW);
    if (selected >= 0 && static_cast<size_t>(selected) < bar->m_pages.size()) WidenForPage(bar, bar->m_pages[selected].dialog);
  }

  // A dock bar is never narrower than the minimum track width its shown page
  // asks for (WM_GETMINMAXINFO), as the host's docking keeps it: otherwise
  // the part of the page past the bar's edge is drawn but cannot be clicked.
  static void WidenForPage(CRhinoUiDockBar* bar, CRhinoTabbedDockBarDialog* dialog) {
    if (!dialog || !dialog->m_hWnd) return;
    // Zeroed, so a minimum that nobody fills in stays 0 and the bar keeps its width.
    MINMAXINFO info{};
    ::SendMessageW(dialog->m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    CRect barRect;
    bar->GetWindowRect(&barRect);
    // The bar is widened here but not narrowed: a page asking for 460 turns a bar of 400 into one
    // of 460, and that width stays when another page is selected.
    if (info.ptMinTrackSize.x <= barRect.Width()) return;
    POINT at{barRect.left, barRect.top};
    ::ScreenToClient(vorlane::host::MainWindow(), &at);
    bar->MoveWindow(at.x, at.y, info.ptMinTrackSize.x, barRect.Height(), TRUE);
    Arrange();
  }

  static bool Open(const ON_UUID& tabId, bool makeSelected, const ON_UUID* dockBarId) {
    const TabClass* tabClass = ClassOf(tabId);
    if (!tabClass) return false;
    CRhinoUiDockBar* bar = nullptr;
    size_t index = 0;
    // A tab that is open already is not created again. With a dock bar id given, only that bar is
    // searched, so the same tab can be open in several bars.
    if (Locate(tabId, dockBarId, bar, index)) {
      if (makeSelected || bar->m_pages.size() == 1) Select(bar, index);
      bar->ShowWindow(SW_SHOW);
      return true;
    }
    bar = FindOrCreate(dockBarId ? *dockBarId : kSharedDockBarId);
    if (!bar) return false;
    // Stays in force to the end of the function: the constructor, the dialog template lookup and
    // the page's initialisation need the resources of the library that registered the class.
    AFX_MANAGE_STATE(tabClass->moduleState);
    CObject* object = tabClass->runtimeClass->CreateObject();
    auto* dialog = dynamic_cast<CRhinoTabbedDockBarDialog*>(object);
    if (!dialog) {
      delete object;
      return false;
    }
    // The page is known to its dock bar while it initialises, so DockBar() answers.
    bar->m_pages.push_back(CRhinoUiDockBar::Page{tabId, dialog});
    const bool created = dialog->Create(tabClass->templateId, bar->DockBarClientWnd()) != FALSE;
    if (!created) {
      // Found by pointer, not position, since the page's initialisation may have changed the list.
      // It leaves the list before the delete, so the destructor finds no entry and removes no tab.
      std::erase_if(bar->m_pages, [dialog](const CRhinoUiDockBar::Page& p) { return p.dialog == dialog; });
      delete dialog;
      return false;
    }
    // The tab goes in at the page's own index, because selection, closing and lookup use one index
    // for both.
    const int at = static_cast<int>(bar->m_pages.size()) - 1;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // A copy, because TCITEMW wants a writable pointer; a null caption becomes an empty one.
    std::wstring caption = dialog->Caption() ? dialog->Caption() : L"";
    item.pszText = caption.data();
    SendMessageW(bar->m_tabs, TCM_INSERTITEMW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    // The style is changed before SetParent, the order Win32 asks for when a popup becomes a
    // child.
    if (!(dialog->GetStyle() & WS_CHILD)) {
      // A page is a child of the dock bar whatever its template says.
      dialog->ModifyStyle(WS_POPUP | WS_CAPTION | WS_THICKFRAME, WS_CHILD);
      ::SetParent(dialog->m_hWnd, bar->m_client);
    }
    // A template may create the page visible. Hiding it first makes ShowSelected see a change, so
    // the page gets its OnShowDockBar(true).
    dialog->ShowWindow(SW_HIDE);
    // Gives the new page its size before it is first shown.
    bar->Layout();
    // The first page of a bar is selected even if the caller did not ask for it, as there is no
    // other page to show.
    if (makeSelected || at == 0)
      Select(bar, static_cast<size_t>(at));
    else
      ShowSelected(bar);
    return true;
  }

  static void ClosePage(CRhinoUiDockBar* bar, size_t index) {
    CRhinoTabbedDockBarDialog* dialog = bar->m_pages[index].dialog;
    // Looked up while the page entry still exists, as the tab id is read from it.
    const TabClass* tabClass = ClassOf(bar->m_pages[index].tabId);
    // Out of the dock bar first: code running in the destructor sees it closed.
    bar->m_pages.erase(bar->m_pages.begin() + static_cast<std::ptrdiff_t>(index));
    SendMessageW(bar->m_tabs, TCM_DELETEITEM, index, 0);
    {
      // The inner block ends the page's module state right after the delete; ShowSelected sets the
      // state for each page it touches.
      AFX_MANAGE_STATE(tabClass ? tabClass->moduleState : nullptr);
      delete dialog;
    }
    if (bar->m_pages.empty()) {
      // The empty bar is hidden, not destroyed: FindOrCreate finds it again under its id, with the
      // size it had.
      bar->ShowWindow(SW_HIDE);
    } else {
      ShowSelected(bar);
    }
  }

  static bool Close(const ON_UUID& tabId, const ON_UUID* dockBarId) {
    CRhinoUiDockBar* bar = nullptr;
    size_t index = 0;
    if (!Locate(tabId, dockBarId, bar, index)) return false;
    ClosePage(bar, index);
    return true;
  }
  static std::vector<CRhinoTabbedDockBarDialog*> OpenTabs() {
  std::vector<CRhinoTabbedDockBarDialog*> tabs;
  for (auto& bar : DockBars())
    for (const auto& page : bar->m_pages)
      if (page.dialog) tabs.push_back(page.dialog);
  return tabs;
}

  static CRhinoTabbedDockBarDialog* FindOpenTab(const std::wstring& name) {
  // The name may be an id or a text. Text that does not parse as an id gives the nil id, and then
  // only the text comparisons count.
  const ON_UUID asId = ON_UuidFromString(name.c_str());
  const std::wstring wanted = Lower(name);
  for (auto& bar : DockBars())
    for (size_t i = 0; i < bar->m_pages.size(); ++i) {
      CRhinoTabbedDockBarDialog* dialog = bar->m_pages[i].dialog;
      if (!dialog) continue;
      if (!ON_UuidIsNil(asId) && bar->m_pages[i].tabId == asId) return dialog;
      if (Lower(TabText(bar->TabControl(), static_cast<int>(i))) == wanted) return dialog;
      // The tab's text was copied when the page was opened; asking the page as well finds a
      // caption it has changed since.
      const wchar_t* caption = dialog->Caption();
      if (caption && Lower(caption) == wanted) return dialog;
    }
  return nullptr;
}

  static bool UnregisterClass(CRuntimeClass* runtimeClass) {
  bool found = false;
  for (auto& bar : DockBars()) {
    // Walks backwards, because ClosePage erases entry i and moves the later ones down.
    for (size_t i = bar->m_pages.size(); i-- > 0;) {
      const TabClass* tabClass = ClassOf(bar->m_pages[i].tabId);
      if (tabClass && tabClass->runtimeClass == runtimeClass) ClosePage(bar.get(), i);
    }
  }
  // The class entries go last: the loop above and ClosePage find class and module state through
  // them.
  std::erase_if(TabClasses(), [&](const TabClass& c) {
    if (c.runtimeClass != runtimeClass) return false;
    found = true;
    return true;
  });
  return found;
}

  // Has to run while the library is still loaded, since the page destructors are its code. The
  // result counts closed pages, not forgotten classes.
  static int CloseTabsOfModule(HMODULE module) {
  int closed = 0;
  for (auto& bar : DockBars()) {
    for (size_t i = bar->m_pages.size(); i-- > 0;) {
      const TabClass* tabClass = ClassOf(bar->m_pages[i].tabId);
      if (tabClass && tabClass->module == module) {
        ClosePage(bar.get(), i);
        ++closed;
      }
    }
  }
  std::erase_if(TabClasses(), [module](const TabClass& c) { return c.module == module; });
  return closed;
}

  static void Reset() {
  // Takes things down from the inside out: pages while their classes and windows still exist, then
  // the bars, the class list and last the main window that is their parent.
  for (auto& bar : DockBars())
    while (!bar->m_pages.empty()) ClosePage(bar.get(), bar->m_pages.size() - 1);
  for (auto& bar : DockBars())
    if (bar->m_hWnd) bar->DestroyWindow();
  DockBars().clear();
  TabClasses().clear();
  if (::IsWindow(g_main)) ::DestroyWindow(g_main);
  g_main = nullptr;
    vorlane::win::SetHostMainWindow(nullptr);
}

};

// ---- CRhinoUiDialog, CRhinoDialog ----

IMPLEMENT_DYNAMIC(CRhinoUiDialog, CDialog)
IMPLEMENT_DYNAMIC(CRhinoDialog, CRhinoUiDialog)

// ---- CRhinoUiDockBar ----

IMPLEMENT_DYNAMIC(CRhinoUiDockBar, CWnd)

BEGIN_MESSAGE_MAP(CRhinoUiDockBar, CWnd)
ON_WM_SIZE()
ON_NOTIFY(TCN_SELCHANGE, kTabControlId, &CRhinoUiDockBar::OnTabChanged)
END_MESSAGE_MAP()

bool CRhinoUiDockBar::CreateIn(HWND mainWindow, const RECT& rect) {
  // Created without WS_VISIBLE: the bar stays hidden until it has a page to show. A system colour
  // plus one is the Win32 way to name a brush in a window class.
  if (!CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_3DFACE + 1))),
                L"", WS_CHILD | WS_CLIPCHILDREN, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                mainWindow, nullptr))
    return false;
  m_tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kTabControlId)), nullptr, nullptr);
  // The pages' parent, kept apart from the tab control so that a page's client coordinates start
  // below the strip.
  m_client = CreateWindowExW(0, AfxRegisterWndClass(CS_DBLCLKS, nullptr, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_3DFACE + 1))),
                             L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kClientId)), nullptr, nullptr);
  ::SendMessageW(m_tabs, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // Both children were created with no size and get their places here.
  Layout();
  return m_tabs && m_client;
}

// The strip takes the full width and the client window the rest: a bar of 400 by 800 gives a strip
// of 400 by 26 and pages of 400 by 774. Hidden pages are sized too, so they fit as soon as they
// are shown.
void CRhinoUiDockBar::Layout() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  ::MoveWindow(m_tabs, 0, 0, client.Width(), kTabStripHeight, TRUE);
  ::MoveWindow(m_client, 0, kTabStripHeight, client.Width(), std::max(0, client.Height() - kTabStripHeight), TRUE);
  RECT pageRect;
  ::GetClientRect(m_client, &pageRect);
  for (const Page& page : m_pages)
    if (page.dialog && page.dialog->m_hWnd) page.dialog->MoveWindow(&pageRect, TRUE);
}

void CRhinoUiDockBar::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Resizes made by SetPageSize and WidenForPage reach the pages this way; neither calls Layout
  // itself.
  Layout();
}

void CRhinoUiDockBar::OnTabChanged(NMHDR*, LRESULT* result) {
  // The control has moved its selection by the time it sends this notification, so the pages only
  // have to follow.
  CRhinoDockBarHost::ShowSelected(this);
  if (result) *result = 0;
}

// ---- CRhinoTabbedDockBarDialog ----

IMPLEMENT_DYNAMIC(CRhinoTabbedDockBarDialog, CRhinoDialog)

CRhinoTabbedDockBarDialog::~CRhinoTabbedDockBarDialog() {
  // The derived part of the page is gone by now, so virtual calls made while the window closes end
  // in this class.
  if (m_hWnd && ::IsWindow(m_hWnd)) DestroyWindow();
  // A page deleted by its own code leaves its dock bar too.
  for (auto& bar : DockBars())
    for (size_t i = 0; i < bar->m_pages.size(); ++i)
      if (bar->m_pages[i].dialog == this) {
        bar->m_pages.erase(bar->m_pages.begin() + static_cast<std::ptrdiff_t>(i));
        ::SendMessageW(bar->m_tabs, TCM_DELETEITEM, i, 0);
        // The erase has shifted the entries, and a page is listed just once per bar, so the search
        // moves on to the next bar.
        break;
      }
}

void CRhinoTabbedDockBarDialog::OnShowDockBar(bool) {}

// Null for a page no bar holds: the probes of Register and RegisteredTabs, and a page still in its
// constructor.
CRhinoUiDockBar* CRhinoTabbedDockBarDialog::DockBar() const {
  for (auto& bar : DockBars())
    for (const CRhinoUiDockBar::Page& page : bar->m_pages)
      if (page.dialog == this) return bar.get();
  return nullptr;
}

bool CRhinoTabbedDockBarDialog::Register(CRuntimeClass* runtimeClass, UINT templateId, int iconId,
                                         AFX_MODULE_STATE* moduleState) {
  if (!runtimeClass || !runtimeClass->m_pfnCreateObject ||
      !runtimeClass->IsDerivedFrom(RUNTIME_CLASS(CRhinoTabbedDockBarDialog)))
    return false;
  AFX_MANAGE_STATE(moduleState);
  // The tab id comes from an object, so one is made just to ask for it; it gets no window.
  // Declared after the module state, it is destroyed while that state is still current.
  std::unique_ptr<CObject> probe(runtimeClass->CreateObject());
  auto* dialog = dynamic_cast<CRhinoTabbedDockBarDialog*>(probe.get());
  if (!dialog) return false;
  const ON_UUID tabId = dialog->TabId();
  // Ids are unique among the registered classes, so registering the same class a second time
  // returns false.
  if (ON_UuidIsNil(tabId) || ClassOf(tabId)) return false;
  // The runtime class is static data of the library that defines it, so its address identifies the
  // module.
  TabClasses().push_back(TabClass{runtimeClass, templateId, iconId, moduleState, tabId, ModuleOf(runtimeClass)});
  return true;
}

bool CRhinoTabbedDockBarDialog::Unregister(CRuntimeClass* runtimeClass) {
  return runtimeClass && CRhinoDockBarHost::UnregisterClass(runtimeClass);
}

bool CRhinoTabbedDockBarDialog::OpenDockbarTab(CRhinoDoc*, const ON_UUID& tabId, bool makeSelectedTab,
                                               const ON_UUID* dockBarId) {
  return CRhinoDockBarHost::Open(tabId, makeSelectedTab, dockBarId);
}

bool CRhinoTabbedDockBarDialog::CloseDockbarTab(CRhinoDoc*, const ON_UUID& tabId, const ON_UUID* dockBarId) {
  return CRhinoDockBarHost::Close(tabId, dockBarId);
}

bool CRhinoTabbedDockBarDialog::ShowDockbarTab(CRhinoDoc* doc, const ON_UUID& tabId, bool show, bool makeSelectedTab,
                                               const ON_UUID* dockBarId) {
  // When closing, makeSelectedTab has no effect, and the result is false if the tab was not open.
  return show ? OpenDockbarTab(doc, tabId, makeSelectedTab, dockBarId) : CloseDockbarTab(doc, tabId, dockBarId);
}

bool CRhinoTabbedDockBarDialog::IsTabVisible(const CRhinoDoc*, const ON_UUID& tabId) {
  CRhinoUiDockBar* bar = nullptr;
  size_t index = 0;
  if (!CRhinoDockBarHost::Locate(tabId, nullptr, bar, index)) return false;
  const CRhinoTabbedDockBarDialog* dialog = bar->m_pages[index].dialog;
  // Without a selection the control answers -1, which becomes the largest size_t and equals no
  // index.
  return static_cast<size_t>(SendMessageW(bar->m_tabs, TCM_GETCURSEL, 0, 0)) == index && dialog->m_hWnd &&
         dialog->IsWindowVisible();
}

int CRhinoTabbedDockBarDialog::DockBarsForTab(const CRhinoDoc*, const ON_UUID& tabId,
                                              std::vector<CRhinoUiDockBar*>& dockBars) {
  // Earlier contents are dropped, and a bar is listed once at most.
  dockBars.clear();
  for (auto& bar : DockBars())
    for (const CRhinoUiDockBar::Page& page : bar->m_pages)
      if (page.tabId == tabId && page.dialog) {
        dockBars.push_back(bar.get());
        break;
      }
  return static_cast<int>(dockBars.size());
}

// ---- CRhinoUiToolTip ----

CRhinoUiToolTip::~CRhinoUiToolTip() { Destroy(); }

bool CRhinoUiToolTip::Create(CWnd* parent) {
  // Calling Create again replaces the old tooltip, and does so even when the new parent turns out
  // to be unusable.
  Destroy();
  if (!parent || !::IsWindow(parent->m_hWnd)) return false;
  m_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                              0, parent->m_hWnd, nullptr, nullptr, nullptr);
  if (!m_tooltip) return false;
  m_parent = parent->m_hWnd;
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  // A tracking tooltip does not follow the mouse: it appears, moves and goes when told to, at the
  // exact screen position given. The control knows the tool by window and id, so later messages
  // must carry the same m_parent and a zero id.
  info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  info.hwnd = m_parent;
  info.lpszText = m_text.data();
  SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  SendMessageW(m_tooltip, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return true;
}

void CRhinoUiToolTip::Destroy() {
  // The tooltip is owned by the parent window and Windows destroys it along with that, so the
  // stored handle may be stale.
  if (m_tooltip && ::IsWindow(m_tooltip)) ::DestroyWindow(m_tooltip);
  m_tooltip = nullptr;
  m_parent = nullptr;
}

bool CRhinoUiToolTip::IsCreated() const { return m_tooltip && ::IsWindow(m_tooltip); }

void CRhinoUiToolTip::SetText(const wchar_t* text) {
  // Kept even without a tooltip window: Create hands over whatever text was set before.
  m_text = text ? text : L"";
  if (!IsCreated()) return;
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = m_parent;
  info.lpszText = m_text.data();
  SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CRhinoUiToolTip::Show(const RECT& screenRect) {
  if (!IsCreated() || m_text.empty()) return;
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = m_parent;
  // Set before activation so the tooltip appears in the right place at once: two pixels below the
  // rectangle's lower left corner, so left 100 and bottom 40 give (100, 42).
  SendMessageW(m_tooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(screenRect.left, screenRect.bottom + 2));
  SendMessageW(m_tooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
}

void CRhinoUiToolTip::Hide(const RECT&) {
  // The rectangle plays no part in hiding; the tracking tooltip is switched off wherever it is.
  if (!IsCreated()) return;
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = m_parent;
  SendMessageW(m_tooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

bool CRhinoUiToolTip::IsVisible() const { return IsCreated() && ::IsWindowVisible(m_tooltip); }

// ---- the host's side ----

HWND CRhinoApp::MainWnd() const { return vorlane::host::MainWindow(); }

namespace vorlane::host {

HWND MainWindow() {
  // The window is made on first demand, and made again if it has been destroyed since.
  if (::IsWindow(g_main)) return g_main;
  // The window class outlives the window, so it is registered once even when the window is created
  // anew.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = MainWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_3DSHADOW + 1));
    wc.lpszClassName = L"VorlaneHostMainWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // A popup without caption or border has a client area as large as the window, which Arrange
  // relies on when it places bars by the window's width.
  g_main = CreateWindowExW(0, L"VorlaneHostMainWindow", L"vorlane-host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                           kMainRect.left, kMainRect.top, kMainRect.right - kMainRect.left,
                           kMainRect.bottom - kMainRect.top, nullptr, nullptr, nullptr, nullptr);
  vorlane::win::SetHostMainWindow(g_main);
  return g_main;
}

int RegisteredTabCount() { return static_cast<int>(TabClasses().size()); }

std::vector<CRhinoTabbedDockBarDialog*> OpenTabs() { return CRhinoDockBarHost::OpenTabs(); }

CRhinoTabbedDockBarDialog* FindOpenTab(const std::wstring& name) { return CRhinoDockBarHost::FindOpenTab(name); }

ON_UUID RegisteredTabId(const std::wstring& name) {
  const ON_UUID asId = ON_UuidFromString(name.c_str());
  // A name that is an id is not tried as a caption: it is returned if registered, otherwise the
  // result is nil.
  if (!ON_UuidIsNil(asId)) return ClassOf(asId) ? asId : ON_nil_uuid;
  const std::wstring wanted = Lower(name);
  // Captions are not stored with the classes, so this search builds a probe of each one. The
  // earliest registered match wins.
  for (const RegisteredTab& tab : RegisteredTabs())
    if (!tab.caption.empty() && Lower(tab.caption) == wanted) return tab.tabId;
  return ON_nil_uuid;
}

std::vector<RegisteredTab> RegisteredTabs() {
  std::vector<RegisteredTab> tabs;
  // A copy: a probe's constructor may register or forget classes.
  const std::vector<TabClass> classes = TabClasses();
  for (const TabClass& c : classes) {
    AFX_MANAGE_STATE(c.moduleState);
    std::unique_ptr<CObject> probe(c.runtimeClass->CreateObject());
    const auto* dialog = dynamic_cast<CRhinoTabbedDockBarDialog*>(probe.get());
    const wchar_t* caption = dialog ? dialog->Caption() : nullptr;
    // The caption is copied here because its text may belong to the probe, which is destroyed at
    // the end of this pass. Classes without a caption are listed with an empty one.
    tabs.push_back({c.tabId, caption ? caption : L""});
  }
  return tabs;
}

int CloseTabsOfModule(HMODULE module) { return CRhinoDockBarHost::CloseTabsOfModule(module); }

void ResetDockBars() { CRhinoDockBarHost::Reset(); }

bool SetPanelSize(CRhinoTabbedDockBarDialog* page, int width, int height) {
  return CRhinoDockBarHost::SetPageSize(page, width, height);
}

}  // namespace vorlane::host
