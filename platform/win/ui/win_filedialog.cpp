// The common file dialogs, answered from the host's queue.
#include "win_filedialog.h"

#include <cwctype>
#include <string>

#include "win_dialog.h"
#include "win_files.h"
#include "win_menu.h"
#include "win_window_internal.h"

namespace {

// Kept per thread and reset at the start of each run, so FALSE with a zero error means the dialog
// was cancelled or ran out of answers.
thread_local DWORD g_fileDialogError = 0;

// Matches the whole answer in any letter case: "Cancel" ends the dialog, while "cancel.txt" is
// taken as a file name.
bool IsCancelAnswer(const std::wstring& answer) {
  static const std::wstring cancel = L"cancel";
  if (answer.size() != cancel.size()) return false;
  for (size_t i = 0; i < answer.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(answer[i])) != cancel[i]) return false;
  return true;
}

bool IsAbsolutePath(const std::wstring& path) {
  if (!path.empty() && vorlane::win::IsPathSeparator(path[0])) return true;
  return path.size() >= 3 && path[1] == L':' && vorlane::win::IsPathSeparator(path[2]);
}

// Index just past the last separator: 0 without one, and path.size() when the path ends in a
// separator, which callers read as "no file name".
size_t FileNameOffset(const std::wstring& path) {
  size_t at = path.size();
  while (at > 0 && !vorlane::win::IsPathSeparator(path[at - 1])) --at;
  return at;
}

// The full path of a typed name: relative names lie in `folder` (when given),
// then "." and ".." are resolved.
std::wstring FullPathOf(const std::wstring& typed, const wchar_t* folder) {
  std::wstring path = typed;
  if (!IsAbsolutePath(path) && folder && *folder) {
    path = folder;
    if (!vorlane::win::IsPathSeparator(path.back())) path += L'/';
    path += typed;
  }
  // With no buffer the call returns the size including the terminator, and the second call returns
  // the length without it: 9, then 8 for "C:\a.txt". A length that doesn't fit empties `full`, and
  // the unresolved path is returned.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  full.resize(length < needed ? length : 0);
  return full.empty() ? path : full;
}

// Why the dialog would not close on this path, or empty when it would.
std::wstring Refusal(const std::wstring& path, DWORD flags) {
  using vorlane::win::GetPathKind;
  using vorlane::win::PathKind;
  const size_t nameAt = FileNameOffset(path);
  if (nameAt == path.size()) return L"names a folder";
  const PathKind kind = GetPathKind(path.c_str(), nullptr, nullptr, true);
  if (kind == PathKind::Directory) return L"names a folder";
  if ((flags & OFN_FILEMUSTEXIST) && kind != PathKind::Regular) return L"file not found";
  if (flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) {
    // The folder keeps its trailing separator, so a file in "C:\" is checked against the root
    // itself.
    const std::wstring folder = path.substr(0, nameAt);
    if (GetPathKind(folder.c_str(), nullptr, nullptr, true) != PathKind::Directory) return L"folder not found";
  }
  return {};
}

// Takes queued answers until one is accepted, cancels or overflows the buffer; a refused path or a
// declined overwrite moves on to the next answer.
BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
  using vorlane::win::detail::EchoUi;
  g_fileDialogError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
    g_fileDialogError = CDERR_INITIALIZATION;
    return FALSE;
  }
  const std::wstring title = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : (save ? L"Save As" : L"Open");
  const std::wstring head = L"File dialog \"" + title + L"\": ";
  std::wstring answer;
  while (vorlane::win::detail::TakeUiAnswer(answer)) {
    if (IsCancelAnswer(answer)) break;
    if (answer.empty()) continue;
    std::wstring path = FullPathOf(answer, ofn->lpstrInitialDir);
    const size_t nameAt = FileNameOffset(path);
    // Searching from the name on keeps dots in folders out of it: "C:\v1.2\notes" still gets the
    // default extension. This must precede the checks below, which need the final name.
    const bool hasExtension = path.find(L'.', nameAt) != std::wstring::npos;
    if (!hasExtension && ofn->lpstrDefExt && *ofn->lpstrDefExt && nameAt < path.size())
      path += L"." + std::wstring(ofn->lpstrDefExt);
    if (const std::wstring why = Refusal(path, ofn->Flags); !why.empty()) {
      EchoUi(head + path + L" -> refused (" + why + L")");
      continue;
    }
    if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) &&
        vorlane::win::GetPathKind(path.c_str(), nullptr, nullptr, true) != vorlane::win::PathKind::Missing) {
      const std::wstring question = path.substr(nameAt) + L" already exists.\nDo you want to replace it?";
      if (MessageBoxW(ofn->hwndOwner, question.c_str(), L"Confirm Save As",
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        continue;
    }
    // The terminator needs a place too, so a 260-character buffer holds 259. This ends the dialog
    // with the caller's buffer untouched.
    if (path.size() + 1 > ofn->nMaxFile) {
      g_fileDialogError = FNERR_BUFFERTOOSMALL;
      EchoUi(head + path + L" -> refused (name too long)");
      return FALSE;
    }
    // copy() writes no terminator, hence the next line.
    path.copy(ofn->lpstrFile, path.size());
    ofn->lpstrFile[path.size()] = L'\0';
    const size_t dot = path.rfind(L'.');
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    // For "C:\docs\a.txt" the name offset is 8 and the extension offset 10. Without a dot in the
    // name it points at the terminator.
    ofn->nFileExtension = static_cast<WORD>(dot != std::wstring::npos && dot >= nameAt ? dot + 1 : path.size());
    EchoUi(head + path + L" -> OK");
    return TRUE;
  }
  EchoUi(head + L"Cancel");
  return FALSE;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return g_fileDialogError; }
