#include "host_main.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "builtin_commands.h"
#include "host_help.h"
#include "host_session.h"
#include "net_options.h"
#include "on_uuid.h"
#include "plugin_loader.h"
#include "rhinoSdk.h"
#include "win_files.h"
#include "win_gdi.h"
#include "win_process.h"

namespace vorlane::host {
namespace {

// Arguments are bytes: file names in them must name the same files again.
std::wstring Wide(const std::string& s) { return ON_FileNameToWide(s); }

// Scripts are macros typed by people; anything larger is not one.
constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;

// Reads a script file as UTF-8 (a leading byte-order mark is dropped), without
// ever waiting on a FIFO put in its place.
bool ReadScript(const std::string& path, std::wstring& text, std::string& error) {
  std::string utf8;
  const vorlane::win::FileReadResult read = vorlane::win::ReadRegularFile(path, kMaxScriptBytes, {}, utf8);
  if (!read.Ok()) {
    error = std::strerror(read.error != 0 ? read.error : EINVAL);
    return false;
  }
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
  text = ON_FileNameToWide(utf8);
  return true;
}

// Runs one macro; false when a command of it did not end in success or nothing.
bool RunOneMacro(const std::wstring& text, const std::wstring& source, int line) {
  const MacroSummary summary = RunMacro(text, source, line);
  // A document an Open replaced is closed once its command is over.
  HostSession::Instance().CloseReplacedDocuments();
  return summary.Ok();
}

// Each line of a script is one macro, so a command that runs short of answers
// is cancelled at the end of its line instead of reading the next line's words.
// "%SCRIPTDIR%" in a line stands for the script's own folder, so a script can
// name the files beside it from whatever folder it runs in.
bool RunScriptFile(const std::string& path) {
  std::wstring text;
  std::string error;
  if (!ReadScript(path, text, error)) {
    RhinoApp().Print(L"Script %ls cannot be read (%ls).\n", Wide(path).c_str(), Wide(error).c_str());
    return false;
  }
  const std::wstring source = Wide(path);
  std::error_code ignored;
  const std::wstring folder = Wide(std::filesystem::absolute(path, ignored).parent_path().string());
  constexpr std::wstring_view kScriptDir = L"%SCRIPTDIR%";
  bool ok = true;
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (line.find_first_not_of(L" \t") == std::wstring::npos) continue;
    for (size_t at = line.find(kScriptDir); at != std::wstring::npos; at = line.find(kScriptDir, at + folder.size()))
      line.replace(at, kScriptDir.size(), folder);
    if (!RunOneMacro(line, source, lineNumber)) ok = false;
  }
  return ok;
}

// The document to open, the macros and the document to save, in that order.
int RunMacros(const HostOptions& options, HostSession& session) {
  int status = kExitOk;
  if (!options.openPath.empty()) {
    std::wstring message;
    if (!session.OpenDocument(Wide(options.openPath), message)) {
      RhinoApp().Print(L"Open failed: %ls.\n", message.c_str());
      status = kExitCommandFailed;
    }
  }
  for (const HostOptions::Macro& macro : options.macros) {
    const bool ok = macro.isScript ? RunScriptFile(macro.text) : RunOneMacro(Wide(macro.text), std::wstring(), 1);
    if (!ok) status = kExitCommandFailed;
  }
  // An answer no dialog took is said, not lost without a word.
  ReportAnswersLeft();
  if (!options.savePath.empty()) {
    std::wstring message;
    if (!session.SaveDocument(session.ActiveDocument(), Wide(options.savePath), message)) {
      RhinoApp().Print(L"Save failed: %ls.\n", message.c_str());
      status = kExitCommandFailed;
    }
  }
  return status;
}

int Run(const HostOptions& options) {
  RegisterBuiltinCommands();
  HostSession& session = HostSession::Instance();
  session.ActiveDocument();

  PlugInLibrary library;
  // However Run ends (an exception too), the documents, which may hold the
  // plug-in's objects (user data, undo steps, kept shapes), close before its
  // library is unloaded: this goes before `library` does.
  struct DocumentsCloseFirst {
    HostSession& session;
    ~DocumentsCloseFirst() { session.CloseAllDocuments(); }
  } documentsCloseFirst{session};
  if (options.plugIn != "none") {
    const std::string path = options.plugIn.empty() ? DefaultPlugInPath() : options.plugIn;
    // Help lists the commands there are: the built-in ones also when the plug-in does not load.
    if (!library.Load(path) && !options.help) {
      session.CloseAllDocuments();
      return kExitUsage;
    }
  }

  int status = kExitOk;
  if (options.help)
    RhinoApp().Print(L"%ls", HelpText(library.PlugIn(), library.Name()).c_str());
  else
    status = RunMacros(options, session);

  // The plug-in hears of its unloading while the documents still exist; they
  // close (raising their events) before its library goes away.
  library.UnloadPlugIn();
  session.CloseAllDocuments();
  library.Close();
  std::fflush(stdout);
  return status;
}

}  // namespace

bool ParseHostCommandLine(const std::vector<std::string>& args, HostOptions& options, std::string& error) {
  options = HostOptions();
  bool plugInGiven = false, openGiven = false, saveGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      options.help = true;
      continue;
    }
    const bool takesValue =
        a == "--plugin" || a == "--open" || a == "--save" || a == "--script" || a == "-c" || a == "--id-seed";
    if (!takesValue) {
      error = "unknown option '" + a + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      error = "option '" + a + "' needs an argument";
      return false;
    }
    const std::string& value = args[++i];
    if (value.empty() && a != "-c") {
      error = "option '" + a + "' needs a non-empty argument";
      return false;
    }
    if (a == "--id-seed") {
      char* end = nullptr;
      errno = 0;
      const unsigned long long seed = std::strtoull(value.c_str(), &end, 10);
      if (options.idSeedGiven || value.find_first_not_of("0123456789") != std::string::npos || errno == ERANGE ||
          !end || *end) {
        error = options.idSeedGiven ? "option '--id-seed' given twice" : "option '--id-seed' needs a whole number";
        return false;
      }
      options.idSeedGiven = true;
      options.idSeed = seed;
      continue;
    }
    bool* given = a == "--plugin" ? &plugInGiven : (a == "--open" ? &openGiven : (a == "--save" ? &saveGiven : nullptr));
    if (given) {
      if (*given) {
        error = "option '" + a + "' given twice";
        return false;
      }
      *given = true;
    }
    if (a == "--plugin")
      options.plugIn = value;
    else if (a == "--open")
      options.openPath = value;
    else if (a == "--save")
      options.savePath = value;
    else
      options.macros.push_back({a == "--script", value});
  }
  return true;
}

// A script must be a file that can be opened for reading: anything else is a
// mistake on the command line, found before anything runs.
bool CheckScripts(const HostOptions& options, std::string& error) {
  for (const HostOptions::Macro& macro : options.macros) {
    if (!macro.isScript) continue;
    struct stat st {};
    int problem = 0;
    if (::stat(macro.text.c_str(), &st) != 0)
      problem = errno;
    else if (S_ISDIR(st.st_mode))
      problem = EISDIR;
    else if (!S_ISREG(st.st_mode))
      problem = EINVAL;
    else if (::access(macro.text.c_str(), R_OK) != 0)
      problem = errno;
    if (problem) {
      error = "script '" + macro.text + "' cannot be read (" + std::strerror(problem) + ")";
      return false;
    }
  }
  return true;
}

int RunHost(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  HostOptions options;
  std::string error;
  if (!TakeNetworkOptions(args, error)) {
    std::fprintf(stderr, "vorlane-host: %s\n%s\n", error.c_str(), kHostUsage);
    return kExitUsage;
  }
  if (!ParseHostCommandLine(args, options, error) || (!options.help && !CheckScripts(options, error))) {
    std::fprintf(stderr, "vorlane-host: %s\n%s\n", error.c_str(), kHostUsage);
    return kExitUsage;
  }
  if (options.idSeedGiven) ON_SeedUuidCreation(options.idSeed);
  // The AI curve worker is outside the product: the host runs its stand-in,
  // which answers from fixed rules, where the plug-in starts the script.
  vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", HostProgramFolder() + "vorlane-ai-worker");
  // The update installer runs after the host has exited; its stand-in does
  // the script's steps where the plug-in starts "apply_update.ps1".
  vorlane::win::RegisterPowerShellScript(L"apply_update.ps1", HostProgramFolder() + "vorlane-update-installer");
  int status = kExitOk;
  try {
    status = Run(options);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorlane-host: %s\n", e.what());
    status = kExitCommandFailed;
  }
  // The plug-in is unloaded and its threads with it, so nothing draws text
  // any more. What the fonts keep for the process is given back, so the
  // leak check at exit (the sanitizer build) has nothing to look up.
  vorlane::win::ReleaseTextResources();
  return status;
}

}  // namespace vorlane::host
