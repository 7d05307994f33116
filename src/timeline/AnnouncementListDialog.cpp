#include "timeline/AnnouncementListDialog.h"

#include "common/Localization.h"
#include "common/PlugInInfo.h"

BEGIN_MESSAGE_MAP(CAnnouncementListDialog, CRhinoUiDialog)
ON_LBN_DBLCLK(CAnnouncementListDialog::kListId, &CAnnouncementListDialog::OnListDoubleClick)
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CAnnouncementListDialog::OnLanguageChanged)
END_MESSAGE_MAP()

CAnnouncementListDialog::CAnnouncementListDialog(const std::vector<AnnouncementInfo>* announcements, CWnd* parent)
    : CRhinoUiDialog(IDD, parent), m_announcements(announcements) {}

CAnnouncementListDialog::~CAnnouncementListDialog() = default;

ON_wString CAnnouncementListDialog::RowText(const AnnouncementInfo& announcement) {
  ON_wString text = announcement.title;
  if (text.IsEmpty()) text = Tr("ui.common.untitled", L"(Untitled)");
  if (announcement.is_read) text = Tr("ui.ann.list.read_prefix", L"[Read] ") + text;
  return text;
}

BOOL CAnnouncementListDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  if (CWnd* list = GetDlgItem(kListId)) m_list.Attach(list->GetSafeHwnd());
  UpdateUiTexts();
  return TRUE;
}

void CAnnouncementListDialog::UpdateUiTexts() {
  SetWindowText(Tr("ui.ann.caption.list", L"Announcements").Array());
  SetDlgItemText(IDOK, Tr("ui.ann.btn.view", L"View").Array());
  SetDlgItemText(IDCANCEL, Tr("ui.common.close", L"Close").Array());
  FillList();
}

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
