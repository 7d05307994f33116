#pragma once
// An announcement fetched while the panel was hidden, waiting to be shown.
struct PendingAnnouncement {};
