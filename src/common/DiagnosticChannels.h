#pragma once
// The switchboard: every diagnostic switch of the plug-in (an environment
// variable a developer sets to see more) is one row of one table
// (DiagnosticChannels.cpp), and the environment is read there and nowhere
// else. A row names its variable, the tag its lines carry, its default, the
// rule that reads its value and when it is read (once and then kept, or on
// each use). A guard asks `DiagOn(channel)`: once a row has been read that is
// one relaxed load, no parsing and no lock, so it may sit in the per-sample
// path. Tests turn a channel on with `ScopedDiagChannel`, not the environment.
//
// Adding a switch: a value of `Diag`, its row in the table (same order), its
// uses (`DiagOn`, `VORLANE_DIAG_PRINT`), and a test that turns it on.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

enum class Diag : std::uint8_t {
  ResetDebug,            // TMN_RESET_DEBUG
  ResetDebugVerbose,     // TMN_RESET_DEBUG_VERBOSE
  KStream,               // TMN_K_STREAM_DEBUG
  KBlock,                // TMN_K_BLOCK_DEBUG
  KCurveFlow,            // TMN_K_CURVEFLOW_DEBUG
  DebugPrint,            // TMN_DEBUG_PRINT
  BZ1Preview,            // TMN_BZ1_PREVIEW_DEBUG
  KBasePoint,            // TMN_K_BASEPOINT_DEBUG
  XZ1,                   // TMN_XZ1_DEBUG
  KBasePointAutofix,     // TMN_K_BASEPOINT_AUTOFIX, on by default
  KBasePointPosefix,     // TMN_K_BASEPOINT_POSEFIX
  GumballWorkarounds,    // TMN_RHINO_GUMBALL_WORKAROUNDS
  GumballAutoReset,      // TMN_RHINO8_GUMBALL_AUTORESET, on by default
  GumballAutoResetLog,   // TMN_RHINO8_GUMBALL_AUTORESET_LOG
  BZ1Widget,             // TMN_BZ1_WIDGET_DEBUG
  XyzCopy,               // TMN_XYZ_COPY_DEBUG, by presence, on each use
  ConstraintPivot,       // TMN_CONSTRAINT_PIVOT_DEBUG, by presence, on each use
  KGroup,                // TMN_K_GROUP_DEBUG
  Rivet,                 // TMN_RIVET_DEBUG
  AbcExport,             // TMN_ABC_EXPORT_DEBUG, the export's rule
  AbcGD1Restore,         // TMN_ABC_GD1_RESTORE_DEBUG, follows AbcExport unless set
  AbcGD1Flip,            // TMN_ABC_GD1_FLIP_DEBUG, follows AbcExport unless set
  AbcGroup,              // TMN_ABC_GROUP_DEBUG
  AbcViewPreview,        // TMN_ABC_EXPORT_VIEW_PREVIEW, on by default
  AbcKeyframeOnly,       // TMN_ABC_EXPORT_KEYFRAME_ONLY, on by default
  AbcWriter,             // TMN_ABC_EXPORT_DEBUG, the archive writer's rule
  PluginLog,             // TMN_PLUGIN_LOG
  XyzAllowBlockCommand,  // TMN_XYZ_ALLOW_BLOCK_COMMAND, on each use
  JXTrace,               // VORLANE_JX_TRACE, a level 0, 1 or 2
  Count
};

// How a row reads its variable's value. "Fits" means 1 to buffer-1
// characters: a missing, empty or longer value counts as unset.
enum class DiagRule : std::uint8_t {
  OnWhenFirst1YT,   // on when it fits and begins with 1, y, Y, t or T
  OffWhenFirst0NF,  // on unless it fits and begins with 0, n, N, f or F
  FollowUnlessSet,  // unset: as the row it follows; else off for 0/n/N/f/F, on otherwise
  OnForWord,        // on when it fits and is 1, true, yes or on (any case)
  Presence,         // on when the variable exists, even empty
  TraceLevel,       // a level 0, 1 or 2 from the trimmed text (see DiagTraceLevelOf)
};

enum class DiagReading : std::uint8_t { Once, EachUse };

struct DiagRow {
  Diag channel;
  const wchar_t* variable;
  const wchar_t* tag;  // the tag its lines carry; empty for a switch that prints nothing of its own
  DiagRule rule;
  std::uint8_t bufferChars;  // the buffer its value is read into (0: any length)
  DiagReading reading;
  Diag follows;  // for FollowUnlessSet: the row whose answer it takes while unset
};

constexpr std::size_t kDiagCount = static_cast<std::size_t>(Diag::Count);

// The table, one row per channel, in the order of `Diag`.
const DiagRow& DiagRowOf(Diag channel);

namespace diag_detail {
// Per channel: 0 while the answer is not kept (not read yet, read on each
// use, or following another row), else the level + 1.
inline std::atomic<std::uint8_t> g_state[kDiagCount] = {};
int Resolve(Diag channel);
}  // namespace diag_detail

// The channel's level: 0 off, 1 on, 2 (trace rows only) verbose.
inline int DiagLevel(Diag channel) {
  const int kept = diag_detail::g_state[static_cast<std::size_t>(channel)].load(std::memory_order_relaxed);
  return kept > 0 ? kept - 1 : diag_detail::Resolve(channel);
}
inline bool DiagOn(Diag channel) { return DiagLevel(channel) > 0; }

// A value read by a row's rule; null is a missing variable. For a
// FollowUnlessSet row an unset value gives -2 (follow).
int DiagValueLevel(Diag channel, const wchar_t* value);
// The trace-level rule on a value (UTF-8, as the environment holds it).
int DiagTraceLevelOf(const char* value);

// The text of a diagnostic variable that is not a switch (the debug log
// file's path): true with the value when it has 1 to bufferChars-1 characters.
bool ReadDiagnosticText(const wchar_t* variable, std::size_t bufferChars, std::wstring& value);

// Turns a channel on (or off, or to a level) for a scope, whatever the
// environment says, and puts back what was there before.
class ScopedDiagChannel {
 public:
  explicit ScopedDiagChannel(Diag channel, int level = 1);
  ~ScopedDiagChannel();
  ScopedDiagChannel(const ScopedDiagChannel&) = delete;
  ScopedDiagChannel& operator=(const ScopedDiagChannel&) = delete;

 private:
  Diag m_channel;
  std::uint8_t m_previous;
};

// Drops every kept reading, so that the next question reads the environment
// again. For tests of the reading itself: the plug-in never calls it.
void ForgetDiagChannels();

// Prints one line on the command line when the channel is on; the arguments
// are not evaluated, nor the line formatted, when it is off. The caller
// includes rh_app.h.
#define VORLANE_DIAG_PRINT(channel, ...)                  \
  do {                                                    \
    if (::DiagOn(channel)) RhinoApp().Print(__VA_ARGS__); \
  } while (0)
