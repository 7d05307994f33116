// CRhinoApp: the command line (print, capture, sink, history) and the
// application state behind the macro engine.
#include "rh_app.h"

#include <cstdio>
#include <mutex>
#include "on_format.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_internal.h"

namespace {

// The history copy is for tests; a long-running host must not grow it forever.
constexpr size_t kHistoryMaxChars = size_t{1} << 22;

// The command line is shared by every thread: a worker (the Alembic writer,
// downloads) prints while the UI thread prints too. Recursive, since a sink
// may print.
std::recursive_mutex& CommandLineMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex();
  return *mutex;
}

void WriteToStdout(const std::wstring& text) {
  const std::string utf8 = ON_WideToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

CRhinoApp& RhinoApp() {
  // Never destroyed: static objects of plug-ins and tests may print while the process ends.
  static CRhinoApp* app = new CRhinoApp();
  return *app;
}

CRhinoApp::State& CRhinoApp::Internal() {
  static State* state = new State();
  return *state;
}

// ---- the command line ----

void CRhinoApp::Print(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  PrintV(format, args);
  va_end(args);
}

void CRhinoApp::PrintV(const wchar_t* format, va_list args) {
  std::wstring text;
  if (!ON_FormatWide(text, format, args)) return;
  PrintText(ON_wString(std::move(text)));
}

void CRhinoApp::PrintText(const ON_wString& text) {
  if (text.IsEmpty()) return;
  std::lock_guard<std::recursive_mutex> lock(CommandLineMutex());
  if (m_capture) {
    m_captured.push_back(text);
    return;
  }
  if (m_history.size() + (size_t)text.Length() > kHistoryMaxChars) m_history.erase(0, m_history.size() / 2);
  m_history += text.str();
  if (m_sink)
    m_sink(text.str());
  else
    WriteToStdout(text.str());
}

bool CRhinoApp::CaptureCommandWindowPrint(bool bEnable) {
  std::lock_guard<std::recursive_mutex> lock(CommandLineMutex());
  const bool previous = m_capture;
  m_capture = bEnable;
  return previous;
}

void CRhinoApp::CommandWindowCapturedStrings(std::vector<ON_wString>& strings, bool bClearBuffer) {
  std::lock_guard<std::recursive_mutex> lock(CommandLineMutex());
  strings = m_captured;
  if (bClearBuffer) m_captured.clear();
}

void CRhinoApp::SetCommandLineSink(std::function<void(const std::wstring&)> sink) {
  std::lock_guard<std::recursive_mutex> lock(CommandLineMutex());
  m_sink = std::move(sink);
}

std::wstring CRhinoApp::TakeCommandLineHistory() {
  std::lock_guard<std::recursive_mutex> lock(CommandLineMutex());
  std::wstring out;
  out.swap(m_history);
  return out;
}

// ---- documents ----

CRhinoDoc* CRhinoApp::ActiveDoc() const { return m_active_doc; }

void CRhinoApp::SetActiveDoc(CRhinoDoc* doc) {
  m_active_doc = (doc && vorlane::host::detail::IsLiveDoc(doc)) ? doc : nullptr;
}

// ---- scripts and commands ----

namespace {
struct ScriptRunnerScope {
  explicit ScriptRunnerScope(int& depth) : m_depth(depth) { ++m_depth; }
  ~ScriptRunnerScope() { --m_depth; }
  int& m_depth;
};
}  // namespace

bool CRhinoApp::RunScript(const wchar_t* script, int echo_mode) {
  ScriptRunnerScope scope(Internal().scriptRunnerDepth);
  return vorlane::host::RunMacro(script ? script : L"", std::wstring(), 1, echo_mode).Ok();
}

bool CRhinoApp::RunScript(unsigned int doc_sn, const wchar_t* script, int echo_mode) {
  CRhinoDoc* doc = CRhinoDoc::FromRuntimeSerialNumber(doc_sn);
  if (!doc) return false;
  ScriptRunnerScope scope(Internal().scriptRunnerDepth);
  return vorlane::host::RunMacroInDocument(*doc, script ? script : L"", std::wstring(), 1, echo_mode).Ok();
}

int CRhinoApp::InCommand(bool) const { return (int)const_cast<CRhinoApp*>(this)->Internal().running.size(); }

bool CRhinoApp::InScriptRunnerCommand() const { return const_cast<CRhinoApp*>(this)->Internal().scriptRunnerDepth > 0; }

bool CRhinoApp::IsRunningScript() const { return !const_cast<CRhinoApp*>(this)->Internal().streams.empty(); }

const CRhinoCommand* CRhinoApp::ActiveCommand() const {
  const State& s = const_cast<CRhinoApp*>(this)->Internal();
  return s.running.empty() ? nullptr : s.running.back().command;
}
