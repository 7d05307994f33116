// The language switch: activating a language re-applies it to every panel,
// re-captions the plug-in's tabs and tells the plug-in's windows; the tab
// captions that the host's tab controls show are replaced on idle passes.
#include <cctype>
#include <string>
#include <vector>

#include "keyframe_ui/Bz1PreviewWidget.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "panels/AdvancedAnimationDialog.h"
#include "panels/MainPanelDockBar.h"
#include "panels/UtilityToolsDialog.h"
#include "plugin/DockBars.h"
#include "common/LanguageFile.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "timeline/AnimationTimelineDialog.h"
#include "widgets/InspectorPageStandIn.h"
#include "win_api.h"
#include "win_controls.h"

namespace {

constexpr int kCountdownAfterSwitch = 60;
constexpr int kWindowTextLength = 256;  // 255 characters and the terminator
constexpr int kClassNameLength = 64;

// ---- the caption cache: every installed language's caption of each tab ----

struct TabCaption {
  const wchar_t* key;
  const wchar_t* englishDefault;
};
// Advanced animation, main panel, utility tools, inspector, constraints.
constexpr TabCaption kCachedCaptions[] = {{L"ui.advanced.caption", L"Advanced Animation"},
                                          {L"ui.mainpanel.caption", L"Tools"},
                                          {L"ui.sidebar.tools", L"Utility Tools"},
                                          {L"ui.inspector.caption", L"Animation Inspector"},
                                          {L"ui.constraints.caption", L"Constraints"}};
// Also sizes the lists of the cache, so it must equal the number of entries above: a larger value
// would read past the table, a smaller one would leave captions out.
constexpr int kCachedCaptionCount = 5;

// The language code and the number of languages are the key under which the lists were built.
// lists[i] belongs to kCachedCaptions[i].
struct DockBarCaptionCache {
  std::wstring languageCode;
  size_t languageCount = 0;
  std::vector<std::wstring> lists[kCachedCaptionCount];
};

DockBarCaptionCache& CaptionCache() {
  static DockBarCaptionCache cache;
  return cache;
}

// Keeps the order of arrival and adds a text once, so a language that leaves a caption in English
// adds nothing to the list.
void AddUniqueCaption(std::vector<std::wstring>& list, const std::wstring& caption) {
  if (caption.empty()) return;
  for (const std::wstring& known : list)
    if (known == caption) return;
  list.push_back(caption);
}

}  // namespace

// The key's text in the [strings] section of one language file, as written
// after the '=' (no escapes decoded); empty when unreadable or absent. The
// file is read as Localization reads it, so a caption is the text Tr shows.
std::wstring ReadLanguageFileValue(const wchar_t* path, const wchar_t* key) {
  std::string bytes;
  if (!key || !ReadLanguageFileBytes(path, bytes)) return std::wstring();
  const IniSections sections = ParseIniText(bytes);
  const auto strings = sections.find(L"strings");
  if (strings == sections.end()) return std::wstring();
  const auto text = strings->second.find(key);
  return text == strings->second.end() ? std::wstring() : text->second;
}

namespace {

// Gathers the texts a tab may be showing now, whatever language it was captioned in, so that it
// can be recognised by its text. The English default goes in first and does not depend on a file.
void CollectCaptionVariants(const wchar_t* key, const wchar_t* englishDefault, std::vector<std::wstring>& list) {
  list.clear();
  AddUniqueCaption(list, englishDefault);
  for (const LanguageEntry& language : Localization::Instance().Languages()) {
    // The fallback file is read only when the language has no primary path. A key absent from the
    // primary file is not looked up in the fallback.
    const ON_wString& path = language.primaryFile.IsNotEmpty() ? language.primaryFile : language.fallbackFile;
    if (path.IsEmpty()) continue;
    AddUniqueCaption(list, ReadLanguageFileValue(path.Array(), key));
  }
}

void RefreshDockBarCaptionCache() {
  DockBarCaptionCache& cache = CaptionCache();
  const Localization& localization = Localization::Instance();
  const std::wstring code = localization.CurrentLanguage().Array();
  const size_t count = localization.Languages().size();
  // Reading the language files is the costly part, so it is repeated only when the code or the
  // number of languages has changed. An edit to a file alone does not refresh the lists.
  if (!cache.languageCode.empty() && cache.languageCode == code && cache.languageCount == count &&
      !cache.lists[0].empty() && !cache.lists[1].empty())
    return;
  cache.languageCode = code;
  cache.languageCount = count;
  for (int i = 0; i < kCachedCaptionCount; ++i)
    CollectCaptionVariants(kCachedCaptions[i].key, kCachedCaptions[i].englishDefault, cache.lists[i]);
}

struct RecaptionEntry {
  std::wstring current;
  std::vector<std::wstring> known;
  bool Matches(const std::wstring& text) const {
    // Without a new text nothing may match, or the window would be given an empty caption.
    if (current.empty()) return false;
    for (const std::wstring& caption : known)
      if (!caption.empty() && caption == text) return true;
    return false;
  }
};

// Works on one window at a time and returns TRUE on each path, because FALSE would end the
// enumeration. A window whose own text is a known caption is renamed and done with; otherwise only
// a tab control is looked into, item by item.
BOOL CALLBACK RecaptionWindow(HWND hwnd, LPARAM param) {
  const auto& entries = *reinterpret_cast<const std::vector<RecaptionEntry>*>(param);
  wchar_t text[kWindowTextLength] = {};
  GetWindowTextW(hwnd, text, kWindowTextLength);
  for (const RecaptionEntry& entry : entries) {
    if (entry.Matches(text)) {
      SetWindowTextW(hwnd, entry.current.c_str());
      return TRUE;
    }
  }
  wchar_t className[kClassNameLength] = {};
  GetClassNameW(hwnd, className, kClassNameLength);
  if (std::wstring(className) != WC_TABCONTROLW) return TRUE;
  const int itemCount = static_cast<int>(SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0));
  if (itemCount <= 0) return TRUE;
  for (int item = 0; item < itemCount; ++item) {
    wchar_t itemText[kWindowTextLength] = {};
    TCITEMW tab = {};
    tab.mask = TCIF_TEXT;
    tab.pszText = itemText;
    tab.cchTextMax = kWindowTextLength;
    if (!SendMessageW(hwnd, TCM_GETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&tab))) continue;
    for (const RecaptionEntry& entry : entries) {
      if (!entry.Matches(itemText)) continue;
      TCITEMW update = {};
      update.mask = TCIF_TEXT;
      // TCITEMW serves for reading and writing, so its text pointer is not const. TCM_SETITEMW
      // only reads the text, which makes the cast harmless.
      update.pszText = const_cast<wchar_t*>(entry.current.c_str());
      SendMessageW(hwnd, TCM_SETITEMW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&update));
    }
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
  return TRUE;
}

// Posted and not sent, so the windows handle the message from the message loop, after the switch
// itself has run.
BOOL CALLBACK PostLanguageChanged(HWND hwnd, LPARAM) {
  PostMessageW(hwnd, WM_TMN_LANGUAGE_CHANGED, 0, 0);
  return TRUE;
}

}  // namespace

void RecaptionTabControls(HWND root) {
  if (!root || !IsWindow(root)) return;
  const ON_wString& code = Localization::Instance().CurrentLanguage();
  if (code.IsEmpty() || code == L"en") return;
  RefreshDockBarCaptionCache();
  std::vector<RecaptionEntry> entries;
  // Entry i pairs the caption in the current language with the list of its known variants. Both
  // come from the same index of the table.
  for (int i = 0; i < kCachedCaptionCount; ++i)
    entries.push_back({Tr(kCachedCaptions[i].key, kCachedCaptions[i].englishDefault).Array(), CaptionCache().lists[i]});
  // The enumeration also reaches nested children and finishes before it returns, so passing the
  // address of a local is enough.
  EnumChildWindows(root, RecaptionWindow, reinterpret_cast<LPARAM>(&entries));
}

// The order matters: Localization must accept the code before it is saved, so a refused one never
// reaches the settings, and it must be current before ApplyUiLanguage asks for texts.
bool CTamsorinPlugIn::SetUiLanguage(const wchar_t* code) {
  if (!code || !*code) return false;
  if (!Localization::Instance().SetLanguage(code)) return false;
  PluginSettings& settings = PluginSettings::Instance();
  settings.SetLanguage(code);
  settings.Save();
  ApplyUiLanguage();
  m_captionRefreshCountdown = kCountdownAfterSwitch;
  m_reopenTabsRequested = true;
  return true;
}

// Panels are created separately and may not exist yet, hence the null tests. Texts inside the
// panels come first, then the tab captions, then the posted messages.
void CTamsorinPlugIn::ApplyUiLanguage() {
  if (m_timelineDialog) {
    m_timelineDialog->UpdateUiTexts();
    m_timelineDialog->RefreshTrackList();
  }
  if (m_mainPanel) m_mainPanel->ApplyLanguage();
  if (m_advancedAnimationDialog) m_advancedAnimationDialog->ApplyLanguage();
  if (m_utilityToolsDialog) m_utilityToolsDialog->ApplyLanguage();
  if (m_constraintsPanel) m_constraintsPanel->ApplyLocalizedTexts();
  for (CInspectorPageStandIn* page : m_pages)
    if (page) page->ApplyLanguage();

  // Tabs are looked up by document, so without an active one the captions stay as they are. The
  // messages below are posted all the same.
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) {
    SetTabCaption(doc, AdvancedAnimationTabId(), Tr(L"ui.advanced.caption", L"Advanced Animation"));
    SetTabCaption(doc, UtilityToolsTabId(), Tr(L"ui.sidebar.tools", L"Utility Tools"));
    SetTabCaption(doc, MainPanelTabId(), Tr(L"ui.mainpanel.caption", L"Tools"));
    SetTabCaption(doc, InspectorTabId(), Tr(L"ui.inspector.caption", L"Animation Inspector"));
    SetTabCaption(doc, ConstraintsTabId(), Tr(L"ui.sidebar.constraints", L"Constraints"));
    if (HWND main = RhinoApp().MainWnd(); main && IsWindow(main)) RecaptionTabControls(main);
  }

  // Only the plug-in's own windows: the message lies in the application
  // range, where other windows give it meanings of their own.
  for (HWND window : vorlane::plugin::PlugInDockBarWindows()) {
    // EnumChildWindows does not report the window it starts from, so the dock bar gets its own
    // message here.
    PostMessageW(window, WM_TMN_LANGUAGE_CHANGED, 0, 0);
    EnumChildWindows(window, PostLanguageChanged, 0);
  }
  // The viewport button shows a translated text and tooltip.
  if (HWND widget = Bz1PreviewWidgetWindow()) PostMessageW(widget, WM_TMN_LANGUAGE_CHANGED, 0, 0);
}

// One tab id can be found in several dock bars, and each that has a window is given the caption. A
// nil id or empty caption changes nothing.
void CTamsorinPlugIn::SetTabCaption(CRhinoDoc* doc, const ON_UUID& tabId, const wchar_t* caption) {
  if (ON_UuidIsNil(tabId) || !caption || !*caption) return;
  std::vector<CRhinoUiDockBar*> dockBars;
  CRhinoTabbedDockBarDialog::DockBarsForTab(doc, tabId, dockBars);
  for (CRhinoUiDockBar* dockBar : dockBars) {
    if (!dockBar || !dockBar->m_hWnd) continue;
    // The client window is the host's: the plug-in's pages in it hear the
    // language change from ApplyUiLanguage instead.
    dockBar->SetWindowText(caption);
    // RDW_FRAME takes in the non-client area, where a title is drawn, and RDW_UPDATENOW repaints
    // before the call returns.
    RedrawWindow(dockBar->m_hWnd, nullptr, nullptr,
                 RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}
