// The panel's announcement requests: started on workers that hold only the
// window handle, answered by WM_APP+0xFD / WM_APP+0xFE with a record the
// panel claims from the worker that posted it.
#include <cstring>

#include "common/Localization.h"
#include "net/AnnouncementRecords.h"
#include "net/AnnouncementService.h"
#include "net/NetworkSettings.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/AnnouncementDialog.h"
#include "timeline/PendingAnnouncement.h"
#include "widgets/TimelineImages.h"
#include "win_gdiplus.h"

namespace {

constexpr UINT kHiddenAnnouncementDelayMs = 500;

int DefaultPresenter(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent) {
  return ShowAnnouncementWindow(info, image, parent);
}

void DefaultAcknowledger(int, int) {}

AnnouncementPresenter g_presenter = DefaultPresenter;
AnnouncementAcknowledger g_acknowledger = DefaultAcknowledger;

template <class Record>
bool PostRecord(HWND window, UINT message, Record* record) {
  if (!window || !::IsWindow(window)) return false;
  return ::PostMessageW(window, message, reinterpret_cast<WPARAM>(record), 0) != FALSE;
}

// The failure messages of both replies; shown only for a request the user made.
void ReportFailure(CWnd& panel, const NetRequestResult& request) {
  if (request.status != 0) {
    ON_wString text;
    if (request.message.IsEmpty()) {
      text = Tr("err.ann.fetch_failed", L"Failed to fetch announcement.");
    } else {
      text = Tr("err.ann.fetch_failed_prefix", L"Failed to fetch announcement: ");
      text += request.message;
    }
    panel.MessageBox(text.Array(), nullptr, MB_OK);
  } else {
    const ON_wString text =
        Tr("msg.ann.internet_required", L"Please connect to the internet to view the latest announcements.");
    panel.MessageBox(text.Array(), nullptr, MB_ICONWARNING);
  }
}

bool IsUpdateAnnouncement(const AnnouncementInfo& info) { return ON_wString(info.kind).CompareNoCase(L"update") == 0; }

}  // namespace

void AnnouncementFetchTask::operator()(AnnouncementFetchResult& result) const {
  result.request = FetchActiveAnnouncement(PluginNetworkSettings(), result.announcement, &result.image_bytes);
  result.user_initiated = userInitiated;
}

void AnnouncementListFetchTask::operator()(AnnouncementListResult& result) const {
  result.request = FetchAnnouncementList(PluginNetworkSettings(), result.announcements);
  result.user_initiated = userInitiated;
}

void SetAnnouncementPresenter(AnnouncementPresenter presenter) { g_presenter = presenter ? presenter : DefaultPresenter; }
void SetAnnouncementAcknowledger(AnnouncementAcknowledger acknowledger) {
  g_acknowledger = acknowledger ? acknowledger : DefaultAcknowledger;
}
int PresentAnnouncement(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent) {
  return g_presenter(info, image, parent);
}
void AcknowledgeAnnouncementRead(int announcementId, int revision) { g_acknowledger(announcementId, revision); }

void CAnimationTimelineDialog::StartAnnouncementCheck(bool userInitiated) {
  if (!m_announcementRequests) m_announcementRequests = std::make_unique<TimelineAnnouncementRequests>();
  auto& worker = m_announcementRequests->check;
  // A reply that could not be posted never comes: the flag is free again.
  if (m_announcementCheckRunning && worker.DeliveryFailed()) m_announcementCheckRunning = false;
  if (m_announcementCheckRunning || !m_hWnd || !::IsWindow(m_hWnd)) return;
  const HWND window = m_hWnd;
  const AnnouncementFetchTask task{window, userInitiated};
  if (!worker.Start(task, [window](AnnouncementFetchResult* r) { return PostRecord(window, kAnnouncementFetchedMessage, r); }))
    return;
  m_announcementCheckRunning = true;
}

void CAnimationTimelineDialog::StartAnnouncementListFetch(bool userInitiated) {
  if (!m_announcementRequests) m_announcementRequests = std::make_unique<TimelineAnnouncementRequests>();
  auto& worker = m_announcementRequests->list;
  if (m_announcementListFetchRunning && worker.DeliveryFailed()) m_announcementListFetchRunning = false;
  if (m_announcementListFetchRunning || !m_hWnd || !::IsWindow(m_hWnd)) return;
  const HWND window = m_hWnd;
  const AnnouncementListFetchTask task{window, userInitiated};
  if (!worker.Start(task,
                    [window](AnnouncementListResult* r) { return PostRecord(window, kAnnouncementListFetchedMessage, r); }))
    return;
  m_announcementListFetchRunning = true;
}

LRESULT CAnimationTimelineDialog::OnAnnouncementFetched(WPARAM recordParam, LPARAM) {
  if (!m_announcementRequests) return 0;
  std::unique_ptr<AnnouncementFetchResult> result =
      m_announcementRequests->check.Claim(reinterpret_cast<AnnouncementFetchResult*>(recordParam));
  if (!result) return 0;
  m_announcementCheckRunning = false;
  if (!result->request.ok) {
    if (result->user_initiated) ReportFailure(*this, result->request);
    return 0;
  }
  const AnnouncementInfo& info = result->announcement;
  if (info.announcement_id <= 0) {
    if (result->user_initiated) MessageBox(Tr("msg.ann.none", L"No announcements available.").Array(), nullptr, MB_OK);
    return 0;
  }
  if (IsUpdateAnnouncement(info)) return 0;
  std::shared_ptr<Gdiplus::Bitmap> image = LoadBitmapFromBytes(result->image_bytes);
  if (IsWindowVisible()) {
    if (PresentAnnouncement(info, image, this) == IDOK) AcknowledgeAnnouncementRead(info.announcement_id, info.revision);
    return 0;
  }
  auto pending = std::make_unique<PendingAnnouncement>();
  pending->info = info;
  pending->image = std::move(image);
  m_pendingAnnouncement = std::move(pending);
  SetTimer(kAnnouncementTimer, kHiddenAnnouncementDelayMs);
  return 0;
}

LRESULT CAnimationTimelineDialog::OnAnnouncementListFetched(WPARAM recordParam, LPARAM) {
  if (!m_announcementRequests) return 0;
  std::unique_ptr<AnnouncementListResult> result =
      m_announcementRequests->list.Claim(reinterpret_cast<AnnouncementListResult*>(recordParam));
  if (!result) return 0;
  m_announcementListFetchRunning = false;
  if (!result->request.ok) {
    if (result->user_initiated) ReportFailure(*this, result->request);
    return 0;
  }
  for (const AnnouncementInfo& info : result->announcements) {
    if (info.announcement_id <= 0 || IsUpdateAnnouncement(info)) continue;
    if (PresentAnnouncement(info, nullptr, this) == IDOK) AcknowledgeAnnouncementRead(info.announcement_id, info.revision);
    return 0;
  }
  if (result->user_initiated) MessageBox(Tr("msg.ann.none", L"No announcements available.").Array(), nullptr, MB_OK);
  return 0;
}
