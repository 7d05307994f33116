#pragma once
// The audio test files (tests/data/audio/, made by tools/make_audio_fixtures.sh).
#include <filesystem>
#include <string>

inline std::wstring AudioTestFile(const char* name) {
  return (std::filesystem::path(VORLANE_TEST_DATA_DIR) / "audio" / name).wstring();
}
