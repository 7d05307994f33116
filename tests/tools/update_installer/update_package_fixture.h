#pragma once
// Packages and installations for the update installer's tests: a zip made
// through libzip from a list of entries (files, folders, links), and a
// snapshot of a folder's files to compare an installation before and after.
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vorlane::updater::test {

struct PackageEntry {
  enum Kind { File, Folder, Link };
  std::string name;
  std::string bytes;  // a link's target
  Kind kind = File;
};

// Writes the entries (stored, uncompressed) as a zip; false when libzip
// refused one.
inline bool WritePackage(const std::filesystem::path& path, const std::vector<PackageEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  bool ok = true;
  for (const PackageEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.kind == PackageEntry::Folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
      index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
      if (index < 0 && source) zip_source_free(source);
    }
    if (index < 0) {
      ok = false;
      break;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    if (entry.kind == PackageEntry::Link)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(0120777) << 16);
  }
  if (!ok) {
    zip_discard(archive);
    return false;
  }
  return zip_close(archive) == 0;
}

// Copied by the stream library in blocks: an installation holds the plug-in
// (tens of MB), which a copy character by character through iterators, built
// into the test at -O0 under the sanitizers, took seconds to read.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void PutFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file below the folder by its generic relative path; a folder that
// holds nothing shows as "name/" with no bytes.
inline std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(folder).generic_string();
    if (it->is_symlink(ec))
      files[relative] = "-> link";
    else if (it->is_regular_file(ec))
      files[relative] = FileBytes(it->path());
    else if (it->is_directory(ec) && std::filesystem::is_empty(it->path(), ec))
      files[relative + "/"] = "";
  }
  return files;
}

// Sets the first entry's uncompressed size, in its local header and in the
// central directory, so the package declares more than it holds.
inline void DeclareFirstEntrySize(const std::filesystem::path& path, std::uint32_t size) {
  std::string bytes = FileBytes(path);
  const auto put = [&](std::size_t at) { std::memcpy(&bytes[at], &size, sizeof size); };  // little-endian host
  put(22);
  const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
  if (central != std::string::npos) put(central + 24);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace vorlane::updater::test
