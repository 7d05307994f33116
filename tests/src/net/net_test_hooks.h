#pragma once
// Hooks the network library defines only for tests.
#include <cstdint>

#include "on_string.h"

// Every service call (announcements, ping, manifest) uses this time-out
// instead of its own while it is above 0.
void SetServiceTimeoutForTesting(int ms);
// Sets what GetUpdateDownloadState reports, as the updater's atomics would.
void SetUpdateDownloadStateForTesting(int64_t downloadedBytes, int64_t totalBytes, bool inProgress);
// The package cap of the update download while above 0 (else 256 MiB).
void SetUpdatePackageCapForTesting(int64_t bytes);
// The next ProcessUpdateIdle deletes the installer's marker again, as the
// first idle pass after a start does.
void RearmUpdateMarkerCleanupForTesting();
// GetPluginFilePath gives this path while it is not empty (a test's own
// installation folder instead of the test program's libraries).
void SetPluginFilePathForTesting(const ON_wString& path);
