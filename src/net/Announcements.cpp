#include "net/Announcements.h"

#include <atomic>

namespace {
std::atomic<bool> g_fetchStarted{false};
}

bool StartAnnouncementFetchOnLoad() { return !g_fetchStarted.exchange(true); }
bool AnnouncementFetchStarted() { return g_fetchStarted.load(); }
void ShowPendingAnnouncement() {}
