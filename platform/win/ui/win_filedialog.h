#pragma once
// The common file dialogs (<commdlg.h>). Nothing is shown: the dialog takes
// the host's next queued answer (vorlane::win::QueueUiAnswer): a path, which
// is what the user typed in the file-name box, or "Cancel". Without an
// answer the dialog is cancelled. Each one shown is reported to the echo sink
// with the outcome.
//
// A path is taken as the real dialog takes a typed name: a relative one lies
// in the initial folder (else the current one), and the default extension is
// added to a name without one. An answer the flags refuse (a missing file with
// OFN_FILEMUSTEXIST, a missing folder with OFN_PATHMUSTEXIST, a name that is
// a folder) is reported and the dialog takes the next answer, as the real
// one stays open; with OFN_OVERWRITEPROMPT an existing file is confirmed by a
// Yes/No message box (default No) that takes its own answer.
#include "win_user.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_NOVALIDATE 0x00000100
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_DONTADDTORECENT 0x02000000

#define FNERR_BUFFERTOOSMALL 0x3003
#define CDERR_INITIALIZATION 0x0002

typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs "description\0pattern\0", ended by "\0"
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;  // in: the initial file name; out: the chosen path
  DWORD nMaxFile;    // characters in lpstrFile, terminator included
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;     // out: index of the file name in lpstrFile
  WORD nFileExtension;  // out: index after the '.', or the terminator's index without one
  LPCWSTR lpstrDefExt;  // without the '.'
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
} OPENFILENAMEW, *LPOPENFILENAMEW;

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
// The error of the last failed GetOpenFileNameW / GetSaveFileNameW; 0 when
// the user cancelled.
DWORD CommDlgExtendedError();
