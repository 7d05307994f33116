#pragma once
// The announcement fetched at load. For now nothing is fetched: the fetch is
// marked started once per process and there is never anything to show.

// Once per process; later calls do nothing. Returns whether this call started it.
bool StartAnnouncementFetchOnLoad();
bool AnnouncementFetchStarted();
// Idle step: show the fetched announcement.
void ShowPendingAnnouncement();
