#pragma once
// The settings button's menu (announcements, the two companion tabs, the
// update check and the language list) and the update check it starts. The
// check runs on a worker so the panel never waits for the network; its
// reply comes back as kUpdateCheckDoneMessage and the wait cursor shows
// until the outcome has been shown and closed.
#include <memory>
#include <vector>

#include "net/AnnouncementRecords.h"
#include "net/RequestWorker.h"
#include "net/UpdateCheck.h"
#include "on_string.h"
#include "win_user.h"

namespace Gdiplus {
class Bitmap;
}
class CWnd;

// Command ids of the settings menu; a language is kSettingsMenuFirstLanguage
// + its index in the installed-language list.
inline constexpr unsigned int kSettingsMenuAnnouncements = 2;
inline constexpr unsigned int kSettingsMenuAdvancedAnimation = 3;
inline constexpr unsigned int kSettingsMenuTools = 4;
inline constexpr unsigned int kSettingsMenuCheckUpdate = 6;
inline constexpr unsigned int kSettingsMenuFirstLanguage = 1000;

// What an update check leads to.
enum class UpdateCheckOutcome {
  CheckFailed,         // read, but no latest version: "Failed to check updates."
  AlreadyLatest,       // "Already the latest version."
  ServerAnnouncement,  // the update with the server's announcement of it
  PlainAnnouncement,   // the update with the panel's own texts
  Failure,             // not read: a text chosen by the HTTP status
};
UpdateCheckOutcome ClassifyUpdateCheck(bool read, const UpdateCheckResult& result);
// The warning of a check that was not read: "No network!" for status 0, the
// HTTP texts for 400-499 and 500 and above, else the result's message.
ON_wString UpdateCheckFailureText(const UpdateCheckResult& result);
// The announcement the update window shows for the two announcement outcomes.
AnnouncementInfo UpdateAnnouncementFromServer(const UpdateCheckResult& result);
AnnouncementInfo DefaultUpdateAnnouncement(const UpdateCheckResult& result);

// Replies of the update check: posted to the panel with the record in wParam.
inline constexpr UINT kUpdateCheckDoneMessage = 0x8000 + 0x1F0;
// The picture of an update announcement is fetched within this time.
inline constexpr int kUpdateImageTimeoutMs = 8000;

// What the worker hands back: the check and, for a server announcement with
// a picture, the picture's bytes (empty when it failed or was too large).
struct UpdateCheckReply {
  bool read = false;
  UpdateCheckResult result;
  std::vector<unsigned char> imageBytes;
};
// Runs on the worker: the check, then the picture when the outcome shows one.
void RunUpdateCheck(UpdateCheckReply& reply);

// The panel's running update check and read receipts.
struct TimelineUpdateCheck {
  RequestWorker<UpdateCheckReply> check;
  RequestWorker<NetRequestResult> acknowledge;
  bool running = false;
  HCURSOR savedCursor = nullptr;
};

// Shows the update's announcement modally (update-check mode on) and returns
// the window's result; by default the announcement window. Tests replace it.
using UpdateAnnouncementPresenter = int (*)(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image,
                                            CWnd* parent);
void SetUpdateAnnouncementPresenter(UpdateAnnouncementPresenter presenter);
