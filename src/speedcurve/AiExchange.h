#pragma once
// The contents of one exchange with the AI worker: the job a request thread
// is given, the request file it writes, the reply it reads back, the status
// lines the worker leaves while it runs, and the result record handed back
// to the page. Running the worker process is AiWorkerRunner; the threads of
// the running requests are AiWorkerJobs. Everything here is plain data and
// pure functions, safe on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/SpeedCurveKey.h"
#include "net/NetworkSettings.h"
#include "speedcurve/AiCurveKey.h"
#include "win_types.h"

// One curve proposal read from a reply.
struct AiReplyVariant {
  std::wstring name;             // title shown for the proposal
  std::wstring analysis;         // the worker's explanation, may be empty
  std::vector<AiCurveKey> keys;  // at least two keys, sorted by t
};

// What a request thread hands back to the page; the receiver owns it from
// the moment it is handed on.
struct AiWorkerResult {
  bool ok = false;                       // at least one proposal arrived
  std::wstring error;                    // the message to show when ok is false
  std::vector<AiReplyVariant> variants;  // at most three, in reply order
  std::uint64_t requestId = 0;           // the job's request number
};

// ---- outside texts ----

// The most characters of outside text that one entry of the AI panel holds:
// a proposal's name or analysis, a failure's text, one turn of the chat.
// Several screens of the chat box and far beyond any explanation of a curve;
// the chat lays out every turn whole at each repaint, so a longer text would
// hold up every command of the page.
inline constexpr std::size_t kAiTextCharLimit = 4000;

// The text itself when it has at most kAiTextCharLimit characters; otherwise
// its beginning and, on a line of its own, a note that it was cut and how
// long it was: kAiTextCharLimit characters in all. A bounded text passes
// unchanged, so bounding twice cuts once.
std::wstring BoundAiText(std::wstring text);

// One turn of the conversation as the request carries it.
struct AiChatTurn {
  std::wstring role;  // "user" or "assistant" (others are sent as "user")
  std::wstring text;
};

// The two kinds of request: a fresh Generate (three proposals) and Send
// changes, a revision of the edited curve (one proposal).
enum class AiRequestKind { Generate, Revision };

// Everything a request thread needs, copied when it starts: the thread never
// reads the page. The API key in `endpoint` is the user's secret: it goes
// into the request file and nowhere else (no log, no message, no chat).
struct AiRequestJob {
  HWND pageWindow = nullptr;  // where the result is posted
  std::uint64_t requestId = 0;
  std::wstring prompt;
  std::wstring revisionText;   // Send changes only
  std::wstring assistantText;  // Send changes only
  double durationSeconds = 0.0;
  std::vector<AiCurveKey> curveSamples;  // Send changes only
  std::vector<AiChatTurn> chatTurns;
  std::wstring statusPath;
  AiApiSettings endpoint;  // empty values when the server proxy is used
  std::wstring serverUrl;
  std::wstring userName;
  std::wstring deviceId;
  bool useOnline = true;
  bool useServerProxy = false;
};

// The text a failed result shows: its error, or the localized "Unknown
// error" when no record arrived (a null result) or it carries no text.
std::wstring AiResultErrorText(const AiWorkerResult* result);

// Proposals asked for and the worker's time limit of each kind.
int AiVariantsAskedFor(AiRequestKind kind);
DWORD AiTimeLimitMs(AiRequestKind kind);

// The request file: one compact JSON object in UTF-8 (see the exchange's
// description in src/speedcurve/README.md for the members and their order).
std::string BuildAiRequestJson(const std::wstring& serverUrl, const std::wstring& userName,
                               const std::wstring& deviceId, bool useOnline, bool useServerProxy,
                               const AiApiSettings& endpoint, const std::wstring& prompt,
                               const std::wstring& revisionText, const std::wstring& assistantText,
                               double durationSeconds, const std::vector<AiCurveKey>& previousCurve,
                               const std::vector<AiCurveKey>& selectedCurve, int variantsCount,
                               const std::vector<AiChatTurn>& chatTurns, const std::wstring& statusPath);

// Reads a reply into at most three proposals; false with the localized
// reason (never empty) when none was accepted. The reply's own texts (names,
// analyses, its failure text) come bounded by BoundAiText.
bool ParseAiWorkerReply(std::string_view reply, std::vector<AiReplyVariant>& variants, std::wstring& error);

// Sample points along a curve for the request: each segment is a weighted
// cubic Bezier in t and value; `budget` (clamped to 16..256) spreads points
// over the segments by their length. Fewer than two keys give none.
std::vector<AiCurveKey> ResampleCurveForPrompt(const std::vector<AiCurveKey>& keys, int budget);

// The editor's keys brought into range (t and value 0..1, slopes finite,
// weights 0..1, mode 0..2) and sampled with a budget of 96: the samples a
// Send changes request carries.
std::vector<AiCurveKey> AiCurveSamplesFromEditor(const std::vector<SpeedCurveKey>& keys);

// A proposal's keys made safe for the editor: clamped into range, non-finite
// fields replaced, sorted by t, neighbours closer than 1e-6 merged.
std::vector<SpeedCurveKey> SanitizeVariantKeys(const std::vector<AiCurveKey>& keys);

// ---- the status file ----

// The progress phases the worker reports; None for a line that names none.
enum class AiStatusPhase {
  None,
  Understand,
  Variants,
  PlanKeys,
  Validate,
  Done,
  LocalFallback,
  LocalExpert,
  Generating,
};

// The phase of a status file's text: its last non-empty line decides.
AiStatusPhase AiStatusPhaseOf(std::string_view statusText);
// The phase's localization key and English text (null for None).
const char* AiStatusPhaseKey(AiStatusPhase phase);
const wchar_t* AiStatusPhaseEnglish(AiStatusPhase phase);
// The phase's text in the current language; empty for None.
std::wstring AiStatusPhaseText(AiStatusPhase phase);
// One poll: reads the status file and finds its phase; false (phase
// untouched) when the file cannot be read or names no phase.
bool PollAiStatusPhase(const std::wstring& statusPath, AiStatusPhase& phase);
