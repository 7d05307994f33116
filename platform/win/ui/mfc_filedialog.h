#pragma once
// CFileDialog: the open and save file dialogs over GetOpenFileNameW /
// GetSaveFileNameW, answered from the host's queue (see win_filedialog.h).
#include <string>

#include "mfc_wnd.h"
#include "win_filedialog.h"

class CFileDialog : public CDialog {
 public:
  // `filter` in the MFC form "Description|*.ext|...||"; `fileName` the
  // initial name; `size` and `vistaStyle` are accepted for the call's shape.
  explicit CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                       CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK with the chosen path, or IDCANCEL.
  INT_PTR DoModal() override;
  CString GetPathName() const;
  CString GetFileName() const;   // name and extension
  CString GetFileExt() const;    // without the '.'
  CString GetFileTitle() const;  // name without the extension
  CString GetFolderPath() const;

  // Callers may set lpstrInitialDir, lpstrTitle and Flags before DoModal.
  OPENFILENAMEW m_ofn{};
  BOOL m_bOpenFileDialog;

 private:
  std::wstring m_file;
  std::wstring m_filter;
  std::wstring m_defaultExtension;
};
