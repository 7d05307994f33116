/*
 * Turns the text of environment variables into small levels and keeps most answers in g_state, one
 * byte per channel. DiagLevel calls Resolve only while that byte is 0; Resolve has ReadLevel fetch
 * the text, and DiagValueLevel applies the row's rule without touching the environment itself.
 * Kept bytes hold the level plus one, which leaves 0 free to mean that nothing is kept.
 * ScopedDiagChannel writes the same bytes, so its level wins over the environment, and a row that
 * follows another sees that row's override too.
 */
#include "common/DiagnosticChannels.h"

#include <cctype>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "on_string.h"
#include "win_env.h"

namespace {

using R = DiagRule;
constexpr DiagReading kOnce = DiagReading::Once;
constexpr DiagReading kEachUse = DiagReading::EachUse;
constexpr Diag kNone = Diag::Count;

// The switches, in the order of `Diag`. Each keeps the rule and the reading
// time its users rely on: most are read once and kept for the life of the
// process (changing the variable later has no effect); the presence switches
// and the block-command switch are read again on each use.
constexpr DiagRow kRows[kDiagCount] = {
    {Diag::ResetDebug, L"TMN_RESET_DEBUG", L"[Reset]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::ResetDebugVerbose, L"TMN_RESET_DEBUG_VERBOSE", L"", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::KStream, L"TMN_K_STREAM_DEBUG", L"[KSTREAM]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::KBlock, L"TMN_K_BLOCK_DEBUG", L"[KBLK]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::KCurveFlow, L"TMN_K_CURVEFLOW_DEBUG", L"[KFlowDBG]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::DebugPrint, L"TMN_DEBUG_PRINT", L"", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::BZ1Preview, L"TMN_BZ1_PREVIEW_DEBUG", L"[BZ1Preview]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::KBasePoint, L"TMN_K_BASEPOINT_DEBUG", L"[TMN][KBasePoint]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::XZ1, L"TMN_XZ1_DEBUG", L"[XZ1DBG]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::KBasePointAutofix, L"TMN_K_BASEPOINT_AUTOFIX", L"", R::OffWhenFirst0NF, 16, kOnce, kNone},
    {Diag::KBasePointPosefix, L"TMN_K_BASEPOINT_POSEFIX", L"", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::GumballWorkarounds, L"TMN_RHINO_GUMBALL_WORKAROUNDS", L"", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::GumballAutoReset, L"TMN_RHINO8_GUMBALL_AUTORESET", L"", R::OffWhenFirst0NF, 16, kOnce, kNone},
    {Diag::GumballAutoResetLog, L"TMN_RHINO8_GUMBALL_AUTORESET_LOG", L"[TMN][GumballFix]", R::OnWhenFirst1YT, 16, kOnce,
     kNone},
    {Diag::BZ1Widget, L"TMN_BZ1_WIDGET_DEBUG", L"[BZ1Widget]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::XyzCopy, L"TMN_XYZ_COPY_DEBUG", L"[XYZCopy]", R::Presence, 0, kEachUse, kNone},
    {Diag::ConstraintPivot, L"TMN_CONSTRAINT_PIVOT_DEBUG", L"[ConstraintPivot]", R::Presence, 0, kEachUse, kNone},
    {Diag::KGroup, L"TMN_K_GROUP_DEBUG", L"[TMN][KGroup]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::Rivet, L"TMN_RIVET_DEBUG", L"[TMN][Rivet]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::AbcExport, L"TMN_ABC_EXPORT_DEBUG", L"[ABC Export]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::AbcGD1Restore, L"TMN_ABC_GD1_RESTORE_DEBUG", L"", R::FollowUnlessSet, 16, kOnce, Diag::AbcExport},
    {Diag::AbcGD1Flip, L"TMN_ABC_GD1_FLIP_DEBUG", L"", R::FollowUnlessSet, 16, kOnce, Diag::AbcExport},
    {Diag::AbcGroup, L"TMN_ABC_GROUP_DEBUG", L"[ABC Export][Group]", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::AbcViewPreview, L"TMN_ABC_EXPORT_VIEW_PREVIEW", L"", R::OffWhenFirst0NF, 16, kOnce, kNone},
    {Diag::AbcKeyframeOnly, L"TMN_ABC_EXPORT_KEYFRAME_ONLY", L"", R::OffWhenFirst0NF, 16, kOnce, kNone},
    // The same variable as AbcExport under the archive writer's own rule:
    // scripts rely on each reading, so they stay apart.
    {Diag::AbcWriter, L"TMN_ABC_EXPORT_DEBUG", L"[ABC Export]", R::OnForWord, 16, kOnce, kNone},
    {Diag::PluginLog, L"TMN_PLUGIN_LOG", L"", R::OnWhenFirst1YT, 16, kOnce, kNone},
    {Diag::XyzAllowBlockCommand, L"TMN_XYZ_ALLOW_BLOCK_COMMAND", L"", R::OnWhenFirst1YT, 8, kEachUse, kNone},
    {Diag::JXTrace, L"VORLANE_JX_TRACE", L"[JXTrace]", R::TraceLevel, 0, kOnce, kNone},
};

// Row() indexes the table by enum value with no search, so a swapped row would give a switch
// another's variable. A forgotten row fails here as well: the tail of the array is zero-filled,
// and channel 0 does not match the last index.
constexpr bool RowsInOrder() {
  for (std::size_t i = 0; i < kDiagCount; ++i)
    if (static_cast<std::size_t>(kRows[i].channel) != i) return false;
  return true;
}
static_assert(RowsInOrder(), "one row per channel, in the order of Diag");

// Lies outside the levels 0 to 2, and must be handled before anything is stored: -2 plus 1 would
// not fit the unsigned byte in g_state.
constexpr int kFollow = -2;

bool StartsOn(wchar_t c) { return c == L'1' || c == L'y' || c == L'Y' || c == L't' || c == L'T'; }
bool StartsOff(wchar_t c) { return c == L'0' || c == L'n' || c == L'N' || c == L'f' || c == L'F'; }

// The value of a variable, or false when it does not exist.
bool ReadVariable(const wchar_t* name, std::wstring& value) {
  // With no buffer the call returns the size including the terminator, so the value "yes" gives 4.
  const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return false;  // missing (an empty one needs 1, its terminator)
  std::wstring buffer(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, buffer.data(), needed);
  // On success the length leaves out the terminator and is below needed; a value that has grown
  // makes the call return the larger size it wants instead.
  if (length >= needed) return false;  // changed between the two calls
  buffer.resize(length);
  value = std::move(buffer);
  return true;
}

// Per FollowUnlessSet row, what its own variable said when first read: 0 not
// read yet, 1 unset (follow), 2 set. The answer of a following row is not kept
// in g_state, since the row it follows may still change (a test's scope).
std::atomic<std::uint8_t> g_followRead[kDiagCount] = {};

// There is no range check: the channel must be below Diag::Count. Rows that follow nothing hold
// exactly that value in follows, so it may be used only under FollowUnlessSet.
const DiagRow& Row(Diag channel) { return kRows[static_cast<std::size_t>(channel)]; }

// A missing variable is passed on as null and not as empty text, because the Presence rule tells
// the two apart.
int ReadLevel(const DiagRow& row) {
  std::wstring value;
  const bool present = ReadVariable(row.variable, value);
  return DiagValueLevel(row.channel, present ? value.c_str() : nullptr);
}

}  // namespace

const DiagRow& DiagRowOf(Diag channel) { return Row(channel); }

int DiagTraceLevelOf(const char* value) {
  if (!value) return 0;
  std::string text(value);
  // Taking the byte as unsigned keeps UTF-8 bytes above 127 from reaching isspace as negative
  // numbers, for which it is undefined; the toupper call below casts for the same reason.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  text = text.substr(start);
  if (text.empty()) return 0;
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* word : {"2", "FULL", "VERBOSE"})
    if (text == word) return 2;
  for (const char* word : {"1", "TRUE", "ON", "YES", "COMPACT", "SUMMARY"})
    if (text == word) return 1;
  for (const char* word : {"0", "FALSE", "OFF", "NO"})
    if (text == word) return 0;
  // Leading digits as an integer, as the platform's wide atoi reads them.
  const long n = std::strtol(text.c_str(), nullptr, 10);
  // Text without leading digits gives 0 from strtol. So "7" becomes 2, "1x" becomes 1, and "-3" or
  // "abc" becomes 0.
  return n >= 2 ? 2 : n == 1 ? 1 : 0;
}

int DiagValueLevel(Diag channel, const wchar_t* value) {
  const DiagRow& row = Row(channel);
  // These two rules return before the length test, since their rows have bufferChars 0 and no
  // value would ever fit.
  if (row.rule == R::Presence) return value ? 1 : 0;
  if (row.rule == R::TraceLevel) return value ? DiagTraceLevelOf(ON_WideToUtf8(value).c_str()) : 0;
  std::size_t length = 0;
  if (value)
    while (length < row.bufferChars && value[length]) ++length;
  // The count above stops at bufferChars, so a long value is not scanned to its end. With 16, a
  // value of 15 characters fits and one of 16 is treated as unset.
  const bool fits = value && length > 0 && length < row.bufferChars;
  switch (row.rule) {
    case R::OnWhenFirst1YT: return fits && StartsOn(value[0]) ? 1 : 0;
    case R::OffWhenFirst0NF: return fits && StartsOff(value[0]) ? 0 : 1;
    case R::FollowUnlessSet:
      if (!fits) return kFollow;
      return StartsOff(value[0]) ? 0 : 1;
    // The whole word counts here, unlike the first-letter rules: for the variable shared with
    // AbcExport, "on" gives 1 here and 0 there, while "yep" gives 0 here and 1 there.
    case R::OnForWord: {
      if (!fits) return 0;
      std::wstring text(value, length);
      for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
      return text == L"1" || text == L"true" || text == L"yes" || text == L"on" ? 1 : 0;
    }
    default: return 0;
  }
}

namespace diag_detail {

// Runs without a lock. Threads that ask at the same moment may each read the environment, and each
// stores a complete one-byte answer; relaxed order is enough because no other data is published
// through these bytes.
int Resolve(Diag channel) {
  const std::size_t index = static_cast<std::size_t>(channel);
  const DiagRow& row = Row(channel);
  if (row.rule == R::FollowUnlessSet) {
    // The row's own variable was already found unset, so it is not read again; only the followed
    // row is asked, each time.
    if (g_followRead[index].load(std::memory_order_relaxed) == 1) return DiagLevel(row.follows);
    const int level = ReadLevel(row);
    if (level == kFollow) {
      g_followRead[index].store(1, std::memory_order_relaxed);
      return DiagLevel(row.follows);
    }
    g_followRead[index].store(2, std::memory_order_relaxed);
    // A value of its own ends the following: from now on DiagLevel answers from this byte without
    // coming here.
    g_state[index].store(static_cast<std::uint8_t>(level + 1), std::memory_order_relaxed);
    return level;
  }
  const int level = ReadLevel(row);
  // For an EachUse row the byte stays 0, which is what sends every later DiagLevel call back here
  // to read the variable again.
  if (row.reading == DiagReading::Once)
    g_state[index].store(static_cast<std::uint8_t>(level + 1), std::memory_order_relaxed);
  return level;
}

}  // namespace diag_detail

// The text is read into a local first, so value stays as it was on every false return.
bool ReadDiagnosticText(const wchar_t* variable, std::size_t bufferChars, std::wstring& value) {
  std::wstring text;
  if (!ReadVariable(variable, text) || text.empty() || text.size() >= bufferChars) return false;
  value = std::move(text);
  return true;
}

// Saves the raw byte and not the level, so a channel that had no kept answer returns to that state
// and is read when next asked. Scopes on one channel must end in reverse order, as each restores
// what it found.
ScopedDiagChannel::ScopedDiagChannel(Diag channel, int level)
    : m_channel(channel),
      m_previous(diag_detail::g_state[static_cast<std::size_t>(channel)].load(std::memory_order_relaxed)) {
  // Clamping keeps the stored byte within 1 to 3. Level 0 is stored as 1, a kept "off"; a stored 0
  // would let the environment decide.
  const int kept = level < 0 ? 0 : level > 2 ? 2 : level;
  diag_detail::g_state[static_cast<std::size_t>(channel)].store(static_cast<std::uint8_t>(kept + 1),
                                                                std::memory_order_relaxed);
}

ScopedDiagChannel::~ScopedDiagChannel() {
  diag_detail::g_state[static_cast<std::size_t>(m_channel)].store(m_previous, std::memory_order_relaxed);
}

// Both arrays must be cleared: a follow mark left at 1 would keep a row's own variable from being
// read again. A live scope's override is wiped too.
void ForgetDiagChannels() {
  for (std::size_t i = 0; i < kDiagCount; ++i) {
    diag_detail::g_state[i].store(0, std::memory_order_relaxed);
    g_followRead[i].store(0, std::memory_order_relaxed);
  }
}
