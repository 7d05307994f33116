/*
 * Replaces an installed plug-in file, and for a .zip package its runtime folder too, then leaves a
 * marker that tells of success. ApplyUpdate is the way in: it checks the target's name, then
 * either copies the source straight over it or hands a package to ApplyPackage, which unpacks it,
 * picks out what to install and only then touches the installation. Steps share no state but the
 * files on disk, with the "extract" folder beside the package as the working area. Helpers report
 * trouble by throwing UpdateFailure, which ExtractPackage and ApplyUpdate turn into false and a
 * text.
 */
#include "UpdateInstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "net/PluginFileExtension.h"

namespace vorlane::updater {

namespace {

// A failed step; its text is what the log shows.
struct UpdateFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Changes only A to Z, whatever the locale, and leaves other bytes alone, so UTF-8 text survives
// and the length stays the same. Callers rely on that when they compare prefixes of a fixed
// length.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool SameNoCase(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The format yields 19 characters for a four-digit year, well within the buffer.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// ---- waits and copies ----

// Waits while another process holds the file (an exclusive lock stands for
// Windows' sharing rules): up to kFileWaitTries tries; a missing file or the
// last failure ends the wait.
void WaitForFile(const fs::path& path, const InstallerTiming& timing) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  // Sixty tries have 59 pauses between them, so at the default 500 ms the wait lasts about 29.5
  // seconds. Running out of tries is no error; the copy that follows has its own retries and
  // reports the failure.
  for (int attempt = 0; attempt < kFileWaitTries; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      // The lock is only a probe. Closing the descriptor gives it up again, so the file is not
      // reserved for the caller.
      const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      ::close(fd);
      if (free) return;
    } else if (errno == ENOENT) {
      return;
    }
    if (attempt + 1 < kFileWaitTries) Pause(timing.retryPauseMs);
  }
}

// One copy: a temporary file beside the target renamed over it, so the
// target is never left half written.
void CopyOnce(const fs::path& from, const fs::path& to) {
  // The temporary name is the target's with a suffix, which keeps both in one folder and so lets
  // rename replace the target in a single step.
  fs::path temporary = to;
  temporary += ".update-tmp";
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
  std::error_code ec;
  fs::rename(temporary, to, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw fs::filesystem_error("cannot replace file", from, to, std::make_error_code(std::errc::permission_denied));
  }
}

void CopyWithRetry(const fs::path& from, const fs::path& to, const InstallerTiming& timing) {
  if (from.empty() || to.empty()) throw UpdateFailure("invalid copy args");
  std::error_code ec;
  // The error is dropped on purpose: if the folder is still missing, the copy fails and its
  // message reaches the log.
  if (to.has_parent_path()) fs::create_directories(to.parent_path(), ec);
  for (int attempt = 1;; ++attempt) {
    try {
      CopyOnce(from, to);
      return;
    } catch (const fs::filesystem_error& e) {
      // Only file system errors are retried. With 40 tries there are 39 pauses, about 19.5 seconds
      // at 500 ms, before the last error becomes an UpdateFailure.
      if (attempt >= kCopyTries) throw UpdateFailure(std::string("Copy failed: ") + e.what());
      Pause(timing.retryPauseMs);
    }
  }
}

// ---- the package ----

struct ZipCloser {
  // Discarding closes the archive without writing anything back, which is all a read-only use
  // needs.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The entry's name as parts inside the extract folder; false when it would
// leave it (rooted, a drive or stream colon, ".."), or names nothing.
bool SafeEntryParts(std::string_view name, std::vector<std::string>& parts) {
  parts.clear();
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Both slashes separate parts, since a package may carry Windows names. The bound includes
  // name.size() so that a trailing slash gives one last empty part, which is dropped: "a/./b//"
  // yields a and b. Any ".." is refused, even in "a/../b", which would stay inside.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

// One checked archive entry, ready to be written. The index finds it again in the archive, and the
// size is the declared one that ExtractEntry holds the data to.
struct EntryPlan {
  zip_uint64_t index = 0;
  fs::path target;
  bool folder = false;
  zip_uint64_t size = 0;
};

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied into the string before zip_error_fini
  // releases it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Unpacks one file entry in blocks of 64 KiB. The caller must have created the target's parent
// folder, and passes the same `written` for all entries of an archive so that the total limit
// spans them.
void ExtractEntry(zip_t* archive, const EntryPlan& entry, std::uint64_t& written, const std::string& name) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, entry.index, 0));
  if (!in) throw UpdateFailure("Update zip entry cannot be read: " + name + ": " + zip_strerror(archive));
  std::ofstream out(entry.target, std::ios::binary | std::ios::trunc);
  if (!out) throw UpdateFailure("Cannot write " + entry.target.string());
  std::vector<char> buffer(64 * 1024);
  zip_uint64_t entryBytes = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) throw UpdateFailure("Update zip entry cannot be read: " + name + ": " + zip_file_strerror(in.get()));
    if (n == 0) break;
    entryBytes += static_cast<zip_uint64_t>(n);
    written += static_cast<std::uint64_t>(n);
    // The declared size was only a claim when the plan was made, so the real bytes are counted
    // too. The test comes before the write, so a block that goes over the limit never reaches the
    // disk.
    if (entryBytes > entry.size || written > kMaxUnpackedBytes)
      throw UpdateFailure("Update zip entry is larger than it declares: " + name);
    out.write(buffer.data(), n);
    if (!out) throw UpdateFailure("Cannot write " + entry.target.string());
  }
  if (entryBytes != entry.size) throw UpdateFailure("Update zip entry is shorter than it declares: " + name);
}

// Folders below `folder` in name order, depth first, links not followed.
void CollectFolders(const fs::path& folder, std::vector<fs::path>& out) {
  std::vector<fs::path> children;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) children.push_back(it->path());
  std::sort(children.begin(), children.end());
  for (const fs::path& child : children) {
    out.push_back(child);
    CollectFolders(child, out);
  }
}

// Directory order is unspecified, so the list is sorted to make the choices built on it
// repeatable. It is also complete before it is returned, which lets ClearInstalledRuntime delete
// items while going through it. A folder that cannot be opened gives an empty list.
std::vector<fs::directory_entry> SortedChildren(const fs::path& folder) {
  std::vector<fs::directory_entry> children;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) children.push_back(*it);
  std::sort(children.begin(), children.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  return children;
}

// ---- the installation ----

void BackupPluginFile(const fs::path& dest) {
  std::error_code ec;
  if (!fs::exists(dest, ec)) return;
  fs::path backup = dest;
  backup += ".bak";
  fs::copy_file(dest, backup, fs::copy_options::overwrite_existing, ec);
}

// Keeps the user's speed-curve library as "Animation curve B", then empties
// the runtime folder but for that backup. Failures are ignored: the copy
// that follows reports what matters.
void ClearInstalledRuntime(const fs::path& runtime) {
  std::error_code ec;
  const fs::path curves = runtime / "Animation curve";
  const fs::path backup = runtime / "Animation curve B";
  if (fs::is_directory(curves, ec)) {
    fs::create_directories(backup, ec);
    fs::copy(curves, backup, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    fs::remove_all(curves, ec);
  }
  fs::create_directories(runtime, ec);
  for (const fs::directory_entry& item : SortedChildren(runtime)) {
    if (SameNoCase(item.path().filename().string(), "Animation curve B")) continue;
    fs::remove_all(item.path(), ec);
  }
}

// Tells whether a package path lies inside the curve backup folder, so that InstallRuntimeFiles
// does not overwrite the user's saved curves. The character after the 17-letter prefix must be a
// separator: "Animation curve B/x" matches, while "Animation curve Big/x" does not and is
// installed.
bool IsCurveBackupPath(const std::string& relative) {
  static constexpr std::string_view prefix = "animation curve b";
  return relative.size() > prefix.size() && Lower(relative.substr(0, prefix.size())) == prefix &&
         (relative[prefix.size()] == '/' || relative[prefix.size()] == '\\');
}

void InstallRuntimeFiles(const fs::path& from, const fs::path& to, const InstallerTiming& timing) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const fs::path relative = file.lexically_relative(from);
    if (IsCurveBackupPath(relative.generic_string())) continue;
    // The path relative to the package's runtime folder is kept, and CopyWithRetry creates the
    // subfolders it needs.
    CopyWithRetry(file, to / relative, timing);
  }
}

void ApplyPackage(const InstallerParameters& p, const fs::path& destDir, const fs::path& extractDir,
                  const InstallerTiming& timing) {
  WaitForFile(p.destPath, timing);
  std::error_code ec;
  // Leftovers of an earlier failed run must go first, or FindPackageContent could choose a plug-in
  // file from an older package.
  fs::remove_all(extractDir, ec);
  std::string error;
  if (!ExtractPackage(p.sourcePath, extractDir, error)) throw UpdateFailure(error);

  // The package must be whole before anything installed changes.
  const PackageContent content = FindPackageContent(extractDir);
  if (content.runtimeFolder.empty()) throw UpdateFailure("RAZaza folder not found in update zip");
  if (content.pluginFile.empty())
    throw UpdateFailure(std::string("Vorlane ") + kPluginFileExtension + " not found in update zip");

  const fs::path runtime = destDir / "RAZaza";
  // The installation changes from here on and no later step undoes an earlier one, so checks that
  // can refuse a package belong above this line.
  ClearInstalledRuntime(runtime);
  BackupPluginFile(p.destPath);
  // Unpacking can take a while, and another process may have taken the file since the first wait.
  WaitForFile(p.destPath, timing);
  CopyWithRetry(content.pluginFile, p.destPath, timing);
  InstallRuntimeFiles(content.runtimeFolder, runtime, timing);
  AppendLogLine(p.logPath, "Zip update applied. DestDir=" + destDir.string());
}

void WriteMarker(const InstallerParameters& p) {
  std::ofstream out(p.markerPath, std::ios::binary | std::ios::trunc);
  out << "{\"expected_version\":" << JsonString(p.expectedVersion) << ",\"time\":" << JsonString(LocalTimeText())
      << "}";
}

}  // namespace

fs::path NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return fs::path(native);
}

void AppendLogLine(const fs::path& log, std::string_view message) {
  std::ofstream out(log, std::ios::binary | std::ios::app);
  if (out) out << '[' << LocalTimeText() << "] " << message << '\n';
}

// Reads runs of digits wherever they stand, so "Vorlane 1.12.3" gives {1, 12, 3, 0}, and a digit
// in the product part of a name would count as the first group.
std::array<int, 4> NameVersion(std::string_view name) {
  std::array<int, 4> version{0, 0, 0, 0};
  std::size_t group = 0;
  for (std::size_t i = 0; i < name.size() && group < version.size();) {
    if (name[i] < '0' || name[i] > '9') {
      ++i;
      continue;
    }
    int value = 0;
    for (int digits = 0; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits)
      if (digits < 6) value = value * 10 + (name[i] - '0');
    version[group++] = value;
  }
  return version;
}

bool ExtractPackage(const fs::path& archivePath, const fs::path& folder, std::string& error) {
  try {
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) throw UpdateFailure("Update zip cannot be read: " + ZipErrorText(code));
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) throw UpdateFailure("Update zip cannot be read");

    // Every entry is checked before the first byte is written.
    std::vector<EntryPlan> plan;
    // Runs parallel to the plan, the same index naming the same entry, and serves the error texts.
    std::vector<std::string> names;
    std::uint64_t declared = 0;
    std::vector<std::string> parts;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(archive.get(), i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
        throw UpdateFailure("Update zip cannot be read: " + std::string(zip_strerror(archive.get())));
      const std::string name = st.name;
      if (!SafeEntryParts(name, parts)) throw UpdateFailure("Unsafe entry in update zip: " + name);
      zip_uint8_t system = 0;
      zip_uint32_t attributes = 0;
      if (zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes) != 0)
        throw UpdateFailure("Update zip cannot be read: " + std::string(zip_strerror(archive.get())));
      const bool folderEntry = name.back() == '/' || name.back() == '\\';
      if (system == ZIP_OPSYS_UNIX) {
        // Archives made on Unix keep the file mode in the upper 16 bits of the attributes.
        // 0xA1FF0000 gives mode 0xA1FF and type 0xA000, a symbolic link. Type 0 means none was
        // recorded and is accepted.
        const unsigned type = (attributes >> 16) & S_IFMT;
        if (type == S_IFLNK) throw UpdateFailure("Link in update zip: " + name);
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
          throw UpdateFailure("Unsafe entry in update zip: " + name);
      }
      // Testing the single size first keeps the sum from wrapping around: both operands are then
      // at most 1 GiB. Exactly 1 GiB in total still passes.
      if (st.size > kMaxUnpackedBytes || (declared += st.size) > kMaxUnpackedBytes)
        throw UpdateFailure("Update zip is larger than 1 GiB");
      EntryPlan entry;
      entry.index = i;
      entry.folder = folderEntry;
      entry.size = st.size;
      entry.target = folder;
      for (const std::string& part : parts) entry.target /= part;
      plan.push_back(entry);
      names.push_back(name);
    }

    fs::create_directories(folder);
    std::uint64_t written = 0;
    for (std::size_t k = 0; k < plan.size(); ++k) {
      const EntryPlan& entry = plan[k];
      if (entry.folder) {
        fs::create_directories(entry.target);
        continue;
      }
      // An archive need not list its folders, so the parent is created for each file. Where two
      // entries share a target, both count towards the limits and the later one's content remains.
      fs::create_directories(entry.target.parent_path());
      ExtractEntry(archive.get(), entry, written, names[k]);
    }
    return true;
  } catch (const UpdateFailure& e) {
    error = e.what();
  } catch (const fs::filesystem_error& e) {
    error = std::string("Update zip cannot be unpacked: ") + e.what();
  }
  return false;
}

PackageContent FindPackageContent(const fs::path& extractFolder) {
  PackageContent content;
  content.root = extractFolder;
  std::error_code ec;
  const std::vector<fs::directory_entry> top = SortedChildren(extractFolder);
  // Steps into a lone wrapping folder, as in "package/Vorlane...", but only one level deep. Any
  // second item at the top keeps the extract folder as root.
  if (top.size() == 1 && top.front().is_directory(ec) && !top.front().is_symlink(ec)) content.root = top.front().path();

  std::array<int, 4> best{};
  for (const fs::directory_entry& item : SortedChildren(content.root)) {
    if (!item.is_regular_file(ec) || item.is_symlink(ec)) continue;
    const std::string name = item.path().filename().string();
    if (Lower(item.path().extension().string()) != kPluginFileExtension) continue;
    if (name.size() < 7 || !SameNoCase(name.substr(0, 7), "vorlane")) continue;
    const std::array<int, 4> version = NameVersion(item.path().stem().string());
    // The arrays compare number by number, so 1.10.0 beats 1.9.5, which text order would reverse.
    // The test for an empty path lets in a name without digits, whose version equals the initial
    // zeros. On a tie the first in name order stays.
    if (content.pluginFile.empty() || version > best) {
      content.pluginFile = item.path();
      best = version;
    }
  }

  std::vector<fs::path> folders;
  for (const fs::directory_entry& item : SortedChildren(content.root))
    if (item.path().filename() == "RAZaza" && item.is_directory(ec) && !item.is_symlink(ec))
      content.runtimeFolder = item.path();
  // The fallback ignores case and goes depth first, while the search above wants the exact
  // spelling directly in root. With "A/RAZaza" and "razaza" in root, "A/RAZaza" is taken because A
  // and its subfolders come first.
  if (content.runtimeFolder.empty()) {
    CollectFolders(content.root, folders);
    for (const fs::path& folder : folders)
      if (SameNoCase(folder.filename().string(), "RAZaza")) {
        content.runtimeFolder = folder;
        break;
      }
  }
  return content;
}

bool ApplyUpdate(const InstallerParameters& p, const InstallerTiming& timing, std::string& failure) {
  const fs::path extractDir = p.sourcePath.parent_path() / "extract";
  try {
    const std::string destName = Lower(p.destPath.filename().string());
    if (destName == "rhino.exe") throw UpdateFailure("Refusing to overwrite Rhino.exe");
    // The extension is lowered before it is compared, here and in FindPackageContent, so
    // kPluginFileExtension has to be written in lower case to match.
    if (Lower(p.destPath.extension().string()) != kPluginFileExtension)
      throw UpdateFailure(std::string("Refusing to overwrite non-") + kPluginFileExtension + " DestPath");
    const fs::path destDir = p.destPath.parent_path();
    std::error_code ec;
    if (!destDir.empty()) fs::create_directories(destDir, ec);

    if (Lower(p.sourcePath.extension().string()) == ".zip") {
      ApplyPackage(p, destDir, extractDir, timing);
    } else {
      BackupPluginFile(p.destPath);
      WaitForFile(p.destPath, timing);
      CopyWithRetry(p.sourcePath, p.destPath, timing);
      AppendLogLine(p.logPath, "Copy complete. Dest=" + p.destPath.string());
    }
  } catch (const UpdateFailure& e) {
    failure = e.what();
    // Leaving here skips the marker and the clean-up, so the package is still there for another
    // attempt.
    return false;
  } catch (const std::exception& e) {
    failure = e.what();
    return false;
  }
  // The marker reports success, so it comes only after the install steps have passed without
  // throwing. The clean-up follows and ignores its errors, since a leftover package does not make
  // the update a failure.
  WriteMarker(p);
  std::error_code ec;
  fs::remove(p.sourcePath, ec);
  fs::remove_all(extractDir, ec);
  return true;
}

}  // namespace vorlane::updater
