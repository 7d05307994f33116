// The AI panel's requests: Generate (or Regenerate) and Send changes fill a
// job and hand it to the exchange's worker thread; the result comes back as
// a posted record, which the page owns from then on and frees on every path.
// A result whose number is no longer the page's is freed unread.
#include <algorithm>

#include "common/Localization.h"
#include "net/NetworkSettings.h"
#include "speedcurve/AiExchange.h"
#include "speedcurve/AiWorkerJobs.h"
#include "speedcurve/AiWorkerRunner.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "win_folders.h"
#include "win_richedit.h"

bool CSpeedCurveInspectorDialog::CheckAiEndpoint(AiEndpointSettings& endpoint) {
  NetworkSettings& settings = PluginNetworkSettings();
  ON_wString reason;
  if (settings.GetAiEndpoint(endpoint, reason)) return true;
  ShowAiNotConfigured(reason.Array());
  if (!EditAiEndpointSettings()) return false;
  if (settings.GetAiEndpoint(endpoint, reason)) return true;
  ShowAiNotConfigured(reason.Array());
  return false;
}

void CSpeedCurveInspectorDialog::OnAiGenerate() {
  if (m_ai.requestRunning || !m_ai.open) return;
  const std::wstring typed = TrimAiText(AiPromptText());
  if (m_ai.sendChangesAvailable) {
    // Regenerate: the typed text, else the same description, asked afresh.
    if (!typed.empty()) m_ai.conversationPrompt = typed;
    m_ai.conversationPrompt = TrimAiText(m_ai.conversationPrompt);
    if (m_ai.conversationPrompt.empty()) return;
    m_ai.chat.Clear();
    m_ai.versions.Clear();
    RefillAiVersionList();
    AddAiChatTurn(true, m_ai.conversationPrompt, false, false);
    SetAiPromptText(L"");
    m_ai.sendChangesAvailable = false;
  } else {
    if (typed.empty()) return;
    m_ai.conversationPrompt = typed;
    AddAiChatTurn(true, typed, false, false);
    SetAiPromptText(L"");
  }
  StartAiRequest(AiRequestKind::Generate, std::wstring());
}

void CSpeedCurveInspectorDialog::OnAiSendChanges() {
  if (m_ai.requestRunning || !m_ai.open || !m_ai.sendChangesAvailable) return;
  const std::wstring revision = TrimAiText(AiPromptText());
  if (revision.empty()) return;
  m_ai.conversationPrompt = TrimAiText(m_ai.conversationPrompt);
  if (m_ai.conversationPrompt.empty()) return;
  StartAiRequest(AiRequestKind::Revision, revision);
}

void CSpeedCurveInspectorDialog::StartAiRequest(AiRequestKind kind, const std::wstring& revision) {
  NetworkSettings& settings = PluginNetworkSettings();
  const bool useServerProxy = settings.UseServerProxy();
  AiEndpointSettings endpoint;
  if (!useServerProxy && !CheckAiEndpoint(endpoint)) return;
  if (kind == AiRequestKind::Revision) {
    AddAiChatTurn(true, revision, false, false);
    SetAiPromptText(L"");
  }
  // The request start: the cards go, the busy display begins.
  m_ai.variants.clear();
  m_ai.selectedVariant = 0;
  m_ai.cardsAvailable = false;
  UpdateAiVariantTooltips();
  InvalidateAiCards();
  m_ai.requestRunning = true;
  SetAiMarquee(true);
  UpdateAiButtons();
  RedrawAiPage();
  const double duration = std::max(0.0, GetRangeEnd() - GetRangeStart());
  BeginAiThinking(MakeAiStatusFilePath(), AiStatusPhaseText(AiStatusPhase::Understand));
  const std::uint64_t requestId = m_ai.BeginRequest();

  AiRequestJob job;
  job.pageWindow = m_hWnd;
  job.requestId = requestId;
  job.prompt = m_ai.conversationPrompt;
  if (kind == AiRequestKind::Revision) {
    job.revisionText = revision;
    job.assistantText = m_ai.chat.NewestAssistantText();
    job.curveSamples = AiCurveSamplesFromEditor(m_keys.Keys());
  }
  job.durationSeconds = duration;
  job.chatTurns = m_ai.chat.Collect();
  job.statusPath = m_ai.statusPath;
  if (!useServerProxy) job.endpoint = AiApiSettings{endpoint.baseUrl, endpoint.model, endpoint.apiKey};
  job.serverUrl = settings.ServerUrl();
  job.userName = settings.UserName();
  job.deviceId = settings.DeviceId();
  job.useOnline = true;
  job.useServerProxy = useServerProxy;
  // The post hands the record to the page; when the window is gone the
  // thread keeps it and frees it.
  m_aiJobs->Start(kind, std::move(job), [](HWND page, AiWorkerResult* result) {
    return ::IsWindow(page) && ::PostMessageW(page, kAiResultMessage, reinterpret_cast<WPARAM>(result), 0) != FALSE;
  });
}

LRESULT CSpeedCurveInspectorDialog::OnAiResult(WPARAM wParam, LPARAM) {
  std::unique_ptr<AiWorkerResult> result;
  if (wParam) {
    result = m_aiJobs->Claim(reinterpret_cast<AiWorkerResult*>(wParam));
    // A pointer none of this page's requests posted is not the page's to read or free.
    if (!result) return 0;
    if (!m_ai.IsCurrent(result->requestId)) return 0;  // abandoned or superseded: freed unread
  } else if (!m_ai.requestRunning) {
    return 0;  // no record and nothing awaited
  }
  SetAiMarquee(false);
  if (result && result->ok) {
    SetAiThinkingPhase(AiStatusPhaseText(AiStatusPhase::Done));
    std::vector<AiVariant> proposals;
    for (AiReplyVariant& variant : result->variants) {
      if (proposals.size() >= kAiVariantLimit) break;
      proposals.push_back(
          AiVariant{std::move(variant.name), std::move(variant.analysis), SanitizeVariantKeys(variant.keys)});
    }
    const bool any = m_ai.TakeProposals(std::move(proposals));
    UpdateAiVariantTooltips();
    if (!any) {
      AddAiChatTurn(
          false,
          Tr(L"speedcurve.ai.err.no_usable_curve", L"AI did not return a usable curve. Please try another description.")
              .Array(),
          true, false);
      m_ai.sendChangesAvailable = false;
    } else {
      SelectAiVariant(0, true);
    }
    EndAiThinking(true);
  } else {
    // A failure, or no record at all: the request failed either way.
    m_ai.DropProposals();
    const std::wstring error = result ? result->error : std::wstring();
    AddAiChatTurn(false, error.empty() ? Tr(L"speedcurve.err.unknown", L"Unknown error").Array() : error, true, false);
    UpdateAiVariantTooltips();
    EndAiThinking(false);
  }
  UpdateAiButtons();
  InvalidateAiCards();
  RedrawAiPage();
  return 0;
}

void CSpeedCurveInspectorDialog::PollAiStatusFile() {
  if (m_ai.statusPath.empty()) return;
  AiStatusPhase phase = AiStatusPhase::None;
  if (PollAiStatusPhase(m_ai.statusPath, phase)) SetAiThinkingPhase(AiStatusPhaseText(phase));
}

void CSpeedCurveInspectorDialog::DeleteAiStatusFile() {
  if (m_ai.statusPath.empty()) return;
  ::DeleteFileW(m_ai.statusPath.c_str());
  m_ai.statusPath.clear();
}

int CSpeedCurveInspectorDialog::RunningAiJobCount() const { return m_aiJobs->RunningCount(); }
