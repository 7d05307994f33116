#pragma once
// Dialogs built from dialog templates.
//
// A template is the text of a resource-script DIALOG or DIALOGEX statement,
// stored as an RT_DIALOG resource:
//
//   2000 DIALOGEX 0, 0, 320, 200          (the leading id is optional and ignored)
//   STYLE DS_SETFONT | WS_CHILD | WS_VISIBLE
//   EXSTYLE WS_EX_CONTROLPARENT
//   CAPTION "Settings"
//   FONT 9, "MS Shell Dlg 2"
//   BEGIN
//       LTEXT "Name:", -1, 7, 9, 40, 8
//       EDITTEXT 1001, 50, 7, 100, 14, ES_AUTOHSCROLL
//       CONTROL "", 1002, "Button", BS_OWNERDRAW | WS_TABSTOP, 7, 30, 50, 14
//       DEFPUSHBUTTON "OK", IDOK, 150, 180, 50, 14
//   END
//
// Statements: CONTROL, LTEXT, CTEXT, RTEXT, PUSHBUTTON, DEFPUSHBUTTON,
// EDITTEXT, COMBOBOX, LISTBOX, GROUPBOX, CHECKBOX, AUTOCHECKBOX,
// RADIOBUTTON, AUTORADIOBUTTON. Styles are numbers or the WS_, WS_EX_, DS_,
// SS_, BS_, ES_, CBS_, LBS_, SBS_ and TCS_ names joined by '|', with NOT
// removing a style as in resource scripts. Ids are numbers or IDOK,
// IDCANCEL, IDC_STATIC. '//' starts a comment. Coordinates are dialog units,
// turned into pixels with the template's font (MapDialogRect).
#include <string>
#include <string_view>
#include <vector>

#include "win_user.h"

#define WC_DIALOG L"#32770"

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#define IDC_STATIC (-1)

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// A dialog from the RT_DIALOG resource `name` of `instance` (null: the
// executable). The window gets the template's font (WM_SETFONT), its controls
// are created in template order, then WM_INITDIALOG goes to the dialog with
// `param`; a template with WS_VISIBLE is shown afterwards. `proc` may be null
// (a window object attached through the create hook handles the messages).
// Null when the resource is missing, the template does not parse, or a
// window cannot be created.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
// A modal dialog: created disabled-owner style, then ended at once through
// the host's queued answers (see vorlane::win::QueueUiAnswer): each answer is
// the id or the text of a control to press (a button, or a click on a
// notifying label), "snapshot:FILE" to save the dialog as shown as a PNG
// file, "wait:MS" to let MS milliseconds of host time pass (the dialog's
// timers run), "select:N" or "dblclick:N" for a click or a double-click on
// row N of its first list box, "escape" for the Esc key and "close" for the
// close command (WM_CLOSE); without one it ends with IDCANCEL.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Enter and Escape become WM_COMMAND IDOK (or the default button) and
// IDCANCEL unless the focus control wants the keys; other messages for the
// dialog's windows are translated and dispatched. TRUE when it took the message.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
LRESULT DefDlgProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

namespace vorlane::win {

struct DialogItemTemplate {
  std::wstring className;
  std::wstring text;
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};  // dialog units: left, top, right, bottom
};

struct DialogTemplate {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DWORD exStyle = 0;
  RECT rect{};  // dialog units
  std::wstring caption;
  int pointSize = 8;  // meaningful with DS_SETFONT
  std::wstring faceName = L"MS Shell Dlg";
  int weight = 400;
  bool italic = false;
  std::vector<DialogItemTemplate> items;
};

// Parses the text of a template; false with `error` ("line N: ...") on the
// first fault. Sizes are checked: at most 4096 items, coordinates within
// -32768..32767.
bool ParseDialogTemplate(std::string_view text, DialogTemplate& result, std::wstring& error);
// Creates a dialog from a parsed template (see CreateDialogParamW).
HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HINSTANCE instance, HWND parent, DLGPROC proc,
                              LPARAM param);
// Runs a created dialog as a modal one (see DialogBoxParamW) and destroys it;
// returns the EndDialog result.
INT_PTR RunModalDialog(HWND dialog, HWND owner);
// Whether a modal dialog has been ended, and with what result.
bool DialogEnded(HWND dialog, INT_PTR* result);

}  // namespace vorlane::win
