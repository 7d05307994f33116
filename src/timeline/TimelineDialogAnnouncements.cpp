// The panel's announcement requests: started on workers that hold only the
// window handle, answered by WM_APP+0xFD / WM_APP+0xFE with a payload the
// panel claims from the worker that posted it.
#include <cstring>

#include "common/Localization.h"
#include "net/AnnouncementRecords.h"
#include "net/AnnouncementService.h"
#include "net/NetworkSettings.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/AnnouncementDialog.h"
#include "timeline/AnnouncementListDialog.h"
#include "timeline/TimelineAnnouncements.h"
#include "win_gdiplus.h"

namespace {

constexpr UINT kHiddenAnnouncementDelayMs = 500;

int DefaultPresenter(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent) {
  return ShowAnnouncementWindow(info, image, parent);
}

void DefaultAcknowledger(int announcementId, int revision) {
  AcknowledgeAnnouncement(PluginNetworkSettings(), announcementId, revision);
}

// Neither pointer is ever null, since the setters put the default back for null; the calls below
// therefore need no test.
AnnouncementPresenter g_presenter = DefaultPresenter;
AnnouncementAcknowledger g_acknowledger = DefaultAcknowledger;

template <class Payload>
bool PostPayload(HWND window, UINT message, Payload* payload) {
  // False tells the worker that the payload was not delivered: the window is gone, or here below
  // the message queue refused it.
  if (!window || !::IsWindow(window)) return false;
  return ::PostMessageW(window, message, reinterpret_cast<WPARAM>(payload), 0) != FALSE;
}

// A list the user asked for and could not get.
void ReportListFailure(CWnd& panel, const NetRequestResult& result) {
  ON_wString text;
  if (result.message.IsEmpty()) {
    text = Tr("err.ann.fetch_failed", L"Failed to fetch announcement.");
  } else {
    text = Tr("err.ann.fetch_failed_prefix", L"Failed to fetch announcement: ");
    text += result.message;
  }
  panel.MessageBox(text.Array(), nullptr, MB_OK);
}

// Used for both the single check and the list, so update entries are kept out of either path.
bool IsUpdateAnnouncement(const AnnouncementInfo& info) { return ON_wString(info.kind).CompareNoCase(L"update") == 0; }

// The list dialog over the panel; the picked row, or -1.
int ChooseListedAnnouncement(const std::vector<AnnouncementInfo>& listed, CWnd* parent) {
  // The dialog is handed a pointer to the caller's vector, which must stay alive and unchanged
  // until DoModal returns.
  CAnnouncementListDialog dialog(&listed, parent);
  if (dialog.DoModal() != IDOK) return -1;
  return dialog.GetSelectedIndex();
}

}  // namespace

void AnnouncementFetchTask::operator()(AnnouncementFetchPayload& payload) const {
  // Runs on the worker, so it touches the payload and its own members but not the panel or its
  // windows.
  payload.result = FetchActiveAnnouncement(PluginNetworkSettings(), payload.announcement, &payload.image_bytes);
  payload.user_initiated = userInitiated;
}

void AnnouncementListFetchTask::operator()(AnnouncementListPayload& payload) const {
  payload.result = FetchAnnouncementList(PluginNetworkSettings(), payload.announcements);
  // Set on failure too, because the panel decides by it whether the user hears of a failed or
  // empty list.
  payload.user_initiated = userInitiated;
}

bool AnnouncementPollDue(DWORD lastTick, DWORD now) {
  // Example across the wrap: lastTick 0xFFFFF000 and now 0x00006530 differ by 0x7530, which is
  // 30000, so a check is due.
  return lastTick == 0 || static_cast<DWORD>(now - lastTick) >= kAnnouncementPollMs;
}

std::vector<AnnouncementInfo> ListedAnnouncements(const std::vector<AnnouncementInfo>& announcements) {
  std::vector<AnnouncementInfo> listed;
  for (const AnnouncementInfo& info : announcements)
    if (!IsUpdateAnnouncement(info)) listed.push_back(info);
  return listed;
}

void SetAnnouncementPresenter(AnnouncementPresenter presenter) {
  g_presenter = presenter ? presenter : DefaultPresenter;
}
void SetAnnouncementAcknowledger(AnnouncementAcknowledger acknowledger) {
  g_acknowledger = acknowledger ? acknowledger : DefaultAcknowledger;
}
int PresentAnnouncement(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent) {
  return g_presenter(info, image, parent);
}
void AcknowledgeAnnouncementRead(int announcementId, int revision) { g_acknowledger(announcementId, revision); }

void CAnimationTimelineDialog::StartAnnouncementCheck(bool userInitiated) {
  // Created at the first request; the answer handlers return early while it does not exist.
  if (!m_announcementRequests) m_announcementRequests = std::make_unique<TimelineAnnouncementRequests>();
  auto& worker = m_announcementRequests->check;
  // An answer that could not be posted never comes: the flag is free again.
  if (m_announcementCheckRunning && worker.DeliveryFailed()) m_announcementCheckRunning = false;
  // One check runs at a time. A call during a running check is dropped, not queued, and its
  // userInitiated is lost with it.
  if (m_announcementCheckRunning || !m_hWnd || !::IsWindow(m_hWnd)) return;
  const HWND window = m_hWnd;
  // Task and callback copy the handle, so neither reads the panel's members from the worker.
  const AnnouncementFetchTask task{window, userInitiated};
  if (!worker.Start(
          task, [window](AnnouncementFetchPayload* p) { return PostPayload(window, kAnnouncementFetchedMessage, p); }))
    return;
  // Set only after a successful start; otherwise no answer would come to clear it and later checks
  // would be blocked.
  m_announcementCheckRunning = true;
}

void CAnimationTimelineDialog::StartAnnouncementListFetch(bool userInitiated) {
  if (!m_announcementRequests) m_announcementRequests = std::make_unique<TimelineAnnouncementRequests>();
  // The list has its own worker and flag, so it can run beside a check.
  auto& worker = m_announcementRequests->list;
  if (m_announcementListFetchRunning && worker.DeliveryFailed()) m_announcementListFetchRunning = false;
  if (m_announcementListFetchRunning || !m_hWnd || !::IsWindow(m_hWnd)) return;
  const HWND window = m_hWnd;
  const AnnouncementListFetchTask task{window, userInitiated};
  if (!worker.Start(task, [window](AnnouncementListPayload* p) {
        return PostPayload(window, kAnnouncementListFetchedMessage, p);
      }))
    return;
  m_announcementListFetchRunning = true;
}

// The flag is cleared first, so a new check may start however this ends; a
// payload this panel's worker did not post (null included) is not touched.
LRESULT CAnimationTimelineDialog::OnAnnouncementFetched(WPARAM payloadParam, LPARAM) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());  // the dialogs' templates are the plug-in's
  m_announcementCheckRunning = false;
  if (!m_announcementRequests) return 0;
  // The claimed payload is owned here and freed on every return, after any modal window has
  // closed.
  const std::unique_ptr<AnnouncementFetchPayload> payload =
      m_announcementRequests->check.Claim(reinterpret_cast<AnnouncementFetchPayload*>(payloadParam));
  if (!payload || !payload->result.ok) return 0;
  const AnnouncementInfo& info = payload->announcement;
  // An id below 1 counts as no announcement, even when the request itself succeeded.
  if (info.announcement_id < 1 || IsUpdateAnnouncement(info)) return 0;
  // Decoded before the visibility test, so a deferred announcement carries its picture and not the
  // raw bytes.
  std::shared_ptr<Gdiplus::Bitmap> image = LoadBitmapFromBytes(payload->image_bytes);
  if (IsWindowVisible()) {
    // The call is modal, and the receipt goes out only for IDOK; closing the window any other way
    // sends none.
    if (PresentAnnouncement(info, image, this) == IDOK)
      AcknowledgeAnnouncementRead(info.announcement_id, info.revision);
    return 0;
  }
  auto deferred = std::make_unique<DeferredAnnouncement>();
  deferred->info = info;
  deferred->image = std::move(image);
  // Replaces an announcement that is still waiting, so the latest one wins. It is stored before
  // the timer starts, and no receipt is sent at this point.
  m_deferredAnnouncement = std::move(deferred);
  SetTimer(kAnnouncementTimer, kHiddenAnnouncementDelayMs);
  return 0;
}

LRESULT CAnimationTimelineDialog::OnAnnouncementListFetched(WPARAM payloadParam, LPARAM) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  m_announcementListFetchRunning = false;
  if (!m_announcementRequests) return 0;
  const std::unique_ptr<AnnouncementListPayload> payload =
      m_announcementRequests->list.Claim(reinterpret_cast<AnnouncementListPayload*>(payloadParam));
  if (!payload) return 0;
  if (!payload->result.ok) {
    // A list fetched without the user asking fails silently.
    if (payload->user_initiated) ReportListFailure(*this, payload->result);
    return 0;
  }
  const std::vector<AnnouncementInfo> listed = ListedAnnouncements(payload->announcements);
  // Also true when the server sent nothing but update entries, since those were filtered out
  // above.
  if (listed.empty()) {
    if (payload->user_initiated) MessageBox(Tr("msg.ann.none", L"No announcements available.").Array(), nullptr, MB_OK);
    return 0;
  }
  // Unlike a checked announcement, a list that arrives while the panel is hidden is dropped, not
  // kept for later.
  if (!IsWindowVisible()) return 0;
  // A single entry is shown directly, without a list to pick from.
  if (listed.size() == 1) {
    ShowListedAnnouncement(listed.front());
    return 0;
  }
  const int chosen = ChooseListedAnnouncement(listed, this);
  // Cancelling gives -1; the range test also covers a dialog confirmed without a valid row.
  if (chosen >= 0 && chosen < static_cast<int>(listed.size())) ShowListedAnnouncement(listed[chosen]);
  return 0;
}

// Read receipts are sent for entries already read too: the user confirmed
// this revision now.
void CAnimationTimelineDialog::ShowListedAnnouncement(const AnnouncementInfo& entry) {
  std::shared_ptr<Gdiplus::Bitmap> image;
  if (entry.image_url.IsNotEmpty()) {
    std::vector<unsigned char> bytes;
    // This blocks the UI thread, hence the limits on time and size. On failure image stays null
    // and the announcement is still presented.
    if (DownloadUrlBytes(PluginNetworkSettings(), entry.image_url.Array(), bytes, kListedPictureTimeoutMs,
                         kMaxAnnouncementImageBytes)
            .ok)
      image = LoadBitmapFromBytes(bytes);
  }
  if (PresentAnnouncement(entry, image, this) == IDOK)
    AcknowledgeAnnouncementRead(entry.announcement_id, entry.revision);
}
