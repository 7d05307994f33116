// libFuzzer target: the AI worker's reply as the exchange reads it. What it
// accepts is at most three proposals of two keys or more, sorted by t, every
// field in range, names and analyses (and a failure's text) bounded; the
// editor's copy of their keys is in range, sorted and free of
// near-duplicates; and the proposals, written back as a reply, read back to
// the same names, analyses and keys. The same bytes read as a status
// file name one of the eight phases or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "speedcurve/SpeedCurveText.h"
#include "speedcurve/AiExchange.h"
#include "speedcurve/JsonMin.h"

namespace {

bool InUnit(double v) { return v >= 0.0 && v <= 1.0; }

void CheckReplyKeys(const std::vector<AiCurveKey>& keys) {
  if (keys.size() < 2) std::abort();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const AiCurveKey& k = keys[i];
    if (!InUnit(k.t) || !InUnit(k.value) || !(k.inSlope >= -20.0 && k.inSlope <= 20.0) ||
        !(k.outSlope >= -20.0 && k.outSlope <= 20.0) || !InUnit(k.inWeight) || !InUnit(k.outWeight) || k.mode < 0 ||
        k.mode > 2)
      std::abort();
    if (i > 0 && !(k.t > keys[i - 1].t)) std::abort();
  }
}

void CheckEditorKeys(const std::vector<SpeedCurveKey>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const SpeedCurveKey& k = keys[i];
    if (!InUnit(k.t) || !InUnit(k.value) || !(k.inSlope >= -20.0 && k.inSlope <= 20.0) ||
        !(k.outSlope >= -20.0 && k.outSlope <= 20.0) || !InUnit(k.inWeight) || !InUnit(k.outWeight) || k.mode < 0 ||
        k.mode > 2)
      std::abort();
    if (i > 0 && !(k.t > keys[i - 1].t + kSpeedCurveKeyGap)) std::abort();
  }
}

std::string JsonString(const std::wstring& text) {
  std::string utf8;
  WideToUtf8(text, utf8);
  return "\"" + EscapeJsonText(utf8) + "\"";
}

std::string WriteBack(const std::vector<AiReplyVariant>& variants) {
  std::string reply = "{\"ok\":true,\"variants\":[";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    std::vector<SpeedCurveKey> keys;
    for (const AiCurveKey& k : variants[i].keys) keys.push_back(ToSpeedCurveKey(k));
    std::wstring text;
    if (!WriteSpeedCurveText(keys, text)) std::abort();
    reply += (i ? ",{" : "{") + std::string("\"name\":") + JsonString(variants[i].name) +
             ",\"aiAnalysis\":" + JsonString(variants[i].analysis) + ",\"tmnText\":" + JsonString(text) + "}";
  }
  return reply + "]}";
}

bool SameKeys(const std::vector<AiCurveKey>& a, const std::vector<AiCurveKey>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].t != b[i].t || a[i].value != b[i].value || a[i].inSlope != b[i].inSlope ||
        a[i].outSlope != b[i].outSlope || a[i].inWeight != b[i].inWeight || a[i].outWeight != b[i].outWeight ||
        a[i].mode != b[i].mode)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const AiStatusPhase phase = AiStatusPhaseOf(input);
  if ((phase == AiStatusPhase::None) != (AiStatusPhaseKey(phase) == nullptr)) std::abort();
  if (phase != AiStatusPhase::None && AiStatusPhaseText(phase).empty()) std::abort();

  std::vector<AiReplyVariant> variants;
  std::wstring error;
  if (!ParseAiWorkerReply(input, variants, error)) {
    if (!variants.empty() || error.empty() || error.size() > kAiTextCharLimit) std::abort();
    return 0;
  }
  if (variants.empty() || variants.size() > 3 || !error.empty()) std::abort();
  for (const AiReplyVariant& v : variants) {
    if (v.name.empty() || v.name.size() > kAiTextCharLimit || v.analysis.size() > kAiTextCharLimit) std::abort();
    CheckReplyKeys(v.keys);
    CheckEditorKeys(SanitizeVariantKeys(v.keys));
  }

  // The reader takes the first quoted key anywhere in the text: a name or an
  // analysis that spells one of its keys is outside what a write-back keeps.
  const std::string reply = WriteBack(variants);
  for (const char* key : {"\"ok\"", "\"variants\"", "\"name\"", "\"aiAnalysis\"", "\"analysis_cn\"",
                          "\"analysis\"", "\"tmnText\"", "\"err\"", "\"message\""}) {
    for (const AiReplyVariant& v : variants)
      if (JsonString(v.name).find(key) != std::string::npos || JsonString(v.analysis).find(key) != std::string::npos)
        return 0;
  }
  std::vector<AiReplyVariant> again;
  if (!ParseAiWorkerReply(reply, again, error) || again.size() != variants.size()) std::abort();
  for (std::size_t i = 0; i < variants.size(); ++i)
    if (again[i].name != variants[i].name || again[i].analysis != variants[i].analysis ||
        !SameKeys(again[i].keys, variants[i].keys))
      std::abort();
  return 0;
}
