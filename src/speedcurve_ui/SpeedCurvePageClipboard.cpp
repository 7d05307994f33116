// The speed-curve page's curve commands that move a curve out of the page
// and back: copy and paste as curve text, and saving into the library.
#include <cstring>
#include <cwctype>

#include "common/Localization.h"
#include "speedcurve/SpeedCurveText.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "speedcurve_ui/TextInputDialog.h"

namespace {

// Strips white space from both ends. Text made only of white space gives an empty string, because
// the first loop runs up to the end.
std::wstring TrimmedName(const std::wstring& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// Replaces the clipboard's content with Unicode text. Empty text is refused before the clipboard
// is opened, so the old content survives.
bool CSpeedCurveInspectorDialog::SetClipboardText(const std::wstring& text) {
  if (text.empty() || !::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  // The extra character is the terminating zero, which CF_UNICODETEXT requires.
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  bool handedOver = false;
  // SetClipboardData requires memory allocated as moveable.
  if (const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = ::GlobalLock(memory)) {
      std::memcpy(p, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      // On success the system owns the block, and it must not be freed here.
      handedOver = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // Reached with false when the lock or the hand-over failed; the block is then still ours to
    // free.
    if (!handedOver) ::GlobalFree(memory);
  }
  ::CloseClipboard();
  return handedOver;
}

// Returns false when the clipboard cannot be opened, holds no Unicode text or holds an empty one;
// the output is empty in each of these cases.
bool CSpeedCurveInspectorDialog::GetClipboardText(std::wstring& text) {
  text.clear();
  if (!::OpenClipboard(nullptr)) return false;
  // The handle stays the clipboard's property, so it is unlocked after the copy but not freed.
  if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
      // Another program's block need not end in a terminator: stay inside it.
      text.assign(p, wcsnlen(p, ::GlobalSize(data) / sizeof(wchar_t)));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return !text.empty();
}

// Copies the whole curve as text, whatever key is selected. If the keys cannot be written, the
// clipboard keeps its content.
bool CSpeedCurveInspectorDialog::CopyCurveToClipboard() {
  std::wstring text;
  if (!WriteSpeedCurveText(m_keys.Keys(), text)) return false;
  return SetClipboardText(text);
}

// Replaces the whole curve with the one on the clipboard and selects its first key.
bool CSpeedCurveInspectorDialog::PasteCurveFromClipboard() {
  if (m_updating) return false;
  std::wstring text;
  if (!GetClipboardText(text)) return false;
  std::vector<SpeedCurveKey> keys;
  bool tooManyKeys = false;
  // The text is parsed into a local list, so refused text leaves the current curve untouched. Only
  // an excess of keys gets a message; other text is ignored quietly.
  if (!ReadSpeedCurveText(text, keys, &tooManyKeys)) {
    if (tooManyKeys) ShowTooManyKeysMessage();
    return false;
  }
  // Taken before the keys are moved out of the local list.
  const int selection = keys.empty() ? -1 : 0;
  m_keys.Assign(std::move(keys), selection);
  OnCurveEdited();
  return true;
}

void CSpeedCurveInspectorDialog::ShowTooManyKeysMessage() {
  // The cast matches the count to the %d in the format, which translations must keep.
  const ON_wString text =
      TrFormat(L"speedcurve.err.too_many_keys", L"This curve has more than %d keys and was not taken.",
               static_cast<int>(kMaxSpeedCurveKeyCount));
  MessageBox(text.Array(), Tr(L"speedcurve.caption", L"Speed Curve").Array(), MB_ICONWARNING | MB_OK);
}

// Asks for a name, stores the current curve as a template and selects it in the list. Returns
// false on cancel, on a failed save and for a curve of fewer than two keys.
bool CSpeedCurveInspectorDialog::SaveCurveToLibrary() {
  if (m_updating || m_keys.GetKeyCount() < 2) return false;
  AFX_MANAGE_STATE(AfxGetStaticModuleState());  // the prompt's template is the plug-in's
  std::wstring name;
  if (CWnd* object = Control(kScObjectName)) {
    CString text;
    object->GetWindowText(text);
    name = TrimmedName(text.Array());
  }
  // The object's name is the first proposal; a blank one or the "<None>" placeholder gives way to
  // the default name.
  if (name.empty() || name == L"<None>") name = Tr(L"speedcurve.templates.default_name", L"Curve").Array();
  // Repeats until the trimmed name is not empty or the user cancels.
  for (;;) {
    CTextInputDialog prompt(Tr(L"speedcurve.templates.save_dialog.title", L"Save to Curve Templates").Array(),
                            Tr(L"speedcurve.templates.save_dialog.label_name", L"Name").Array(), name.c_str(), this);
    if (prompt.DoModal() != IDOK) return false;
    name = TrimmedName(prompt.GetText().Array());
    if (!name.empty()) break;
    MessageBox(Tr(L"speedcurve.templates.err.name_empty", L"Name cannot be empty.").Array(),
               Tr(L"speedcurve.templates.caption", L"Curve Templates").Array(), MB_ICONWARNING | MB_OK);
  }
  SpeedCurveTemplate tmpl;
  tmpl.name = name;
  tmpl.keys = m_keys.Keys();
  if (!SaveTemplateToLibrary(tmpl)) return false;
  // The list must be reloaded before the lookup below can find the new entry, and the panel is
  // opened before the entry is selected.
  ReloadTemplatesKeepSelection();
  if (!m_templatesOpen) ToggleTemplatesPanel();
  // The path is not set in this method, so the lookup uses what SaveTemplateToLibrary left in the
  // template; a negative index means the entry is not in the list.
  if (const int saved = m_templates.FindByPath(tmpl.path); saved >= 0) SelectTemplate(saved);
  return true;
}
