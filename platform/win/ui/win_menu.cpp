// Menus, message boxes and the host's answers to them.
#include "win_menu.h"

#include <algorithm>
#include <cwctype>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win_answers.h"
#include "win_dialog.h"
#include "win_menu_chooser.h"
#include "win_menu_probe.h"
#include "win_window_internal.h"

namespace {

// Keeps menus as in-memory trees whose heap addresses double as HMENU values, and settles popup
// menus and message boxes from a chooser callback or a queue of prepared answers. Most exported
// menu functions take the menu lock, turn the handle into a tree node and locate the item by
// position or by id before reading or changing it. A tracked popup asks the chooser if one is set
// and otherwise takes the next queued answer; a message box uses only the queue. Both then send
// one line describing the choice to the echo sink, with no lock of this code held.
struct Menu;

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  // Null for a plain item. The pointer does not own the submenu, which is registered in g_menus
  // under a handle of its own.
  Menu* submenu = nullptr;
  std::wstring text;
};

struct Menu {
  std::vector<MenuItem> items;
  bool popup = true;
  UINT defaultItem = static_cast<UINT>(-1);
};

// Recursive because exported functions hold it while calling MenuOf, which locks it again.
// TrackPopupMenu takes g_answerMutex while holding this one, so code that nests them in the
// opposite order could deadlock.
std::recursive_mutex g_menuMutex;
// Every live menu. A handle counts as valid only while its address is in this set.
std::set<Menu*> g_menus;

std::mutex g_answerMutex;
// One first-in, first-out queue for popups and message boxes alike, so answers must be queued in
// the order the prompts will appear.
std::deque<std::wstring> g_answers;
std::function<void(const std::wstring&)> g_echo;
vorlane::win::PopupMenuChooser g_chooser;

// Looks the address up before anything dereferences it, so an unknown or destroyed handle gives
// null. The lock ends on return; a caller that goes on to use the pointer must hold g_menuMutex
// itself.
Menu* MenuOf(HMENU handle) {
  auto* menu = reinterpret_cast<Menu*>(handle);
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  return g_menus.count(menu) ? menu : nullptr;
}

HMENU NewMenu(bool popup) {
  auto* menu = new Menu;
  menu->popup = popup;
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  g_menus.insert(menu);
  return reinterpret_cast<HMENU>(menu);
}

// The item an id or a position names; with `owner` the menu that holds it
// (submenus are searched for ids, as Win32 does).
MenuItem* FindItem(Menu* menu, UINT item, UINT flags, Menu** owner = nullptr) {
  if (!menu) return nullptr;
  // By position, separators and submenu entries count and only this menu is looked at. The result
  // points into the items vector, so any insertion or removal there invalidates it.
  if (flags & MF_BYPOSITION) {
    if (item >= menu->items.size()) return nullptr;
    if (owner) *owner = menu;
    return &menu->items[item];
  }
  // By id, the search is depth first in item order and the first match wins. Submenu entries and
  // separators never match themselves.
  for (MenuItem& i : menu->items) {
    if (!i.submenu && !(i.flags & MF_SEPARATOR) && i.id == item) {
      if (owner) *owner = menu;
      return &i;
    }
    if (i.submenu)
      if (MenuItem* found = FindItem(i.submenu, item, flags, owner)) return found;
  }
  return nullptr;
}

bool MakeItem(UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text, MenuItem& item) {
  // Drops the bits that say how to address or apply the call, leaving only those that describe the
  // item.
  item.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  if (flags & MF_POPUP) {
    item.submenu = MenuOf(reinterpret_cast<HMENU>(idOrSubmenu));
    // A submenu handle that is not live fails the whole call, before the caller has changed its
    // menu.
    if (!item.submenu) return false;
  } else {
    item.id = idOrSubmenu;
  }
  if (!(flags & MF_SEPARATOR) && !(flags & MF_OWNERDRAW) && text) item.text = text;
  return true;
}

// The caller must hold g_menuMutex. Children go first, and the lookup in g_menus skips a submenu
// already destroyed through its own handle or through another item, which would otherwise be
// deleted twice.
void DestroyTree(Menu* menu) {
  for (MenuItem& item : menu->items)
    if (item.submenu && g_menus.count(item.submenu)) DestroyTree(item.submenu);
  g_menus.erase(menu);
  delete menu;
}

// Text as a person reads it: without '&' (a doubled one stays) and without
// the accelerator after a tab.
std::wstring Label(const std::wstring& text) {
  // For example, "Save &As\tCtrl+S" becomes "Save As" and "R&&D" becomes "R&D".
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\t') break;
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        out += L'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// True only if the whole string is a decimal number: "12" gives 12, while "12a" stops at the
// letter and fails. On failure id may still hold the leading digits, so callers must test the
// result first.
bool ParseId(const std::wstring& s, long& id) {
  if (s.empty()) return false;
  wchar_t* end = nullptr;
  id = std::wcstol(s.c_str(), &end, 10);
  return end && *end == L'\0';
}

// A chooseable item with the answer's text or id, searching submenus.
const MenuItem* Choose(const Menu* menu, const std::wstring& answer) {
  long id = 0;
  const bool numeric = ParseId(answer, id);
  for (const MenuItem& item : menu->items) {
    // A submenu is entered before the flag test below, so items in a greyed submenu can still be
    // chosen, but the entry that opens it is never the result.
    if (item.submenu) {
      if (const MenuItem* found = Choose(item.submenu, answer)) return found;
      continue;
    }
    if (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) continue;
    // A numeric answer is compared with ids alone, so an item labelled "100" cannot be picked by
    // that text unless its id is also 100.
    if (numeric ? static_cast<long>(item.id) == id : SameText(Label(item.text), answer)) return &item;
  }
  return nullptr;
}

// Gives one line such as "Open | Recent >", where the arrow marks a submenu whose own items are
// not listed.
std::wstring Describe(const Menu* menu) {
  std::wstring out;
  for (const MenuItem& item : menu->items) {
    if (item.flags & MF_SEPARATOR) continue;
    if (!out.empty()) out += L" | ";
    out += Label(item.text);
    if (item.submenu) out += L" >";
  }
  return out;
}

}  // namespace

namespace vorlane::win::detail {

void EchoUi(const std::wstring& line) {
  std::function<void(const std::wstring&)> echo;
  {
    std::lock_guard<std::mutex> lock(g_answerMutex);
    // The sink is copied out and called after the lock is released, so it may queue answers or
    // replace itself without deadlocking on the non-recursive mutex.
    echo = g_echo;
  }
  if (echo) echo(line);
}

// Returns false and leaves the argument untouched when nothing is queued.
bool TakeUiAnswer(std::wstring& answer) {
  std::lock_guard<std::mutex> lock(g_answerMutex);
  if (g_answers.empty()) return false;
  answer = g_answers.front();
  g_answers.pop_front();
  return true;
}

}  // namespace vorlane::win::detail

namespace vorlane::win {

void QueueUiAnswer(const std::wstring& answer) {
  std::lock_guard<std::mutex> lock(g_answerMutex);
  g_answers.push_back(answer);
}

void ClearUiAnswers() {
  std::lock_guard<std::mutex> lock(g_answerMutex);
  g_answers.clear();
}

std::vector<std::wstring> TakeUiAnswers() {
  std::lock_guard<std::mutex> lock(g_answerMutex);
  // Copying and clearing under one lock means an answer queued by another thread lands either in
  // this result or in the queue afterwards, never lost between the two.
  std::vector<std::wstring> answers(g_answers.begin(), g_answers.end());
  g_answers.clear();
  return answers;
}

int PendingUiAnswerCount() {
  std::lock_guard<std::mutex> lock(g_answerMutex);
  return static_cast<int>(g_answers.size());
}

// While a chooser is set, popups leave the queue alone. An empty one returns them to queued
// answers.
void SetPopupMenuChooser(PopupMenuChooser chooser) {
  std::lock_guard<std::mutex> lock(g_answerMutex);
  g_chooser = std::move(chooser);
}

void SetUiEchoSink(std::function<void(const std::wstring&)> sink) {
  std::lock_guard<std::mutex> lock(g_answerMutex);
  g_echo = std::move(sink);
}

}  // namespace vorlane::win

using vorlane::win::detail::EchoUi;
using vorlane::win::detail::TakeUiAnswer;

HMENU CreatePopupMenu() { return NewMenu(true); }
HMENU CreateMenu() { return NewMenu(false); }

BOOL DestroyMenu(HMENU handle) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* menu = MenuOf(handle);
  if (!menu) return FALSE;
  DestroyTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU handle) { return MenuOf(handle) ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU handle, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
  // The largest position lies past the end of the list, so InsertMenuW clamps it and the item is
  // appended.
  return InsertMenuW(handle, static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrSubmenu, text);
}

BOOL InsertMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* menu = MenuOf(handle);
  MenuItem item;
  if (!menu || !MakeItem(flags, idOrSubmenu, text, item)) return FALSE;
  if (flags & MF_BYPOSITION) {
    // With three items, positions 0 to 2 insert before that item, and anything from 3 up appends.
    const size_t at = position >= menu->items.size() ? menu->items.size() : position;
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), item);
    return TRUE;
  }
  Menu* owner = nullptr;
  MenuItem* before = FindItem(menu, position, flags, &owner);
  if (!before) return FALSE;
  // The id may have been found in a submenu, so the new item goes into the menu that holds the
  // match. The pointer difference is the index of the match.
  owner->items.insert(owner->items.begin() + (before - owner->items.data()), item);
  return TRUE;
}

BOOL ModifyMenuW(HMENU handle, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  MenuItem* existing = FindItem(MenuOf(handle), position, flags);
  MenuItem item;
  // The new item is built completely first, so a failure leaves the existing one as it was. On
  // success flags, id, text and submenu are all replaced, including a check mark not repeated in
  // the new flags.
  if (!existing || !MakeItem(flags, idOrSubmenu, text, item)) return FALSE;
  *existing = item;
  return TRUE;
}

namespace {

BOOL Remove(HMENU handle, UINT position, UINT flags, bool destroySubmenu) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* owner = nullptr;
  MenuItem* item = FindItem(MenuOf(handle), position, flags, &owner);
  if (!item) return FALSE;
  // This is what separates DeleteMenu from RemoveMenu: the latter only unlinks the submenu, whose
  // handle stays usable.
  if (destroySubmenu && item->submenu && g_menus.count(item->submenu)) DestroyTree(item->submenu);
  owner->items.erase(owner->items.begin() + (item - owner->items.data()));
  return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU handle, UINT position, UINT flags) { return Remove(handle, position, flags, false); }
BOOL DeleteMenu(HMENU handle, UINT position, UINT flags) { return Remove(handle, position, flags, true); }

DWORD CheckMenuItem(HMENU handle, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  MenuItem* i = FindItem(MenuOf(handle), item, flags);
  if (!i) return static_cast<DWORD>(-1);
  // The previous check state is the return value, with -1 kept for an item that was not found.
  const DWORD old = i->flags & MF_CHECKED;
  i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

BOOL CheckMenuRadioItem(HMENU handle, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* menu = MenuOf(handle);
  if (!menu) return FALSE;
  bool found = false;
  // The second condition ends the loop when last is the largest UINT; otherwise the counter would
  // wrap to 0 and never stop. Ids in the range with no item are skipped.
  for (UINT i = first; i <= last && i != static_cast<UINT>(-1); ++i) {
    MenuItem* item = FindItem(menu, i, flags);
    if (!item) continue;
    if (i == check) found = true;
    item->flags = (item->flags & ~MF_CHECKED) | (i == check ? MF_CHECKED : 0);
  }
  return found ? TRUE : FALSE;
}

BOOL EnableMenuItem(HMENU handle, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  MenuItem* i = FindItem(MenuOf(handle), item, flags);
  if (!i) return -1;
  const BOOL old = static_cast<BOOL>(i->flags & (MF_GRAYED | MF_DISABLED));
  // Both bits are replaced together, so flags with neither of them enable the item.
  i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

int GetMenuItemCount(HMENU handle) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* menu = MenuOf(handle);
  return menu ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU handle, int position) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* menu = MenuOf(handle);
  if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return static_cast<UINT>(-1);
  const MenuItem& item = menu->items[static_cast<size_t>(position)];
  return item.submenu ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

UINT GetMenuState(HMENU handle, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  MenuItem* i = FindItem(MenuOf(handle), item, flags);
  if (!i) return static_cast<UINT>(-1);
  UINT state = i->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP | MF_DEFAULT);
  // The submenu's item count goes above the low byte: three items add 0x300.
  if (i->submenu) state |= static_cast<UINT>(i->submenu->items.size()) << 8;
  return state;
}

int GetMenuStringW(HMENU handle, UINT item, LPWSTR buffer, int size, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  MenuItem* i = FindItem(MenuOf(handle), item, flags);
  if (!i) return 0;
  // Without a usable buffer the full length is returned, not counting the terminator, so a caller
  // can size its buffer first.
  if (!buffer || size <= 0) return static_cast<int>(i->text.size());
  // One place is kept for the terminator: size 5 turns "Open file" into "Open" and returns 4.
  const size_t n = std::min<size_t>(i->text.size(), static_cast<size_t>(size - 1));
  std::wmemcpy(buffer, i->text.data(), n);
  buffer[n] = L'\0';
  return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU handle, int position) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* menu = MenuOf(handle);
  if (!menu || position < 0 || static_cast<size_t>(position) >= menu->items.size()) return nullptr;
  return reinterpret_cast<HMENU>(menu->items[static_cast<size_t>(position)].submenu);
}

BOOL SetMenuDefaultItem(HMENU handle, UINT item, UINT byPosition) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  Menu* menu = MenuOf(handle);
  if (!menu) return FALSE;
  menu->defaultItem = item;
  // Visits every direct item so that an earlier default loses its mark. Submenus are not searched,
  // and the call succeeds even if nothing matches.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    MenuItem& it = menu->items[i];
    const bool chosen = byPosition ? i == item : it.id == item;
    it.flags = chosen ? (it.flags | MF_DEFAULT) : (it.flags & ~MF_DEFAULT);
  }
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU handle, UINT flags, int x, int y, HWND owner, void*) {
  return TrackPopupMenu(handle, flags, x, y, 0, owner, nullptr);
}

BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // An owner window is required unless the caller wants the id returned, because otherwise the
  // choice is delivered to it as WM_COMMAND.
  if (!MenuOf(handle) || (!(flags & TPM_RETURNCMD) && !IsWindow(owner))) return FALSE;
  // Sent before the menu is described or searched, so the owner can still add, check or disable
  // items in its handler.
  if (!(flags & TPM_NONOTIFY) && IsWindow(owner)) SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle), 0);
  vorlane::win::detail::ProbePopupMenu(handle, flags, x, y);
  vorlane::win::detail::MenuTakesHeldButtonReleases();
  std::wstring answer;
  UINT_PTR chosen = 0;
  std::wstring line;
  vorlane::win::PopupMenuChooser chooser;
  {
    std::lock_guard<std::mutex> lock(g_answerMutex);
    chooser = g_chooser;
  }
  // Asked without the menu lock held, so it may read the menu freely.
  const bool chooserAsked = static_cast<bool>(chooser);
  const UINT chooserId = chooserAsked ? chooser(handle) : 0;
  {
    std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
    Menu* menu = MenuOf(handle);
    // The handle is resolved again because the owner's handler or the chooser ran without the lock
    // and may have destroyed the menu.
    if (!menu) return FALSE;
    line = L"Menu: " + Describe(menu) + L" -> ";
    if (chooserAsked) {
      // The id passes through Choose as decimal text, so a chooser naming a disabled or absent
      // item ends as dismissed, just like one returning 0.
      const MenuItem* item = chooserId ? Choose(menu, std::to_wstring(chooserId)) : nullptr;
      if (item) {
        chosen = item->id;
        line += Label(item->text);
      } else {
        line += L"(dismissed)";
      }
    } else if (TakeUiAnswer(answer)) {
      const MenuItem* item = Choose(menu, answer);
      if (item) {
        chosen = item->id;
        line += Label(item->text);
      } else {
        line += L"(no item \"" + answer + L"\")";
      }
    } else {
      line += L"(dismissed)";
    }
  }
  EchoUi(line);
  // With TPM_RETURNCMD the result is the id itself, 0 if nothing was chosen, and no WM_COMMAND is
  // posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return chosen ? TRUE : FALSE;
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  struct Button {
    int id;
    const wchar_t* name;
  };
  // Indexed by the MB_TYPEMASK bits, so the order of the rows must follow the MB_ type values.
  // Larger values fall back to the last row.
  static const std::vector<std::vector<Button>> sets = {
      {{IDOK, L"OK"}},
      {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}},
      {{IDABORT, L"Abort"}, {IDRETRY, L"Retry"}, {IDIGNORE, L"Ignore"}},
      {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}},
      {{IDYES, L"Yes"}, {IDNO, L"No"}},
      {{IDRETRY, L"Retry"}, {IDCANCEL, L"Cancel"}},
      {{IDCANCEL, L"Cancel"}, {IDTRYAGAIN, L"Try Again"}, {IDCONTINUE, L"Continue"}},
  };
  const size_t kind = std::min<size_t>(type & MB_TYPEMASK, sets.size() - 1);
  const std::vector<Button>& buttons = sets[kind];
  // Bits 8 and 9 name the default button. MB_YESNO with MB_DEFBUTTON2 is 0x104: row 4, index 1,
  // which is No. An index beyond the row is clamped to its last button.
  const size_t defaultIndex = std::min<size_t>((type >> 8) & 3, buttons.size() - 1);
  const Button* result = &buttons[defaultIndex];
  std::wstring answer;
  // With an empty queue, or an answer that fits no button of this set, the default button stands.
  // An unmatched answer is still consumed.
  if (TakeUiAnswer(answer)) {
    long id = 0;
    const bool numeric = ParseId(answer, id);
    for (const Button& b : buttons)
      if (numeric ? b.id == id : SameText(b.name, answer)) result = &b;
  }
  std::wstring line = L"Message box";
  if (caption && *caption) line += L" \"" + std::wstring(caption) + L"\"";
  line += L": " + std::wstring(text ? text : L"") + L" -> " + result->name;
  EchoUi(line);
  return result->id;
}
