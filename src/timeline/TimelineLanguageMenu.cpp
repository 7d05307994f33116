// The language menu of the timeline and the names it shows for languages.
#include "timeline/TimelineLanguageMenu.h"

#include <algorithm>

#include "rh_app.h"
#include "timeline/AnimationTimelineDialog.h"
#include "win_menu.h"
#include "timeline/AppearanceService.h"

// Searches the closing parenthesis from the end, then the opening one only in the text before it,
// so anything after the pair is ignored. In "Deutsch (German)" they stand at 15 and 8, and Mid(9,
// 6) yields "German". A distance below 2 means nothing lies between them.
ON_wString ShortLanguageName(const ON_wString& name) {
  const int close = name.ReverseFind(L')');
  if (close < 0) return name;
  const int open = name.Left(close).ReverseFind(L'(');
  if (open < 0 || close - open < 2) return name;
  return name.Mid(open + 1, close - open - 1);
}

ON_wString LanguageDisplayName(const ON_wString& code, const std::vector<LanguageEntry>& languages) {
  for (const LanguageEntry& entry : languages)
    if (entry.code.CompareNoCase(code.Array()) == 0) return ShortLanguageName(entry.name);
  // Reached only when no entry matched, so a listed "en" dictionary's own name wins over this
  // fixed word.
  if (code.IsEmpty() || code.CompareNoCase(L"en") == 0) return ON_wString(L"English");
  return code;
}

ON_wString FormatLanguageButtonLabel(const ON_wString& code, const std::vector<LanguageEntry>& languages) {
  ON_wString label = LanguageDisplayName(code, languages);
  label += kLanguageButtonSuffix;
  return label;
}

std::vector<LanguageMenuItem> LanguageMenuItems(const std::vector<LanguageEntry>& languages,
                                                const ON_wString& current) {
  std::vector<LanguageMenuItem> items;
  const std::size_t count = std::min(static_cast<std::size_t>(kLanguageMenuMaxEntries), languages.size());
  for (std::size_t i = 0; i < count; ++i) {
    LanguageMenuItem item;
    item.text = languages[i].name;
    // Ids start at 1 because TrackPopupMenu returns 0 when the user picks nothing.
    item.id = static_cast<unsigned int>(i + 1);
    item.checked = !current.IsEmpty() && current.CompareNoCase(languages[i].code.Array()) == 0;
    items.push_back(item);
  }
  return items;
}

// Runs the whole choice in one call: the menu is modal and its result comes back as a return
// value, so no command handler takes part. Each early return before SetUiLanguage succeeds leaves
// the panel's texts and layout alone.
void CAnimationTimelineDialog::ShowLanguageMenu() {
  Localization& localization = Localization::Instance();
  // Must come before the list is copied, or the menu would show the entries from before the
  // rescan.
  localization.Rescan();
  // Copies: the switch below rescans and rebuilds the service's list.
  const std::vector<LanguageEntry> languages = localization.Languages();
  const ON_wString current = localization.CurrentLanguage();
  if (languages.empty()) {
    const ON_wString& folder = localization.LanguageDirectory();
    if (folder.IsEmpty())
      RhinoApp().PrintText(L"[TMN] No language dictionaries found.\n");
    else
      RhinoApp().PrintText(ON_wString(L"[TMN] No language dictionaries found. Put *.ini under: ") + folder + L"\n");
    return;
  }

  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  const std::vector<LanguageMenuItem> items = LanguageMenuItems(languages, current);
  for (const LanguageMenuItem& item : items)
    ::AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.id, item.text.Array());

  CWnd* anchor = nullptr;
  // FitToolbar can hide the language button, in compact mode for example; the menu then opens
  // below the More button instead.
  if (::IsWindow(m_btnLanguage.m_hWnd) && m_btnLanguage.IsWindowVisible())
    anchor = &m_btnLanguage;
  else if (::IsWindow(m_btnMore.m_hWnd))
    anchor = &m_btnMore;
  if (!anchor) {
    ::DestroyMenu(menu);
    return;
  }
  CRect rect;
  anchor->GetWindowRect(&rect);
  // TPM_RETURNCMD makes the return value the chosen id, and TPM_NONOTIFY keeps the menu from
  // sending notifications to the panel.
  const int chosen = static_cast<int>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, rect.left,
                                                       rect.bottom, 0, m_hWnd, nullptr));
  ::DestroyMenu(menu);
  // Also covers 0, the result of a dismissed menu.
  if (chosen < 1 || chosen > static_cast<int>(items.size())) return;

  // Id 3 means languages[2]. This holds because LanguageMenuItems keeps the list order and skips
  // no entry.
  const ON_wString code = languages[static_cast<std::size_t>(chosen - 1)].code;
  if (code.IsEmpty()) return;
  if (!Appearance().SetUiLanguage(code.Array())) return;
  // Texts change before the layout runs, so that it can work with the new captions.
  UpdateUiTexts();
  LayoutControls();
}
