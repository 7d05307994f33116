#pragma once
// Hooks the network library defines only for tests.
#include <cstdint>

// Every service call (announcements, ping, manifest) uses this time-out
// instead of its own while it is above 0.
void SetServiceTimeoutForTesting(int ms);
// Sets what GetUpdateDownloadState reports, as the updater's atomics would.
void SetUpdateDownloadStateForTesting(int64_t downloadedBytes, int64_t totalBytes, bool inProgress);
