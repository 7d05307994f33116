#pragma once
// The update installer's work, shared by vorlane-update-installer and its
// fuzz target: the safe unpacking of a package, the choice of the plug-in
// file and the runtime folder in it, and the installation with its backups,
// log and success marker. It stands for a program outside the plug-in and
// shares nothing with it but the plug-in file's extension.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorlane::updater {

namespace fs = std::filesystem;

// What a package may unpack to, in all (declared sizes and bytes written).
inline constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{1} << 30;
// Tries of the two waits: a file held open (500 ms apart), a copy.
inline constexpr int kFileWaitTries = 60;
inline constexpr int kCopyTries = 40;

struct InstallerTiming {
  int retryPauseMs = 500;  // between tries of a wait or a copy
  int exitPauseMs = 600;   // after the host process has ended
};

// The named parameters, as paths of this system (backslashes already turned).
struct InstallerParameters {
  long long rhinoPid = 0;
  fs::path sourcePath;
  fs::path destPath;
  fs::path logPath;
  fs::path markerPath;
  std::string expectedVersion;
};

// A path as the plug-in wrote it (Windows separators) as a path here.
fs::path NativePath(std::string_view path);

// Appends "[yyyy-MM-ddTHH:mm:ss] " + message + "\n" (local time) to the log
// as UTF-8; a failure to log is ignored.
void AppendLogLine(const fs::path& log, std::string_view message);

// The version of a file name: its groups of ASCII digits, each cut to its
// first 6 digits, at most 4 groups, missing groups 0.
std::array<int, 4> NameVersion(std::string_view name);

// Unpacks the archive into `folder` (created) after checking every entry:
// names that stay inside (not rooted, no drive, no "..", not empty), plain
// files and folders only (no links or devices), and at most kMaxUnpackedBytes
// declared and written. Nothing is written when a check fails. False with
// the reason.
bool ExtractPackage(const fs::path& archive, const fs::path& folder, std::string& error);

// What an unpacked package installs.
struct PackageContent {
  fs::path root;           // the extract folder, or its only item when that is a folder
  fs::path pluginFile;     // empty when none: Vorlane*<extension> directly in root, greatest version
  fs::path runtimeFolder;  // empty when none: root's RAZaza, else the first RAZaza below root
};
PackageContent FindPackageContent(const fs::path& extractFolder);

// The steps after the host has exited: DestPath's checks, the install from a
// .zip package (or the copy of any other file), the marker and the clean-up.
// A package is unpacked and its plug-in file and runtime folder found before
// anything installed changes. On failure: false with the text to log; no
// marker, the package and the extract folder stay.
bool ApplyUpdate(const InstallerParameters& parameters, const InstallerTiming& timing, std::string& failure);

}  // namespace vorlane::updater
