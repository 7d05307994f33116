// libFuzzer target: the update installer's package reader and install. The
// input is the package's bytes, installed over a small installation. An
// accepted package unpacks only inside its extract folder and installs the
// plug-in file and runtime files it holds (each installed file is the bytes
// of an entry of the package), keeping the backups; anything else leaves the
// installation and everything outside the extract folder as they were.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "UpdateInstaller.h"
#include "net/PluginFileExtension.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Files (and links) below the folder by relative path; a link's entry is
// marked so a link can never pass for a file.
Files Snapshot(const fs::path& folder) {
  Files files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(folder).generic_string();
    if (it->is_symlink(ec))
      files[relative] = "\x01link";
    else if (it->is_regular_file(ec))
      files[relative] = Bytes(it->path());
    else
      files[relative + "/"] = "";
  }
  return files;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The package's file entries by name (backslashes as slashes), read
// independently of the installer.
Files PackageFiles(const fs::path& path) {
  Files files;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) return files;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.size > (1u << 20)) continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) continue;
    std::string bytes(st.size, '\0');
    const zip_int64_t n = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    if (n != static_cast<zip_int64_t>(st.size)) continue;
    std::string name = st.name;
    for (char& c : name)
      if (c == '\\') c = '/';
    files[name] = bytes;
  }
  zip_discard(archive);
  return files;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string kExt = kPluginFileExtension;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // One scratch folder for the run, removed when the process ends.
  static const struct Scratch {
    fs::path path;
    Scratch() {
      std::string pattern = (fs::temp_directory_path() / "fuzz_update_package_XXXXXX").string();
      if (!::mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Scratch() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } scratch;
  const fs::path& root = scratch.path;
  // Two levels below the root, so a name that climbs out lands where the
  // check sees it.
  const fs::path base = root / "a" / "b";
  const fs::path staging = base / "VorlaneUpdater";
  const fs::path install = base / "Plug-ins" / "Vorlane";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(staging);
  Put(install / ("libvorlane" + kExt), "old plugin");
  Put(install / "RAZaza" / "Animation curve" / "mine.tmncurve", "my curve");
  Put(install / "RAZaza" / "en.ini", "old language");
  const fs::path package = staging / "Vorlane_update.zip";
  Put(package, std::string(reinterpret_cast<const char*>(data), size));
  const Files before = Snapshot(root);

  vorlane::updater::InstallerParameters p;
  p.sourcePath = package;
  p.destPath = install / ("libvorlane" + kExt);
  p.logPath = staging / "update_apply.log";
  p.markerPath = staging / "update_success.json";
  vorlane::updater::InstallerTiming timing;
  timing.retryPauseMs = timing.exitPauseMs = 0;
  std::string failure;
  const bool applied = vorlane::updater::ApplyUpdate(p, timing, failure);
  const Files after = Snapshot(root);

  if (!applied) {
    // Only the extract folder may have changed.
    Files outside = after;
    std::erase_if(outside, [](const auto& f) { return f.first.rfind("a/b/VorlaneUpdater/extract/", 0) == 0; });
    if (outside != before) std::abort();
    return 0;
  }
  // The package is deleted after an install: its entries come from the input.
  const fs::path copy = root / "input.zip";
  Put(copy, std::string(reinterpret_cast<const char*>(data), size));
  const Files entries = PackageFiles(copy);
  fs::remove(copy, ec);
  for (const auto& [name, bytes] : after) {
    const bool inInstall = name.rfind("a/b/Plug-ins/Vorlane/", 0) == 0;
    const bool marker = name == "a/b/VorlaneUpdater/" || name == "a/b/VorlaneUpdater/update_apply.log" ||
                        name == "a/b/VorlaneUpdater/update_success.json";
    if (!inInstall && !marker && name != "a/" && name != "a/b/" && name != "a/b/Plug-ins/") std::abort();
    if (bytes == "\x01link") std::abort();
  }
  if (Bytes(install / ("libvorlane" + kExt + ".bak")) != "old plugin") std::abort();
  if (Bytes(install / "RAZaza" / "Animation curve B" / "mine.tmncurve") != "my curve") std::abort();
  // The plug-in file is a Vorlane* entry of the package.
  const std::string plugin = Bytes(install / ("libvorlane" + kExt));
  bool found = false;
  for (const auto& [name, bytes] : entries) {
    const std::string leaf = Lower(name.substr(name.find_last_of('/') + 1));
    if (leaf.rfind("vorlane", 0) == 0 && EndsWith(leaf, kExt) && bytes == plugin) found = true;
  }
  if (!found) std::abort();
  // Every runtime file is the entry at the same place below a RAZaza folder.
  const Files runtime = Snapshot(install / "RAZaza");
  for (const auto& [relative, bytes] : runtime) {
    if (Lower(relative).rfind("animation curve b/", 0) == 0 || EndsWith(relative, "/")) continue;
    bool same = false;
    for (const auto& [name, entryBytes] : entries) {
      const std::string lower = Lower(name);
      if ((EndsWith(lower, "razaza/" + Lower(relative))) && entryBytes == bytes) same = true;
    }
    if (!same) std::abort();
  }
  return 0;
}
