// The update installer stand-in installing a package of 50 MiB in 2,000
// files (the plug-in file and its runtime folder, deflated) over an
// installation with a speed-curve library: unpack, checks, backups, copies,
// marker. Each iteration starts from the same package and installation.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UpdateInstaller.h"
#include "net/PluginFileExtension.h"

namespace {

namespace fs = std::filesystem;

// The benchmark builds one zip package, then repeatedly resets a small installation and times
// ApplyUpdate on it. Package and installation live under one scratch root, with the master package
// outside the two folders that each pass deletes. WritePackage fills the archive from Payload, and
// Put lays down the old files. The timer is paused during the reset, so only the installer's own
// work is measured.
constexpr int kFileCount = 2000;
constexpr std::size_t kPackageBytes = std::size_t{50} << 20;

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that deflate about as well as a program's: xorshift values folded
// to 64 symbols.
std::string Payload(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  // Adding 1 gives seed 0 the state 1; a xorshift state of zero would stay zero and fill the whole
  // file with zeros.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x & 63);
  }
  return bytes;
}

bool WritePackage(const fs::path& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  // libzip reads these buffers only in zip_close, since the sources neither copy nor free them.
  // The strings must therefore live until this function returns, and the reserve keeps them from
  // moving while more are added.
  std::vector<std::string> blobs;
  blobs.reserve(kFileCount);
  // Integer division: 52,428,800 / 2000 gives 26,214 bytes per file, so the files hold 52,428,000
  // bytes in all.
  const std::size_t each = kPackageBytes / kFileCount;
  for (int i = 0; i < kFileCount; ++i) {
    blobs.push_back(Payload(each, static_cast<std::uint64_t>(i)));
    // Entry 0 is the plug-in file and the others spread over 20 folders: i = 45 becomes
    // Vorlane/RAZaza/part5/file45.bin.
    const std::string name = i == 0 ? "Vorlane/Vorlane1.2.0" + std::string(kPluginFileExtension)
                                    : "Vorlane/RAZaza/part" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".bin";
    zip_source_t* source = zip_source_buffer(archive, blobs.back().data(), blobs.back().size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  // Compression and writing happen here, so this result decides whether the package exists.
  return zip_close(archive) == 0;
}

void BM_InstallPackage(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "bench_update_installer_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  // Read only after mkdtemp, which replaces the X characters in the pattern in place.
  const fs::path root = pattern;
  const fs::path master = root / "package.zip";
  if (!WritePackage(master)) {
    state.SkipWithError("package not written");
    return;
  }
  vorlane::updater::InstallerParameters p;
  p.sourcePath = root / "VorlaneUpdater" / "Vorlane_update.zip";
  p.destPath = root / "Plug-ins" / ("libvorlane" + std::string(kPluginFileExtension));
  p.logPath = root / "VorlaneUpdater" / "update_apply.log";
  p.markerPath = root / "VorlaneUpdater" / "update_success.json";
  p.expectedVersion = "1.2.0";
  const vorlane::updater::InstallerTiming timing;  // the real pauses: none is reached
  for (auto _ : state) {
    state.PauseTiming();
    // On the first pass neither folder exists, which remove_all accepts. Later passes need both
    // gone, because copy_file refuses an existing target.
    fs::remove_all(root / "Plug-ins");
    fs::remove_all(root / "VorlaneUpdater");
    fs::create_directories(p.sourcePath.parent_path());
    fs::copy_file(master, p.sourcePath);
    Put(p.destPath, "old plugin");
    for (int i = 0; i < 20; ++i)
      Put(root / "Plug-ins" / "RAZaza" / "Animation curve" / ("curve" + std::to_string(i) + ".tmncurve"), "curve");
    state.ResumeTiming();
    std::string failure;
    if (!vorlane::updater::ApplyUpdate(p, timing, failure)) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  // Counts the nominal 50 MiB of unpacked data per pass, not the compressed size of the zip.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPackageBytes));
  std::error_code ignored;
  // Also reached after a failed install, since the loop is left by break; the error code keeps a
  // failed cleanup from throwing.
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
