#pragma once
// The read receipts a loopback server was sent, for the announcement tests.
#include <utility>
#include <vector>

#include "loopback_server.h"
#include "net/NetText.h"

namespace vorlane::test {

// (announcement id, revision) of each receipt, in the order they came.
inline std::vector<std::pair<int, int>> AnnouncementReceipts(const LoopbackServer& server) {
  std::vector<std::pair<int, int>> receipts;
  for (const TestRequest& r : server.Requests()) {
    if (r.path != "/api/announcement/ack") continue;
    int id = 0, revision = 0;
    JsonGetInt(r.body, "announcement_id", id);
    JsonGetInt(r.body, "revision", revision);
    receipts.push_back({id, revision});
  }
  return receipts;
}

}  // namespace vorlane::test
