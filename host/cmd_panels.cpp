// Panels: Click, Snapshot, Answer.
//
//   Click PANEL TARGET     PANEL is an open tab's caption or tab id; TARGET is
//                          a control id (its centre is clicked) or x,y in the
//                          panel's client coordinates, optionally prefixed
//                          "right:" or "double:" for those clicks.
//   Snapshot PANEL FILE    saves the panel, as shown, as a PNG file; PANEL "*"
//                          is the host's whole main window.
//   Answer WORD            the answer to the next menu, message box or modal
//                          dialog (an item's or button's text, or its id).
// The pointer moves, presses and releases as a person's would, so hover,
// capture and the control's own notifications all happen.
#include <cwctype>
#include <vector>

#include "builtin_commands.h"
#include "command_util.h"
#include "rh_ui.h"

namespace vorlane::host {
namespace {

std::wstring LowerCopy(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// The window of the open panel the word names; prints why not and gives null.
HWND PanelWindow(const wchar_t* command, const ON_wString& name, bool allowMain) {
  if (allowMain && name == L"*") return RhinoApp().MainWnd();
  CRhinoTabbedDockBarDialog* panel = FindOpenTab(name.str());
  if (!panel || !panel->m_hWnd) {
    CommandError(command, L"no open panel is \"%ls\".", name.Array());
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

// ---- Click ----
class CCommandClick : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x41); }
  const wchar_t* EnglishCommandName() override { return L"Click"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString panelName, targetWord;
    if (const result rc = AskString(L"Panel (tab caption or tab id)", panelName); rc != success) return rc;
    if (const result rc = AskString(L"Control id, or x,y in the panel", targetWord); rc != success) return rc;
    const HWND panel = PanelWindow(EnglishCommandName(), panelName, false);
    if (!panel) return failure;
    if (!IsWindowVisible(panel))
      return CommandError(EnglishCommandName(), L"panel \"%ls\" is not visible.", panelName.Array());

    std::wstring target = targetWord.str();
    int button = VK_LBUTTON;
    bool doubleClick = false;
    const std::wstring lower = LowerCopy(target);
    if (lower.rfind(L"right:", 0) == 0) {
      button = VK_RBUTTON;
      target = target.substr(6);
    } else if (lower.rfind(L"double:", 0) == 0) {
      doubleClick = true;
      target = target.substr(7);
    }

    POINT screen{0, 0};
    const size_t comma = target.find(L',');
    int x = 0, y = 0, id = 0;
    if (comma != std::wstring::npos && ParseInt(target.substr(0, comma), x) && ParseInt(target.substr(comma + 1), y)) {
      RECT client;
      GetClientRect(panel, &client);
      if (x < 0 || y < 0 || x >= client.right || y >= client.bottom)
        return CommandError(EnglishCommandName(), L"point %d,%d is outside panel \"%ls\" (%d x %d).", x, y,
                            panelName.Array(), static_cast<int>(client.right), static_cast<int>(client.bottom));
      screen = POINT{x, y};
      ClientToScreen(panel, &screen);
    } else if (ParseInt(target, id)) {
      const HWND control = FindControl(panel, id);
      if (!control) return CommandError(EnglishCommandName(), L"panel \"%ls\" has no control %d.", panelName.Array(), id);
      if (!IsWindowVisible(control))
        return CommandError(EnglishCommandName(), L"control %d of panel \"%ls\" is hidden.", id, panelName.Array());
      if (!IsWindowEnabled(control))
        return CommandError(EnglishCommandName(), L"control %d of panel \"%ls\" is disabled.", id, panelName.Array());
      RECT r;
      GetWindowRect(control, &r);
      screen = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    } else {
      return CommandError(EnglishCommandName(), L"\"%ls\" is neither a control id nor x,y.", targetWord.Array());
    }
    vorlane::win::MouseClick(screen, button, doubleClick);
    vorlane::win::PumpMessages();
    return success;
  }
} theCommandClick;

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
    const HWND panel = PanelWindow(EnglishCommandName(), panelName, true);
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

// ---- Answer ----
class CCommandAnswer : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x43); }
  const wchar_t* EnglishCommandName() override { return L"Answer"; }
  result RunCommand(const CRhinoCommandContext&) override {
    ON_wString answer;
    if (const result rc = AskString(L"Answer to the next menu, message box or dialog", answer); rc != success) return rc;
    vorlane::win::QueueUiAnswer(answer.str());
    return success;
  }
} theCommandAnswer;

}  // namespace

int LinkPanelCommands() {
  // Menus, message boxes and dialogs say on the command line what was shown
  // and chosen; a panel handler that throws is reported there too.
  vorlane::win::SetUiEchoSink([](const std::wstring& line) { RhinoApp().Print(L"%ls\n", line.c_str()); });
  vorlane::win::SetHandlerErrorHook([](HWND, UINT message, const char* what) {
    RhinoApp().Print(L"Window message 0x%04X: handler failed (%hs).\n", message, what);
  });
  return 3;
}

}  // namespace vorlane::host
