// Panels: OpenPanel, PanelSize, Click, Drag, Key, Type, Wheel, Hover, Snapshot, Answer.
//
//   OpenPanel PANEL        opens (or brings to front) the tab of a registered
//                          panel, named by its caption or tab id, as the
//                          host's panel menu would.
//   Click PANEL TARGET     PANEL is an open tab's caption or tab id; TARGET is
//                          a control id (its centre is clicked) or x,y in the
//                          panel's client coordinates, optionally prefixed
//                          "right:" or "double:" for those clicks. The words
//                          after TARGET on the macro line answer the prompts
//                          the click opens (a handler's pick, the commands of
//                          a macro a handler runs, once its own words are
//                          used up); a word left over fails the Click.
//   Click VIEW x,y         a click at pixel x,y of a view (Top, Front, Right,
//                          Perspective), with the same prefixes; the view's
//                          mouse callbacks hear a move, a press and a release.
//   Drag VIEW x1,y1 x2,y2  a left-button drag in a view: press, moves of at
//                          most 8 pixels, release.
//   Drag PANEL x1,y1 x2,y2 a left-button drag in a panel's client
//                          coordinates: press, moves of at most 4 pixels,
//                          release, to the window under the pointer or the
//                          one that captured it; "middle:" before the first
//                          point drags with the middle button.
//   Key PANEL KEY          a key pressed and released (WM_KEYDOWN, WM_CHAR,
//                          WM_KEYUP) in the panel's focus window, or the
//                          panel when the focus is elsewhere.
//   Type PANEL TEXT        types TEXT (one word; quote it for blanks; "" for
//                          none) into the panel's edit box that has the
//                          focus (click it first), over its whole text: the
//                          edit gets a WM_CHAR per character and tells its
//                          parent as it does for a person. Enter or Tab
//                          afterwards (Key) commits, as a person would.
//   Wheel PANEL x,y DELTA  WM_MOUSEWHEEL (DELTA in wheel units, 120 a notch)
//                          to the window under the panel point.
// Every target (the first point of Drag and Wheel, the key of Key) takes
// "shift:", "ctrl:" and "alt:" prefixes, combined as "ctrl:shift:": those
// keys are held while the input is delivered.
//   Snapshot PANEL FILE    saves the panel, as shown, as a PNG file; PANEL "*"
//                          is the host's whole main window; a view's name
//                          saves that view's picture of the active document.
//   ZoomExtents VIEW       fits the view's camera to the document's objects.
//   PanelSize PANEL W H    resizes the dock bar that holds the open panel so
//                          that the panel is W x H pixels (1 to 4096 each);
//                          the panel lays itself out again.
//   PanelText PANEL ID     prints the text of the panel's control ID as one
//                          quoted line; a masked edit prints its mask.
//   Hover PANEL TARGET     the pointer rests over TARGET (a control id or x,y)
//                          for the hover time; prints the tooltip that shows.
//   Answer WORD            the answer to the next menu, message box or modal
//                          dialog (an item's or button's text, or its id), or
//                          to a file dialog (a path, or Cancel). Answers a
//                          command left untouched, and those left when the
//                          macros end, are said and dropped (see below).
// A double click, a drag or a wheel turn that starts where no visible control
// is (the bare background of a panel or page) is said and not delivered.
// The pointer moves, presses and releases as a person's would, so hover,
// capture and the control's own notifications all happen.
#include <algorithm>
#include <cwctype>
#include <initializer_list>
#include <utility>
#include <vector>

#include "builtin_commands.h"
#include "command_util.h"
#include "panel_input.h"
#include "rh_get_word.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "rh_view_ui.h"
#include "win_answers.h"

namespace vorlane::host {
namespace {

// What a panel word can name, one line each, after a word that names
// nothing: the registered panels (caption and tab id, open ones marked) and,
// for the commands that take them, the views and "*" for the main window.
enum class AlsoNamed { nothing, views, viewsAndMain };
void ListPanels(AlsoNamed also) {
  const std::vector<RegisteredTab> tabs = RegisteredTabs();
  if (tabs.empty()) RhinoApp().Print(L"  No panel is registered.\n");
  for (const RegisteredTab& tab : tabs) {
    std::wstring id = ON_UuidToString(tab.tabId).str();
    for (wchar_t& c : id) c = static_cast<wchar_t>(std::towupper(c));
    const bool open = FindOpenTab(id) != nullptr;
    RhinoApp().Print(L"  panel \"%ls\" %ls%ls\n", tab.caption.c_str(), id.c_str(), open ? L" (open)" : L"");
  }
  if (also == AlsoNamed::nothing) return;
  std::wstring views;
  for (CRhinoView* view : vorlane::host::StandardViews())
    views += (views.empty() ? L"" : L", ") + view->ActiveViewport().Name().str();
  RhinoApp().Print(L"  views %ls%ls\n", views.c_str(), also == AlsoNamed::viewsAndMain ? L"; * is the main window" : L"");
}

// The window of the open panel the word names; prints why not, with what
// the word could name, and gives null.
HWND PanelWindow(const wchar_t* command, const ON_wString& name, AlsoNamed also) {
  if (also == AlsoNamed::viewsAndMain && name == L"*") return RhinoApp().MainWnd();
  CRhinoTabbedDockBarDialog* panel = FindOpenTab(name.str());
  if (!panel || !panel->m_hWnd) {
    CommandError(command, also == AlsoNamed::nothing ? L"no open panel is \"%ls\". There are:"
                                                     : L"no view or open panel is \"%ls\". There are:",
                 name.Array());
    ListPanels(also);
    return nullptr;
  }
  return panel->m_hWnd;
}

// The panel's descendant with the id, depth first; a visible one before hidden ones.
HWND FindControl(HWND panel, int id) {
  std::vector<HWND> all;
  EnumChildWindows(
      panel,
      [](HWND child, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  HWND hidden = nullptr;
  for (HWND h : all) {
    if (GetDlgCtrlID(h) != id) continue;
    if (IsWindowVisible(h)) return h;
    if (!hidden) hidden = h;
  }
  return hidden;
}

bool ParseInt(const std::wstring& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  size_t i = text[0] == L'-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j)
    if (!std::iswdigit(text[j])) return false;
  value = std::stoi(text);
  return true;
}

bool ParsePixel(const std::wstring& text, ON_2iPoint& p) {
  const size_t comma = text.find(L',');
  return comma != std::wstring::npos && ParseInt(text.substr(0, comma), p.x) && ParseInt(text.substr(comma + 1), p.y);
}

// Reports a point outside the view's port.
bool InsideView(const wchar_t* command, CRhinoView& view, const ON_2iPoint& p) {
  const ON_Viewport& vp = view.ActiveViewport().VP();
  if (p.x >= 0 && p.y >= 0 && p.x < vp.ScreenPortWidth() && p.y < vp.ScreenPortHeight()) return true;
  CommandError(command, L"point %d,%d is outside view \"%ls\" (%d x %d).", p.x, p.y,
               view.ActiveViewport().Name().Array(), vp.ScreenPortWidth(), vp.ScreenPortHeight());
  return false;
}

// The visible open panel the word names; prints why not and gives null.
HWND VisiblePanel(const wchar_t* command, const ON_wString& name) {
  const HWND panel = PanelWindow(command, name, AlsoNamed::nothing);
  if (!panel) return nullptr;
  if (!IsWindowVisible(panel)) {
    CommandError(command, L"panel \"%ls\" is not visible.", name.Array());
    return nullptr;
  }
  return panel;
}

// The screen point of a point in the panel's client area; reports one outside.
bool PanelPoint(const wchar_t* command, HWND panel, const ON_wString& name, const ON_2iPoint& p, POINT& screen) {
  RECT client;
  GetClientRect(panel, &client);
  if (p.x < 0 || p.y < 0 || p.x >= client.right || p.y >= client.bottom) {
    CommandError(command, L"point %d,%d is outside panel \"%ls\" (%d x %d).", p.x, p.y, name.Array(),
                 static_cast<int>(client.right), static_cast<int>(client.bottom));
    return false;
  }
  screen = POINT{p.x, p.y};
  ClientToScreen(panel, &screen);
  return true;
}

// The screen point that a target word names in the panel: x,y in its client
// area, or the centre of a visible, enabled control. Prints why not.
bool PanelTarget(const wchar_t* command, HWND panel, const ON_wString& panelName, const std::wstring& target,
                 const ON_wString& targetWord, POINT& screen) {
  const size_t comma = target.find(L',');
  int x = 0, y = 0, id = 0;
  if (comma != std::wstring::npos && ParseInt(target.substr(0, comma), x) && ParseInt(target.substr(comma + 1), y))
    return PanelPoint(command, panel, panelName, ON_2iPoint(x, y), screen);
  if (!ParseInt(target, id)) {
    CommandError(command, L"\"%ls\" is neither a control id nor x,y.", targetWord.Array());
    return false;
  }
  const HWND control = FindControl(panel, id);
  if (!control) {
    CommandError(command, L"panel \"%ls\" has no control %d.", panelName.Array(), id);
    return false;
  }
  if (!IsWindowVisible(control)) {
    CommandError(command, L"control %d of panel \"%ls\" is hidden.", id, panelName.Array());
    return false;
  }
  if (!IsWindowEnabled(control)) {
    CommandError(command, L"control %d of panel \"%ls\" is disabled.", id, panelName.Array());
    return false;
  }
  RECT r;
  GetWindowRect(control, &r);
  screen = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

bool IsDialogWindow(HWND hwnd) {
  wchar_t className[16] = {};
  GetClassNameW(hwnd, className, 16);
  return ON_wString(className).EqualOrdinal(WC_DIALOG, true);
}

// Whether the window's class (or a base of it) has a handler for one of the messages.
bool ListensFor(HWND hwnd, std::initializer_list<UINT> messages) {
  const CCmdTarget* target = CWnd::FromHandlePermanent(hwnd);
  if (!target) return false;
  for (const AFX_MSGMAP* map = target->GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e)
      if (std::find(messages.begin(), messages.end(), e->nMessage) != messages.end()) return true;
  return false;
}

// Whether a press at the screen point of the panel reaches a window that
// takes it. A press on the bare background of the panel or of one of its
// pages (a dialog window) whose class does not listen for the gesture's
// button reaches nothing: a double click or a drag there would be lost
// without a word. Prints why, naming the gesture, and gives false.
// With `bubbles`, a background that does not listen passes the message on to
// its parent, as the wheel goes up, up to the panel.
bool ReachesControl(const wchar_t* command, HWND panel, const ON_wString& panelName, const ON_2iPoint& p, POINT screen,
                    const wchar_t* gesture, std::initializer_list<UINT> messages, bool bubbles = false) {
  const HWND under = WindowFromPoint(screen);
  // A window over the panel (a menu, a popup of the plug-in) takes it.
  if (under && under != panel && !IsChild(panel, under)) return true;
  if (under && (!IsDialogWindow(under) || ListensFor(under, messages))) return true;
  if (bubbles && under)
    for (HWND up = under; up && up != panel;) {
      up = GetParent(up);
      if (up && ListensFor(up, messages)) return true;
    }
  // A disabled control passes the press to the background behind it.
  const HWND background = under ? under : panel;
  POINT local = screen;
  ScreenToClient(background, &local);
  const HWND child = ChildWindowFromPointEx(background, local, CWP_SKIPINVISIBLE);
  if (child && child != background && !IsWindowEnabled(child)) {
    CommandError(command, L"control %d at %d,%d of panel \"%ls\" is disabled; the %ls went nowhere.", GetDlgCtrlID(child),
                 p.x, p.y, panelName.Array(), gesture);
    return false;
  }
  CommandError(command, L"no visible control is at %d,%d of panel \"%ls\"; the %ls went nowhere.", p.x, p.y,
               panelName.Array(), gesture);
  return false;
}

// ---- Click ----
class CCommandClick : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x41); }
  const wchar_t* EnglishCommandName() override { return L"Click"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, targetWord;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    if (const result rc = AskString(L"Control id, or x,y in the panel", targetWord); rc != success) return rc;
    // The rest of the line answers what the click opens.
    vorlane::host::ScopedPromptAnswers answers;
    return Answered(answers, Deliver(panelName, targetWord));
  }

 private:
  // Reports words that answered no prompt. A prompt left without a word
  // cancelled its own command, which said so; the click itself happened.
  result Answered(const vorlane::host::ScopedPromptAnswers& answers, result delivered) {
    if (delivered != success) return delivered;
    const std::vector<std::wstring> unused = answers.Unused();
    if (unused.empty()) return success;
    std::wstring words;
    for (const std::wstring& w : unused) words += (words.empty() ? L"" : L" ") + w;
    return CommandError(EnglishCommandName(), L"%d word(s) after the click answered no prompt: %ls", (int)unused.size(),
                        words.c_str());
  }

  result Deliver(const ON_wString& panelName, const ON_wString& targetWord) {
    if (CRhinoView* view = vorlane::host::FindView(panelName.Array())) return ClickView(*view, targetWord);
    const HWND panel = PanelWindow(EnglishCommandName(), panelName, AlsoNamed::views);
    if (!panel) return failure;
    if (!IsWindowVisible(panel))
      return CommandError(EnglishCommandName(), L"panel \"%ls\" is not visible.", panelName.Array());

    std::wstring target = targetWord.str();
    InputPrefixes prefixes;
    if (!TakeInputPrefixes(target, prefixes, true))
      return CommandError(EnglishCommandName(), L"\"%ls\" has a prefix other than right:, double:, shift:, ctrl: or alt:.",
                          targetWord.Array());
    const int button = prefixes.right ? VK_RBUTTON : VK_LBUTTON;
    const bool doubleClick = prefixes.doubleClick;

    POINT screen{0, 0};
    if (!PanelTarget(EnglishCommandName(), panel, panelName, target, targetWord, screen)) return failure;
    // A single click on a page's background is a person's way to leave a
    // field; a double click there does nothing at all.
    ON_2iPoint p;
    if (doubleClick && button == VK_LBUTTON && ParsePixel(target, p) &&
        !ReachesControl(EnglishCommandName(), panel, panelName, p, screen, L"double click",
                        {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}))
      return failure;
    {
      vorlane::win::ScopedModifierKeys held(prefixes.shift, prefixes.control, prefixes.alt);
      vorlane::win::MouseClick(screen, button, doubleClick);
      vorlane::win::PumpMessages();
    }
    return success;
  }

  result ClickView(CRhinoView& view, const ON_wString& targetWord) {
    std::wstring target = targetWord.str();
    InputPrefixes prefixes;
    if (!TakeInputPrefixes(target, prefixes, true))
      return CommandError(EnglishCommandName(), L"\"%ls\" has a prefix other than right:, double:, shift:, ctrl: or alt:.",
                          targetWord.Array());
    const CRhinoMouseCallback::mouse_button button =
        prefixes.right ? CRhinoMouseCallback::right_button : CRhinoMouseCallback::left_button;
    ON_2iPoint p;
    if (!ParsePixel(target, p))
      return CommandError(EnglishCommandName(), L"\"%ls\" is not x,y in a view.", targetWord.Array());
    if (!InsideView(EnglishCommandName(), view, p)) return failure;
    vorlane::win::ScopedModifierKeys held(prefixes.shift, prefixes.control, prefixes.alt);
    vorlane::host::SendViewClick(view, button, p, prefixes.doubleClick);
    return success;
  }
} theCommandClick;

// ---- Drag ----
class CCommandDrag : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x44); }
  const wchar_t* EnglishCommandName() override { return L"Drag"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString viewName, fromWord, toWord;
    if (const result rc = AskString(L"View or panel", viewName); rc != success) return rc;
    if (const result rc = AskString(L"Start x,y", fromWord); rc != success) return rc;
    if (const result rc = AskString(L"End x,y", toWord); rc != success) return rc;
    std::wstring from = fromWord.str();
    InputPrefixes prefixes;
    if (!TakeInputPrefixes(from, prefixes, false, true))
      return CommandError(EnglishCommandName(), L"\"%ls\" has a prefix other than middle:, shift:, ctrl: or alt:.",
                          fromWord.Array());
    ON_2iPoint a, b;
    CRhinoView* view = vorlane::host::FindView(viewName.Array());
    HWND panel = nullptr;
    if (!view) {
      if (!PanelWindow(EnglishCommandName(), viewName, AlsoNamed::views)) return failure;
      panel = VisiblePanel(EnglishCommandName(), viewName);
      if (!panel) return failure;
    }
    if (!ParsePixel(from, a) || !ParsePixel(toWord.str(), b))
      return CommandError(EnglishCommandName(), L"\"%ls\" \"%ls\" are not two x,y points.", fromWord.Array(), toWord.Array());
    if (view && prefixes.middle)
      return CommandError(EnglishCommandName(), L"a view takes no middle: drag.");
    if (view) {
      if (!InsideView(EnglishCommandName(), *view, a) || !InsideView(EnglishCommandName(), *view, b)) return failure;
      vorlane::win::ScopedModifierKeys held(prefixes.shift, prefixes.control, prefixes.alt);
      vorlane::host::SendViewDrag(*view, a, b);
      return success;
    }
    POINT sa, sb;
    if (!PanelPoint(EnglishCommandName(), panel, viewName, a, sa) || !PanelPoint(EnglishCommandName(), panel, viewName, b, sb))
      return failure;
    if (prefixes.middle ? !ReachesControl(EnglishCommandName(), panel, viewName, a, sa, L"drag", {WM_MBUTTONDOWN})
                        : !ReachesControl(EnglishCommandName(), panel, viewName, a, sa, L"drag", {WM_LBUTTONDOWN}))
      return failure;
    vorlane::win::ScopedModifierKeys held(prefixes.shift, prefixes.control, prefixes.alt);
    vorlane::win::MouseDrag(sa, sb, prefixes.middle ? VK_MBUTTON : VK_LBUTTON);
    vorlane::win::PumpMessages();
    return success;
  }
} theCommandDrag;

// ---- ZoomExtents ----
class CCommandZoomExtents : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x45); }
  const wchar_t* EnglishCommandName() override { return L"ZoomExtents"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_wString viewName;
    if (const result rc = AskString(L"View", viewName); rc != success) return rc;
    CRhinoView* view = vorlane::host::FindView(viewName.Array());
    if (!view) return CommandError(EnglishCommandName(), L"no view is \"%ls\".", viewName.Array());
    CRhinoDoc* doc = context.Document();
    if (!doc || !vorlane::host::ZoomExtents(*view, *doc))
      return CommandError(EnglishCommandName(), L"nothing to show in \"%ls\".", viewName.Array());
    return success;
  }
} theCommandZoomExtents;

// ---- Key ----
class CCommandKey : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x47); }
  const wchar_t* EnglishCommandName() override { return L"Key"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, keyWord;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    // "Enter" and "Escape" are key names here, not answers that end or cancel the prompt.
    if (const result rc = AskRawWord(L"Key", keyWord); rc != success) return rc;
    std::wstring key = keyWord.str();
    InputPrefixes prefixes;
    if (!TakeInputPrefixes(key, prefixes, false))
      return CommandError(EnglishCommandName(), L"\"%ls\" has a prefix other than shift:, ctrl: or alt:.",
                          keyWord.Array());
    const int virtualKey = VirtualKeyFromName(key);
    if (!virtualKey) return CommandError(EnglishCommandName(), L"\"%ls\" is not a key name.", keyWord.Array());
    const HWND panel = VisiblePanel(EnglishCommandName(), panelName);
    if (!panel) return failure;
    // Keys go where the focus is, when it is in the panel.
    const HWND focus = GetFocus();
    const HWND target = focus && (focus == panel || IsChild(panel, focus)) ? focus : panel;
    {
      vorlane::win::ScopedModifierKeys held(prefixes.shift, prefixes.control, prefixes.alt);
      vorlane::win::KeyDown(virtualKey, target);
      // The release goes where the focus went meanwhile (an edit the press opened).
      const HWND now = GetFocus();
      vorlane::win::KeyUp(virtualKey, now && (now == panel || IsChild(panel, now)) ? now : IsWindow(target) ? target : panel);
      vorlane::win::PumpMessages();
    }
    return success;
  }
} theCommandKey;

// ---- Type ----
class CCommandType : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x4A); }
  const wchar_t* EnglishCommandName() override { return L"Type"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, text;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    // The text is taken as written: "Enter" or "Cancel" is text here, not an answer that ends the prompt.
    if (const result rc = AskRawWord(L"Text", text); rc != success) return rc;
    const HWND panel = VisiblePanel(EnglishCommandName(), panelName);
    if (!panel) return failure;
    const HWND focus = GetFocus();
    wchar_t className[16] = {};
    if (focus && IsChild(panel, focus)) GetClassNameW(focus, className, 16);
    if (!ON_wString(className).EqualOrdinal(L"Edit", true))
      return CommandError(EnglishCommandName(), L"no edit box of panel \"%ls\" has the focus; click one first.",
                          panelName.Array());
    if (!IsWindowEnabled(focus) || (GetWindowLongPtrW(focus, GWL_STYLE) & ES_READONLY))
      return CommandError(EnglishCommandName(), L"the edit box %d of panel \"%ls\" does not take text.",
                          GetDlgCtrlID(focus), panelName.Array());
    // Typing over the whole text, selected first as Ctrl+A does; each character
    // arrives as WM_CHAR, so the edit tells its parent EN_UPDATE and EN_CHANGE.
    SendMessageW(focus, EM_SETSEL, 0, -1);
    if (text.IsEmpty())
      SendMessageW(focus, WM_CHAR, L'\b', 1);
    else
      vorlane::win::TypeText(text.str());
    vorlane::win::PumpMessages();
    return success;
  }
} theCommandType;

// ---- Wheel ----
class CCommandWheel : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x48); }
  const wchar_t* EnglishCommandName() override { return L"Wheel"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, pointWord, deltaWord;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    if (const result rc = AskString(L"x,y in the panel", pointWord); rc != success) return rc;
    if (const result rc = AskString(L"Wheel delta (120 a notch)", deltaWord); rc != success) return rc;
    std::wstring pointText = pointWord.str();
    InputPrefixes prefixes;
    if (!TakeInputPrefixes(pointText, prefixes, false))
      return CommandError(EnglishCommandName(), L"\"%ls\" has a prefix other than shift:, ctrl: or alt:.",
                          pointWord.Array());
    ON_2iPoint p;
    if (!ParsePixel(pointText, p))
      return CommandError(EnglishCommandName(), L"\"%ls\" is not x,y in a panel.", pointWord.Array());
    int delta = 0;
    if (!ParseInt(deltaWord.str(), delta) || delta < -32768 || delta > 32767)
      return CommandError(EnglishCommandName(), L"\"%ls\" is not a wheel delta from -32768 to 32767.",
                          deltaWord.Array());
    const HWND panel = VisiblePanel(EnglishCommandName(), panelName);
    if (!panel) return failure;
    POINT screen;
    if (!PanelPoint(EnglishCommandName(), panel, panelName, p, screen)) return failure;
    if (!ReachesControl(EnglishCommandName(), panel, panelName, p, screen, L"wheel", {WM_MOUSEWHEEL}, true))
      return failure;
    {
      vorlane::win::ScopedModifierKeys held(prefixes.shift, prefixes.control, prefixes.alt);
      vorlane::win::MouseWheel(screen, delta);
      vorlane::win::PumpMessages();
    }
    return success;
  }
} theCommandWheel;

// ---- Hover ----
class CCommandHover : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x4B); }
  const wchar_t* EnglishCommandName() override { return L"Hover"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, targetWord;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    if (const result rc = AskString(L"Control id, or x,y in the panel", targetWord); rc != success) return rc;
    const HWND panel = VisiblePanel(EnglishCommandName(), panelName);
    if (!panel) return failure;
    POINT screen{0, 0};
    if (!PanelTarget(EnglishCommandName(), panel, panelName, targetWord.str(), targetWord, screen)) return failure;
    vorlane::win::MouseMoveTo(screen);
    // The pointer rests as long as the window under it asked to hear of a
    // hover (the system's hover time by default), as a person's does.
    UINT restMs = 0;
    SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &restMs, 0);
    TRACKMOUSEEVENT query{};
    query.cbSize = sizeof query;
    query.dwFlags = TME_QUERY;
    if (TrackMouseEvent(&query) && (query.dwFlags & TME_HOVER)) restMs = std::max(restMs, query.dwHoverTime);
    vorlane::host::Wait(restMs + vorlane::host::kWaitStepMs);
    const std::vector<std::wstring> tips = ShownTooltips();
    if (tips.empty()) {
      RhinoApp().Print(L"Hover: no tooltip shows at \"%ls\" of panel \"%ls\".\n", targetWord.Array(), panelName.Array());
      return nothing;
    }
    for (const std::wstring& tip : tips) RhinoApp().Print(L"Hover: tooltip %ls\n", ON_QuoteForOneLine(tip).c_str());
    return success;
  }

 private:
  // The texts of the tooltip windows shown now, in window order.
  static std::vector<std::wstring> ShownTooltips() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(p)->push_back(hwnd);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    std::vector<std::wstring> texts;
    for (HWND hwnd : windows) {
      bool visible = false;
      std::wstring text;
      RECT rect{};
      if (vorlane::win::TooltipState(hwnd, visible, text, rect) && visible && !text.empty()) texts.push_back(text);
    }
    return texts;
  }
} theCommandHover;

// ---- Snapshot ----
class CCommandSnapshot : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x42); }
  const wchar_t* EnglishCommandName() override { return L"Snapshot"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, path;
    if (const result rc = AskString(L"Panel (tab caption, tab id, or * for the main window)", panelName); rc != success)
      return rc;
    if (const result rc = AskString(L"PNG file to write", path); rc != success) return rc;
    if (path.IsEmpty()) return CommandError(EnglishCommandName(), L"no file name.");
    // The picture is always a PNG: a file named otherwise would say it is something it is not.
    const std::wstring& file = path.str();
    if (file.size() < 4 || !ON_wString(file.substr(file.size() - 4)).EqualOrdinal(L".png", true))
      return CommandError(EnglishCommandName(), L"\"%ls\" does not end in .png; Snapshot writes PNG pictures only.",
                          path.Array());
    if (CRhinoView* view = vorlane::host::FindView(panelName.Array())) {
      std::wstring error;
      if (!vorlane::host::SaveViewImage(*view, RhinoApp().ActiveDoc(), path.str(), error))
        return CommandError(EnglishCommandName(), L"cannot write \"%ls\" (%ls).", path.Array(), error.c_str());
      const ON_Viewport& vp = view->ActiveViewport().VP();
      RhinoApp().Print(L"Snapshot: view \"%ls\" saved to %ls (%d x %d).\n", view->ActiveViewport().Name().Array(),
                       path.Array(), vp.ScreenPortWidth(), vp.ScreenPortHeight());
      return success;
    }
    const HWND panel = PanelWindow(EnglishCommandName(), panelName, AlsoNamed::viewsAndMain);
    if (!panel) return failure;
    std::wstring error;
    if (!vorlane::win::SaveWindowImage(panel, path.str(), error))
      return CommandError(EnglishCommandName(), L"cannot write \"%ls\" (%ls).", path.Array(), error.c_str());
    RECT r;
    GetClientRect(panel, &r);
    RhinoApp().Print(L"Snapshot: \"%ls\" saved to %ls (%d x %d).\n", panelName.Array(), path.Array(),
                     static_cast<int>(r.right), static_cast<int>(r.bottom));
    return success;
  }
} theCommandSnapshot;

// ---- OpenPanel ----
class CCommandOpenPanel : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x46); }
  const wchar_t* EnglishCommandName() override { return L"OpenPanel"; }
  result RunCommand(const CRhinoCommandContext& context) override {
    ON_wString panelName;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    const ON_UUID tabId = vorlane::host::RegisteredTabId(panelName.str());
    if (ON_UuidIsNil(tabId)) {
      CommandError(EnglishCommandName(), L"no panel is \"%ls\". There are:", panelName.Array());
      ListPanels(AlsoNamed::nothing);
      return failure;
    }
    if (!CRhinoTabbedDockBarDialog::OpenDockbarTab(context.Document(), tabId, true))
      return CommandError(EnglishCommandName(), L"panel \"%ls\" could not be created.", panelName.Array());
    vorlane::win::PumpMessages();
    return success;
  }
} theCommandOpenPanel;

// ---- PanelSize ----
class CCommandPanelSize : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x49); }
  const wchar_t* EnglishCommandName() override { return L"PanelSize"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, widthWord, heightWord;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    if (const result rc = AskString(L"Width in pixels", widthWord); rc != success) return rc;
    if (const result rc = AskString(L"Height in pixels", heightWord); rc != success) return rc;
    int width = 0, height = 0;
    if (!ParseInt(widthWord.str(), width) || !ParseInt(heightWord.str(), height) || width < 1 || height < 1 ||
        width > kMaxPanelPixels || height > kMaxPanelPixels)
      return CommandError(EnglishCommandName(), L"\"%ls\" \"%ls\" is not a size from 1 x 1 to %d x %d pixels.",
                          widthWord.Array(), heightWord.Array(), kMaxPanelPixels, kMaxPanelPixels);
    CRhinoTabbedDockBarDialog* panel = FindOpenTab(panelName.str());
    if (!panel || !panel->m_hWnd)
      return CommandError(EnglishCommandName(), L"no open panel is \"%ls\".", panelName.Array());
    if (!vorlane::host::SetPanelSize(panel, width, height))
      return CommandError(EnglishCommandName(), L"panel \"%ls\" is not in a dock bar.", panelName.Array());
    vorlane::win::PumpMessages();
    RECT r;
    ::GetClientRect(panel->m_hWnd, &r);
    RhinoApp().Print(L"PanelSize: \"%ls\" is %d x %d.\n", panelName.Array(), static_cast<int>(r.right),
                     static_cast<int>(r.bottom));
    return success;
  }

 private:
  // A bound that keeps a snapshot of the panel within 64 MiB.
  static constexpr int kMaxPanelPixels = 4096;
} theCommandPanelSize;

// ---- PanelText ----
class CCommandPanelText : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x9C); }
  const wchar_t* EnglishCommandName() override { return L"PanelText"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, idWord;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    if (const result rc = AskString(L"Control id", idWord); rc != success) return rc;
    int id = 0;
    if (!ParseInt(idWord.str(), id)) return CommandError(EnglishCommandName(), L"\"%ls\" is not a control id.", idWord.Array());
    const HWND panel = VisiblePanel(EnglishCommandName(), panelName);
    if (!panel) return failure;
    const HWND control = FindControl(panel, id);
    if (!control) return CommandError(EnglishCommandName(), L"panel \"%ls\" has no control %d.", panelName.Array(), id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    // What a person sees of a masked field.
    if (IsEditWindow(control))
      if (const wchar_t mask = static_cast<wchar_t>(SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0))) text.assign(text.size(), mask);
    RhinoApp().Print(L"PanelText %d: %ls\n", id, ON_QuoteForOneLine(text).c_str());
    return success;
  }

 private:
  static bool IsEditWindow(HWND hwnd) {
    wchar_t className[16] = {};
    GetClassNameW(hwnd, className, 16);
    return ON_wString(className).EqualOrdinal(L"Edit", true);
  }
} theCommandPanelText;

// ---- Answer ----
class CCommandAnswer : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x43); }
  const wchar_t* EnglishCommandName() override { return L"Answer"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString answer;
    // Taken as written: "Cancel" and "Enter" are answers a dialog understands
    // (its Cancel button, a file dialog's cancel), not words that end this prompt.
    if (const result rc = AskRawWord(L"Answer to the next menu, message box, dialog or file dialog", answer); rc != success)
      return rc;
    vorlane::win::QueueUiAnswer(answer.str());
    return success;
  }
} theCommandAnswer;

// ---- answers no menu, message box or dialog took ----
// Queued answers are for the next menus, message boxes and dialogs: their
// command is the first one after them that is not an Answer, with the Waits
// right after it (a timer it started may show the dialog). When that command
// took none of them, they were meant for something that never asked: once
// any other command starts they are said and dropped, so that no later
// dialog takes an answer meant for another one. When it took some, the rest
// go on to the next command. What is left when the macros end is said too.
class CUnusedAnswers : public CRhinoEventWatcher {
 public:
  void OnBeginCommand(const CRhinoCommand& command, const CRhinoCommandContext&) override {
    // A command that another one runs belongs to that one.
    if (vorlane::host::CommandDepth() != 1) return;
    const ON_wString name = const_cast<CRhinoCommand&>(command).EnglishCommandName();
    const int pending = vorlane::win::PendingUiAnswerCount();
    if (pending == 0) {
      m_taker.clear();
      return;
    }
    if (!m_taker.empty()) {
      if (name.EqualOrdinal(L"Wait", true)) return;
      if (pending >= m_pendingAtTaker) {
        Report();
        return;
      }
      m_taker.clear();
    }
    if (!name.EqualOrdinal(L"Answer", true)) {
      m_taker = name.str();
      m_pendingAtTaker = pending;
    }
  }

  // Says the answers still queued once the macros ended and drops them.
  void ReportLeft() { Report(); }

 private:
  // One line for all the answers queued, which are dropped.
  void Report() {
    const std::vector<std::wstring> answers = vorlane::win::TakeUiAnswers();
    const std::wstring taker = std::exchange(m_taker, std::wstring());
    if (answers.empty()) return;
    std::wstring quoted;
    for (const std::wstring& a : answers) quoted += (quoted.empty() ? L"" : L", ") + ON_QuoteForOneLine(a);
    const bool one = answers.size() == 1;
    const std::wstring reason = taker.empty() ? std::wstring(L"no command came after ") + (one ? L"it" : L"them")
                                              : std::wstring(L"no menu, message box or dialog asked for ") +
                                                    (one ? L"it" : L"them") + L" during " + taker;
    RhinoApp().Print(L"%ls %ls %ls not used: %ls.\n", one ? L"Answer" : L"Answers", quoted.c_str(),
                     one ? L"was" : L"were", reason.c_str());
  }

  std::wstring m_taker;  // the command the queued answers are for; empty before it started
  int m_pendingAtTaker = 0;  // how many were queued when it started
};

CUnusedAnswers& UnusedAnswers() {
  static CUnusedAnswers* watcher = [] {
    auto* w = new CUnusedAnswers;  // lives as long as the host
    w->Register();
    w->Enable(true);
    return w;
  }();
  return *watcher;
}

}  // namespace

void ReportAnswersLeft() { UnusedAnswers().ReportLeft(); }

int LinkPanelCommands() {
  UnusedAnswers();
  // Menus, message boxes and dialogs say on the command line what was shown
  // and chosen; a panel handler that throws is reported there too.
  vorlane::win::SetUiEchoSink([](const std::wstring& line) { RhinoApp().Print(L"%ls\n", line.c_str()); });
  vorlane::win::SetHandlerErrorHook([](HWND, UINT message, const char* what) {
    RhinoApp().Print(L"Window message 0x%04X: handler failed (%hs).\n", message, what);
  });
  return 11;
}

}  // namespace vorlane::host
