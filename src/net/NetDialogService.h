#pragma once
// The windows the network services show through the shell (they know no
// windows themselves): the load-time announcement and the update check's
// result. The shell registers it at load (ServiceSlot); until then nothing
// shows, the announcement counts as not confirmed and the result is dropped
// unseen.
#include <vector>

#include "common/ServiceSlot.h"
#include "net/AnnouncementRecords.h"
#include "on_string.h"

class NetDialogService {
 public:
  virtual ~NetDialogService() = default;
  // Shows one announcement modally over the host's main window; true when
  // the user confirmed it (OK).
  virtual bool ShowLoadAnnouncement(const AnnouncementInfo& announcement,
                                    const std::vector<unsigned char>& imageBytes) {
    return false;
  }
  // Shows a finished update's result in a message box.
  virtual void ShowUpdateResult(const ON_wString& message, bool success) {}
};

inline NetDialogService& NetDialogs() { return ServiceSlot<NetDialogService>::Get(); }
