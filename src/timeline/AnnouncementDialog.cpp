#include "timeline/AnnouncementDialog.h"

#include <algorithm>

#include "common/Localization.h"
#include "win_gdiplus.h"

BEGIN_MESSAGE_MAP(CAnnouncementDialog, CRhinoUiDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

ON_wString Trimmed(const ON_wString& text) {
  ON_wString copy = text;
  copy.TrimLeftAndRight();
  return copy;
}

bool IsUpdateKind(const AnnouncementInfo& info) { return Trimmed(info.kind).CompareNoCase(L"update") == 0; }

}  // namespace

CAnnouncementDialog::CAnnouncementDialog(const AnnouncementInfo& announcement, std::shared_ptr<Gdiplus::Bitmap> image,
                                         CWnd* parent, bool updateCheckMode)
    : CRhinoUiDialog(IDD, parent),
      m_announcement(announcement),
      m_image(std::move(image)),
      m_updateCheckMode(updateCheckMode) {}

CAnnouncementDialog::~CAnnouncementDialog() = default;

ON_wString CAnnouncementDialog::DisplayTitle(const AnnouncementInfo& announcement) {
  const ON_wString title = Trimmed(announcement.title);
  if (!title.IsEmpty()) return title;
  const ON_wString content = Trimmed(announcement.content);
  const int lineEnd = content.Find(L"\r\n");
  return lineEnd < 0 ? content : Trimmed(content.Left(lineEnd));
}

ON_wString CAnnouncementDialog::DisplayText(const ON_wString& content) {
  ON_wString out;
  const int length = content.Length();
  for (int i = 0; i < length; ++i) {
    const wchar_t c = content[i];
    if (c == L'\r') {
      out += L"\r\n";
      if (i + 1 < length && content[i + 1] == L'\n') ++i;
    } else if (c == L'\n') {
      out += L"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

BOOL CAnnouncementDialog::OnInitDialog() {
  CRhinoUiDialog::OnInitDialog();
  m_downloadOffered = m_updateCheckMode && IsUpdateKind(m_announcement) && !Trimmed(m_announcement.update_url).IsEmpty();
  UpdateUiTexts();

  const ON_wString title = DisplayTitle(m_announcement);
  if (CWnd* label = GetDlgItem(kTitleId)) {
    label->SetWindowText(title.Array());
    label->ShowWindow(title.IsEmpty() ? SW_HIDE : SW_SHOW);
  }
  SetDlgItemText(kTextId, DisplayText(m_announcement.content).Array());
  // A link is offered only where the service's address rule allows it.
  const ON_wString link = Trimmed(m_announcement.link_url);
  if (CWnd* label = GetDlgItem(kLinkId)) {
    const bool show = !link.IsEmpty() && IsAllowedServiceUrl(link);
    label->SetWindowText(show ? link.Array() : L"");
    label->ShowWindow(show ? SW_SHOW : SW_HIDE);
  }
  // The picture is painted by the dialog over the place of 3220.
  if (CWnd* place = GetDlgItem(kImageId)) place->ShowWindow(SW_HIDE);
  if (CWnd* ok = GetDlgItem(IDOK)) {
    ok->SetFocus();
    return FALSE;
  }
  return TRUE;
}

void CAnnouncementDialog::UpdateUiTexts() {
  SetWindowText(Tr("ui.ann.caption.detail", L"Announcement").Array());
  if (CWnd* disable = GetDlgItem(kDisablePromptsId)) {
    disable->SetWindowText(Tr("ui.ann.cancel_prompt", L"Disable prompts").Array());
    disable->ShowWindow(m_downloadOffered ? SW_SHOW : SW_HIDE);
  }
  if (CWnd* ok = GetDlgItem(IDOK)) {
    ok->SetWindowText(m_downloadOffered ? Tr("ui.ann.ok.download_update", L"Download update").Array()
                                        : Tr("ui.ann.ok.read_close", L"Read - close").Array());
  }
}

void CAnnouncementDialog::OnOK() { EndDialog(IDOK); }

void CAnnouncementDialog::OnCancel() {
  // An announcement is dismissed only by confirming it; the update check's
  // window may be closed.
  if (m_updateCheckMode) EndDialog(IDCANCEL);
}

void CAnnouncementDialog::OnPaint() {
  CPaintDC dc(this);
  CWnd* place = GetDlgItem(kImageId);
  if (!m_image || !place) return;
  const UINT width = m_image->GetWidth();
  const UINT height = m_image->GetHeight();
  if (width == 0 || height == 0) return;
  CRect area;
  place->GetWindowRect(&area);
  ScreenToClient(&area);
  if (area.Width() <= 0 || area.Height() <= 0) return;
  // Fitted into the area, enlarged or reduced, and centred.
  const double scale = std::min(static_cast<double>(area.Width()) / width, static_cast<double>(area.Height()) / height);
  const int drawnWidth = static_cast<int>(width * scale);
  const int drawnHeight = static_cast<int>(height * scale);
  Gdiplus::Graphics graphics(dc.GetSafeHdc());
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.DrawImage(m_image.get(), area.left + (area.Width() - drawnWidth) / 2,
                     area.top + (area.Height() - drawnHeight) / 2, drawnWidth, drawnHeight);
}

int ShowAnnouncementWindow(const AnnouncementInfo& announcement, const std::shared_ptr<Gdiplus::Bitmap>& image,
                           CWnd* parent) {
  CAnnouncementDialog dialog(announcement, image, parent, false);
  return static_cast<int>(dialog.DoModal());
}
