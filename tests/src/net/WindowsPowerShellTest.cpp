// Windows PowerShell is found by its absolute path in the system folder or
// not at all: there is no bare-name fallback for the search order to resolve.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/WindowsPowerShell.h"
#include "platform/win/win_test_support.h"

namespace {

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

TEST(WindowsPowerShellTest, FoundOnlyWhereTheSystemFolderHoldsIt) {
  EnvironmentGuard env({"SystemRoot"});
  ScratchFolder root;
  ::setenv("SystemRoot", root.Path().c_str(), 1);
  EXPECT_EQ(FindWindowsPowerShellPath(), L"");
  const std::filesystem::path folder = root.Path() / "System32" / "WindowsPowerShell" / "v1.0";
  std::filesystem::create_directories(folder / "powershell.exe");  // a folder of that name is not it
  EXPECT_EQ(FindWindowsPowerShellPath(), L"");
  std::filesystem::remove(folder / "powershell.exe");
  WriteBytes(folder / "powershell.exe", "");
  EXPECT_EQ(FindWindowsPowerShellPath(), root.Wide() + L"/System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

}  // namespace
