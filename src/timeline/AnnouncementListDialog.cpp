/*
 * Lists the announcements and reports which one the user confirms. OnInitDialog attaches the list
 * box first and then calls UpdateUiTexts, which sets the texts and has FillList build the rows
 * through RowText. A language change runs UpdateUiTexts again. The button and a double-click both
 * end in OnOK, which stores the row before closing, so the index can be read once the window is
 * gone.
 */
#include "timeline/AnnouncementListDialog.h"

#include <algorithm>

#include "common/Localization.h"
#include "common/PlugInInfo.h"
#include "timeline/AnnouncementDialog.h"

BEGIN_MESSAGE_MAP(CAnnouncementListDialog, CRhinoUiDialog)
ON_LBN_DBLCLK(CAnnouncementListDialog::kListId, &CAnnouncementListDialog::OnListDoubleClick)
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CAnnouncementListDialog::OnLanguageChanged)
END_MESSAGE_MAP()

CAnnouncementListDialog::CAnnouncementListDialog(const std::vector<AnnouncementInfo>* announcements, CWnd* parent)
    : CRhinoUiDialog(IDD, parent), m_announcements(announcements) {}

CAnnouncementListDialog::~CAnnouncementListDialog() = default;

// The placeholder is chosen before the prefix is added, so a read announcement without a title
// gives "[Read] (Untitled)" in the default texts.
ON_wString CAnnouncementListDialog::RowText(const AnnouncementInfo& announcement) {
  ON_wString text = announcement.title;
  if (text.IsEmpty()) text = Tr("ui.common.untitled", L"(Untitled)");
  if (announcement.is_read) text = Tr("ui.ann.list.read_prefix", L"[Read] ") + text;
  return text;
}

BOOL CAnnouncementListDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  SetPlugInWindowIcons(*this);
  int dpiX = 96, dpiY = 96;
  {
    CClientDC dc(this);
    if (dc.GetSafeHdc()) {
      dpiX = std::max(1, dc.GetDeviceCaps(LOGPIXELSX));
      dpiY = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
    }
  }
  // Sizes are written for 96 dpi and scaled per axis: at 144 dpi X(380) gives 570.
  auto X = [dpiX](int n) { return MulDiv(n, dpiX, 96); };
  auto Y = [dpiY](int n) { return MulDiv(n, dpiY, 96); };
  SetWindowPos(nullptr, 0, 0, X(380), Y(380), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Attached before UpdateUiTexts, because FillList adds nothing while the list has no window.
  if (CWnd* list = GetDlgItem(kListId)) m_list.Attach(list->GetSafeHwnd());
  UpdateUiTexts();

  CRect client;
  GetClientRect(&client);
  const int marginX = X(10), marginY = Y(10), gap = Y(10), buttonW = X(80), buttonH = Y(28);
  // Placed from the bottom right corner: in a client area 364 wide at 96 dpi, Close starts at 274
  // and View at 184.
  const int buttonTop = std::max(marginY, client.bottom - marginY - buttonH);
  const int closeLeft = std::max(marginX, client.right - marginX - buttonW);
  const int viewLeft = std::max(marginX, closeLeft - gap - buttonW);
  if (CWnd* view = GetDlgItem(IDOK)) view->SetWindowPos(nullptr, viewLeft, buttonTop, buttonW, buttonH, SWP_NOZORDER);
  if (CWnd* close = GetDlgItem(IDCANCEL))
    close->SetWindowPos(nullptr, closeLeft, buttonTop, buttonW, buttonH, SWP_NOZORDER);
  const int listBottom = std::max(marginY + 10, buttonTop - gap);
  if (m_list.GetSafeHwnd())
    m_list.SetWindowPos(nullptr, marginX, marginY, std::max(10, client.Width() - 2 * marginX),
                        std::max(10, listBottom - marginY), SWP_NOZORDER);
  return TRUE;
}

void CAnnouncementListDialog::UpdateUiTexts() {
  SetWindowText(Tr("ui.ann.caption.list", L"Announcements").Array());
  SetDlgItemText(IDOK, Tr("ui.ann.btn.view", L"View").Array());
  SetDlgItemText(IDCANCEL, Tr("ui.common.close", L"Close").Array());
  FillList();
  RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// Every refill, also the one after a language change, puts the selection back on the first row.
void CAnnouncementListDialog::FillList() {
  if (!m_list.GetSafeHwnd()) return;
  m_list.ResetContent();
  if (m_announcements)
    for (const AnnouncementInfo& info : *m_announcements) m_list.AddString(RowText(info).Array());
  if (m_list.GetCount() > 0) m_list.SetCurSel(0);
}

void CAnnouncementListDialog::OnOK() {
  if (m_list.GetSafeHwnd()) {
    const int row = m_list.GetCurSel();
    // With no row selected the dialog stays open.
    if (row == LB_ERR) return;
    m_selectedIndex = row;
  }
  EndDialog(IDOK);
}

void CAnnouncementListDialog::OnListDoubleClick() { OnOK(); }

LRESULT CAnnouncementListDialog::OnLanguageChanged(WPARAM, LPARAM) {
  UpdateUiTexts();
  return 0;
}
