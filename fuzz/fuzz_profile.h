#pragma once
// A private application-data folder for a fuzz target, in memory where
// possible (every settings write flushes its file, which would otherwise set
// the fuzzer's pace), removed when the process ends. XDG_CONFIG_HOME points
// at it; returns its path.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& MakePrivateProfile(const char* name) {
  std::string inMemory = std::string("/dev/shm/vorlane_fuzz_") + name + "_XXXXXX";
  std::string onDisk = std::string("/tmp/vorlane_fuzz_") + name + "_XXXXXX";
  const char* folder = ::mkdtemp(inMemory.data());
  if (!folder) folder = ::mkdtemp(onDisk.data());
  if (!folder) __builtin_trap();
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  static const std::string made = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return made;
}
