#pragma once
// The announcement window: one announcement of the service shown modally
// with its picture, title, text and link, in the fonts and colours the
// announcement carries. An announcement of the update kind becomes either a
// download offer (the window downloads the package itself, with a progress
// bar) or an up-to-date notice. Opened by the update check (update-check
// mode), Esc and the close command end it with IDCANCEL unless a download
// runs; opened for an announcement, only OK ends it. UI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "afxcmn.h"
#include "afxwin.h"
#include "net/AnnouncementRecords.h"
#include "rh_ui.h"

namespace Gdiplus {
class Bitmap;
}

// The picture of the announcement window: the image fitted into the
// control (enlarged or reduced), centred, over the background colour.
class CAnnouncementImageCtrl : public CStatic {
 public:
  CAnnouncementImageCtrl() = default;
  ~CAnnouncementImageCtrl() override;
  // Either setter repaints the control when it has a window.
  void SetBackgroundColor(COLORREF color);
  void SetImage(std::shared_ptr<Gdiplus::Bitmap> image);
  COLORREF BackgroundColor() const { return m_background; }
  const std::shared_ptr<Gdiplus::Bitmap>& Image() const { return m_image; }

  // Where an image of width x height is drawn in a client area of
  // areaWidth x areaHeight: fitted and centred; empty for an empty image.
  static CRect FittedRect(int areaWidth, int areaHeight, unsigned width, unsigned height);

 protected:
  DECLARE_MESSAGE_MAP()
  afx_msg void OnPaint();

 private:
  // The picture at width x height, made on first use for that size.
  const std::shared_ptr<Gdiplus::Bitmap>& ScaledImage(int width, int height);

  std::shared_ptr<Gdiplus::Bitmap> m_image;
  COLORREF m_background = RGB(0x2D, 0x2D, 0x2D);
  // Derived from m_image; never the edited form.
  std::shared_ptr<Gdiplus::Bitmap> m_scaled;
  const Gdiplus::Bitmap* m_scaledFrom = nullptr;
  int m_scaledWidth = 0;
  int m_scaledHeight = 0;
};

class CAnnouncementDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2110 };
  // Control ids of template 2110.
  enum : int {
    kImageId = 3220,
    kTitleId = 3221,
    kTextId = 3222,
    kLinkId = 3223,
    kFrameId = 3225,
    kDisablePromptsId = 3226,
    kProgressBarId = 3227,
    kProgressTextId = 3228,
  };
  // The timer that polls a running download.
  static constexpr UINT_PTR kDownloadTimer = 1;
  static constexpr UINT kDownloadPollMs = 120;
  // Font sizes travel in the record as plain numbers: larger ones are
  // brought to this many points, which a dialog can still lay out.
  static constexpr int kMaxPointSize = 96;

  // Copies the announcement; the image may be null.
  CAnnouncementDialog(const AnnouncementInfo& announcement, std::shared_ptr<Gdiplus::Bitmap> image, CWnd* parent,
                      bool updateCheckMode);
  ~CAnnouncementDialog() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // Re-reads the caption and the button texts in the current language.
  void UpdateUiTexts();

  const AnnouncementInfo& Announcement() const { return m_announcement; }
  bool DownloadOffered() const { return m_downloadOffered; }
  bool UpToDate() const { return m_upToDate; }
  bool Downloading() const { return m_downloading; }
  bool UpdateCheckMode() const { return m_updateCheckMode; }
  bool HasImage() const { return m_image != nullptr; }
  const ON_wString& DownloadUrl() const { return m_downloadUrl; }
  COLORREF BackgroundColor() const { return m_backgroundColor; }
  COLORREF TextColor() const { return m_textColor; }
  COLORREF TitleColor() const { return m_titleColor; }
  COLORREF LinkColor() const { return m_linkColor; }

  // The title shown: the trimmed title, else the first line of the content.
  static ON_wString DisplayTitle(const AnnouncementInfo& announcement);
  // The content with every line break as a carriage return and line feed.
  static ON_wString DisplayText(const ON_wString& content);
  // The point sizes used: the record's when at least 1 (at most
  // kMaxPointSize), else 14 and 12.
  static int TitlePointSize(const AnnouncementInfo& announcement);
  static int BodyPointSize(const AnnouncementInfo& announcement);
  // A package address as the download gets it: trimmed, "https://" in
  // front unless it has a scheme or is a local or network path.
  static ON_wString NormalizedDownloadUrl(const ON_wString& url);
  // The progress shown while a download runs: at most 99 % until it ends;
  // without a known total, the kilobytes received.
  static int DownloadPercent(long long received, long long total);
  static ON_wString DownloadProgressText(long long received, long long total);
  // The OK button's fill.
  COLORREF OkButtonColor(bool disabled, bool pressed) const;
  // What a click on the link opens; empty when there is no link to offer.
  ON_wString LinkTarget() const;

 protected:
  DECLARE_MESSAGE_MAP()
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
  afx_msg void OnClose();
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnLanguageChanged(WPARAM, LPARAM);
  afx_msg void OnDisablePrompts();
  afx_msg void OnLinkClicked();
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg void OnDestroy();

 private:
  void ApplyColors();
  void ApplyFonts();
  void DecideMode();
  void Layout();
  bool HasLink() const;
  ON_wString OfferedVersion() const;
  void StartDownload();
  // Cancels a running download and clears its state.
  void StopDownload();
  void SetProgressText(const ON_wString& text);

  AnnouncementInfo m_announcement;
  std::shared_ptr<Gdiplus::Bitmap> m_image;
  CAnnouncementImageCtrl m_imageCtrl;
  CProgressCtrl m_progress;
  CBrush m_backgroundBrush;
  CFont m_titleFont;
  CFont m_bodyFont;
  CFont m_linkFont;
  COLORREF m_backgroundColor = RGB(0x2D, 0x2D, 0x2D);
  COLORREF m_textColor = RGB(0xFF, 0xFF, 0xFF);
  COLORREF m_titleColor = RGB(0xFF, 0xFF, 0xFF);
  COLORREF m_linkColor = RGB(0x64, 0xB5, 0xF6);
  bool m_downloadOffered = false;
  bool m_upToDate = false;
  ON_wString m_downloadUrl;
  bool m_downloading = false;
  bool m_updateCheckMode = false;
};

// Gives a window of the announcements the plug-in's icon (resource 100) as
// its big and small icon.
void SetPlugInWindowIcons(CWnd& window);

// Decodes picture bytes (PNG or JPEG) into a bitmap; null when there are
// none, more than kMaxAnnouncementImageBytes, or they do not decode.
std::shared_ptr<Gdiplus::Bitmap> LoadBitmapFromBytes(const std::vector<std::uint8_t>& bytes);

// "#RRGGBB" (blanks anywhere and one leading '#' dropped, characters after
// the sixth ignored) as a colour; the fallback for anything else.
COLORREF ParseAnnouncementColor(const std::wstring& text, COLORREF fallback);

// The version an update package's address names: its file name without
// the extension ("https://x/Vorlane1.1.7.zip?a" gives "Vorlane1.1.7").
ON_wString VersionFromDownloadUrl(const ON_wString& url);

// Runs the announcement window with update-check mode off, the picture
// decoded from imageBytes (none when empty or undecodable); a null parent is
// the main window. True exactly when the window ended with IDOK.
bool ShowAnnouncementDialog(const AnnouncementInfo& announcement, const std::vector<std::uint8_t>& imageBytes,
                            CWnd* parent);

// The same with a picture already decoded; returns DoModal's result.
int ShowAnnouncementWindow(const AnnouncementInfo& announcement, const std::shared_ptr<Gdiplus::Bitmap>& image,
                           CWnd* parent);
