// CFileDialog over the common file dialogs.
#include "mfc_filedialog.h"

#include <algorithm>

namespace {
constexpr size_t kFileDialogPathChars = 32768;  // the longest path Windows accepts, terminator included
}

// Wires m_ofn to buffers this object owns, so the strings must reach their final contents before
// their pointers are taken below.
CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags,
                         LPCWSTR filter, CWnd* parent, DWORD, BOOL)
    : m_bOpenFileDialog(openFileDialog), m_file(kFileDialogPathChars, L'\0') {
  m_pParentWnd = parent;
  if (fileName) {
    const std::wstring initial(fileName);
    // Copying at most size() - 1 characters into the zero-filled buffer keeps a terminator after
    // an overlong name.
    std::copy_n(initial.begin(), std::min(initial.size(), m_file.size() - 1), m_file.begin());
  }
  if (filter) {
    m_filter = filter;
    // The dialog wants NUL-separated pairs ending in a double NUL: "Text|*.txt||" becomes Text,
    // NUL, *.txt, NUL, NUL.
    std::replace(m_filter.begin(), m_filter.end(), L'|', L'\0');
  }
  if (defaultExtension) m_defaultExtension = defaultExtension;
  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
  m_ofn.nFilterIndex = 1;
  m_ofn.lpstrFile = m_file.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_file.size());
  m_ofn.Flags = flags | OFN_EXPLORER;
  m_ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
}

INT_PTR CFileDialog::DoModal() {
  // The owner is read here, not in the constructor, so a parent window created in between still
  // counts.
  m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  const BOOL chosen = m_bOpenFileDialog ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
  // FALSE covers a failed dialog as well as a cancelled one, so both give IDCANCEL.
  return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_file.c_str()); }

CString CFileDialog::GetFileName() const {
  const std::wstring path(m_file.c_str());
  // substr throws if it starts past the end, hence the clamp on the offset.
  return CString(path.substr(std::min<size_t>(m_ofn.nFileOffset, path.size())).c_str());
}

CString CFileDialog::GetFileExt() const {
  const std::wstring path(m_file.c_str());
  return CString(path.substr(std::min<size_t>(m_ofn.nFileExtension, path.size())).c_str());
}

CString CFileDialog::GetFileTitle() const {
  const std::wstring name(GetFileName().Array());
  // Only the last dot counts: "a.tar.gz" gives "a.tar", and a name without a dot comes back whole.
  const size_t dot = name.rfind(L'.');
  return CString(dot == std::wstring::npos ? name.c_str() : name.substr(0, dot).c_str());
}

CString CFileDialog::GetFolderPath() const {
  const std::wstring path(m_file.c_str());
  size_t at = std::min<size_t>(m_ofn.nFileOffset, path.size());
  if (at > 1) --at;  // the separator before the name, unless it is the root
  return CString(path.substr(0, at).c_str());
}
