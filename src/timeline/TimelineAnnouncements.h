#pragma once
// The panel's side of the announcement service: the check the panel makes
// when it opens, when it is shown and every 30 s while it is refreshed, and
// the list the user asks for. Each request runs on a worker the panel stops
// when its window goes; the worker knows only the window handle and posts
// its answer back (WM_APP+0xFD, WM_APP+0xFE). A checked announcement that
// arrives while the panel is hidden waits for it (DeferredAnnouncement).
#include <memory>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/RequestWorker.h"
#include "win_types.h"

namespace Gdiplus {
class Bitmap;
}
class CWnd;

// A checked announcement that arrived while the panel was hidden, with its
// picture already decoded (null without one or when it did not decode).
struct DeferredAnnouncement {
  AnnouncementInfo info;
  std::shared_ptr<Gdiplus::Bitmap> image;
};

// Answers posted to the panel; wParam is the payload, claimed through the
// worker that posted it (anything else, null included, is ignored).
inline constexpr UINT kAnnouncementFetchedMessage = 0x8000 + 0xFD;
inline constexpr UINT kAnnouncementListFetchedMessage = 0x8000 + 0xFE;

// The tasks: each holds the panel's window handle (never the panel) and
// whether the user asked; run on the worker, they fill the payload.
struct AnnouncementFetchTask {
  HWND window = nullptr;
  bool userInitiated = false;
  void operator()(AnnouncementFetchPayload& payload) const;
};
struct AnnouncementListFetchTask {
  HWND window = nullptr;
  bool userInitiated = false;
  void operator()(AnnouncementListPayload& payload) const;
};

struct TimelineAnnouncementRequests {
  RequestWorker<AnnouncementFetchPayload> check;
  RequestWorker<AnnouncementListPayload> list;
};

// The refresh poll: a check is due before the first one (lastTick 0) and
// once at least 30 s of GetTickCount have passed, counted in unsigned 32-bit
// arithmetic so the counter's wrap does not stop it.
inline constexpr DWORD kAnnouncementPollMs = 30000;
bool AnnouncementPollDue(DWORD lastTick, DWORD now);

// The list as offered: every entry but those of the update kind (the update
// check offers those), in the server's order.
std::vector<AnnouncementInfo> ListedAnnouncements(const std::vector<AnnouncementInfo>& announcements);

// An entry picked from the list downloads its picture on the UI thread for
// at most this long; a failure only leaves the dialog without a picture.
inline constexpr int kListedPictureTimeoutMs = 8000;

// Shows one announcement modally with the panel as parent; returns IDOK when
// the user confirmed it. The default is the announcement dialog.
using AnnouncementPresenter = int (*)(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image,
                                      CWnd* parent);
void SetAnnouncementPresenter(AnnouncementPresenter presenter);
// Sends the read receipt of a confirmed announcement; its outcome is not
// used. The default is the service's receipt on the plug-in's settings.
using AnnouncementAcknowledger = void (*)(int announcementId, int revision);
void SetAnnouncementAcknowledger(AnnouncementAcknowledger acknowledger);
// Through the installed presenter and acknowledger.
int PresentAnnouncement(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent);
void AcknowledgeAnnouncementRead(int announcementId, int revision);
