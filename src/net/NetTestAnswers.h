#pragma once
// Answers that stand in for the service in tests, so every outcome of the
// update check, the downloads and the read receipts can be driven without a
// network. Without an answer a request answers as an unreachable server.
// The answers run on whichever thread makes the request (often a worker):
// they must be safe to call there.
#include <cstdint>
#include <functional>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/UpdateCheck.h"

struct NetTestAnswers {
  // The server's answer to the update check made at `manifestUrl` (already
  // allowed by the address rule): fills the result as the manifest and the
  // announcement list would and returns whether the manifest was read.
  std::function<bool(const ON_wString& manifestUrl, UpdateCheckResult& result)> updateCheck;
  // A GET of an allowed address: fills the result and the body.
  std::function<bool(const ON_wString& url, NetRequestResult& result, std::vector<unsigned char>& body)> download;
  // The read receipt of an announcement.
  std::function<bool(int announcementId, int revision, NetRequestResult& result)> acknowledge;
};

// Replaces the answers; an empty record restores "unreachable".
void SetNetTestAnswers(NetTestAnswers answers);

// Sets what GetUpdateDownloadState reports, as the updater's atomics would.
void SetUpdateDownloadStateForTesting(int64_t downloadedBytes, int64_t totalBytes, bool inProgress);
