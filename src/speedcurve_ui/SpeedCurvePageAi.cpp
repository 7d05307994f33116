// The AI assistant panel of the speed-curve page: the chat transcript in its
// rich edit, the buttons and card tooltips, choosing a proposal or a version,
// and the thinking line. The state is AiPanelState (headless); requests and
// results are in SpeedCurvePageAiRequest.cpp, the endpoint menu and prompts
// in SpeedCurvePageAiSettings.cpp.
#include "common/Localization.h"
#include "speedcurve/AiWorkerJobs.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "widgets/ThemePalette.h"
#include "win_richedit.h"

namespace {

// Changes go into m_ai first and the controls are then redrawn from it: the chat is rebuilt whole
// when its model reports a change, and the buttons, tooltips and version list are refreshed from
// the same state. Picking a proposal or a stored version puts its keys on the page, shows its
// analysis and refills the version list, then repaints. BeginAiThinking and EndAiThinking bracket
// a request and share the status path and the poll timer. Controls are checked for a live window
// before use, so the state can also change while they do not exist.
constexpr wchar_t kHistoryArrowOpen = 0x25BC;    // ▼
// Both arrows are single UTF-16 units because OnAiHistoryToggle passes them through %c.
constexpr wchar_t kHistoryArrowClosed = 0x25B6;  // ▶

}  // namespace

// A missing prompt control reads as empty text, which the callers treat as no input.
std::wstring CSpeedCurveInspectorDialog::AiPromptText() const {
  if (!::IsWindow(m_aiPrompt.m_hWnd)) return std::wstring();
  CString text;
  m_aiPrompt.GetWindowText(text);
  return text.GetString();
}

void CSpeedCurveInspectorDialog::SetAiPromptText(const wchar_t* text) {
  if (::IsWindow(m_aiPrompt.m_hWnd)) m_aiPrompt.SetWindowText(text);
}

void CSpeedCurveInspectorDialog::RedrawAiPage() {
  if (!HasWindow()) return;
  CRect client;
  GetClientRect(&client);
  LayoutControls(client.Width(), client.Height());
  // RDW_UPDATENOW paints before the call returns, so the new layout shows even if the caller goes
  // on working.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CSpeedCurveInspectorDialog::InvalidateAiCards() {
  for (CButton& card : m_aiCards)
    if (::IsWindow(card.m_hWnd)) card.Invalidate(FALSE);
}

void CSpeedCurveInspectorDialog::SetAiMarquee(bool running) {
  if (::IsWindow(m_aiProgress.m_hWnd)) m_aiProgress.SendMessage(PBM_SETMARQUEE, running ? 1 : 0, running ? 30 : 0);
}

// ---- the transcript ----

void CSpeedCurveInspectorDialog::AddAiChatTurn(bool isUser, const std::wstring& text, bool isError, bool isNotice) {
  if (m_ai.chat.Add(isUser, text, isError, isNotice)) RenderAiChat();
}

void CSpeedCurveInspectorDialog::RenderAiChat() {
  if (!::IsWindow(m_aiChat.m_hWnd)) return;
  const ThemeControlPalette& palette = GetThemeControlPalette();
  const AiChatColors colors =
      ChooseAiChatColors(GetThemeMode() == kThemeModeDark, palette[kThemeFieldBackground], palette[kThemeText]);
  m_aiChat.SendMessage(EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(colors.background));
  // Writable only for the refill; read-only is set again below so that the user cannot type into
  // the transcript.
  m_aiChat.SendMessage(EM_SETREADONLY, FALSE, 0);
  // Painting stays off while the text is cleared and rebuilt, which avoids flicker. An early
  // return added below would leave the control frozen and writable.
  m_aiChat.SendMessage(WM_SETREDRAW, FALSE, 0);
  m_aiChat.SetWindowText(L"");
  for (const AiChatEntry& turn : m_ai.chat.Turns()) {
    const AiChatParagraph p = LayoutAiChatTurn(turn, colors);
    PARAFORMAT2 para;
    // The control reads only the fields named in the mask, so the unset ones do no harm; a further
    // field needs its flag here.
    para.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_SPACEBEFORE | PFM_SPACEAFTER;
    para.wAlignment = p.rightAligned ? PFA_RIGHT : PFA_LEFT;
    para.dxStartIndent = p.startIndent;
    para.dxRightIndent = p.rightIndent;
    para.dySpaceBefore = p.spaceBefore;
    para.dySpaceAfter = p.spaceAfter;
    // Every turn names its background: without it a turn after a user
    // bubble would take the bubble's colour from the text before it.
    CHARFORMAT2W chars;
    chars.dwMask = CFM_COLOR | CFM_BACKCOLOR;
    chars.crTextColor = p.textColor;
    chars.crBackColor = p.backColor;
    // CFE_AUTOBACKCOLOR makes the control ignore crBackColor and use its own background.
    chars.dwEffects = p.hasBackColor ? 0 : CFE_AUTOBACKCOLOR;
    // The empty selection at the end makes both formats apply to the text inserted next, so they
    // are set before EM_REPLACESEL. The loop adds no paragraph break itself; turns are separated
    // only by what p.text contains.
    const int end = m_aiChat.GetWindowTextLength();
    m_aiChat.SetSel(end, end);
    m_aiChat.SetParaFormat(para);
    m_aiChat.SetSelectionCharFormat(chars);
    m_aiChat.SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(p.text.c_str()));
  }
  m_aiChat.SendMessage(EM_SETREADONLY, TRUE, 0);
  const int end = m_aiChat.GetWindowTextLength();
  m_aiChat.SetSel(end, end);
  // Posted, not sent, so that the scroll happens after redrawing is switched on again.
  m_aiChat.PostMessage(EM_SCROLLCARET, 0, 0);
  m_aiChat.SendMessage(WM_SETREDRAW, TRUE, 0);
  m_aiChat.Invalidate(TRUE);
}

void CSpeedCurveInspectorDialog::ShowAiAnalysis(const std::wstring& analysis) {
  if (m_ai.chat.ShowAnalysis(analysis)) RenderAiChat();
}

// ---- buttons and tooltips ----

void CSpeedCurveInspectorDialog::UpdateAiButtons() {
  if (::IsWindow(m_aiGenerate.m_hWnd))
    m_aiGenerate.SetWindowText(m_ai.sendChangesAvailable ? Tr(L"speedcurve.ai.btn.regen", L"Regenerate").Array()
                                                         : Tr(L"speedcurve.ai.btn.generate", L"Generate").Array());
  // Trimmed just as OnAiGenerate and OnAiSendChanges trim it, so text they would ignore does not
  // enable a button.
  const bool hasInput = !TrimAiText(AiPromptText()).empty();
  if (::IsWindow(m_aiSendChanges.m_hWnd)) {
    if (m_ai.sendChangesAvailable) {
      m_aiSendChanges.ShowWindow(m_ai.open ? SW_SHOW : SW_HIDE);
      m_aiSendChanges.EnableWindow(!m_ai.requestRunning && hasInput && !m_ai.conversationPrompt.empty());
    } else {
      m_aiSendChanges.ShowWindow(SW_HIDE);
      m_aiSendChanges.EnableWindow(FALSE);
    }
  }
  // Regenerate needs no typed text, as OnAiGenerate falls back to the earlier description. With
  // proposals present, an empty prompt and no request running, Regenerate is enabled while Send
  // changes is not.
  if (::IsWindow(m_aiGenerate.m_hWnd))
    m_aiGenerate.EnableWindow(!m_ai.requestRunning && (m_ai.sendChangesAvailable || hasInput));
}

void CSpeedCurveInspectorDialog::UpdateAiVariantTooltips() {
  if (!::IsWindow(m_tooltip.m_hWnd)) return;
  for (int i = 0; i < 3; ++i) {
    if (!::IsWindow(m_aiCards[i].m_hWnd)) continue;
    const std::wstring fallback = TrFormat(L"speedcurve.ai.variant_fmt", L"Variant %d", i + 1).Array();
    m_tooltip.UpdateTipText(AiCardTooltip(m_ai, i, fallback).c_str(), &m_aiCards[i]);
  }
}

void CSpeedCurveInspectorDialog::OnAiPromptChanged() { UpdateAiButtons(); }

// ---- proposals and versions ----

void CSpeedCurveInspectorDialog::PutAiKeysOnPage(const std::vector<SpeedCurveKey>& keys) {
  // The keys must not be empty, because front() is read below; both callers return early on an
  // empty list.
  m_keys.Assign(keys, 0);
  // Sorting can move the first key to another index, so it is reselected by its time and value.
  m_keys.SortKeysAndReselect(keys.front().t, keys.front().value);
  OnCurveEdited();
}

void CSpeedCurveInspectorDialog::SelectAiVariant(int index, bool recordInHistory) {
  if (!m_ai.CanSelectVariant(index)) return;
  m_ai.selectedVariant = index;
  // A reference into m_ai.variants, read until ShowAiAnalysis below; nothing in between may
  // replace the proposals.
  const AiVariant& variant = m_ai.variants[static_cast<size_t>(index)];
  if (variant.keys.empty()) return;
  PutAiKeysOnPage(variant.keys);
  if (recordInHistory) {
    m_ai.versions.Record(AiVersion{TrFormat(L"speedcurve.ai.variant_fmt", L"Variant %d", index + 1).Array(),
                                   variant.analysis, variant.keys});
    // Set right before the refill, which needs it to select the new version's row and then clears
    // it.
    m_ai.suppressVersionNotify = true;
    RefillAiVersionList();
  }
  ShowAiAnalysis(variant.analysis);
  InvalidateAiCards();
  if (::IsWindow(m_editor.m_hWnd)) {
    m_editor.Invalidate(FALSE);
    m_editor.UpdateWindow();
    m_editor.SetFocus();
  }
  if (HasWindow()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CSpeedCurveInspectorDialog::OnAiCard1() { SelectAiVariant(0, true); }
void CSpeedCurveInspectorDialog::OnAiCard2() { SelectAiVariant(1, true); }
void CSpeedCurveInspectorDialog::OnAiCard3() { SelectAiVariant(2, true); }

void CSpeedCurveInspectorDialog::SelectAiVersion(int index) {
  // Select comes first, since the refill below highlights whatever Selected() returns. Going back
  // to a stored version records no new one.
  if (!m_ai.versions.Select(index)) return;
  const AiVersion& version = m_ai.versions.Versions()[static_cast<size_t>(index)];
  if (version.keys.empty()) return;
  PutAiKeysOnPage(version.keys);
  ShowAiAnalysis(version.analysis);
  m_ai.suppressVersionNotify = true;
  RefillAiVersionList();
  // Unlike SelectAiVariant, this leaves the focus alone, so the user can keep moving through the
  // version list.
  if (::IsWindow(m_editor.m_hWnd)) {
    m_editor.Invalidate(FALSE);
    m_editor.UpdateWindow();
  }
  if (HasWindow()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CSpeedCurveInspectorDialog::RefillAiVersionList() {
  if (::IsWindow(m_aiHistoryList.m_hWnd)) {
    m_aiHistoryList.ResetContent();
    // Rows keep the order of Versions(), because OnAiHistorySelChange passes the row number on as
    // the version index.
    for (const AiVersion& version : m_ai.versions.Versions()) m_aiHistoryList.AddString(version.title.c_str());
    // Without the flag the list is refilled with no row selected, as when OnAiGenerate clears the
    // versions.
    if (m_ai.suppressVersionNotify && m_ai.versions.IsValid(m_ai.versions.Selected()))
      m_aiHistoryList.SetCurSel(m_ai.versions.Selected());
  }
  // Cleared even when the list does not exist; a flag left set would make OnAiHistorySelChange
  // ignore the user's next pick.
  m_ai.suppressVersionNotify = false;
}

void CSpeedCurveInspectorDialog::OnAiHistoryToggle() {
  m_ai.historyExpanded = !m_ai.historyExpanded;
  if (::IsWindow(m_aiHistoryToggle.m_hWnd))
    m_aiHistoryToggle.SetWindowText(TrFormat(L"speedcurve.ai.version_history.toggle_fmt", L"Version history %c",
                                             m_ai.historyExpanded ? kHistoryArrowOpen : kHistoryArrowClosed)
                                        .Array());
  RedrawAiPage();
}

void CSpeedCurveInspectorDialog::OnAiHistorySelChange() {
  if (m_ai.suppressVersionNotify || !::IsWindow(m_aiHistoryList.m_hWnd)) return;
  const int selection = m_aiHistoryList.GetCurSel();
  if (selection != LB_ERR) SelectAiVersion(selection);
}

// ---- the thinking line ----

void CSpeedCurveInspectorDialog::BeginAiThinking(const std::wstring& statusPath, const std::wstring& firstPhase) {
  // Deletes the file of the previous path, so it must run before the new path is stored.
  DeleteAiStatusFile();
  m_ai.statusPath = statusPath;
  m_ai.chat.ResetThinking();
  SetAiThinkingPhase(firstPhase);
  if (m_aiStatusTimer && HasWindow()) KillTimer(m_aiStatusTimer);
  // Zero means no timer is running, which is what EndAiThinking tests.
  m_aiStatusTimer = HasWindow() ? SetTimer(kAiStatusTimerId, kAiStatusPollMs, nullptr) : 0;
}

void CSpeedCurveInspectorDialog::SetAiThinkingPhase(const std::wstring& phase) {
  if (m_ai.chat.SetPhase(phase, Tr(L"speedcurve.ai.thinking.status_prefix", L"Thinking: ").Array())) RenderAiChat();
}

// Also fine with no request running: an empty status path and a zero timer are skipped. The Done
// phase is set before ResetThinking, while the thinking line is still tracked.
void CSpeedCurveInspectorDialog::EndAiThinking(bool success) {
  if (success) SetAiThinkingPhase(Tr(L"speedcurve.ai.thinking.phase.done", L"Done").Array());
  if (m_aiStatusTimer) {
    if (HasWindow()) KillTimer(m_aiStatusTimer);
    m_aiStatusTimer = 0;
  }
  DeleteAiStatusFile();
  m_ai.chat.ResetThinking();
}

// ---- opening and closing ----

void CSpeedCurveInspectorDialog::CloseAiConversation() {
  // A running worker is stopped; a result already on its way is dropped by
  // its number.
  m_aiJobs->CancelAll();
  EndAiThinking(false);
  m_ai.Abandon();
  SetAiMarquee(false);
  SetAiPromptText(L"");
  // Drawn after Abandon so that the chat and the tooltips show the state it leaves.
  RenderAiChat();
  UpdateAiVariantTooltips();
}
