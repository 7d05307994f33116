#pragma once
// The modal one-line prompt of the speed-curve page: a template name when a
// curve is saved or renamed (and the AI endpoint values, the key masked).
// Built on the caller's stack, run once with DoModal, read after OK; after
// Cancel the text is still the initial one. Callers that need a non-empty
// text check it and show the prompt again.
#include "afxwin.h"
#include "rh_ui.h"

class CTextInputDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2303 };
  enum : int { kEditId = 4000, kLabelId = 4001 };
  // Empty caption or label keep the template's "Input" and "Name".
  CTextInputDialog(const wchar_t* caption, const wchar_t* label, const wchar_t* text, CWnd* parent, int masked = 0);
  ~CTextInputDialog() override;
  CString GetText() const { return m_text; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

 private:
  CString m_caption;
  CString m_label;
  CString m_text;
  int m_masked = 0;
};
