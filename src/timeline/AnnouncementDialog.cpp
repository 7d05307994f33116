/*
 * Shows an announcement in a modal dialog with a title, text, an optional picture and link, and,
 * when it offers a different build, a button that downloads it. The entry functions at the end
 * decode the picture bytes and run the dialog. While the window opens, it derives colours, fonts
 * and the mode (plain, up to date or download) from the announcement; captions and layout read
 * those results, so they come after. The main button either closes the window or starts a download
 * that runs outside the dialog and is polled by a timer. The m_downloading flag ties button, timer
 * and teardown together, so it must be cleared whenever the download ends or is stopped.
 */
#include "timeline/AnnouncementDialog.h"

#include <algorithm>
#include <cwctype>
#include <optional>

#include "common/Localization.h"
#include "common/PlugInInfo.h"
#include "net/UpdateDownload.h"
#include "widgets/PlugInDockBar.h"
#include "widgets/TimelineImages.h"
#include "win_gdiplus.h"

namespace {

ON_wString AnnTrimmed(const ON_wString& text) {
  ON_wString copy = text;
  copy.TrimLeftAndRight();
  return copy;
}

// The length test comes first, so a text shorter than the prefix is a plain mismatch.
bool AnnStartsWithNoCase(const ON_wString& text, const wchar_t* prefix) {
  const int n = static_cast<int>(std::wcslen(prefix));
  return text.Length() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

bool AnnIsUpdateKind(const AnnouncementInfo& info) { return AnnTrimmed(info.kind).CompareNoCase(L"update") == 0; }

// Weighted brightness from 0 to 255, in which green counts most and blue least. Pure blue gives
// 114 * 255 / 1000 = 29, so it counts as dark.
int AnnBrightness(COLORREF color) {
  return (299 * GetRValue(color) + 587 * GetGValue(color) + 114 * GetBValue(color)) / 1000;
}

// Returns -1 for anything that is not a hex digit; ParseAnnouncementColor relies on that to reject
// the whole text.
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
  // Without a window or a device context both axes stay at 96, which leaves sizes unscaled. The
  // lower bound of 1 keeps a zero from the driver from collapsing every size to nothing.
  explicit AnnDpi(CWnd* window) {
    if (!window || !window->GetSafeHwnd()) return;
    CClientDC dc(window);
    if (!dc.GetSafeHdc()) return;
    x = std::max(1, dc.GetDeviceCaps(LOGPIXELSX));
    y = std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
  }
  // MulDiv rounds to the nearest pixel: 12 at 144 DPI becomes 18.
  int X(int n) const { return MulDiv(n, x, 96); }
  int Y(int n) const { return MulDiv(n, y, 96); }
};

}  // namespace

// ---- free functions ----

COLORREF ParseAnnouncementColor(const std::wstring& text, COLORREF fallback) {
  // Whitespace is dropped wherever it stands, then one leading '#'. Only the first six digits are
  // read and anything after them is ignored, while a shorter text such as "#FFF" yields the
  // fallback. "#1E90FF" gives RGB(30, 144, 255).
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

// Takes the last path segment without its extension, so "files/Tool_1.2.zip?k=a/b" gives
// "Tool_1.2". The query goes first because it may hold slashes or dots of its own. Only the last
// extension is removed, and a name whose only dot is its first character is kept whole.
ON_wString VersionFromDownloadUrl(const ON_wString& url) {
  ON_wString text = AnnTrimmed(url);
  if (text.IsEmpty()) return text;
  const size_t query = text.str().find_first_of(L"?#");
  if (query != std::wstring::npos) text = text.Left(static_cast<int>(query));
  const size_t slash = text.str().find_last_of(L"/\\");
  if (slash != std::wstring::npos) text = text.Mid(static_cast<int>(slash) + 1);
  text.TrimLeftAndRight();
  if (text.IsEmpty()) return text;
  const int dot = text.ReverseFind(L'.');
  if (dot > 0) text = text.Left(dot);
  text.TrimLeftAndRight();
  return text;
}

void SetPlugInWindowIcons(CWnd& window) {
  const HINSTANCE module = AfxGetResourceHandle();
  const auto load = [module](int metric) {
    const int size = ::GetSystemMetrics(metric);
    // LR_SHARED leaves the icon with the system, so these handles must not be destroyed here or by
    // the window that receives them.
    return static_cast<HICON>(
        ::LoadImageW(module, MAKEINTRESOURCEW(vorlane::plugin::kDockBarIconId), IMAGE_ICON, size, size, LR_SHARED));
  };
  if (const HICON big = load(SM_CXICON)) window.SetIcon(big, TRUE);
  if (const HICON small = load(SM_CXSMICON)) window.SetIcon(small, FALSE);
}

std::shared_ptr<Gdiplus::Bitmap> LoadBitmapFromBytes(const std::vector<std::uint8_t>& bytes) {
  // The size limit is checked before decoding, so an oversized picture costs no decoding work.
  // Callers get null in both cases and must be ready to go without a picture.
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
  // Without a window there is nothing to repaint; the stored value is picked up by the first
  // OnPaint.
  if (GetSafeHwnd()) Invalidate();
}

void CAnnouncementImageCtrl::SetImage(std::shared_ptr<Gdiplus::Bitmap> image) {
  m_image = std::move(image);
  if (GetSafeHwnd()) Invalidate();
}

// Scales by the tighter of the two ratios, so the whole picture shows undistorted, and centres it.
// A 200 x 200 picture in a 400 x 100 area gets scale 0.5 and is drawn 100 x 100 at left 150, top
// 0. Small pictures are enlarged as well. A zero size returns an empty rectangle, which also
// avoids dividing by zero.
CRect CAnnouncementImageCtrl::FittedRect(int areaWidth, int areaHeight, unsigned width, unsigned height) {
  if (width == 0 || height == 0 || areaWidth <= 0 || areaHeight <= 0) return CRect(0, 0, 0, 0);
  const double scale = std::min(static_cast<double>(areaWidth) / width, static_cast<double>(areaHeight) / height);
  const int drawnWidth = static_cast<int>(width * scale);
  const int drawnHeight = static_cast<int>(height * scale);
  const int left = (areaWidth - drawnWidth) / 2;
  const int top = (areaHeight - drawnHeight) / 2;
  return CRect(left, top, left + drawnWidth, top + drawnHeight);
}

const std::shared_ptr<Gdiplus::Bitmap>& CAnnouncementImageCtrl::ScaledImage(int width, int height) {
  if (m_scaled && m_scaledFrom == m_image.get() && m_scaledWidth == width && m_scaledHeight == height) return m_scaled;
  // The old copy is dropped before the new one is built, so a failure below returns null and not a
  // picture of the wrong size. A null m_scaled also fails the test above, so the next paint tries
  // again.
  m_scaled.reset();
  m_scaledFrom = m_image.get();
  m_scaledWidth = width;
  m_scaledHeight = height;
  auto canvas = std::make_shared<Gdiplus::Bitmap>(width, height);
  if (canvas->GetLastStatus() != Gdiplus::Ok) return m_scaled;
  Gdiplus::Graphics graphics(canvas.get());
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  // Source copy carries the picture's transparency into the blank canvas unchanged. Blending with
  // the background colour happens later, when OnPaint draws the copy.
  graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
  if (graphics.DrawImage(m_image.get(), 0, 0, width, height) == Gdiplus::Ok) m_scaled = std::move(canvas);
  return m_scaled;
}

void CAnnouncementImageCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  // The fill covers the strips beside the picture and shows through its transparent parts, so it
  // has to come before the picture.
  dc.FillSolidRect(&client, m_background);
  if (!m_image) return;
  const CRect drawn = FittedRect(client.Width(), client.Height(), m_image->GetWidth(), m_image->GetHeight());
  // Truncation can bring one side of a very long, thin picture down to 0 pixels, and no bitmap of
  // that size can be made.
  if (drawn.IsRectEmpty()) return;
  // The picture scaled to the drawn size is kept until the size or the
  // picture changes: a repaint copies it instead of filtering the picture.
  const std::shared_ptr<Gdiplus::Bitmap>& scaled = ScaledImage(drawn.Width(), drawn.Height());
  if (!scaled) return;
  Gdiplus::Graphics graphics(dc.GetSafeHdc());
  graphics.DrawImage(scaled.get(), client.left + drawn.left, client.top + drawn.top);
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
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAnnouncementDialog::CAnnouncementDialog(const AnnouncementInfo& announcement, std::shared_ptr<Gdiplus::Bitmap> image,
                                         CWnd* parent, bool updateCheckMode)
    : CRhinoUiDialog(IDD, parent),
      m_announcement(announcement),
      m_image(std::move(image)),
      m_updateCheckMode(updateCheckMode) {}

CAnnouncementDialog::~CAnnouncementDialog() = default;

// Falls back to the first line of the content, up to the first CR LF. The result is empty only
// when title and content are both blank; OnInitDialog then hides the title and Layout gives it no
// room.
ON_wString CAnnouncementDialog::DisplayTitle(const AnnouncementInfo& announcement) {
  const ON_wString title = AnnTrimmed(announcement.title);
  if (!title.IsEmpty()) return title;
  const ON_wString content = AnnTrimmed(announcement.content);
  const int lineEnd = content.Find(L"\r\n");
  return lineEnd < 0 ? content : AnnTrimmed(content.Left(lineEnd));
}

// Turns CR LF, a lone CR and a lone LF each into CR LF, because a Windows edit control breaks
// lines only at that pair.
ON_wString CAnnouncementDialog::DisplayText(const ON_wString& content) {
  ON_wString out;
  const int length = content.Length();
  for (int i = 0; i < length; ++i) {
    const wchar_t c = content[i];
    if (c == L'\r') {
      out += L"\r\n";
      // Skips the LF of a CR LF pair, which would otherwise be counted as a second line break.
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
  SetPlugInWindowIcons(*this);
  // No close box: an announcement ends through its buttons.
  ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
  // The size is fixed before Layout runs, since Layout reads the client area. At 144 DPI the 400 x
  // 400 window becomes 600 x 600.
  const AnnDpi dpi(this);
  SetWindowPos(nullptr, 0, 0, dpi.X(400), dpi.Y(400), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  ApplyColors();
  ApplyFonts();
  DecideMode();
  UpdateUiTexts();

  if (CWnd* bar = GetDlgItem(kProgressBarId)) {
    // Later code tests m_progress for a window handle before using it, so the dialog still works
    // when its template has no bar.
    m_progress.Attach(bar->GetSafeHwnd());
    m_progress.SetRange32(0, 100);
    m_progress.SetPos(0);
    m_progress.ShowWindow(SW_HIDE);
  }
  if (CWnd* progressText = GetDlgItem(kProgressTextId)) {
    progressText->SetWindowText(L"");
    progressText->ShowWindow(SW_HIDE);
  }

  const ON_wString title = DisplayTitle(m_announcement);
  if (CWnd* label = GetDlgItem(kTitleId)) {
    label->SetWindowText(title.Array());
    label->ShowWindow(title.IsEmpty() ? SW_HIDE : SW_SHOW);
  }
  ON_wString text = DisplayText(m_announcement.content);
  // DecideMode has already set m_upToDate here. The note goes above the announcement's own text
  // and does not replace it.
  if (m_upToDate)
    text = Tr("msg.update.already_latest_prefix", L"Already up to date: ") + OfferedVersion() + L"\r\n\r\n" + text;
  if (CWnd* edit = GetDlgItem(kTextId)) {
    edit->SetWindowText(text.Array());
    // Puts the caret at the start and scrolls to it, so that a long text opens at its top.
    edit->SendMessage(EM_SETSEL, 0, 0);
    edit->SendMessage(EM_SCROLLCARET, 0, 0);
  }
  if (CWnd* label = GetDlgItem(kLinkId)) {
    // The label shows the address as the announcement writes it, while a click opens the one
    // LinkTarget builds, which may have a scheme put in front.
    label->SetWindowText(HasLink() ? m_announcement.link_url.Array() : L"");
    label->ShowWindow(HasLink() ? SW_SHOW : SW_HIDE);
  }
  if (m_imageCtrl.SubclassDlgItem(kImageId, this)) {
    m_imageCtrl.SetBackgroundColor(m_backgroundColor);
    m_imageCtrl.SetImage(m_image);
  }
  Layout();

  if (CWnd* ok = GetDlgItem(IDOK)) {
    ok->SetFocus();
    // FALSE tells the dialog manager that focus is already set; with TRUE it would move the focus
    // to the first control in tab order.
    return FALSE;
  }
  return TRUE;
}

// Missing or unparsable colours fall back to defaults chosen by the background. Brightness 200
// divides the two sets, so a mid-grey background counts as dark and gets white text.
void CAnnouncementDialog::ApplyColors() {
  m_backgroundColor = ParseAnnouncementColor(m_announcement.bg_color.str(), RGB(0xFF, 0xFF, 0xFF));
  const int background = AnnBrightness(m_backgroundColor);
  const bool light = background >= 200;
  const COLORREF readable = light ? RGB(0x20, 0x20, 0x20) : RGB(0xFF, 0xFF, 0xFF);
  const COLORREF defaultLink = light ? RGB(0x00, 0x66, 0xCC) : RGB(0x64, 0xB5, 0xF6);
  m_textColor = ParseAnnouncementColor(m_announcement.font_color.str(), readable);
  m_titleColor = ParseAnnouncementColor(m_announcement.title_color.str(), readable);
  m_linkColor = ParseAnnouncementColor(m_announcement.link_color.str(), defaultLink);
  // Text that would vanish into the background is made readable; a link
  // colour the announcement names is its author's choice.
  auto legible = [&](COLORREF color) { return std::abs(AnnBrightness(color) - background) < 96 ? readable : color; };
  // On white (255), yellow text has brightness 225. The difference of 30 is below 96, so it is
  // replaced by the dark grey.
  m_textColor = legible(m_textColor);
  m_titleColor = legible(m_titleColor);
  if (m_announcement.link_color.IsEmpty()) m_linkColor = legible(m_linkColor);
  // OnCtlColor hands this brush to Windows without giving it away, so it must live as long as the
  // window.
  if (!m_backgroundBrush.GetSafeHandle()) m_backgroundBrush.CreateSolidBrush(m_backgroundColor);
}

// A size below 1 counts as not set and gives the default of 14. Larger values are capped, so an
// announcement cannot ask for a font of unlimited height. BodyPointSize follows the same rule with
// 12.
int CAnnouncementDialog::TitlePointSize(const AnnouncementInfo& announcement) {
  return announcement.title_size >= 1 ? std::min(announcement.title_size, kMaxPointSize) : 14;
}

int CAnnouncementDialog::BodyPointSize(const AnnouncementInfo& announcement) {
  return announcement.font_size >= 1 ? std::min(announcement.font_size, kMaxPointSize) : 12;
}

// Fonts are members because SetFont makes no copy: the controls go on using these handles until
// they are destroyed.
void CAnnouncementDialog::ApplyFonts() {
  const ON_wString face = m_announcement.font_name.IsEmpty() ? ON_wString(L"MS Shell Dlg 2") : m_announcement.font_name;
  LOGFONTW logFont{};
  // CreatePointFont counts in tenths of a point, so 14 is passed as 140. It takes no weight, so
  // the font is created once, read back, and created again in bold. The first handle must be
  // deleted before the CFont can hold another.
  if (m_titleFont.CreatePointFont(TitlePointSize(m_announcement) * 10, face.Array()) &&
      m_titleFont.GetLogFont(&logFont)) {
    logFont.lfWeight = FW_BOLD;
    m_titleFont.DeleteObject();
    m_titleFont.CreateFontIndirect(&logFont);
  }
  m_bodyFont.CreatePointFont(BodyPointSize(m_announcement) * 10, face.Array());
  // The link font is the body font read back with an underline. If it cannot be made, the link
  // falls back to the plain body font below.
  if (m_bodyFont.GetSafeHandle() && m_bodyFont.GetLogFont(&logFont)) {
    logFont.lfUnderline = TRUE;
    m_linkFont.CreateFontIndirect(&logFont);
  }
  if (CWnd* title = GetDlgItem(kTitleId); title && m_titleFont.GetSafeHandle()) title->SetFont(&m_titleFont);
  if (CWnd* text = GetDlgItem(kTextId); text && m_bodyFont.GetSafeHandle()) text->SetFont(&m_bodyFont);
  if (CWnd* link = GetDlgItem(kLinkId)) {
    if (m_linkFont.GetSafeHandle())
      link->SetFont(&m_linkFont);
    else if (m_bodyFont.GetSafeHandle())
      link->SetFont(&m_bodyFont);
  }
}

// The file name in the download address wins over update_version, which is used only when the
// address yields no name.
ON_wString CAnnouncementDialog::OfferedVersion() const {
  ON_wString version = VersionFromDownloadUrl(AnnTrimmed(m_announcement.update_url));
  if (version.IsEmpty()) version = AnnTrimmed(m_announcement.update_version);
  return version;
}

ON_wString CAnnouncementDialog::NormalizedDownloadUrl(const ON_wString& url) {
  ON_wString text = AnnTrimmed(url);
  const bool drivePath = text.Length() >= 2 && std::iswalpha(text[0]) && text[1] == L':';
  const bool networkPath = AnnStartsWithNoCase(text, L"\\\\");
  if (text.IsEmpty() || drivePath || networkPath || text.Find(L"://") >= 0) return text;
  return ON_wString(L"https://") + text;
}

// Sets the mode that the captions, the layout and the main button depend on. Other kinds than
// "update" leave both flags false. For an update, sameBuild decides between them, so they are
// never true together.
void CAnnouncementDialog::DecideMode() {
  const bool updateKind = AnnIsUpdateKind(m_announcement);
  const ON_wString offered = OfferedVersion();
  // The offered version is usually a file name without its extension, hence the comparison with
  // the plug-in's name; the version number stands in only when that name is blank. The test is for
  // equality alone, with no notion of older or newer.
  ON_wString installed = AnnTrimmed(vorlane::plugin::kPlugInName);
  if (installed.IsEmpty()) installed = AnnTrimmed(vorlane::plugin::kPlugInVersionW);
  const bool sameBuild = !offered.IsEmpty() && offered.CompareNoCase(installed.Array()) == 0;
  const ON_wString url = AnnTrimmed(m_announcement.update_url);
  m_downloadOffered = updateKind && !url.IsEmpty() && !offered.IsEmpty() && !sameBuild;
  m_upToDate = updateKind && !offered.IsEmpty() && sameBuild;
  m_downloadUrl = m_downloadOffered ? NormalizedDownloadUrl(url) : ON_wString();
}

bool CAnnouncementDialog::HasLink() const { return !LinkTarget().IsEmpty(); }

// Returns the address to open, or an empty string when there is none or it is not allowed. HasLink
// builds on this, so a rejected address also hides the label, frees its room in Layout and turns
// off the hand cursor.
ON_wString CAnnouncementDialog::LinkTarget() const {
  ON_wString text = AnnTrimmed(m_announcement.link_url);
  if (text.IsEmpty()) return text;
  if (!AnnStartsWithNoCase(text, L"http://") && !AnnStartsWithNoCase(text, L"https://"))
    text = ON_wString(L"https://") + text;
  // Only addresses the service's rule allows are offered to the browser.
  return IsAllowedServiceUrl(text.Array()) ? text : ON_wString();
}

// Places the buttons and progress controls from the bottom up, then title and picture from the top
// down, and gives the frame what is left in between. Text and link lie inside the frame. The lower
// bounds keep sizes positive in a tiny window, where controls may then overlap.
void CAnnouncementDialog::Layout() {
  const AnnDpi dpi(this);
  CRect client;
  GetClientRect(&client);
  const int W = client.Width();
  const int B = client.bottom;
  const int marginX = dpi.X(12), marginY = dpi.Y(12), gap = dpi.Y(8), padX = dpi.X(10), padY = dpi.Y(10);
  const int small = dpi.Y(6), buttonW = dpi.X(180), buttonH = dpi.Y(34), buttonGap = dpi.X(10);
  const int bottomMargin = dpi.Y(14), progressH = dpi.Y(12), progressTextH = dpi.Y(16), progressGap = dpi.Y(4);
  const int linkH = dpi.Y(18), minText = dpi.Y(60);
  const int fullW = std::max(10, W - 2 * marginX);
  const bool link = HasLink();
  const bool picture = m_image != nullptr;
  const bool title = !DisplayTitle(m_announcement).IsEmpty();
  // Moves a control; `after` places it in the z-order too (HWND_TOP, HWND_BOTTOM).
  auto place = [this](int id, int x, int y, int w, int h, std::optional<HWND> after = std::nullopt) {
    if (CWnd* control = GetDlgItem(id))
      ::SetWindowPos(control->GetSafeHwnd(), after.value_or(nullptr), x, y, w, h,
                     SWP_NOACTIVATE | (after ? 0 : SWP_NOZORDER));
  };

  // At 96 DPI with a client height of 360, the buttons start at 360 - 14 - 34 = 312 and the text
  // area ends at 304.
  const int buttonTop = std::max(marginY, B - bottomMargin - buttonH);
  int textBottom = std::max(marginY, buttonTop - gap);
  // Room for the progress controls is set aside even while they are hidden, so starting a download
  // needs no new layout. In the same example the bar starts at 292, its text at 272, and the text
  // area ends at 264.
  if (m_downloadOffered) {
    const int progressTop = std::max(marginY, buttonTop - gap - progressH);
    const int progressTextTop = std::max(marginY, progressTop - progressGap - progressTextH);
    textBottom = std::max(marginY, progressTextTop - gap);
    place(kProgressTextId, marginX, progressTextTop, fullW, progressTextH);
    place(kProgressBarId, marginX, progressTop, fullW, progressH);
  }
  if (m_downloadOffered) {
    // The pair is centred as one block: a width of 400 leaves (400 - 360 - 10) / 2 = 15 on the
    // left.
    const int left = std::max(marginX, (W - 2 * buttonW - buttonGap) / 2);
    place(IDOK, left, buttonTop, buttonW, buttonH);
    place(kDisablePromptsId, left + buttonW + buttonGap, buttonTop, buttonW, buttonH);
  } else {
    place(IDOK, std::max(marginX, (W - buttonW) / 2), buttonTop, buttonW, buttonH);
  }
  // The least height the frame needs. At 96 DPI this is 60 + 20 = 80, or 104 with a link. Title
  // and picture may only use what lies above it.
  const int reserve = minText + 2 * padY + (link ? linkH + small : 0);

  int titleH = dpi.Y(24);
  if (m_titleFont.GetSafeHandle()) {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_titleFont);
    TEXTMETRICW metrics{};
    if (dc.GetTextMetrics(&metrics)) titleH = std::max(titleH, dpi.Y(6) + metrics.tmHeight);
    // The old font goes back before the device context is released, so that m_titleFont is not
    // left selected in it.
    dc.SelectObject(old);
  }

  int y = marginY;
  if (title) {
    int titleTop = marginY + dpi.Y(std::clamp(m_announcement.title_offset_y, 0, kMaxAnnouncementOffset));
    // Limits how far the offset can push the title down. With a text bottom of 304, a reserve of
    // 104, a 24-pixel title and a picture, the limit is 304 - 104 - 24 - 8 - 88 = 80.
    const int limit = std::max(marginY, textBottom - reserve - titleH - gap - (picture ? gap + dpi.Y(80) : 0));
    titleTop = std::max(marginY, std::min(titleTop, limit));
    place(kTitleId, marginX, titleTop, fullW, titleH, HWND_TOP);
    y = titleTop + titleH + gap;
  }
  if (CWnd* image = GetDlgItem(kImageId)) {
    // The picture gets at most 150 scaled pixels, or less if the frame needs the room. With the
    // same numbers and the title at 12, y is 44 and the picture gets 304 - 104 - 8 - 44 = 148,
    // which leaves the frame exactly its 104.
    const int pictureH = picture ? std::min(dpi.Y(150), std::max(0, textBottom - reserve - gap - y)) : 0;
    // Below 40 scaled pixels the picture is hidden, and y stays put so that the frame takes over
    // its space.
    if (!picture || pictureH < dpi.Y(40)) {
      image->ShowWindow(SW_HIDE);
    } else {
      place(kImageId, marginX, y, fullW, pictureH, HWND_BOTTOM);
      image->ShowWindow(SW_SHOW);
      y += pictureH + gap;
    }
  }
  const int frameW = fullW;
  const int frameH = std::max(10, textBottom - y);
  // The frame is a sibling of the text and link, not their parent. It goes to the bottom of the
  // z-order so that it does not cover them.
  place(kFrameId, marginX, y, frameW, frameH, HWND_BOTTOM);
  if (CWnd* frame = GetDlgItem(kFrameId)) frame->ShowWindow(SW_SHOW);
  const int innerLeft = marginX + padX;
  const int innerTop = y + padY;
  const int innerW = std::max(10, frameW - 2 * padX);
  const int innerBottom = y + frameH - padY;
  int linkTop = innerTop;
  if (link) {
    // The link sits on the frame's lower inner edge and the text ends a small gap above it. A
    // frame of 104 starting at 200 puts the link at 276 and leaves the text 210 to 270, its
    // 60-pixel minimum.
    linkTop = std::max(innerTop, innerBottom - linkH);
    place(kLinkId, innerLeft, linkTop, innerW, linkH, HWND_TOP);
  }
  if (CWnd* text = GetDlgItem(kTextId)) {
    text->ModifyStyle(WS_BORDER, 0, 0);
    text->ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    const int textEnd =
        link ? std::max(innerTop + dpi.Y(40), linkTop - small) : std::max(innerTop + minText, innerBottom);
    place(kTextId, innerLeft, innerTop, innerW, std::max(10, textEnd - innerTop), HWND_TOP);
  }
}

// Runs at start and again on a language change, so it picks the button caption from the current
// state; a running download keeps its caption. The announcement's own text is not rebuilt here.
void CAnnouncementDialog::UpdateUiTexts() {
  SetWindowText(Tr("ui.ann.caption.detail", L"Announcement").Array());
  if (CWnd* disable = GetDlgItem(kDisablePromptsId)) {
    disable->SetWindowText(Tr("ui.ann.cancel_prompt", L"Disable prompts").Array());
    disable->ShowWindow(m_downloadOffered ? SW_SHOW : SW_HIDE);
  }
  if (CWnd* ok = GetDlgItem(IDOK)) {
    // Owner drawing sends the button's painting to OnDrawItem, which reads the caption set below
    // back from the window.
    ok->ModifyStyle(0, BS_OWNERDRAW);
    ON_wString text;
    if (m_downloading)
      text = Tr("ui.ann.ok.downloading", L"Downloading...");
    else if (m_downloadOffered)
      text = Tr("ui.ann.ok.download_update", L"Download update");
    else
      text = Tr("ui.ann.ok.read_close", L"Read - close");
    ok->SetWindowText(text.Array());
  }
  RedrawWindow(nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// With a download on offer this does not close the window; OnTimer does so after success. The
// m_downloading test keeps a second press, or the Enter key, from starting another download.
void CAnnouncementDialog::OnOK() {
  if (!m_downloadOffered) {
    EndDialog(IDOK);
    return;
  }
  if (!m_downloading) StartDownload();
}

void CAnnouncementDialog::OnCancel() {
  // Escape and close requests are ignored unless the dialog was opened for an update check and no
  // download is running.
  if (m_updateCheckMode && !m_downloading) EndDialog(IDCANCEL);
}

void CAnnouncementDialog::OnClose() { OnCancel(); }

HBRUSH CAnnouncementDialog::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
  if (kind == CTLCOLOR_DLG && m_backgroundBrush.GetSafeHandle())
    return static_cast<HBRUSH>(m_backgroundBrush.GetSafeHandle());
  // Read-only and disabled edit controls also ask for their colours as statics, so this branch
  // serves them as well as the labels.
  if (kind == CTLCOLOR_STATIC && m_backgroundBrush.GetSafeHandle()) {
    dc->SetBkMode(TRANSPARENT);
    const int id = control ? control->GetDlgCtrlID() : 0;
    dc->SetTextColor(id == kTitleId ? m_titleColor : id == kLinkId ? m_linkColor : m_textColor);
    return static_cast<HBRUSH>(m_backgroundBrush.GetSafeHandle());
  }
  return CRhinoUiDialog::OnCtlColor(dc, control, kind);
}

COLORREF CAnnouncementDialog::OkButtonColor(bool disabled, bool pressed) const {
  if (disabled) return RGB(0x5A, 0x5A, 0x5A);
  if (pressed) return m_downloadOffered ? RGB(0x0D, 0x47, 0xA1) : RGB(0x1B, 0x5E, 0x20);
  return m_downloadOffered ? RGB(0x21, 0x96, 0xF3) : RGB(0x4C, 0xAF, 0x50);
}

void CAnnouncementDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  // Only the main button is painted here; other owner-drawn items go to the base class.
  if (id != IDOK || !item) {
    CRhinoUiDialog::OnDrawItem(id, item);
    return;
  }
  CDC* dc = CDC::FromHandle(item->hDC);
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  CRect box(item->rcItem);
  dc->FillSolidRect(&box, OkButtonColor(disabled, pressed));
  // Holds 128 characters and the terminator; a longer caption is cut off.
  wchar_t text[129] = {};
  ::GetWindowTextW(item->hwndItem, text, 129);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(disabled ? RGB(0xB4, 0xB4, 0xB4) : RGB(0xFF, 0xFF, 0xFF));
  dc->DrawText(text, -1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void CAnnouncementDialog::StartDownload() {
  if (CWnd* ok = GetDlgItem(IDOK)) {
    ok->EnableWindow(FALSE);
    ok->SetWindowText(Tr("ui.ann.ok.downloading", L"Downloading...").Array());
  }
  SetProgressText(Tr("ui.ann.progress.preparing", L"Preparing download..."));
  if (m_progress.GetSafeHwnd()) m_progress.ShowWindow(SW_SHOW);
  // This window reports the outcome, not the idle step.
  SuppressUpdateResultPopup();
  // The announced version comes first here and the file name second, the reverse of
  // OfferedVersion.
  ON_wString version = m_announcement.update_version;
  if (version.IsEmpty() && !m_downloadUrl.IsEmpty()) version = VersionFromDownloadUrl(m_downloadUrl);
  StartUpdateDownload(m_downloadUrl, version);
  m_downloading = true;
  // No result is awaited here: OnTimer polls the download for both progress and outcome.
  SetTimer(kDownloadTimer, kDownloadPollMs);
}

void CAnnouncementDialog::SetProgressText(const ON_wString& text) {
  if (CWnd* label = GetDlgItem(kProgressTextId)) {
    label->SetWindowText(text.Array());
    label->ShowWindow(SW_SHOW);
  }
}

// Stays at 99 at most, so the bar reaches 100 only when OnTimer sees the end. For example, 1536 of
// 2048 bytes gives 75. An unknown total gives 0.
int CAnnouncementDialog::DownloadPercent(long long received, long long total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::min<long long>(99, received * 100 / std::max<long long>(1, total)));
}

ON_wString CAnnouncementDialog::DownloadProgressText(long long received, long long total) {
  // Without a known total no percentage can be formed, so whole kilobytes are shown: 5000 bytes
  // reads as 4 KB.
  if (total < 1) return TrFormat("ui.ann.progress.downloading_kb", L"Downloading: %lld KB", received / 1024);
  return TrFormat("ui.ann.progress.downloading_percent", L"Downloading: %d%%", DownloadPercent(received, total));
}

void CAnnouncementDialog::OnTimer(UINT_PTR id) {
  if (id != kDownloadTimer) {
    CRhinoUiDialog::OnTimer(id);
    return;
  }
  // A timer message already queued when the download was stopped is ignored here.
  if (!m_downloading) return;
  std::int64_t received = 0, total = 0;
  bool running = false;
  GetUpdateDownloadProgress(received, total, running);
  if (running) {
    if (m_progress.GetSafeHwnd()) m_progress.SetPos(DownloadPercent(received, total));
    SetProgressText(DownloadProgressText(received, total));
    return;
  }
  bool success = false;
  ON_wString message;
  // Not running but without a result yet: the timer stays on and the next tick asks again.
  if (!GetUpdateDownloadResult(success, message)) return;
  // Timer and flag are cleared before any message box opens. A message box keeps dispatching
  // messages, so a live timer would enter this method again behind it.
  KillTimer(kDownloadTimer);
  m_downloading = false;
  if (m_progress.GetSafeHwnd()) m_progress.SetPos(100);
  SetProgressText(Tr("ui.ann.progress.complete", L"Download complete"));
  ResetUpdateDownloadState();
  if (success) {
    MessageBox(Tr("msg.update.downloaded_restart_notice",
                  L"Update downloaded.\r\n\r\nPlease restart Rhino to apply the update.")
                   .Array(),
               nullptr, MB_OK | MB_ICONINFORMATION);
    EndDialog(IDOK);
    return;
  }
  // After a failure the window stays open with the button enabled again. Since m_downloading is
  // false, pressing it starts a new attempt.
  if (CWnd* ok = GetDlgItem(IDOK)) {
    ok->EnableWindow(TRUE);
    ok->SetWindowText(Tr("ui.ann.ok.download_update", L"Download update").Array());
  }
  if (message.IsEmpty()) message = Tr("err.download_failed", L"Download failed");
  MessageBox(message.Array(), nullptr, MB_OK | MB_ICONWARNING);
  if (m_progress.GetSafeHwnd()) m_progress.ShowWindow(SW_HIDE);
  if (CWnd* label = GetDlgItem(kProgressTextId)) label->ShowWindow(SW_HIDE);
}

LRESULT CAnnouncementDialog::OnLanguageChanged(WPARAM, LPARAM) {
  UpdateUiTexts();
  return 0;
}

// Does nothing unless a download is running. That lets OnDestroy call it on every way out: after a
// finished download, or after OnDisablePrompts has already stopped it, nothing is cancelled twice.
void CAnnouncementDialog::StopDownload() {
  if (!m_downloading) return;
  KillTimer(kDownloadTimer);
  m_downloading = false;
  CancelUpdateDownload();
  ResetUpdateDownloadState();
}

void CAnnouncementDialog::OnDisablePrompts() {
  StopDownload();
  // Ends with IDOK, the same result as the main button, so the return value does not tell the two
  // apart.
  EndDialog(IDOK);
}

void CAnnouncementDialog::OnDestroy() {
  // The outcome was left to this window: a download it can no longer report
  // is stopped, so that a later one can start.
  StopDownload();
  CRhinoUiDialog::OnDestroy();
}

void CAnnouncementDialog::OnLinkClicked() {
  // The target is worked out again on each click, so the address passes the allow rule right
  // before it is opened.
  const ON_wString target = LinkTarget();
  if (target.IsEmpty()) return;
  ::ShellExecuteW(m_hWnd, L"open", target.Array(), nullptr, nullptr, SW_SHOWNORMAL);
}

BOOL CAnnouncementDialog::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (window && window->GetDlgCtrlID() == kLinkId && HasLink()) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    // TRUE ends the cursor handling; otherwise the default handling could put the arrow back.
    return TRUE;
  }
  return CRhinoUiDialog::OnSetCursor(window, hitTest, message);
}

bool ShowAnnouncementDialog(const AnnouncementInfo& announcement, const std::vector<std::uint8_t>& imageBytes,
                            CWnd* parent) {
  std::shared_ptr<Gdiplus::Bitmap> image;
  // If no bitmap comes back, the announcement is still shown; Layout then hides the picture
  // control.
  if (!imageBytes.empty()) image = LoadBitmapFromBytes(imageBytes);
  if (!parent) parent = AfxGetMainWnd();
  // True means the dialog ended with IDOK. A dialog that could not be created gives false.
  return ShowAnnouncementWindow(announcement, image, parent) == IDOK;
}

int ShowAnnouncementWindow(const AnnouncementInfo& announcement, const std::shared_ptr<Gdiplus::Bitmap>& image,
                           CWnd* parent) {
  // The last argument turns update-check mode off, so Escape does not end this window and the user
  // has to use its buttons.
  CAnnouncementDialog dialog(announcement, image, parent, false);
  return static_cast<int>(dialog.DoModal());
}
