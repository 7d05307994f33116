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
  // The length leaves out the terminator: 17 characters of text plus the carriage return and line
  // feed make 19.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 128, nullptr), 19u);
  EXPECT_STREQ(buffer, L"Access is denied.\r\n");
  // A buffer that is too small gets a failure with 0, not a shortened text.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  LPWSTR allocated = nullptr;
  // With the allocate flag the buffer argument is the address of a pointer, hence the cast, and
  // the call stores a block of its own there. The caller owns that block and releases it with
  // LocalFree, which returns null on success.
  EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 12002, 0,
                           reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
            0u);
  EXPECT_STREQ(allocated, L"The operation timed out.\r\n");
  EXPECT_EQ(LocalFree(allocated), nullptr);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 424242, 0, buffer, 128, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

// The media codes the audio stand-in returns, and Win32 codes carried in an
// HRESULT, have the system's texts; a code of no known facility has none.
TEST(SystemTexts, MediaCodesAndWin32HresultsHaveTexts) {
  // An HRESULT of the form 0x8007xxxx carries a Win32 code in its low 16 bits: 0x80070005 holds 5,
  // so it has the same text as ERROR_ACCESS_DENIED. The last two rows look like the codes above
  // them but have no text, so the shape of a code alone is not enough to get one.
  const struct {
    DWORD code;
    const wchar_t* text;  // null: no text
  } rows[] = {
      {0xC00D36C4u, L"The file is not a media file, or its format is not supported.\r\n"},
      {0xC00D3E8Cu, L"The file holds no audio that can be decoded.\r\n"},
      {0xC00D36B4u, L"The media type is invalid, inconsistent, or not supported.\r\n"},
      {0xC00D36B2u, L"The request is invalid in the current state.\r\n"},
      {0xC00D36B3u, L"The stream number provided was invalid.\r\n"},
      {0xC00D36E6u, L"The requested attribute was not found.\r\n"},
      {0xC00D36B6u, L"Media Foundation is not started.\r\n"},
      {0x80004005u, L"Unspecified error\r\n"},
      {0x80010106u, L"Cannot change thread mode after it is set.\r\n"},
      {0x80070002u, L"The system cannot find the file specified.\r\n"},
      {0x80070003u, L"The system cannot find the path specified.\r\n"},
      {0x80070005u, L"Access is denied.\r\n"},
      {0x8007000Eu, L"Not enough memory resources are available to complete this operation.\r\n"},
      {0x80070057u, L"The parameter is incorrect.\r\n"},
      {0x800700CEu, L"The filename or extension is too long.\r\n"},
      {0x8007FFFFu, nullptr},
      {0xC00DFFFFu, nullptr},
  };
  for (const auto& row : rows) {
    wchar_t buffer[256] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, row.code,
                                        0, buffer, 256, nullptr);
    // These rows must end here, because the length check below would read through the null text.
    if (!row.text) {
      EXPECT_EQ(length, 0u) << std::hex << row.code;
      continue;
    }
    EXPECT_EQ(length, std::wcslen(row.text)) << std::hex << row.code;
    EXPECT_STREQ(buffer, row.text) << std::hex << row.code;
  }
}

TEST(ComputerName, TheHostNameUpToFifteenCharacters) {
  char host[256] = {};
  // One byte is held back so the zero-filled array stays terminated even when the host name fills
  // the rest.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string expected(host);
  // Only the part before the first dot is compared, so box.lan gives box. Without a dot, find
  // returns npos and the whole name stays.
  expected = expected.substr(0, expected.find('.'));
  wchar_t name[16] = {};
  // On input this is the room in characters, terminator included. On success it becomes the length
  // without the terminator, and when the buffer is too small, the size needed with it.
  DWORD size = 16;
  const BOOL ok = GetComputerNameW(name, &size);
  // The host running the test decides which branch applies: a name of up to 15 characters is
  // returned, a longer one is refused and not cut.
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
  // The file does not exist yet; the call creates it, already with the owner's read and write
  // rights alone.
  ASSERT_TRUE(vorlane::win::RestrictFileToOwner(fresh.c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "fresh.ini"), 0600u);
  // An existing file open to group and others is the second case: its mode must drop from 0664 to
  // 0600.
  WriteBytes(folder.Path() / "open.ini", "[a]\nk=v\n");
  ::chmod((folder.Path() / "open.ini").c_str(), 0664);
  ASSERT_TRUE(vorlane::win::RestrictFileToOwner(folder.Wide("open.ini").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "open.ini"), 0600u);
  EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"k", L"w", folder.Wide("open.ini").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "open.ini"), 0600u);  // replaced, mode kept
  ASSERT_EQ(::symlink((folder.Path() / "open.ini").c_str(), (folder.Path() / "link.ini").c_str()), 0);
  // The link is refused although its target is an ordinary file the call accepted above. The line
  // after it shows that a folder is refused too.
  EXPECT_FALSE(vorlane::win::RestrictFileToOwner(folder.Wide("link.ini").c_str()));
  EXPECT_FALSE(vorlane::win::RestrictFileToOwner(folder.Wide().c_str()));
}

TEST(OwnerOnlyFolders, CreatedPrivateAndTightenedButNeverALinkAFileOrAMissingParent) {
  ScratchFolder folder;
  ASSERT_TRUE(vorlane::win::RestrictFolderToOwner(folder.Wide("fresh").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "fresh"), 0700u);
  // A folder that already exists is not an error, so callers may repeat the call at each start.
  ASSERT_TRUE(vorlane::win::RestrictFolderToOwner(folder.Wide("fresh").c_str()));  // again: still fine
  std::filesystem::create_directory(folder.Path() / "open");
  ::chmod((folder.Path() / "open").c_str(), 0775);
  ASSERT_TRUE(vorlane::win::RestrictFolderToOwner(folder.Wide("open").c_str()));
  EXPECT_EQ(ModeOf(folder.Path() / "open"), 0700u);
  // The target is opened to 0775 again once the link exists. Had the call below followed the link,
  // the mode check at the end would find 0700.
  ASSERT_EQ(::symlink((folder.Path() / "open").c_str(), (folder.Path() / "link").c_str()), 0);
  ::chmod((folder.Path() / "open").c_str(), 0775);
  WriteBytes(folder.Path() / "file", "x");
  // The last name fails because its parent is absent: only the final folder is ever created, and
  // the check after the loop confirms that no parent was made on the way.
  for (const char* refused : {"link", "file", "missing/child"}) {
    EXPECT_FALSE(vorlane::win::RestrictFolderToOwner(folder.Wide(refused).c_str())) << refused;
  }
  EXPECT_EQ(ModeOf(folder.Path() / "open"), 0775u);  // nothing changed through the link
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "missing"));
}

TEST(BackgroundWork, WaitsOnlyWhileWorkRuns) {
  EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(1000));  // none: at once
  std::thread worker([] {
    // Work counts as running for the lifetime of this object, here until the lambda returns after
    // about 30 ms.
    const vorlane::win::BackgroundWorkScope running;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  });
  // Gives the worker time to enter its scope. A wait that came first would find no work and return
  // at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(vorlane::win::WaitForBackgroundWork(5000));
  // The bound lies below the 5000 ms limit, so a wait that slept through its whole limit instead
  // of waking when the work ended would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // The thread must be joined before it is destroyed, or the program would be terminated.
  worker.join();
}
