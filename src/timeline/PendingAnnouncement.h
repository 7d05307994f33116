#pragma once
// The panel's side of the announcement service: the announcement that
// arrived while the panel was hidden, the two requests the panel runs (each
// on a worker it stops when its window goes) and the reply records they post.
#include <memory>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/RequestWorker.h"
#include "win_types.h"

namespace Gdiplus {
class Bitmap;
}
class CWnd;

// An announcement fetched while the panel was hidden, waiting to be shown,
// with its image already decoded (null without image bytes or when they did
// not decode).
struct PendingAnnouncement {
  AnnouncementInfo info;
  std::shared_ptr<Gdiplus::Bitmap> image;
};

// Replies posted to the panel; wParam is the record, claimed through the
// worker that posted it.
inline constexpr UINT kAnnouncementFetchedMessage = 0x8000 + 0xFD;
inline constexpr UINT kAnnouncementListFetchedMessage = 0x8000 + 0xFE;

// The tasks: each holds the panel's window handle (never the panel) and
// whether the user asked; run on the worker, they fill the record.
struct AnnouncementFetchTask {
  HWND window = nullptr;
  bool userInitiated = false;
  void operator()(AnnouncementFetchResult& result) const;
};
struct AnnouncementListFetchTask {
  HWND window = nullptr;
  bool userInitiated = false;
  void operator()(AnnouncementListResult& result) const;
};

struct TimelineAnnouncementRequests {
  RequestWorker<AnnouncementFetchResult> check;
  RequestWorker<AnnouncementListResult> list;
};

// Shows one announcement modally with the panel as parent; returns IDOK when
// the user confirmed it. The default is the announcement window.
using AnnouncementPresenter = int (*)(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image,
                                      CWnd* parent);
void SetAnnouncementPresenter(AnnouncementPresenter presenter);
// Sends the read receipt of a confirmed announcement; the default does
// nothing (no request leaves the machine yet). Its outcome is not used.
using AnnouncementAcknowledger = void (*)(int announcementId, int revision);
void SetAnnouncementAcknowledger(AnnouncementAcknowledger acknowledger);
// Through the installed presenter and acknowledger.
int PresentAnnouncement(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent);
void AcknowledgeAnnouncementRead(int announcementId, int revision);
