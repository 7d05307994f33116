// The settings button's menu and the update check it starts.
#include "timeline/TimelineSettingsMenu.h"
#include "timeline/TimelineDialogWindows.h"

#include <algorithm>

#include "common/Localization.h"
#include "net/AnnouncementService.h"
#include "net/NetworkSettings.h"
#include "net/UpdateDownload.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/AnnouncementDialog.h"
#include "timeline/TimelineAnnouncements.h"
#include "timeline/TimelineLanguageMenu.h"
#include "common/PanelService.h"
#include "timeline/AppearanceService.h"
#include "win_gdiplus.h"
#include "win_menu.h"

namespace {

// Blocks until the dialog is closed and returns its result. OnUpdateCheckDone compares that with
// IDOK to decide whether to send a receipt.
int DefaultUpdatePresenter(const AnnouncementInfo& info, const std::shared_ptr<Gdiplus::Bitmap>& image, CWnd* parent) {
  CAnnouncementDialog dialog(info, image, parent, true);
  return static_cast<int>(dialog.DoModal());
}

// Called without a null test, so it must hold a function at all times;
// SetUpdateAnnouncementPresenter puts the default back when it is given null.
UpdateAnnouncementPresenter g_updatePresenter = DefaultUpdatePresenter;

void ShowInformation(const ON_wString& text) { AfxMessageBox(text.Array(), MB_OK | MB_ICONINFORMATION); }
void ShowWarning(const ON_wString& text) { AfxMessageBox(text.Array(), MB_OK | MB_ICONWARNING); }

}  // namespace

// ---- headless rules ----

UpdateCheckOutcome ClassifyUpdateCheck(bool read, const UpdateCheckResult& result) {
  // The order of the tests matters. A failed read comes first, and an empty version counts as a
  // failed check even if the reply says that an update is available; the announcement flag is
  // looked at once an update is certain.
  if (!read) return UpdateCheckOutcome::Failure;
  if (result.latest_version.IsEmpty()) return UpdateCheckOutcome::CheckFailed;
  if (!result.update_available) return UpdateCheckOutcome::AlreadyLatest;
  return result.has_announcement ? UpdateCheckOutcome::ServerAnnouncement : UpdateCheckOutcome::PlainAnnouncement;
}

// Chooses the text by HTTP status, where 0 means that no answer came. So 404 gives the text for a
// failed check with its number and 503 the one for a server error. For other statuses, such as 200
// with a reply that could not be used, the result's own message is shown if there is one. A
// message that comes with status 0 or with 400 and above is not shown.
ON_wString UpdateCheckFailureText(const UpdateCheckResult& result) {
  const int status = result.status;
  if (status == 0) return Tr("err.update.no_internet", L"No network!");
  if (status >= 400 && status <= 499)
    return TrFormat("err.update.http_error_fmt", L"Failed to check updates (HTTP %d).", status);
  if (status >= 500)
    return TrFormat("err.update.server_error_fmt", L"Update server error (HTTP %d). Please try again later.", status);
  if (result.message.IsEmpty()) return Tr("err.update.check_failed", L"Failed to check updates.");
  ON_wString text = Tr("err.update.check_failed_prefix", L"Failed to check updates: ");
  text += result.message;
  return text;
}

AnnouncementInfo UpdateAnnouncementFromServer(const UpdateCheckResult& result) {
  AnnouncementInfo info;
  info.announcement_id = result.announcement_id;
  // Revisions count from 1 here, so a missing or negative one becomes 1. This value also goes into
  // the receipt.
  info.revision = std::max(1, result.revision);
  info.kind = L"update";
  info.update_version = result.latest_version;
  info.update_url = result.download_url;
  info.title = result.title;
  info.content = result.content;
  info.link_url = result.link_url;
  info.image_url = result.image_url;
  info.font_name = result.font_name;
  info.font_size = result.font_size;
  info.font_color = result.font_color;
  info.title_size = result.title_size;
  info.title_color = result.title_color;
  info.title_offset_y = result.title_offset_y;
  info.link_color = result.link_color;
  info.bg_color = result.bg_color;
  return info;
}

// Builds the announcement for an update that the server sent no text for. No announcement id is
// filled in, and OnUpdateCheckDone sends no receipt for this kind.
AnnouncementInfo DefaultUpdateAnnouncement(const UpdateCheckResult& result) {
  AnnouncementInfo info;
  info.kind = L"update";
  info.update_version = result.latest_version;
  info.update_url = result.download_url;
  info.title = TrFormat("ui.update.ann.title_fmt", L"Vorlane update, %ls", result.latest_version.Array());
  info.content = Tr("ui.update.ann.content_default",
                    L"Click \"Download update\" to download.\r\nRestart Rhino to apply the update.");
  return info;
}

// The job that StartUpdateCheck hands to the checker: it asks for the update and fetches the
// picture in the same run, so that OnUpdateCheckDone has no download to wait for. The picture is
// optional. If its download fails the bytes are cleared, but the outcome stays ServerAnnouncement
// and the text is still shown.
void RunUpdateCheck(UpdateCheckReply& reply) {
  reply.read = CheckForUpdateNow(reply.result);
  reply.imageBytes.clear();
  if (ClassifyUpdateCheck(reply.read, reply.result) != UpdateCheckOutcome::ServerAnnouncement) return;
  if (reply.result.image_url.IsEmpty()) return;
  // Too large a picture is refused before anything decodes it.
  if (!DownloadUrlBytes(PluginNetworkSettings(), reply.result.image_url, reply.imageBytes, kUpdateImageTimeoutMs,
                        kMaxAnnouncementImageBytes)
           .ok)
    reply.imageBytes.clear();
}

void SetUpdateAnnouncementPresenter(UpdateAnnouncementPresenter presenter) {
  g_updatePresenter = presenter ? presenter : DefaultUpdatePresenter;
}

void CAnimationTimelineDialog::UpdateCheckDeleter::operator()(TimelineUpdateCheck* check) const {
  if (!check) return;
  // If the dialog goes away during a check, no reply will restore the cursor, so it is done here.
  if (check->running) ::SetCursor(check->savedCursor);
  delete check;
}

// ---- the menu ----

void CAnimationTimelineDialog::OnButtonSettings() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  ShowUserMenu();
}

void CAnimationTimelineDialog::ShowUserMenu() {
  // Makes MFC use this module's state, so that resources and windows are looked up here and not in
  // the host program.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  Localization& localization = Localization::Instance();
  // Done before the list is read, so the menu shows the languages present at this moment.
  localization.Rescan();
  // Copies: a language switch rescans and rebuilds the service's list.
  const std::vector<LanguageEntry> languages = localization.Languages();
  const ON_wString current = localization.CurrentLanguage();

  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  ::AppendMenuW(menu, MF_STRING, kSettingsMenuAnnouncements,
                Tr("ui.timeline.user_menu.announcements", L"Announcements").Array());
  ::AppendMenuW(menu, MF_STRING, kSettingsMenuAdvancedAnimation,
                Tr("ui.advanced.caption", L"Advanced Animation").Array());
  ::AppendMenuW(menu, MF_STRING, kSettingsMenuTools, Tr("ui.mainpanel.caption", L"Tools").Array());
  ::AppendMenuW(menu, MF_STRING, kSettingsMenuCheckUpdate,
                Tr("ui.timeline.user_menu.check_update", L"Check update").Array());
  // If the submenu cannot be created, the other commands are still offered. Once appended, it
  // belongs to the main menu, and DestroyMenu frees both.
  if (HMENU languageMenu = ::CreatePopupMenu()) {
    for (const LanguageMenuItem& item : LanguageMenuItems(languages, current))
      ::AppendMenuW(languageMenu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED),
                    kSettingsMenuFirstLanguage + item.id - 1, item.text.Array());
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(languageMenu),
                  FormatLanguageButtonLabel(current, languages).Array());
  }
  // The menu opens at the button's lower left corner, so it needs the button's window.
  if (!HasWindow(m_btnSettings)) {
    ::DestroyMenu(menu);
    return;
  }
  CRect rect;
  m_btnSettings.GetWindowRect(&rect);
  // With TPM_RETURNCMD the choice comes back as the return value instead of a WM_COMMAND message,
  // and 0 means that the menu was dismissed or failed.
  const unsigned int chosen = static_cast<unsigned int>(
      ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, rect.left,
                       rect.bottom, 0, m_hWnd, nullptr));
  ::DestroyMenu(menu);

  switch (chosen) {
    case kSettingsMenuAnnouncements:
      // The announcements button's action: the list the user asked for.
      StartAnnouncementListFetch(true);
      return;
    case kSettingsMenuAdvancedAnimation: Panels().OpenAdvancedAnimationTab(); return;
    case kSettingsMenuTools: Panels().OpenMainPanelTab(); return;
    case kSettingsMenuCheckUpdate: StartUpdateCheck(); return;
    default: break;
  }
  if (chosen < kSettingsMenuFirstLanguage) return;
  // Undoes the numbering used when the menu was filled: the item with id 1 got
  // kSettingsMenuFirstLanguage and gives index 0. The index refers to the copy made before the
  // menu opened, so both must keep the same order.
  const size_t index = chosen - kSettingsMenuFirstLanguage;
  if (index >= languages.size() || index >= static_cast<size_t>(kLanguageMenuMaxEntries)) return;
  const ON_wString code = languages[index].code;
  // If the language cannot be set, the texts and the layout stay as they are.
  if (code.IsEmpty() || !Appearance().SetUiLanguage(code.Array())) return;
  // The texts are replaced first, so that the layout runs with the new ones in place.
  UpdateUiTexts();
  LayoutControls();
}

// ---- the update check ----

bool CAnimationTimelineDialog::UpdateCheckRunning() const { return m_updateCheck && m_updateCheck->running; }

// Starts a check unless a download or another check is under way. A running download is reported
// to the user, while a second request during a check is dropped without a message.
void CAnimationTimelineDialog::StartUpdateCheck() {
  int64_t downloaded = 0;
  int64_t total = 0;
  bool inProgress = false;
  GetUpdateDownloadState(downloaded, total, inProgress);
  if (inProgress) {
    ShowInformation(Tr("msg.update.download_in_progress", L"Update download is already in progress."));
    return;
  }
  if (!m_updateCheck) m_updateCheck.reset(new TimelineUpdateCheck);
  TimelineUpdateCheck& check = *m_updateCheck;
  // A reply that could not be posted never comes: the check is free again.
  if (check.running && check.check.DeliveryFailed()) {
    check.running = false;
    ::SetCursor(check.savedCursor);
  }
  // The reply comes back as a window message, so a dialog without a window could not receive it.
  if (check.running || !HasWindow(*this)) return;
  const HWND window = m_hWnd;
  // The reply callback captures the window handle and not the dialog, because the dialog may be
  // gone when the reply is ready. It returns false if the message could not be posted; otherwise
  // the pointer travels in WPARAM until OnUpdateCheckDone claims it.
  if (!check.check.Start(RunUpdateCheck, [window](UpdateCheckReply* reply) {
        return ::IsWindow(window) &&
               ::PostMessageW(window, kUpdateCheckDoneMessage, reinterpret_cast<WPARAM>(reply), 0) != FALSE;
      }))
    return;
  // Set after a successful start. This is still in time, because the posted reply cannot be
  // handled before this method has returned to the message loop.
  check.running = true;
  // SetCursor returns the cursor it replaces, which is kept to be put back when the check ends.
  check.savedCursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

LRESULT CAnimationTimelineDialog::OnUpdateCheckDone(WPARAM replyParam, LPARAM) {
  if (!m_updateCheck) return 0;
  // Claim turns the raw message parameter into an owned reply. A null result means that there is
  // nothing to handle, and the state of the check is left alone.
  std::unique_ptr<UpdateCheckReply> reply = m_updateCheck->check.Claim(reinterpret_cast<UpdateCheckReply*>(replyParam));
  if (!reply) return 0;
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  const UpdateCheckResult& result = reply->result;
  switch (ClassifyUpdateCheck(reply->read, result)) {
    case UpdateCheckOutcome::CheckFailed:
      ShowWarning(Tr("err.update.check_failed", L"Failed to check updates."));
      break;
    case UpdateCheckOutcome::AlreadyLatest:
      ShowInformation(Tr("msg.update.latest", L"Already the latest version."));
      break;
    case UpdateCheckOutcome::ServerAnnouncement: {
      const AnnouncementInfo info = UpdateAnnouncementFromServer(result);
      const std::shared_ptr<Gdiplus::Bitmap> image = LoadBitmapFromBytes(reply->imageBytes);
      // A receipt is sent if the user confirmed the announcement and it has a positive id. The id
      // and revision are copied into the job, since info ends with this block.
      if (g_updatePresenter(info, image, this) == IDOK && info.announcement_id > 0) {
        const int id = info.announcement_id;
        const int revision = info.revision;
        // The receipt's outcome is not used: nothing is handed back.
        m_updateCheck->acknowledge.Start(
            [id, revision](NetRequestResult& r) { r = AcknowledgeAnnouncement(PluginNetworkSettings(), id, revision); },
            [](NetRequestResult*) { return false; });
      }
      break;
    }
    case UpdateCheckOutcome::PlainAnnouncement:
      g_updatePresenter(DefaultUpdateAnnouncement(result), nullptr, this);
      break;
    case UpdateCheckOutcome::Failure: ShowWarning(UpdateCheckFailureText(result)); break;
  }
  // The running flag is cleared after the user has closed the box or dialog, so no second check
  // starts while the result is on screen. Those windows run their own message loops, which is why
  // m_updateCheck is tested again.
  if (m_updateCheck) {
    m_updateCheck->running = false;
    ::SetCursor(m_updateCheck->savedCursor);
  }
  return 0;
}

BOOL CAnimationTimelineDialog::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  // Windows asks for the cursor again on mouse movement, so the wait cursor set at the start would
  // be lost without this. TRUE ends the processing of the message.
  if (UpdateCheckRunning()) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    return TRUE;
  }
  return CRhinoUiDialog::OnSetCursor(window, hitTest, message);
}
