/*
 * Supplies the number of variants and the time limit for each kind of AI request; the remaining
 * functions ignore their input and return empty, None, null or false.
 */
#include "speedcurve/ai/AiExchange.h"

int AiVariantsAskedFor(AiRequestKind kind) { return kind == AiRequestKind::Generate ? 3 : 1; }
// Milliseconds: four minutes for Generate, which asks for three variants, and three minutes for
// other kinds.
DWORD AiTimeLimitMs(AiRequestKind kind) { return kind == AiRequestKind::Generate ? 240000 : 180000; }

std::string BuildAiRequestJson(const std::wstring&, const std::wstring&, const std::wstring&, bool, bool,
                               const AiApiSettings&, const std::wstring&, const std::wstring&, const std::wstring&,
                               double, const std::vector<AiCurveKey>&, const std::vector<AiCurveKey>&, int,
                               const std::vector<AiChatTurn>&, const std::wstring&) {
  return std::string();
}

// Both outputs are cleared, so nothing from an earlier call remains and false comes with an empty
// error text.
bool ParseAiWorkerReply(std::string_view, std::vector<AiReplyVariant>& variants, std::wstring& error) {
  variants.clear();
  error.clear();
  return false;
}

std::vector<AiCurveKey> ResampleCurveForPrompt(const std::vector<AiCurveKey>&, int) { return {}; }
std::vector<AiCurveKey> AiCurveSamplesFromEditor(const std::vector<SpeedCurveKey>&) { return {}; }
std::vector<SpeedCurveKey> SanitizeVariantKeys(const std::vector<AiCurveKey>&) { return {}; }

AiStatusPhase AiStatusPhaseOf(std::string_view) { return AiStatusPhase::None; }
// The result is null, not an empty string, so it must be checked before being used as text.
const char* AiStatusPhaseKey(AiStatusPhase) { return nullptr; }
const wchar_t* AiStatusPhaseEnglish(AiStatusPhase) { return nullptr; }
std::wstring AiStatusPhaseText(AiStatusPhase) { return std::wstring(); }
// The phase argument is left untouched, so the caller's previous value stays in place.
bool PollAiStatusPhase(const std::wstring&, AiStatusPhase&) { return false; }
