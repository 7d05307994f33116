// Settings start-up cost: loading and saving the settings file when it holds
// one 15 MB line (a hand-edited or damaged file), next to an ordinary file.
// The load must stay far below a second: a line is read as its first 64 KiB
// and the file is read once per load.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/PluginSettings.h"

namespace {

const char kSettings[] =
    "[ui]\r\nhistory_hint_enabled=0\r\nlanguage=fr\r\nmain_panel_active_page=3\r\n"
    "[constraints]\r\nline_style=2\r\nline_width_level=4\r\n";

// Points the application-data folder at a fresh folder holding `bytes` as the settings file.
void UseSettingsFile(const std::string& bytes) {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/vorlane_bench_settings_XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    folder = pattern;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  std::filesystem::create_directories(folder + "/Tamsorin");
  if (std::FILE* file = std::fopen((folder + "/Tamsorin/animation_config.ini").c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

std::string WithLongLine() { return "[ui]\r\nnote=" + std::string(15u << 20, 'x') + "\r\n" + kSettings; }

void BM_LoadOrdinary(benchmark::State& state) {
  UseSettingsFile(kSettings);
  PluginSettings settings;
  for (auto _ : state) benchmark::DoNotOptimize(settings.Load());
}
BENCHMARK(BM_LoadOrdinary)->Unit(benchmark::kMicrosecond);

void BM_LoadWith15MBLine(benchmark::State& state) {
  UseSettingsFile(WithLongLine());
  PluginSettings settings;
  for (auto _ : state) benchmark::DoNotOptimize(settings.Load());
}
BENCHMARK(BM_LoadWith15MBLine)->Unit(benchmark::kMillisecond);

void BM_LoadAndSaveWith15MBLine(benchmark::State& state) {
  UseSettingsFile(WithLongLine());
  PluginSettings settings;
  for (auto _ : state) {
    settings.Load();
    benchmark::DoNotOptimize(settings.Save());
  }
}
BENCHMARK(BM_LoadAndSaveWith15MBLine)->Unit(benchmark::kMillisecond);

}  // namespace
