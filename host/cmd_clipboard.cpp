// Clipboard [TEXT]: sets the clipboard's text, or prints it when no text is
// given (Enter). In TEXT the two characters "\n" stand for a line break, so
// a macro word can carry the lines of a curve text.
#include <string>

#include "builtin_commands.h"
#include "command_util.h"
#include "rh_get.h"
#include "rh_hostapi.h"
#include "win_clipboard.h"

namespace vorlane::host {
namespace {

std::wstring WithLineBreaks(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
      out += L'\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

class CCommandClipboard : public CRhinoCommand {
 public:
  ON_UUID CommandUUID() override { return HostCommandId(0x76); }
  const wchar_t* EnglishCommandName() override { return L"Clipboard"; }
  result RunCommand(const CRhinoCommandContext&) override {
    CRhinoGetString gs;
    gs.SetCommandPrompt(L"Clipboard text (Enter prints the clipboard)");
    gs.AcceptNothing(true);
    gs.GetString();
    if (gs.Result() == CRhinoGet::string) {
      vorlane::win::SetClipboardUnicodeText(WithLineBreaks(gs.String()));
      return success;
    }
    if (gs.Result() != CRhinoGet::nothing) return cancel;
    const std::wstring text = vorlane::win::GetClipboardUnicodeText();
    if (text.empty()) {
      RhinoApp().Print(L"Clipboard: empty\n");
      return success;
    }
    RhinoApp().Print(L"Clipboard:\n%ls%ls", text.c_str(), text.back() == L'\n' ? L"" : L"\n");
    return success;
  }
} theCommandClipboard;

}  // namespace
}  // namespace vorlane::host
