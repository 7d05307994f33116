#pragma once
// The announcement window: one announcement of the service shown modally
// with its picture, title, text and link, and the OK button. An announcement
// of the update kind with a package address offers the download ("Download
// update"); the download itself belongs to the updater, so OK ends the
// window with IDOK either way. Opened by the update check (update-check
// mode), Esc ends it with IDCANCEL; opened for an announcement, only OK ends
// it. Links are shown only when the address rule allows them. UI thread.
#include <memory>

#include "afxwin.h"
#include "net/AnnouncementRecords.h"
#include "rh_ui.h"

namespace Gdiplus {
class Bitmap;
}

class CAnnouncementDialog : public CRhinoUiDialog {
 public:
  enum { IDD = 2110 };
  // Control ids of template 2110.
  enum : int {
    kImageId = 3220,
    kTitleId = 3221,
    kTextId = 3222,
    kLinkId = 3223,
    kDisablePromptsId = 3226,
    kProgressTextId = 3228,
  };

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
  bool UpdateCheckMode() const { return m_updateCheckMode; }
  bool HasImage() const { return m_image != nullptr; }

  // The title shown: the trimmed title, else the first line of the content.
  static ON_wString DisplayTitle(const AnnouncementInfo& announcement);
  // The content with every line break as a carriage return and line feed.
  static ON_wString DisplayText(const ON_wString& content);

 protected:
  DECLARE_MESSAGE_MAP()
  afx_msg void OnPaint();

 private:
  AnnouncementInfo m_announcement;
  std::shared_ptr<Gdiplus::Bitmap> m_image;
  bool m_updateCheckMode = false;
  bool m_downloadOffered = false;
};

// Shows an announcement in the announcement window with update-check mode
// off; the panel's default way to present one. Returns the window's result.
int ShowAnnouncementWindow(const AnnouncementInfo& announcement, const std::shared_ptr<Gdiplus::Bitmap>& image,
                           CWnd* parent);
