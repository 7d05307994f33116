/*
 * Fills the prompt's controls when it opens; the typed text comes back into m_text through the
 * data exchange.
 */
#include "speedcurve_ui/TextInputDialog.h"

#include "common/Localization.h"

CTextInputDialog::CTextInputDialog(const wchar_t* caption, const wchar_t* label, const wchar_t* text, CWnd* parent,
                                   int masked)
    : CRhinoUiDialog(IDD, parent),
      m_caption(caption ? caption : L""),
      m_label(label ? label : L""),
      m_text(text ? text : L""),
      m_masked(masked) {}

CTextInputDialog::~CTextInputDialog() = default;

void CTextInputDialog::DoDataExchange(CDataExchange* dx) {
  CRhinoUiDialog::DoDataExchange(dx);
  DDX_Text(dx, kEditId, m_text);
}

BOOL CTextInputDialog::OnInitDialog() {
  // The base call comes first: it creates the link to the controls that the rest fills.
  CRhinoUiDialog::OnInitDialog();
  if (CWnd* ok = GetDlgItem(IDOK)) ok->SetWindowText(Tr(L"ui.common.ok", L"OK").Array());
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetWindowText(Tr(L"ui.common.cancel", L"Cancel").Array());
  if (!m_caption.IsEmpty()) SetWindowText(m_caption);
  if (!m_label.IsEmpty())
    if (CWnd* label = GetDlgItem(kLabelId)) label->SetWindowText(m_label);
  CWnd* edit = GetDlgItem(kEditId);
  if (!edit) return TRUE;
  edit->SetWindowText(m_text);
  // Set after the text, so an initial value is masked as well.
  if (m_masked) edit->SendMessage(EM_SETPASSWORDCHAR, L'*', 0);
  edit->SetFocus();
  edit->SendMessage(EM_SETSEL, 0, -1);
  // FALSE keeps the focus set above; TRUE would let the dialog manager choose the focused control
  // itself.
  return FALSE;
}
