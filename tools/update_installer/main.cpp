// vorlane-update-installer: the stand-in for the update installer script
// ("apply_update.ps1") that the plug-in starts through PowerShell. Same
// parameters as the script (names without regard to case, "-Name value" or
// "-Name:value"):
//
//   vorlane-update-installer -RhinoPid PID -SourcePath PACKAGE -DestPath PLUGIN
//       -LogPath LOG -MarkerPath MARKER [-ExpectedVersion VERSION]
//
// It waits for process PID to end, installs the package, logs and leaves the
// marker as the script does; where the script shows its failure in a message
// box, this program prints the box's title and text on stderr and exits 1.
// Usage errors exit 64.
//
// VORLANE_UPDATE_INSTALLER_PAUSE_MS replaces the pauses (500 ms between tries
// of a wait or a copy, 600 ms after the process ended), so tests need not
// wait; the numbers of tries stay.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "UpdateInstaller.h"

namespace {

using vorlane::updater::InstallerParameters;
using vorlane::updater::InstallerTiming;

bool SameWord(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool ParseParameters(const std::vector<std::string>& args, InstallerParameters& p, std::string& error) {
  bool seen[6] = {};
  static const char* const kNames[6] = {"RhinoPid", "SourcePath", "DestPath",
                                        "LogPath",  "MarkerPath", "ExpectedVersion"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inlineValue = false;
    if (name.size() < 2 || name[0] != '-') {
      error = "unexpected argument '" + name + "'";
      return false;
    }
    name.erase(0, 1);
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
      value = name.substr(colon + 1);
      name.erase(colon);
      inlineValue = true;
    }
    int which = -1;
    for (int k = 0; k < 6; ++k)
      if (SameWord(name, kNames[k])) which = k;
    if (which < 0) {
      error = "unknown parameter '-" + name + "'";
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) {
        error = "missing value of -" + std::string(kNames[which]);
        return false;
      }
      value = args[++i];
    }
    seen[which] = true;
    switch (which) {
      case 0: {
        char* end = nullptr;
        errno = 0;
        const long long pid = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end || errno) {
          error = "-RhinoPid '" + value + "' is not an integer";
          return false;
        }
        p.rhinoPid = pid;
        break;
      }
      case 1: p.sourcePath = vorlane::updater::NativePath(value); break;
      case 2: p.destPath = vorlane::updater::NativePath(value); break;
      case 3: p.logPath = vorlane::updater::NativePath(value); break;
      case 4: p.markerPath = vorlane::updater::NativePath(value); break;
      default: p.expectedVersion = value; break;
    }
  }
  for (int k = 0; k < 5; ++k)
    if (!seen[k]) {
      error = "missing parameter -" + std::string(kNames[k]);
      return false;
    }
  return true;
}

InstallerTiming TimingFromEnvironment() {
  InstallerTiming timing;
  if (const char* pause = std::getenv("VORLANE_UPDATE_INSTALLER_PAUSE_MS")) {
    char* end = nullptr;
    const long ms = std::strtol(pause, &end, 10);
    if (*pause && !*end && ms >= 0 && ms <= 600) timing.retryPauseMs = timing.exitPauseMs = static_cast<int>(ms);
  }
  return timing;
}

// A process that has ended and waits only to be reaped by its parent counts
// as ended, as it would on Windows.
bool ProcessRuns(long long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// Whether the id names a process that runs; one that does not is an error
// the caller logs and passes over.
bool ProcessFound(long long pid, std::string& error) {
  if (pid > 0 && pid <= 0x7fffffff && ProcessRuns(pid)) return true;
  error = "Cannot find a process with the process identifier " + std::to_string(pid) + ".";
  return false;
}

void WaitForProcessExit(long long pid) {
  while (ProcessRuns(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

int main(int argc, char** argv) {
  InstallerParameters p;
  std::string error;
  if (!ParseParameters(std::vector<std::string>(argv + 1, argv + argc), p, error)) {
    std::fprintf(stderr,
                 "vorlane-update-installer: %s\nusage: vorlane-update-installer -RhinoPid PID -SourcePath PACKAGE "
                 "-DestPath PLUGIN -LogPath LOG -MarkerPath MARKER [-ExpectedVersion VERSION]\n",
                 error.c_str());
    return 64;
  }
  const InstallerTiming timing = TimingFromEnvironment();
  // The host is looked for before the start is logged: a host that ends once
  // that line is there is one the wait below sees end, not one never found.
  const bool found = ProcessFound(p.rhinoPid, error);
  vorlane::updater::AppendLogLine(p.logPath, "Updater started. RhinoPid=" + std::to_string(p.rhinoPid));
  if (found)
    WaitForProcessExit(p.rhinoPid);
  else
    vorlane::updater::AppendLogLine(p.logPath, "Wait-Process: " + error);
  if (timing.exitPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timing.exitPauseMs));
  vorlane::updater::AppendLogLine(p.logPath, "Rhino exited. Applying update...");

  std::string failure;
  if (vorlane::updater::ApplyUpdate(p, timing, failure)) return 0;
  vorlane::updater::AppendLogLine(p.logPath, failure);
  std::fprintf(stderr, "Vorlane Update: Vorlane update failed. Please check the log:\n%s\n", p.logPath.c_str());
  return 1;
}
