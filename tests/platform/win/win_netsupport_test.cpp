// What the network services need of the Win32 core: the system's message
// texts, the computer's name, owner-only files and the host clock waiting
// for background work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cwchar>
#include <string>
#include <thread>

#include "platform/win/win_test_support.h"
#include "win_api.h"
#include "win_files.h"

using vorlane::win::test::ModeOf;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

TEST(SystemTexts, KnownCodesHaveTextsOthersNone) {
  wchar_t buffer[128] = {};
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 128, nullptr), 19u);
  EXPECT_STREQ(buffer, L"Access is denied.\r\n");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  LPWSTR allocated = nullptr;
  EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 12002, 0,
                           reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
            0u);
  EXPECT_STREQ(allocated, L"The operation timed out.\r\n");
  EXPECT_EQ(LocalFree(allocated), nullptr);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 424242, 0, buffer, 128, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(ComputerName, TheHostNameUpToFifteenCharacters) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string expected(host);
  expected = expected.substr(0, expected.find('.'));
  wchar_t name[16] = {};
  DWORD size = 16;
  const BOOL ok = GetComputerNameW(name, &size);
  if (expected.size() <= MAX_COMPUTERNAME_LENGTH) {
    ASSERT_TRUE(ok);
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(std::wstring(name), std::wstring(expected.begin(), expected.end()));
    DWORD small = static_cast<DWORD>(expected.size());  // no room for the terminator
    EXPECT_FALSE(GetComputerNameW(name, &small));
    EXPECT_EQ(small, expected.size() + 1);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  }
}

TEST(OwnerOnlyFiles, CreatedPrivateAndTightenedButNeverThroughALink) {
  ScratchFolder folder;
  const std::wstring fresh = folder.Wide("fresh.ini");
  ASSERT_TRUE(vorlane::win::RestrictFileToOwner(fresh.c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "fresh.ini"), 0600u);
  WriteBytes(folder.Path() / "open.ini", "[a]\nk=v\n");
  ::chmod((folder.Path() / "open.ini").c_str(), 0664);
  ASSERT_TRUE(vorlane::win::RestrictFileToOwner(folder.Wide("open.ini").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "open.ini"), 0600u);
  EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"k", L"w", folder.Wide("open.ini").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "open.ini"), 0600u);  // replaced, mode kept
  ASSERT_EQ(::symlink((folder.Path() / "open.ini").c_str(), (folder.Path() / "link.ini").c_str()), 0);
  EXPECT_FALSE(vorlane::win::RestrictFileToOwner(folder.Wide("link.ini").c_str()));
  EXPECT_FALSE(vorlane::win::RestrictFileToOwner(folder.Wide().c_str()));
}

TEST(OwnerOnlyFolders, CreatedPrivateAndTightenedButNeverALinkAFileOrAMissingParent) {
  ScratchFolder folder;
  ASSERT_TRUE(vorlane::win::RestrictFolderToOwner(folder.Wide("fresh").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "fresh"), 0700u);
  ASSERT_TRUE(vorlane::win::RestrictFolderToOwner(folder.Wide("fresh").c_str()));  // again: still fine
  std::filesystem::create_directory(folder.Path() / "open");
  ::chmod((folder.Path() / "open").c_str(), 0775);
  ASSERT_TRUE(vorlane::win::RestrictFolderToOwner(folder.Wide("open").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "open"), 0700u);
  ASSERT_EQ(::symlink((folder.Path() / "open").c_str(), (folder.Path() / "link").c_str()), 0);
  ::chmod((folder.Path() / "open").c_str(), 0775);
  WriteBytes(folder.Path() / "file", "x");
  for (const char* refused : {"link", "file", "missing/child"}) {
    EXPECT_FALSE(vorlane::win::RestrictFolderToOwner(folder.Wide(refused).c_str())) << refused;
  }
  EXPECT_EQ(ModeOf(folder.Path() / "open"), 0775u);  // nothing changed through the link
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

TEST(BackgroundWork, WaitsOnlyWhileWorkRuns) {
  EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(1000));  // none: at once
  std::thread worker([] {
    const vorlane::win::BackgroundWorkScope running;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  worker.join();
}
