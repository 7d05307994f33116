/*
 * Runs the Win32 file calls on real files in scratch folders, from opening and copying to path
 * resolution, listings and path kinds. Files are set up and checked through WriteBytes, ReadBytes
 * and std::filesystem, so a call under test doesn't vouch for its own result. Open and ReadAll
 * shorten the handle calls, and List drains a find handle into a vector of names. The last error
 * is one slot that later calls may overwrite, so it is read directly after the call it belongs to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/win_test_support.h"
#include "win_api.h"
#include "win_files.h"

using vorlane::win::test::ReadBytes;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace {

// The caller owns the returned handle and closes it. On failure this gives INVALID_HANDLE_VALUE
// and leaves the last error for the caller to read.
HANDLE Open(const std::wstring& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
}

// Stops at a failed read as well as at zero bytes, so callers notice an error only by comparing
// the contents. With full reads, 11 bytes arrive as 3, 3, 3 and 2, then a read of 0 ends the loop.
// The handle stays open.
std::string ReadAll(HANDLE file) {
  std::string bytes;
  char chunk[3];  // small, so that several reads are needed
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return bytes;
}

// ---- handles ----

TEST(Files, WriteReadAndSize) {
  ScratchFolder folder;
  const std::wstring path = folder.Wide("data.bin");
  HANDLE out = Open(path, GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // The zero inside the data shows that the byte count decides the length, not a terminator: 5 + 1
  // + 5 = 11.
  ASSERT_TRUE(WriteFile(out, "hello\0world", 11, &written, nullptr));
  EXPECT_EQ(written, 11u);
  ASSERT_TRUE(CloseHandle(out));

  HANDLE in = Open(path, GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(in, &size));
  EXPECT_EQ(size.QuadPart, 11);
  EXPECT_EQ(ReadAll(in), std::string("hello\0world", 11));
  EXPECT_TRUE(CloseHandle(in));
  // A closed handle is refused, not reused.
  EXPECT_FALSE(CloseHandle(in));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Starts at 7 so that the 0 below proves the failed read wrote the count.
  DWORD got = 7;
  char byte;
  EXPECT_FALSE(ReadFile(in, &byte, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);
}

TEST(Files, DispositionsAndErrors) {
  ScratchFolder folder;
  const std::wstring existing = folder.Wide("existing.txt");
  WriteBytes(folder.Path() / "existing.txt", "abc");
  std::filesystem::create_directory(folder.Path() / "sub");
  struct Row {
    const char* name;
    std::wstring path;
    DWORD access;
    DWORD disposition;
    DWORD error;  // ERROR_SUCCESS: opens
  };
  // The rows share one folder. "made.txt" must not exist before its row, because OPEN_ALWAYS on an
  // existing file succeeds with ERROR_ALREADY_EXISTS instead of ERROR_SUCCESS.
  const Row rows[] = {
      {"new over existing", existing, GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
      {"open missing", folder.Wide("missing.txt"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"missing parent", folder.Wide("nope/x.txt"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"folder", folder.Wide("sub"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"truncate without write access", existing, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {"open always", folder.Wide("made.txt"), GENERIC_WRITE, OPEN_ALWAYS, ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    // No row expects this code, so even the row that opens passes only if CreateFileW sets the
    // last error itself.
    SetLastError(ERROR_GEN_FAILURE);
    HANDLE file = Open(row.path, row.access, row.disposition);
    EXPECT_EQ(GetLastError(), row.error) << row.name;
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, row.error == ERROR_SUCCESS) << row.name;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  // TRUNCATE_EXISTING empties the file; backslashes separate as slashes do.
  HANDLE file = Open(folder.Wide() + L"\\existing.txt", GENERIC_WRITE, TRUNCATE_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(ReadBytes(folder.Path() / "existing.txt"), "");
}

TEST(Files, CopyFile) {
  ScratchFolder folder;
  WriteBytes(folder.Path() / "a.txt", "source bytes");
  WriteBytes(folder.Path() / "b.txt", "old");
  std::filesystem::create_directory(folder.Path() / "sub");

  // TRUE asks the copy to fail when the target exists, so "old" must survive.
  EXPECT_FALSE(CopyFileW(folder.Wide("a.txt").c_str(), folder.Wide("b.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadBytes(folder.Path() / "b.txt"), "old");

  EXPECT_TRUE(CopyFileW(folder.Wide("a.txt").c_str(), folder.Wide("b.txt").c_str(), FALSE));
  EXPECT_EQ(ReadBytes(folder.Path() / "b.txt"), "source bytes");

  // A folder is refused both as source and as target, and the failed copy must not leave an empty
  // c.txt behind.
  EXPECT_FALSE(CopyFileW(folder.Wide("sub").c_str(), folder.Wide("c.txt").c_str(), FALSE));
  EXPECT_FALSE(CopyFileW(folder.Wide("a.txt").c_str(), folder.Wide("sub").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "c.txt"));
}

// ---- full paths ----

TEST(Files, FullPathName) {
  // Relative rows resolve against the process's current folder, so their expected values are built
  // at run time.
  const std::wstring current = std::filesystem::current_path().wstring();
  struct Row {
    std::wstring input;
    std::wstring expected;
    std::wstring filePart;  // empty: none
  };
  // ".." at the root stays at the root: in the third row two of them remove b and a, the third has
  // no effect, and /x is left. A trailing slash is kept and means there is no file part.
  const Row rows[] = {
      {L"/a/b/../c", L"/a/c", L"c"},
      {L"/a/./b//c/", L"/a/b/c/", L""},
      {L"\\a\\b\\..\\..\\..\\x", L"/x", L"x"},
      {L"/..", L"/", L""},
      {L"x/y", current + L"/x/y", L"y"},
      {L".", current, std::filesystem::current_path().filename().wstring()},
  };
  for (const Row& row : rows) {
    wchar_t buffer[512];
    // Starts non-null so that rows without a file part pass only if the call sets the pointer to
    // null.
    wchar_t* filePart = buffer;
    const DWORD n = GetFullPathNameW(row.input.c_str(), 512, buffer, &filePart);
    EXPECT_EQ(n, row.expected.size()) << std::string(row.input.begin(), row.input.end());
    EXPECT_EQ(std::wstring(buffer), row.expected);
    EXPECT_EQ(std::wstring(filePart ? filePart : L""), row.filePart);
    // The file part points into the caller's buffer, before the terminator. A pointer to the
    // terminator would read as empty text but fail here.
    EXPECT_TRUE(!filePart || (filePart >= buffer && filePart < buffer + n));
  }
  // Too small: the size needed with the terminator.
  wchar_t small[4];
  // "/abcd" is 5 characters, 6 with the terminator. Success returns the length without it, so a
  // result not below the buffer size means the path didn't fit.
  EXPECT_EQ(GetFullPathNameW(L"/abcd", 4, small, nullptr), 6u);
  EXPECT_EQ(GetFullPathNameW(L"", 4, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

// ---- folder listings ----

std::vector<std::wstring> List(const std::wstring& pattern, DWORD* firstError = nullptr) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // Written only when the search can't start; otherwise the caller's value stays as it was.
    if (firstError) *firstError = GetLastError();
    return names;
  }
  // FindFirstFileW already delivers the first entry, so it is stored before the next one is
  // requested. Folders get a "/" so that the expected lists can tell them from files.
  do names.push_back(std::wstring(data.cFileName) + ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? L"/" : L""));
  while (FindNextFileW(find, &data));
  // The loop also ends when a search breaks off. Only this code marks a complete listing, and it
  // must be read before FindClose.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

TEST(Files, FindMatchesIgnoringCaseInNameOrder) {
  ScratchFolder folder;
  // Created out of order, so the order expected below has to come from the listing. Ignoring case
  // puts B.ini after ab.ini, while plain character order would put it first.
  for (const char* name : {"B.ini", "a.INI", "c.txt", "d.ini.bak", "ab.ini"}) WriteBytes(folder.Path() / name, "x");
  std::filesystem::create_directory(folder.Path() / "sub.ini");

  // The pattern must cover the whole name, which leaves out d.ini.bak. Folders match like files.
  EXPECT_EQ(List(folder.Wide() + L"\\*.ini"), (std::vector<std::wstring>{L"a.INI", L"ab.ini", L"B.ini", L"sub.ini/"}));
  EXPECT_EQ(List(folder.Wide() + L"/?.ini"), (std::vector<std::wstring>{L"a.INI", L"B.ini"}));
  EXPECT_EQ(List(folder.Wide() + L"/*b*"), (std::vector<std::wstring>{L"ab.ini", L"B.ini", L"d.ini.bak", L"sub.ini/"}));
  DWORD error = 0;
  // No match in an existing folder and a missing folder give different errors.
  EXPECT_TRUE(List(folder.Wide() + L"/*.png", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(List(folder.Wide() + L"/missing/*.ini", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder.Wide() + L"/c.txt").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 1u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  // The refused CloseHandle must leave the search open, or the FindClose after it would fail.
  EXPECT_FALSE(CloseHandle(find));  // a find handle is closed with FindClose
  EXPECT_TRUE(FindClose(find));
}

}  // namespace

namespace {

TEST(Files, PathKindReportsALinkAsALink) {
  ScratchFolder folder;
  vorlane::win::test::WriteBytes(folder.Path() / "file", "12345");
  std::filesystem::create_directory(folder.Path() / "dir");
  // The target is a regular file of 5 bytes, so following the link would give Regular and 5
  // instead of Link and 0.
  std::filesystem::create_symlink(folder.Path() / "file", folder.Path() / "link");
  ASSERT_EQ(::mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    vorlane::win::PathKind kind;
    std::uint64_t size;
  };
  for (const Row& row : {Row{"file", vorlane::win::PathKind::Regular, 5}, Row{"dir", vorlane::win::PathKind::Directory, 0},
                         Row{"link", vorlane::win::PathKind::Link, 0}, Row{"fifo", vorlane::win::PathKind::Other, 0},
                         Row{"missing", vorlane::win::PathKind::Missing, 0}}) {
    // No row expects 99, so the call must write the size even for a missing path.
    std::uint64_t size = 99;
    EXPECT_EQ(vorlane::win::GetPathKind(folder.Wide(row.name).c_str(), &size), row.kind) << row.name;
    EXPECT_EQ(size, row.size) << row.name;
  }
  EXPECT_EQ(vorlane::win::GetPathKind(nullptr), vorlane::win::PathKind::Missing);
  // Starts false, so only the call can make it true for the folder this test has just created. The
  // size pointer may be null at the same time.
  bool owned = false;
  vorlane::win::GetPathKind(folder.Wide("dir").c_str(), nullptr, &owned);
  EXPECT_TRUE(owned);
}

}  // namespace
