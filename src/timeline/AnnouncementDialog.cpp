#include "timeline/AnnouncementDialog.h"

#include <algorithm>
#include <cwctype>

#include "common/Localization.h"
#include "common/PlugInInfo.h"
#include "widgets/IconButton.h"
#include "widgets/TimelineImages.h"
#include "win_gdiplus.h"

namespace {

// Sizes travel in the record as plain numbers: keep fonts within what a
// dialog can lay out.
constexpr int kMaxAnnouncementPointSize = 96;

ON_wString AnnTrimmed(const ON_wString& text) {
  ON_wString copy = text;
  copy.TrimLeftAndRight();
  return copy;
}

bool AnnStartsWithNoCase(const ON_wString& text, const wchar_t* prefix) {
  const int n = static_cast<int>(std::wcslen(prefix));
  return text.Length() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

bool AnnIsUpdateKind(const AnnouncementInfo& info) { return AnnTrimmed(info.kind).CompareNoCase(L"update") == 0; }

int AnnBrightness(COLORREF color) {
  return (299 * GetRValue(color) + 587 * GetGValue(color) + 114 * GetBValue(color)) / 1000;
}

int AnnHexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Pixels at 96 DPI scaled by the dialog's screen.
struct AnnDpi {
  int x = 96;
  int y = 96;
  explicit AnnDpi(CWnd* window) {
    if (!window || !window->GetSafeHwnd()) return;
    CClientDC dc(window);
    if (!dc.GetSafeHdc()) return;
    x = std::max(1, dc.GetDeviceCaps(LOGPIXELSX));
    y = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
  }
  int X(int n) const { return MulDiv(n, x, 96); }
  int Y(int n) const { return MulDiv(n, y, 96); }
};

}  // namespace

// ---- free functions ----

COLORREF ParseAnnouncementColor(const std::wstring& text, COLORREF fallback) {
  std::wstring digits;
  for (wchar_t c : text)
    if (!std::iswspace(c)) digits += c;
  if (!digits.empty() && digits.front() == L'#') digits.erase(0, 1);
  if (digits.size() < 6) return fallback;
  int value[6];
  for (int i = 0; i < 6; ++i) {
    value[i] = AnnHexDigit(digits[static_cast<size_t>(i)]);
    if (value[i] < 0) return fallback;
  }
  return RGB(value[0] * 16 + value[1], value[2] * 16 + value[3], value[4] * 16 + value[5]);
}

ON_wString VersionFromDownloadUrl(const ON_wString& url) {
  ON_wString text = AnnTrimmed(url);
  if (text.IsEmpty()) return text;
  const int query = text.str().find_first_of(L"?#") == std::wstring::npos
                        ? -1
                        : static_cast<int>(text.str().find_first_of(L"?#"));
  if (query >= 0) text = text.Left(query);
  const size_t slash = text.str().find_last_of(L"/\\");
  if (slash != std::wstring::npos) text = text.Mid(static_cast<int>(slash) + 1);
  text.TrimLeftAndRight();
  if (text.IsEmpty()) return text;
  const int dot = text.ReverseFind(L'.');
  if (dot > 0) text = text.Left(dot);
  text.TrimLeftAndRight();
  return text;
}

std::shared_ptr<Gdiplus::Bitmap> LoadBitmapFromBytes(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty() || bytes.size() > kMaxAnnouncementImageBytes) return nullptr;
  return DecodeBitmap(bytes.data(), bytes.size());
}

// ---- the picture ----

BEGIN_MESSAGE_MAP(CAnnouncementImageCtrl, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

CAnnouncementImageCtrl::~CAnnouncementImageCtrl() = default;

void CAnnouncementImageCtrl::SetBackgroundColor(COLORREF color) {
  m_background = color;
  if (GetSafeHwnd()) Invalidate();
}

void CAnnouncementImageCtrl::SetImage(std::shared_ptr<Gdiplus::Bitmap> image) {
  m_image = std::move(image);
  if (GetSafeHwnd()) Invalidate();
}

CRect CAnnouncementImageCtrl::FittedRect(int areaWidth, int areaHeight, unsigned width, unsigned height) {
  if (width == 0 || height == 0 || areaWidth <= 0 || areaHeight <= 0) return CRect(0, 0, 0, 0);
  const double scale = std::min(static_cast<double>(areaWidth) / width, static_cast<double>(areaHeight) / height);
  const int drawnWidth = static_cast<int>(width * scale);
  const int drawnHeight = static_cast<int>(height * scale);
  const int left = (areaWidth - drawnWidth) / 2;
  const int top = (areaHeight - drawnHeight) / 2;
  return CRect(left, top, left + drawnWidth, top + drawnHeight);
}

void CAnnouncementImageCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, m_background);
  if (!m_image) return;
  const CRect drawn = FittedRect(client.Width(), client.Height(), m_image->GetWidth(), m_image->GetHeight());
  if (drawn.IsRectEmpty()) return;
  Gdiplus::Graphics graphics(dc.GetSafeHdc());
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  graphics.DrawImage(m_image.get(), client.left + drawn.left, client.top + drawn.top, drawn.Width(), drawn.Height());
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CAnnouncementDialog, CRhinoUiDialog)
ON_WM_CTLCOLOR()
ON_WM_CLOSE()
ON_WM_DRAWITEM()
ON_WM_TIMER()
ON_MESSAGE(WM_TMN_LANGUAGE_CHANGED, &CAnnouncementDialog::OnLanguageChanged)
ON_BN_CLICKED(CAnnouncementDialog::kDisablePromptsId, &CAnnouncementDialog::OnDisablePrompts)
ON_STN_CLICKED(CAnnouncementDialog::kLinkId, &CAnnouncementDialog::OnLinkClicked)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CAnnouncementDialog::CAnnouncementDialog(const AnnouncementInfo& announcement, std::shared_ptr<Gdiplus::Bitmap> image,
                                         CWnd* parent, bool updateCheckMode)
    : CRhinoUiDialog(IDD, parent),
      m_announcement(announcement),
      m_image(std::move(image)),
      m_updateCheckMode(updateCheckMode) {}

CAnnouncementDialog::~CAnnouncementDialog() = default;

ON_wString CAnnouncementDialog::DisplayTitle(const AnnouncementInfo& announcement) {
  const ON_wString title = AnnTrimmed(announcement.title);
  if (!title.IsEmpty()) return title;
  const ON_wString content = AnnTrimmed(announcement.content);
  const int lineEnd = content.Find(L"\r\n");
  return lineEnd < 0 ? content : AnnTrimmed(content.Left(lineEnd));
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
  ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
  UpdateUiTexts();
  SetDlgItemText(kTitleId, DisplayTitle(m_announcement).Array());
  SetDlgItemText(kTextId, DisplayText(m_announcement.content).Array());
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

void CAnnouncementDialog::OnOK() {
  if (!m_downloadOffered) EndDialog(IDOK);
}

void CAnnouncementDialog::OnCancel() {
  if (m_updateCheckMode && !m_downloading) EndDialog(IDCANCEL);
}

void CAnnouncementDialog::OnClose() { OnCancel(); }

HBRUSH CAnnouncementDialog::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  return CRhinoUiDialog::OnCtlColor(dc, control, kind);
}

void CAnnouncementDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) { CRhinoUiDialog::OnDrawItem(id, item); }

void CAnnouncementDialog::OnTimer(UINT_PTR id) { CRhinoUiDialog::OnTimer(id); }

LRESULT CAnnouncementDialog::OnLanguageChanged(WPARAM, LPARAM) {
  UpdateUiTexts();
  return 0;
}

void CAnnouncementDialog::OnDisablePrompts() { EndDialog(IDOK); }

void CAnnouncementDialog::OnLinkClicked() {}

BOOL CAnnouncementDialog::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  return CRhinoUiDialog::OnSetCursor(window, hitTest, message);
}

bool ShowAnnouncementDialog(const AnnouncementInfo& announcement, const std::vector<std::uint8_t>& imageBytes,
                            CWnd* parent) {
  std::shared_ptr<Gdiplus::Bitmap> image;
  if (!imageBytes.empty()) image = LoadBitmapFromBytes(imageBytes);
  if (!parent) parent = AfxGetMainWnd();
  return ShowAnnouncementWindow(announcement, image, parent) == IDOK;
}

int ShowAnnouncementWindow(const AnnouncementInfo& announcement, const std::shared_ptr<Gdiplus::Bitmap>& image,
                           CWnd* parent) {
  CAnnouncementDialog dialog(announcement, image, parent, false);
  return static_cast<int>(dialog.DoModal());
}
