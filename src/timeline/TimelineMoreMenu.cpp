// The header's side buttons (announcements, theme, history hint), the "..."
// menu of what the layout moved out of the header, and the second action of
// three icon buttons on a right click.
#include <vector>

#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "rh_app.h"
#include "rh_doc.h"
#include "rh_get.h"
#include "timeline/AnimationTimelineDialog.h"
#include "timeline/TimelineDialogWindows.h"
#include "timeline/TimelineLanguageMenu.h"
#include "animation/HistoryHintService.h"
#include "common/PanelService.h"
#include "timeline/TimelineTheme.h"
#include "timeline/TimelineMenuRules.h"
#include "widgets/ThemePalette.h"

namespace {

// HasWindow comes first, so IsWindowEnabled is not asked of a control that has no window.
bool IsEnabledWindow(const CWnd& w) { return HasWindow(w) && w.IsWindowEnabled(); }

// Asks for a frame number on the command line; false when the user gives none.
bool PromptForFrame(const ON_wString& prompt, int defaultFrame, int lowerLimit, int& frame) {
  CRhinoGetInteger get;
  get.SetCommandPrompt(prompt.Array());
  get.SetDefaultInteger(defaultFrame);
  get.SetLowerLimit(lowerLimit);
  get.SetUpperLimit(timeline::kFramePromptUpperLimit);
  // Any other result leaves frame untouched, so callers use it only after true.
  if (get.GetInteger() != CRhinoGet::number) return false;
  frame = get.Integer();
  return true;
}

}  // namespace

void CAnimationTimelineDialog::OnButtonAnnouncements() {
  // Makes this DLL's MFC module state current until the function returns, so resources are looked
  // up in this module and not in the host.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  StartAnnouncementListFetch(true);
}

void CAnimationTimelineDialog::OnButtonTheme() {
  // The same value goes to SetThemeMode and WriteTimelineTheme, and ApplyTheme comes last so that
  // it runs with the new mode already set.
  const int mode = timeline::NextThemeMode(GetThemeMode());
  SetThemeMode(mode);
  WriteTimelineTheme(mode);
  ApplyTheme();
}

void CAnimationTimelineDialog::OnButtonHistoryHint() {
  // The new state is the opposite of the setting, not of the button's check mark; the button is
  // then set from it, which brings the two back in step.
  const bool on = !PluginSettings::Instance().IsHistoryHintEnabled();
  HistoryHint().SetHistoryHintEnabled(on);
  if (HasWindow(m_btnHistoryHint)) m_btnHistoryHint.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  UpdateToolbarState();
  if (HasWindow(m_btnHistoryHint)) {
    m_btnHistoryHint.Invalidate(TRUE);
    // Paints the button at once; Invalidate alone would leave it to a later paint message.
    m_btnHistoryHint.UpdateWindow();
  }
}

void CAnimationTimelineDialog::OnButtonMore() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;

  timeline::MoreMenuFacts facts;
  // Both arrays use the same group order, and 5 is the size of MoreMenuFacts::overflow. A new
  // group needs this count, that array and MoreMenuItems changed together.
  for (int i = 0; i < 5; ++i) facts.overflow[i] = m_overflow[i];
  facts.startFieldEnabled = IsEnabledWindow(m_startField);
  facts.endFieldEnabled = IsEnabledWindow(m_endField);
  facts.experimentalEnabled = IsEnabledWindow(m_btnExperimental);
  facts.announcementsEnabled = IsEnabledWindow(m_btnAnnouncements);
  facts.exportEnabled = IsEnabledWindow(m_btnExport);
  const std::vector<LanguageEntry> languages = Localization::Instance().Languages();
  facts.anyLanguageInstalled = !languages.empty();
  const int startFrame = HasWindow(m_startField) ? m_startField.GetValue() : 1;
  const int endFrame = HasWindow(m_endField) ? m_endField.GetValue() : 2;

  for (const timeline::MoreMenuItem& item : timeline::MoreMenuItems(facts)) {
    ON_wString text;
    switch (item.id) {
      case timeline::kMoreMenuStartFrame:
        // The translated text serves as the format and is given one int, so a translation has to
        // keep a single integer placeholder.
        text.Format(TrFormatString("ui.timeline.start_frame_with_value", L"Start frame: %d").Array(), startFrame);
        break;
      case timeline::kMoreMenuEndFrame:
        text.Format(TrFormatString("ui.timeline.end_frame_with_value", L"End frame: %d").Array(), endFrame);
        break;
      case timeline::kMoreMenuExperimental: text = Tr("ui.timeline.advanced_anim", L"Experimental"); break;
      case timeline::kMoreMenuLanguage:
        text = FormatLanguageButtonLabel(Localization::Instance().CurrentLanguage(), languages);
        break;
      case timeline::kMoreMenuAnnouncements: text = Tr("ui.timeline.announcement", L"Announcements/Updates"); break;
      case timeline::kMoreMenuAdvancedAnimation: text = Tr("ui.advanced.caption", L"Advanced Animation"); break;
      case timeline::kMoreMenuTools: text = Tr("ui.mainpanel.caption", L"Tools"); break;
      case timeline::kMoreMenuCheckUpdate: text = Tr("ui.timeline.user_menu.check_update", L"Check update"); break;
      case timeline::kMoreMenuExport: text = Tr("ui.timeline.export_abc", L"Export ABC"); break;
      // Skips the AppendMenu below, so an id without a case here adds no blank item.
      default: continue;
    }
    menu.AppendMenu(MF_STRING | (item.greyed ? MF_GRAYED : 0u), item.id, text.Array());
  }

  // Without the button's window the anchor stays at 0, 0 and the menu opens at the screen's
  // origin.
  CRect anchor(0, 0, 0, 0);
  if (HasWindow(m_btnMore)) m_btnMore.GetWindowRect(&anchor);
  // TPM_RETURNCMD hands back the chosen id, or 0 when the menu is dismissed, for the switch below.
  // The choice does not arrive as WM_COMMAND, where the ids 1 and 2 would mean IDOK and IDCANCEL
  // to a dialog.
  const unsigned command = static_cast<unsigned>(
      menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, anchor.left, anchor.bottom, this));
  // The choice is already copied, so the menu can go before the commands run, some of which wait
  // for input on the command line.
  menu.DestroyMenu();

  switch (command) {
    case timeline::kMoreMenuStartFrame: {
      if (!HasWindow(m_startField)) break;
      // Read again after the menu closes, so the prompt's default is the field's present value and
      // not the one formatted into the item.
      const int start = m_startField.GetValue();
      const int end = HasWindow(m_endField) ? m_endField.GetValue() : 2;
      int frame = 0;
      if (PromptForFrame(Tr("prompt.start_frame", L"Start frame"), start, 1, frame)) ApplyFrameRange(frame, end, true);
      break;
    }
    case timeline::kMoreMenuEndFrame: {
      if (!HasWindow(m_endField)) break;
      const int start = HasWindow(m_startField) ? m_startField.GetValue() : 1;
      const int end = m_endField.GetValue();
      int frame = 0;
      // The lower limit keeps the end after the start: with a start of 24 the prompt takes 25 and
      // up. A cancelled prompt leaves the range as it was.
      if (PromptForFrame(Tr("prompt.end_frame", L"End frame"), end, timeline::EndFramePromptLowerLimit(start), frame))
        ApplyFrameRange(start, frame, true);
      break;
    }
    case timeline::kMoreMenuExperimental: OnButtonExperimental(); break;
    case timeline::kMoreMenuAnnouncements: OnButtonAnnouncements(); break;
    case timeline::kMoreMenuExport: OnButtonExportAbc(); break;
    case timeline::kMoreMenuLanguage: ShowLanguageMenu(); break;
    case timeline::kMoreMenuAdvancedAnimation: Panels().OpenAdvancedAnimationTab(); break;
    case timeline::kMoreMenuTools: Panels().OpenMainPanelTab(); break;
    case timeline::kMoreMenuCheckUpdate: StartUpdateCheck(); break;
    default: break;
  }
}

LRESULT CAnimationTimelineDialog::OnIconButtonRightClick(WPARAM controlId, LPARAM) {
  switch (controlId) {
    case 3111: {
      Panels().OpenMainPanelTab();
      Panels().ShowMainPanelPage(1);
      break;
    }
    case 3096: ApplyDefaultViewRange(); break;
    case 3106: {
      CRhinoDoc* doc = RhinoApp().ActiveDoc();
      // RunScript is given the document's serial number, so without an active document there is
      // nothing to run it on.
      if (!doc) break;
      if (!RhinoApp().RunScript(doc->RuntimeSerialNumber(), L"_XYZK", 0))
        RhinoApp().Print(
            L"%ls", Tr("err.timeline.toggle_axis_failed", L"[Timeline] Failed to toggle axis visibility.\n").Array());
      // Runs after a failed script too, since the condition above covers only the message.
      UpdateToolbarState();
      break;
    }
    default: break;
  }
  return 0;
}
