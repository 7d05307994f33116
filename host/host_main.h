#pragma once
// The vorlane-host program, callable from main() and from tests:
//   vorlane-host [--plugin LIB] [--open FILE] [--script FILE]... [-c MACRO]... [--save FILE]
#include <cstdint>
#include <string>
#include <vector>

namespace vorlane::host {

inline constexpr const char* kHostUsage =
    "usage: vorlane-host [--plugin LIB|none] [--open FILE] [--script FILE]... [-c MACRO]... [--save FILE]"
    " [--trust-ca FILE]... [--host-map NAME=127.0.0.1:PORT]... [--id-seed N]";

// Exit statuses of the program.
inline constexpr int kExitOk = 0;           // every command ended in success or nothing
inline constexpr int kExitCommandFailed = 1;  // a command failed, was cancelled or unknown; or open/save failed
inline constexpr int kExitUsage = 2;        // bad command line, or the plug-in did not load

struct HostOptions {
  // Empty: libvorlane.so beside the executable; "none": run without a plug-in.
  std::string plugIn;
  std::string openPath;
  std::string savePath;
  // Scripts (one macro per line) and -c macros, in command-line order.
  struct Macro {
    bool isScript = false;
    std::string text;  // the script's path, or the macro itself
  };
  std::vector<Macro> macros;
  bool help = false;
  // The ids the run makes come from this seed (a whole number), so the run
  // makes the same ones again; unset: fresh random ids.
  bool idSeedGiven = false;
  std::uint64_t idSeed = 0;
};

// Reads the arguments after the program name. False, with error naming the
// fault ("unknown option '--x'", "option '-c' needs an argument", ...), for a usage error.
bool ParseHostCommandLine(const std::vector<std::string>& args, HostOptions& options, std::string& error);

// The whole program; returns its exit status.
int RunHost(int argc, char** argv);

}  // namespace vorlane::host
