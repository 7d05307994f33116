#include "plugin/DockBars.h"

#include <algorithm>
#include <cwchar>

#include "animation/AnimationManager.h"
#include "constraints/ConstraintsDockBar.h"
#include "deform/Curl1InspectorDialog.h"
#include "panels/AdvancedAnimationDialog.h"
#include "panels/GD1TrackInspectorDialog.h"
#include "panels/MainPanelDockBar.h"
#include "panels/UtilityToolsDialog.h"
#include "panels/XZ1TrackInspectorDialog.h"
#include "plugin/TamsorinPlugIn.h"
#include "simulation/GravitySimInspectorDialog.h"
#include "simulation/RelaxMeshInspectorDialog.h"
#include "speedcurve/SpeedCurveInspectorDialog.h"
#include "timeline/AnimationTimelineDialog.h"

namespace vorlane::plugin {

ON_UUID PlugInUuid() {
  static const ON_UUID id = ON_UuidFromString(kPlugInId);
  return id;
}

const wchar_t* CopyCaption(wchar_t (&buffer)[kCaptionBufferLength], const wchar_t* key, const wchar_t* englishDefault) {
  const ON_wString text = Tr(key, englishDefault);
  const int length = std::min(text.Length(), kCaptionBufferLength - 1);
  std::wmemcpy(buffer, text.Array(), static_cast<size_t>(length));
  buffer[length] = 0;
  return buffer;
}

void SetDockBarTexts(CRhinoTabbedDockBarDialog& page, const wchar_t* caption) {
  if (page.m_hWnd) page.SetWindowText(caption);
  if (CRhinoUiDockBar* frame = page.DockBar(); frame && frame->m_hWnd) frame->SetWindowText(caption);
}

namespace {
std::vector<CRhinoTabbedDockBarDialog*>& LiveDockBars() {
  static std::vector<CRhinoTabbedDockBarDialog*> pages;
  return pages;
}
}  // namespace

void RememberPlugInDockBar(CRhinoTabbedDockBarDialog* page) {
  auto& pages = LiveDockBars();
  if (page && std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
}

void ForgetPlugInDockBar(CRhinoTabbedDockBarDialog* page) {
  auto& pages = LiveDockBars();
  pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
}

std::vector<HWND> PlugInDockBarWindows() {
  std::vector<HWND> windows;
  for (CRhinoTabbedDockBarDialog* page : LiveDockBars())
    if (page->m_hWnd && IsWindow(page->m_hWnd)) windows.push_back(page->m_hWnd);
  return windows;
}

const std::vector<DockBarClass>& PlugInDockBarClasses() {
  static const std::vector<DockBarClass> classes = {
      {RUNTIME_CLASS(CAnimationTimelineDockBar), DockBarSlot::Timeline,
       L"OnLoadPlugIn: Failed to register timeline dockbar\n", L"OnLoadPlugIn: Timeline dockbar registered\n"},
      {RUNTIME_CLASS(CAnimationInspectorDockBar), DockBarSlot::Inspector,
       L"OnLoadPlugIn: Failed to register inspector dockbar\n", L"OnLoadPlugIn: Inspector dockbar registered\n"},
      {RUNTIME_CLASS(CAdvancedAnimationDockBar), DockBarSlot::AdvancedAnimation,
       L"OnLoadPlugIn: Failed to register advanced animation dockbar\n",
       L"OnLoadPlugIn: Advanced animation dockbar registered\n"},
      {RUNTIME_CLASS(CUtilityToolsDockBar), DockBarSlot::UtilityTools,
       L"OnLoadPlugIn: Failed to register utility tools dockbar\n", L"OnLoadPlugIn: Utility tools dockbar registered\n"},
      {RUNTIME_CLASS(CConstraintsDockBar), DockBarSlot::Constraints,
       L"OnLoadPlugIn: Failed to register constraints dockbar\n", L"OnLoadPlugIn: Constraints dockbar registered\n"},
      {RUNTIME_CLASS(CMainPanelDockBar), DockBarSlot::MainPanel,
       L"OnLoadPlugIn: Failed to register main panel dockbar\n", L"OnLoadPlugIn: Main panel dockbar registered\n"},
  };
  return classes;
}

}  // namespace vorlane::plugin

using namespace vorlane::plugin;

namespace {

// Creates a content dialog from its template as a child of the dock bar;
// null (the object deleted) when creation fails.
template <class Content>
Content* CreateContent(CWnd* parent, UINT templateId) {
  auto* content = new Content(parent);
  if (!content->Create(templateId, parent)) {
    delete content;
    return nullptr;
  }
  return content;
}

void FillClient(CWnd& host, CWnd* content) {
  if (!content || !content->m_hWnd) return;
  RECT client;
  host.GetClientRect(&client);
  content->MoveWindow(&client, TRUE);
}

void MoveContent(CWnd* content, int cx, int cy) {
  if (content && content->m_hWnd) content->MoveWindow(0, 0, cx, cy, TRUE);
}

template <class Content>
void DestroyContent(Content*& content) {
  if (!content) return;
  if (content->m_hWnd) content->DestroyWindow();
  delete content;
  content = nullptr;
}

}  // namespace

// ---- timeline ----

IMPLEMENT_DYNCREATE(CAnimationTimelineDockBar, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CAnimationTimelineDockBar, CRhinoTabbedDockBarDialog)
ON_WM_SIZE()
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CAnimationTimelineDockBar::OnLanguageChanged)
END_MESSAGE_MAP()

const ON_UUID CAnimationTimelineDockBar::kTabId = ON_UuidFromString(L"A9D7F8B2-4C89-4B64-A123-456789ABCDEF");

CAnimationTimelineDockBar::~CAnimationTimelineDockBar() {
  ForgetPlugInDockBar(this);
  if (m_dialog && TamsorinPlugIn().GetTimelineDialog() == m_dialog) TamsorinPlugIn().SetTimelineDialog(nullptr);
  DestroyContent(m_dialog);
}

const wchar_t* CAnimationTimelineDockBar::Caption() const {
  return CaptionBuffer<CAnimationTimelineDockBar>(L"ui.timeline.caption", L"Vorlane1.1.6");
}
ON_UUID CAnimationTimelineDockBar::TabId() const { return kTabId; }
ON_UUID CAnimationTimelineDockBar::PlugInId() const { return PlugInUuid(); }

BOOL CAnimationTimelineDockBar::OnInitDialog() {
  CRhinoTabbedDockBarDialog::OnInitDialog();
  RememberPlugInDockBar(this);
  SetDockBarTexts(*this, Caption());
  if (m_dialog) return TRUE;
  m_dialog = CreateContent<CAnimationTimelineDialog>(this, kDockBarTemplateId);
  if (!m_dialog) return TRUE;
  FillClient(*this, m_dialog);
  if (AnimationManager* manager = TamsorinPlugIn().GetAnimationManager()) m_dialog->SetAnimationManager(manager);
  TamsorinPlugIn().SetTimelineDialog(m_dialog);
  m_dialog->ShowWindow(SW_SHOW);
  return TRUE;
}

void CAnimationTimelineDockBar::OnSize(UINT type, int cx, int cy) {
  CRhinoTabbedDockBarDialog::OnSize(type, cx, cy);
  MoveContent(m_dialog, cx, cy);
}

LRESULT CAnimationTimelineDockBar::OnLanguageChanged(WPARAM, LPARAM) {
  SetDockBarTexts(*this, Caption());
  if (m_dialog && m_dialog->m_hWnd) m_dialog->SendMessage(WM_TMN_LANGUAGE_CHANGED, 0, 0);
  return 0;
}

// ---- Advanced Animation ----

IMPLEMENT_DYNCREATE(CAdvancedAnimationDockBar, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CAdvancedAnimationDockBar, CRhinoTabbedDockBarDialog)
ON_WM_SIZE()
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CAdvancedAnimationDockBar::OnLanguageChanged)
END_MESSAGE_MAP()

const ON_UUID CAdvancedAnimationDockBar::kTabId = ON_UuidFromString(L"D7F8A3C1-8AC7-4A57-A5F5-4D8A1E4C6C8B");

CAdvancedAnimationDockBar::~CAdvancedAnimationDockBar() {
  ForgetPlugInDockBar(this);
  if (m_dialog && TamsorinPlugIn().GetAdvancedAnimationDialog() == m_dialog)
    TamsorinPlugIn().SetAdvancedAnimationDialog(nullptr);
  DestroyContent(m_dialog);
}

const wchar_t* CAdvancedAnimationDockBar::Caption() const {
  return CaptionBuffer<CAdvancedAnimationDockBar>(L"ui.advanced.caption", L"Advanced Animation");
}
ON_UUID CAdvancedAnimationDockBar::TabId() const { return kTabId; }
ON_UUID CAdvancedAnimationDockBar::PlugInId() const { return PlugInUuid(); }

BOOL CAdvancedAnimationDockBar::OnInitDialog() {
  CRhinoTabbedDockBarDialog::OnInitDialog();
  RememberPlugInDockBar(this);
  SetDockBarTexts(*this, Caption());
  if (m_dialog) return TRUE;
  m_dialog = CreateContent<CAdvancedAnimationDialog>(this, kDockBarTemplateId);
  if (!m_dialog) return TRUE;
  FillClient(*this, m_dialog);
  TamsorinPlugIn().SetAdvancedAnimationDialog(m_dialog);
  m_dialog->ShowWindow(SW_SHOW);
  return TRUE;
}

void CAdvancedAnimationDockBar::OnSize(UINT type, int cx, int cy) {
  CRhinoTabbedDockBarDialog::OnSize(type, cx, cy);
  MoveContent(m_dialog, cx, cy);
}

LRESULT CAdvancedAnimationDockBar::OnLanguageChanged(WPARAM, LPARAM) {
  if (!m_hWnd) return 0;
  SetDockBarTexts(*this, Caption());
  if (m_dialog) m_dialog->ApplyLanguage();
  return 0;
}

// ---- Utility Tools ----

IMPLEMENT_DYNCREATE(CUtilityToolsDockBar, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CUtilityToolsDockBar, CRhinoTabbedDockBarDialog)
ON_WM_SIZE()
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CUtilityToolsDockBar::OnLanguageChanged)
END_MESSAGE_MAP()

const ON_UUID CUtilityToolsDockBar::kTabId = ON_UuidFromString(L"5F1B2A43-0D3A-4EAF-9D6F-4E3B4D0B2A10");

CUtilityToolsDockBar::~CUtilityToolsDockBar() {
  ForgetPlugInDockBar(this);
  if (m_dialog && TamsorinPlugIn().GetUtilityToolsDialog() == m_dialog) TamsorinPlugIn().SetUtilityToolsDialog(nullptr);
  DestroyContent(m_dialog);
}

const wchar_t* CUtilityToolsDockBar::Caption() const {
  return CaptionBuffer<CUtilityToolsDockBar>(L"ui.sidebar.tools", L"Utility Tools");
}
ON_UUID CUtilityToolsDockBar::TabId() const { return kTabId; }
ON_UUID CUtilityToolsDockBar::PlugInId() const { return PlugInUuid(); }

BOOL CUtilityToolsDockBar::OnInitDialog() {
  CRhinoTabbedDockBarDialog::OnInitDialog();
  RememberPlugInDockBar(this);
  SetDockBarTexts(*this, Caption());
  if (m_dialog) return TRUE;
  m_dialog = CreateContent<CUtilityToolsDialog>(this, kDockBarTemplateId);
  if (!m_dialog) return TRUE;
  FillClient(*this, m_dialog);
  TamsorinPlugIn().SetUtilityToolsDialog(m_dialog);
  m_dialog->ShowWindow(SW_SHOW);
  return TRUE;
}

void CUtilityToolsDockBar::OnSize(UINT type, int cx, int cy) {
  CRhinoTabbedDockBarDialog::OnSize(type, cx, cy);
  MoveContent(m_dialog, cx, cy);
}

LRESULT CUtilityToolsDockBar::OnLanguageChanged(WPARAM, LPARAM) {
  if (!m_hWnd) return 0;
  SetDockBarTexts(*this, Caption());
  if (m_dialog) m_dialog->ApplyLanguage();
  return 0;
}

// ---- inspector ----

IMPLEMENT_DYNCREATE(CAnimationInspectorDockBar, CRhinoTabbedDockBarDialog)
BEGIN_MESSAGE_MAP(CAnimationInspectorDockBar, CRhinoTabbedDockBarDialog)
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_WINDOWPOSCHANGING()
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CAnimationInspectorDockBar::OnLanguageChanged)
END_MESSAGE_MAP()

const ON_UUID CAnimationInspectorDockBar::kTabId = ON_UuidFromString(L"4F1A5B3C-8F2D-4B7E-A16C-3BA92EC16D90");

CAnimationInspectorDockBar::~CAnimationInspectorDockBar() {
  ForgetPlugInDockBar(this);
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  if (m_gd1 && plugIn.GetGD1TrackInspectorPage() == m_gd1) plugIn.SetGD1TrackInspectorPage(nullptr);
  if (m_xz1 && plugIn.GetXZ1TrackInspectorPage() == m_xz1) plugIn.SetXZ1TrackInspectorPage(nullptr);
  if (m_relax && plugIn.GetRelaxMeshInspectorPage() == m_relax) plugIn.SetRelaxMeshInspectorPage(nullptr);
  if (m_gravity && plugIn.GetGravitySimInspectorPage() == m_gravity) plugIn.SetGravitySimInspectorPage(nullptr);
  if (m_speedCurve && plugIn.GetSpeedCurveInspectorPage() == m_speedCurve) plugIn.SetSpeedCurveInspectorPage(nullptr);
  if (m_curl1 && plugIn.GetCurl1InspectorPage() == m_curl1) plugIn.SetCurl1InspectorPage(nullptr);
  DestroyContent(m_gd1);
  DestroyContent(m_xz1);
  DestroyContent(m_relax);
  DestroyContent(m_gravity);
  DestroyContent(m_speedCurve);
  DestroyContent(m_curl1);
}

const wchar_t* CAnimationInspectorDockBar::Caption() const {
  return CaptionBuffer<CAnimationInspectorDockBar>(L"ui.inspector.caption", L"Animation Inspector");
}
ON_UUID CAnimationInspectorDockBar::TabId() const { return kTabId; }
ON_UUID CAnimationInspectorDockBar::PlugInId() const { return PlugInUuid(); }

template <class Page>
void CAnimationInspectorDockBar::CreatePage(Page*& page, void (CTamsorinPlugIn::*setter)(Page*)) {
  if (page) return;
  page = CreateContent<Page>(this, Page::IDD);
  if (!page) return;
  page->ModifyStyle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_CHILD, SWP_FRAMECHANGED);
  page->SetWindowText(L"");
  FillClient(*this, page);
  // Hidden before it registers, so that a pending request the hub serves on
  // registration leaves its page shown.
  page->ShowWindow(SW_HIDE);
  (TamsorinPlugIn().*setter)(page);
}

BOOL CAnimationInspectorDockBar::OnInitDialog() {
  CRhinoTabbedDockBarDialog::OnInitDialog();
  RememberPlugInDockBar(this);
  SetDockBarTexts(*this, Caption());
  CreatePage(m_gd1, &CTamsorinPlugIn::SetGD1TrackInspectorPage);
  CreatePage(m_xz1, &CTamsorinPlugIn::SetXZ1TrackInspectorPage);
  CreatePage(m_relax, &CTamsorinPlugIn::SetRelaxMeshInspectorPage);
  CreatePage(m_gravity, &CTamsorinPlugIn::SetGravitySimInspectorPage);
  CreatePage(m_speedCurve, &CTamsorinPlugIn::SetSpeedCurveInspectorPage);
  CreatePage(m_curl1, &CTamsorinPlugIn::SetCurl1InspectorPage);
  return TRUE;
}

int CAnimationInspectorDockBar::MinimumWidth() const {
  constexpr int kPageWidthDialogUnits = 320;
  constexpr int kFloorPixels = 200;
  int width = kPageWidthDialogUnits;
  if (m_hWnd) {
    RECT rect = {0, 0, kPageWidthDialogUnits, 0};
    MapDialogRect(&rect);
    width = rect.right - rect.left;
  }
  return std::max(width, kFloorPixels);
}

void CAnimationInspectorDockBar::OnSize(UINT type, int cx, int cy) {
  CRhinoTabbedDockBarDialog::OnSize(type, cx, cy);
  for (CWnd* page : std::initializer_list<CWnd*>{m_gd1, m_xz1, m_relax, m_gravity, m_speedCurve, m_curl1})
    MoveContent(page, cx, cy);
}

void CAnimationInspectorDockBar::OnGetMinMaxInfo(MINMAXINFO* info) {
  CRhinoTabbedDockBarDialog::OnGetMinMaxInfo(info);
  if (info) info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, MinimumWidth());
}

void CAnimationInspectorDockBar::OnWindowPosChanging(WINDOWPOS* pos) {
  CRhinoTabbedDockBarDialog::OnWindowPosChanging(pos);
  if (pos && !(pos->flags & SWP_NOSIZE)) pos->cx = std::max(pos->cx, MinimumWidth());
}

LRESULT CAnimationInspectorDockBar::OnLanguageChanged(WPARAM, LPARAM) {
  if (!m_hWnd) return 0;
  SetDockBarTexts(*this, Caption());
  if (m_gd1) m_gd1->ApplyLanguage();
  if (m_xz1) m_xz1->ApplyLanguage();
  if (m_relax) m_relax->ApplyLocalizedTexts();
  if (m_gravity) m_gravity->ApplyLocalizedTexts();
  if (m_speedCurve) m_speedCurve->ApplyLanguage();
  if (m_curl1) m_curl1->ApplyLocalizedTexts();
  return 0;
}
