/*
 * Runs a tabbed dock bar whose particulars come from the traits of its slot. OnInitDialog lists
 * the bar as live, sets its texts and has the traits create the contents, which come back through
 * AddContent and AdoptContent into m_contents. Size, show and language messages go first to the
 * base class or the bar's own texts and then to the contents or the traits. The destructor undoes
 * this in a fixed order: off the live list, released by the traits, then destroyed and deleted.
 */
#include "widgets/PlugInDockBar.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

#include "common/Localization.h"
#include "resources/EmbeddedResources.h"
#include "widgets/InspectorPageStandIn.h"

namespace vorlane::plugin {

namespace {

// Null until SetDockBarTraitsTable is called. Traits() then returns null, and each caller treats
// that as a bar without that feature.
std::atomic<DockBarTraitsTable> g_traitsTable{nullptr};

// Pointers to bars owned elsewhere. OnInitDialog enters a bar and its destructor removes it, so no
// entry outlives its object.
std::vector<CPlugInDockBar*>& LiveDockBars() {
  static std::vector<CPlugInDockBar*> pages;
  return pages;
}

void Remember(CPlugInDockBar* page) {
  auto& pages = LiveDockBars();
  // OnInitDialog runs again if the window is created again for the same object, and the bar must
  // still be listed once.
  if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
}

void Forget(CPlugInDockBar* page) {
  auto& pages = LiveDockBars();
  pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
}

}  // namespace

void SetDockBarTraitsTable(DockBarTraitsTable table) { g_traitsTable.store(table); }

void SetDockBarTexts(CRhinoTabbedDockBarDialog& page, const wchar_t* caption) {
  if (page.m_hWnd) page.SetWindowText(caption);
  if (CRhinoUiDockBar* frame = page.DockBar(); frame && frame->m_hWnd) frame->SetWindowText(caption);
}

std::vector<HWND> PlugInDockBarWindows() {
  std::vector<HWND> windows;
  for (CPlugInDockBar* page : LiveDockBars())
    if (page->m_hWnd && IsWindow(page->m_hWnd)) windows.push_back(page->m_hWnd);
  return windows;
}

}  // namespace vorlane::plugin

using namespace vorlane::plugin;

IMPLEMENT_DYNAMIC(CPlugInDockBar, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CPlugInDockBar, CRhinoTabbedDockBarDialog)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_WINDOWPOSCHANGING()
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CPlugInDockBar::OnLanguageChanged)
END_MESSAGE_MAP()

// The host creates the page from a dialog template of the plug-in's own
// resources, so they are registered before any page exists.
CPlugInDockBar::CPlugInDockBar(DockBarSlot slot) : m_slot(slot) { RegisterEmbeddedResources(); }

CPlugInDockBar::~CPlugInDockBar() {
  Forget(this);
  // This comes before the loop because the callback receives the bar with its contents still alive
  // in m_contents.
  if (const DockBarTraits* traits = Traits(); traits && traits->releaseContents) traits->releaseContents(*this);
  for (CWnd*& content : m_contents) {
    // The window goes while the content object is still whole, so its destruction messages reach
    // the handlers of its own class. The delete that follows then finds no window left.
    if (content->m_hWnd) content->DestroyWindow();
    delete content;
    content = nullptr;
  }
  m_contents.clear();
}

// Looked up on each call and not stored, so a table installed after the bar was constructed still
// takes effect.
const DockBarTraits* CPlugInDockBar::Traits() const {
  const DockBarTraitsTable table = g_traitsTable.load();
  return table ? table(m_slot) : nullptr;
}

// Valid until the next call on the same dock bar.
const wchar_t* CPlugInDockBar::Caption() const {
  const DockBarTraits* traits = Traits();
  if (!traits) {
    m_caption[0] = 0;
    return m_caption;
  }
  const ON_wString text = Tr(traits->captionKey, traits->captionEnglish);
  // One place is kept for the terminator: a caption of 300 characters is cut to 255, and the zero
  // goes to index 255, the last of the buffer.
  const int length = std::min(text.Length(), kCaptionBufferLength - 1);
  std::wmemcpy(m_caption, text.Array(), static_cast<size_t>(length));
  m_caption[length] = 0;
  return m_caption;
}

ON_UUID CPlugInDockBar::TabId() const {
  const DockBarTraits* traits = Traits();
  return traits && traits->tabId ? *traits->tabId : ON_nil_uuid;
}

void MakeChildWindow(CWnd& window) {
  if (!(window.GetStyle() & WS_POPUP)) return;
  // SWP_FRAMECHANGED makes Windows recalculate the frame. Without it the client area would still
  // leave room for the removed caption and border.
  window.ModifyStyle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_CHILD, SWP_FRAMECHANGED);
  window.SetWindowText(L"");
}

ON_UUID CPlugInDockBar::PlugInId() const { return PlugInUuid(); }

void CPlugInDockBar::AdoptContent(CWnd* content, bool asPage) {
  // The frame is removed before the content is fitted, so that the whole rectangle becomes usable
  // client area.
  if (asPage) MakeChildWindow(*content);
  RECT client;
  GetClientRect(&client);
  content->MoveWindow(&client, TRUE);
  // Hidden before the plug-in learns of it, so that a pending request it
  // serves on registration leaves its page shown.
  if (asPage) content->ShowWindow(SW_HIDE);
  m_contents.push_back(content);
}

BOOL CPlugInDockBar::OnInitDialog() {
  CRhinoTabbedDockBarDialog::OnInitDialog();
  Remember(this);
  SetDockBarTexts(*this, Caption());
  if (m_contentsCreated) return TRUE;
  // Set before the callback, so neither a nested nor a later OnInitDialog creates the contents
  // twice. A later one only refreshes the texts.
  m_contentsCreated = true;
  if (const DockBarTraits* traits = Traits(); traits && traits->createContents) traits->createContents(*this);
  return TRUE;
}

void CPlugInDockBar::OnShowDockBar(bool show) {
  CRhinoTabbedDockBarDialog::OnShowDockBar(show);
  if (!show) return;
  if (const DockBarTraits* traits = Traits(); traits && traits->shown) traits->shown(*this);
}

int CPlugInDockBar::MinimumWidth() const {
  const DockBarTraits* traits = Traits();
  if (!traits || traits->minimumWidthDialogUnits <= 0) return 0;
  constexpr int kFloorPixels = 200;
  // Without a window the dialog units are taken as pixels, since MapDialogRect needs the dialog's
  // font. A minimum of 150 then gives 200 through the floor, and one of 300 gives 300.
  int width = traits->minimumWidthDialogUnits;
  if (m_hWnd) {
    RECT rect = {0, 0, traits->minimumWidthDialogUnits, 0};
    MapDialogRect(&rect);
    width = rect.right - rect.left;
  }
  return std::max(width, kFloorPixels);
}

void CPlugInDockBar::OnSize(UINT type, int cx, int cy) {
  CRhinoTabbedDockBarDialog::OnSize(type, cx, cy);
  for (CWnd* content : m_contents)
    if (content->m_hWnd) content->MoveWindow(0, 0, cx, cy, TRUE);
}

void CPlugInDockBar::OnGetMinMaxInfo(MINMAXINFO* info) {
  CRhinoTabbedDockBarDialog::OnGetMinMaxInfo(info);
  // Only raises the limit the base class set. A minimum of 0 leaves it as it was.
  if (info) info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, MinimumWidth());
}

void CPlugInDockBar::OnWindowPosChanging(WINDOWPOS* pos) {
  CRhinoTabbedDockBarDialog::OnWindowPosChanging(pos);
  // Changes the proposed width before Windows applies it, so a width set from code is raised too.
  // With SWP_NOSIZE the cx field carries no meaning and is left alone.
  if (pos && !(pos->flags & SWP_NOSIZE)) pos->cx = std::max(pos->cx, MinimumWidth());
}

LRESULT CPlugInDockBar::OnLanguageChanged(WPARAM, LPARAM) {
  if (!m_hWnd) return 0;
  SetDockBarTexts(*this, Caption());
  if (const DockBarTraits* traits = Traits(); traits && traits->applyLanguage) traits->applyLanguage(*this);
  return 0;
}
