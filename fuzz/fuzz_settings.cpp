// libFuzzer target: the settings reader on arbitrary file bytes. Any file must
// load without a crash into values inside their ranges; saving them must
// succeed whenever the file was readable, and loading again gives every
// field back, the language included.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/PluginSettings.h"
#include "fuzz_profile.h"

namespace {

std::string g_settingsFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = MakePrivateProfile("settings");
  g_settingsFile = folder + "/Tamsorin/animation_config.ini";
  GetSettingsFilePath();  // creates the Tamsorin folder
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FILE* file = std::fopen(g_settingsFile.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  PluginSettings first;
  first.Load();
  const bool inRange = first.GetLineStyle() >= 0 && first.GetLineStyle() <= kLineStyleHidden &&
                       first.GetLastVisibleLineStyle() >= 0 && first.GetLastVisibleLineStyle() <= 5 &&
                       first.GetLineWidthLevel() >= 1.0 && first.GetLineWidthLevel() <= 10.0 &&
                       first.Language().Length() < 255 && first.GetKeyframePivotMode() == 1 &&
                       first.GetMainPanelActivePage() >= 0 && first.GetMainPanelActivePage() <= 5;
  if (!inRange) __builtin_trap();

  // A readable file (UTF-8 or UTF-16LE within the size bound) is always written back.
  const bool readable = size < 2 || !(data[0] == 0xFE && data[1] == 0xFF);
  if (!first.Save() && readable) __builtin_trap();
  PluginSettings second;
  second.Load();
  if (second.IsHistoryHintEnabled() != first.IsHistoryHintEnabled() ||
      second.IsGd1LabelHintEnabled() != first.IsGd1LabelHintEnabled() ||
      second.IsStableModeEnabled() != first.IsStableModeEnabled() ||
      second.GetMainPanelActivePage() != first.GetMainPanelActivePage() ||
      second.GetLineStyle() != first.GetLineStyle() ||
      second.GetLastVisibleLineStyle() != first.GetLastVisibleLineStyle() ||
      second.GetLineWidthLevel() != first.GetLineWidthLevel() || second.Language() != first.Language())
    __builtin_trap();
  return 0;
}
