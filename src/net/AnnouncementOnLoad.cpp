/*
 * Fetches the active announcement through a worker and hands the answer to the UI thread at most
 * once. The worker's callback stores a raw pointer under m_mutex and then raises m_ready.
 * ShowPending takes the pointer and gains ownership through the worker's Claim, then shows only a
 * successful, unread answer with a positive id. The free functions all drive one process-wide
 * instance.
 */
#include "net/AnnouncementOnLoad.h"

#include "net/AnnouncementService.h"
#include "net/NetDialogService.h"
#include "net/NetworkSettings.h"

namespace {

LoadTimeAnnouncement& ProcessLoadTimeAnnouncement() {
  // Built on first use; the language guarantees that concurrent first calls still create only one.
  static LoadTimeAnnouncement road;
  return road;
}

}  // namespace

void FetchAnnouncementOnLoad(AnnouncementFetchPayload& payload) {
  payload.result = FetchActiveAnnouncement(PluginNetworkSettings(), payload.announcement, &payload.image_bytes);
}

bool LoadTimeAnnouncement::Start() {
  // Tests and sets in one step, so two simultaneous calls cannot both start the worker. The flag
  // stays set even if the worker fails to start.
  if (m_started.exchange(true)) return false;
  return m_worker.Start(FetchAnnouncementOnLoad, [this](AnnouncementFetchPayload* payload) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_delivered = payload;
    }
    // Raised after the pointer is stored, so whoever sees it set finds the answer in place.
    m_ready = true;
    return true;
  });
}

void LoadTimeAnnouncement::ShowPending() {
  if (m_handled.load() || !m_ready.load()) return;
  AnnouncementFetchPayload* delivered = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    delivered = m_delivered;
    m_delivered = nullptr;
  }
  m_ready = false;
  // Null when the unload already freed it.
  const std::unique_ptr<AnnouncementFetchPayload> payload = m_worker.Claim(delivered);
  if (payload && payload->result.ok && payload->announcement.announcement_id > 0 && !payload->announcement.is_read) {
    const AnnouncementInfo& info = payload->announcement;
    // The receipt is sent only when the dialog reports a confirmation, and it names the revision
    // that was shown.
    if (NetDialogs().ShowLoadAnnouncement(info, payload->image_bytes))
      AcknowledgeAnnouncement(PluginNetworkSettings(), info.announcement_id, info.revision);
  }
  m_handled = true;
}

void LoadTimeAnnouncement::Stop(std::chrono::milliseconds wait) {
  // Comes before the lock because the delivery callback takes the same mutex, and holding it
  // during the wait could block that callback. Clearing afterwards also covers an answer delivered
  // while stopping.
  m_worker.Stop(wait);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_delivered = nullptr;  // freed by the worker's stop; never claimed now
}

bool StartAnnouncementFetchOnLoad() { return ProcessLoadTimeAnnouncement().Start(); }
void ShowPendingAnnouncement() { ProcessLoadTimeAnnouncement().ShowPending(); }
void StopAnnouncementFetchOnLoad() {
  ProcessLoadTimeAnnouncement().Stop(std::chrono::milliseconds(RequestWorker<AnnouncementFetchPayload>::kStopWaitMs));
}
