#pragma once
// The host side of the SDK stand-in: what vorlane-host and the tests use to
// drive the application (macros, idle passes, the clock, documents and the
// document events the host raises itself). Plug-in code does not call these.
#include <memory>
#include <string>
#include <vector>
#include "rh_command.h"

class CRhinoDoc;
class ON_Geometry;

namespace vorlane::host {
namespace detail {
struct MacroStream;
}

// ---- macros ----
// What one macro run did. A command counts as failed when it ended in
// failure, cancel, cancel_everything or was unknown.
struct MacroSummary {
  // The worst result, ordered success < nothing < cancel < failure < unknown_command
  // (cancel_everything ranks as cancel, exit_rhino as success); success when nothing ran.
  CRhinoCommand::result worst = CRhinoCommand::success;
  int commandCount = 0;  // commands started, unknown words included
  bool anyFailed = false;     // failure (an exception thrown by a command included)
  bool anyCancelled = false;  // cancel, cancel_everything, a refused answer, running out of words
  bool anyUnknown = false;    // a word that names no command
  bool Ok() const { return !anyFailed && !anyCancelled && !anyUnknown; }
};

// Runs the macro now, synchronously: each word naming a command starts it, its
// prompts read the words that follow. sourceName names the macro (a file name,
// or empty); firstLine is the line number of the text's first line, for messages.
// echoMode != 0 prints "Command: <name>" as each command starts. Commands run in
// the active document (or, from RunMacroInDocument, in that document).
MacroSummary RunMacro(const std::wstring& text, const std::wstring& sourceName = std::wstring(), int firstLine = 1,
                      int echoMode = 1);
MacroSummary RunMacroInDocument(CRhinoDoc& doc, const std::wstring& text, const std::wstring& sourceName = std::wstring(),
                                int firstLine = 1, int echoMode = 1);

// The words after an input command on its macro line (a click, say) answer
// the prompts that the input opens: a handler's own pick, or the commands of
// a macro the handler runs (RunScript) once that macro's own words are used
// up. Constructed while the input command runs, after it read its own words:
// it takes the rest of the line of the word last read off the innermost macro
// (nothing when none runs); prompts opened while it lives read from it.
class ScopedPromptAnswers {
 public:
  ScopedPromptAnswers();
  ~ScopedPromptAnswers();
  ScopedPromptAnswers(const ScopedPromptAnswers&) = delete;
  ScopedPromptAnswers& operator=(const ScopedPromptAnswers&) = delete;
  // The words no prompt took, in order.
  std::vector<std::wstring> Unused() const;

 private:
  std::unique_ptr<detail::MacroStream> m_stream;
};

// True while a macro runs (nested ones included).
bool IsRunningScript();
// Line of the word last read from the innermost macro; 0 when none runs.
int CurrentScriptLine();
// Source name of the innermost macro; empty when none runs.
std::wstring CurrentScriptSource();
// The innermost macro's next word when it is on the line of the word last
// read, else empty; nothing is taken. A command that takes a list on its own
// line looks with it whether the next word belongs to the list.
std::wstring PeekWordOnLine();
// How many macros are nested right now (0 when none runs).
int ScriptDepth();
// How many commands run right now, one inside the other.
int CommandDepth();
// Result of the command that ended last (success before any ran).
CRhinoCommand::result LastCommandResult();

// ---- documents ----
void SetActiveDocument(CRhinoDoc* doc);
CRhinoDoc* ActiveDocument();
// Every document alive, in creation order.
std::vector<CRhinoDoc*> LiveDocuments();
// The document events that the host raises itself (opening, saving, a new document).
void RaiseNewDocument(CRhinoDoc& doc);
void RaiseBeginOpenDocument(CRhinoDoc& doc, const wchar_t* filename, bool bMerge, bool bReference);
void RaiseEndOpenDocument(CRhinoDoc& doc, const wchar_t* filename, bool bMerge, bool bReference);
void RaiseBeginSaveDocument(CRhinoDoc& doc, const wchar_t* filename, bool bExportSelected);
void RaiseEndSaveDocument(CRhinoDoc& doc, const wchar_t* filename, bool bExportSelected);
// True when a document may hold the geometry: it is valid and finite
// everywhere, so that a saved document reads back equal. Adding, replacing
// and transforming refuse anything else.
bool IsStorableGeometry(const ON_Geometry& geometry);

// ---- idle and the clock ----
// Timers and idle handlers run as they would between commands: changes they
// make are not recorded into the undo record of a command that is waiting.
// Runs the due timers, then the window message pump (vorlane::win::PumpMessages:
// posted messages, window timers, paints), then raises the idle event
// (CRhinoIsIdle) with the next idle count; returns that count (1 for the
// first pass of the process).
unsigned int RunIdlePass();
unsigned int IdleCount();
// Advances the host clock by `ms` in steps of at most kWaitStepMs, running the
// timers at their due times and an idle pass after each step. Wait(0) runs one idle pass.
// While background work runs (vorlane::win::BackgroundWorkScope), each step
// first waits up to its length in real time for it to end.
inline constexpr unsigned int kWaitStepMs = 10;
void Wait(unsigned int ms);
// Steps the clock as Wait does while background work runs, for at most `ms`,
// and returns after the first idle pass that began with none running: the
// pass that delivers what the work posted on its way out. With none running
// it runs one idle pass. A bound of minutes for a reply that takes a
// moment then costs the passes of that moment, not of the whole bound.
void WaitForWork(unsigned int ms);

}  // namespace vorlane::host
