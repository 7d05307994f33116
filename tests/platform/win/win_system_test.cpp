/*
 * Checks the environment, folder, path and module calls of the Win32 layer against state set up or
 * read back through POSIX calls and std::filesystem. Much of it concerns the size rules for output
 * buffers: some calls return the size needed and leave the buffer alone, while the module path is
 * cut to fit. Buffers are often filled with a marker character and the last error is often reset
 * first, so that an untouched buffer or a stale error shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "platform/win/win_test_support.h"
#include "win_api.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ScratchFolder;

namespace {

// ---- environment ----

TEST(Environment, BufferRules) {
  EnvironmentGuard guard({"VORLANE_WIN_TEST"});
  ::setenv("VORLANE_WIN_TEST", "abc", 1);
  wchar_t buffer[8];
  // The marker shows whether a call wrote anything: after the short call below, the first
  // character must still be a #.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // Fits with its terminator: the length without it.
  EXPECT_EQ(GetEnvironmentVariableW(L"VORLANE_WIN_TEST", buffer, 4), 3u);
  EXPECT_EQ(std::wstring(buffer), L"abc");
  // One short: the size needed with the terminator; the buffer is untouched.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(GetEnvironmentVariableW(L"VORLANE_WIN_TEST", buffer, 3), 4u);
  EXPECT_EQ(buffer[0], L'#');
  // A null buffer of size 0 is the usual way to ask for the size before allocating.
  EXPECT_EQ(GetEnvironmentVariableW(L"VORLANE_WIN_TEST", nullptr, 0), 4u);

  ::unsetenv("VORLANE_WIN_TEST");
  // A missing variable and an empty one both return 0, so only the last error tells them apart.
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetEnvironmentVariableW(L"VORLANE_WIN_TEST", buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  ::setenv("VORLANE_WIN_TEST", "", 1);
  // The last error still says that the variable was not found, from the call before. The success
  // code read next must therefore be set by this call itself.
  EXPECT_EQ(GetEnvironmentVariableW(L"VORLANE_WIN_TEST", buffer, 8), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(Environment, SetConvertsToUtf8AndNullRemoves) {
  EnvironmentGuard guard({"VORLANE_WIN_TEST"});
  ASSERT_TRUE(SetEnvironmentVariableW(L"VORLANE_WIN_TEST", L"Grüße 🎲"));
  ASSERT_NE(std::getenv("VORLANE_WIN_TEST"), nullptr);
  EXPECT_EQ(std::string(std::getenv("VORLANE_WIN_TEST")),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xF0\x9F\x8E\xB2");
  wchar_t buffer[16];
  // Five letters, a space and the die make 7, because a wchar_t here holds a whole code point.
  // With 16-bit units the die would take two and the result would be 8.
  EXPECT_EQ(GetEnvironmentVariableW(L"VORLANE_WIN_TEST", buffer, 16), 7u);
  EXPECT_EQ(std::wstring(buffer), L"Grüße 🎲");
  ASSERT_TRUE(SetEnvironmentVariableW(L"VORLANE_WIN_TEST", nullptr));
  EXPECT_EQ(std::getenv("VORLANE_WIN_TEST"), nullptr);
  // Entries are stored as name=value, so a name cannot contain an equals sign.
  EXPECT_FALSE(SetEnvironmentVariableW(L"A=B", L"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- folders ----

std::wstring FolderPath(int csidl, HRESULT* result) {
  wchar_t path[MAX_PATH];
  // The marker has to disappear even when the call fails: for an id it does not serve, the test
  // expects an empty path along with E_INVALIDARG.
  path[0] = L'#';
  *result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

TEST(Folders, ApplicationDataFollowsXdgThenHome) {
  EnvironmentGuard guard({"XDG_CONFIG_HOME", "HOME"});
  struct Row {
    const char* xdg;  // null: unset
    const char* home;
    int csidl;
    const wchar_t* expected;
  };
  // Both application data ids lead to the same folder, and a trailing slash is dropped. An empty
  // or relative XDG_CONFIG_HOME counts as unset, so the path becomes .config below HOME. The
  // profile folder is HOME itself and ignores the XDG variable.
  const Row rows[] = {
      {"/x/config/", "/home/u", CSIDL_APPDATA, L"/x/config"},
      {"/x/config", "/home/u", CSIDL_LOCAL_APPDATA, L"/x/config"},
      {nullptr, "/home/u", CSIDL_APPDATA, L"/home/u/.config"},
      {"", "/home/u/", CSIDL_APPDATA, L"/home/u/.config"},
      {"relative/config", "/home/u", CSIDL_LOCAL_APPDATA, L"/home/u/.config"},
      {"/x/config", "/home/u", CSIDL_PROFILE, L"/home/u"},
  };
  for (const Row& row : rows) {
    if (row.xdg)
      ::setenv("XDG_CONFIG_HOME", row.xdg, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", row.home, 1);
    HRESULT result = E_FAIL;
    EXPECT_EQ(FolderPath(row.csidl, &result), row.expected) << (row.xdg ? row.xdg : "(unset)") << " " << row.csidl;
    EXPECT_EQ(result, S_OK);
  }
  HRESULT result = S_OK;
  EXPECT_EQ(FolderPath(0x05, &result), L"");
  EXPECT_EQ(result, E_INVALIDARG);
}

TEST(Folders, CreateFlagMakesTheFolder) {
  EnvironmentGuard guard({"XDG_CONFIG_HOME"});
  ScratchFolder scratch;
  // Neither a nor b exists, so the create flag has to make the parent as well.
  const std::filesystem::path config = scratch.Path() / "a" / "b";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  HRESULT result = E_FAIL;
  // Without the create flag the call only names the folder and still succeeds, though nothing is
  // on disk yet.
  EXPECT_EQ(FolderPath(CSIDL_APPDATA, &result), config.wstring());
  EXPECT_FALSE(std::filesystem::exists(config));
  EXPECT_EQ(FolderPath(CSIDL_APPDATA | CSIDL_FLAG_CREATE, &result), config.wstring());
  EXPECT_EQ(result, S_OK);
  EXPECT_TRUE(std::filesystem::is_directory(config));
  // Private to the user, as the base-directory convention asks.
  EXPECT_EQ(std::filesystem::status(config).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST(Folders, TempPathEndsInSeparator) {
  EnvironmentGuard guard({"TMPDIR"});
  struct Row {
    const char* tmpdir;  // null: unset
    const wchar_t* expected;
  };
  // One separator ends the path whether or not TMPDIR has it, so callers can append a file name
  // directly. An unset or empty variable gives /tmp/.
  for (const Row& row : {Row{"/var/scratch", L"/var/scratch/"}, Row{"/var/scratch/", L"/var/scratch/"},
                         Row{"", L"/tmp/"}, Row{nullptr, L"/tmp/"}}) {
    if (row.tmpdir)
      ::setenv("TMPDIR", row.tmpdir, 1);
    else
      ::unsetenv("TMPDIR");
    wchar_t buffer[MAX_PATH];
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), std::wcslen(row.expected));
    EXPECT_EQ(std::wstring(buffer), row.expected);
  }
  // "/tmp/" needs 6 characters with its terminator.
  wchar_t exact[6] = {L'#'};
  // A result larger than the size passed in means that the buffer was too small and was not
  // written to.
  EXPECT_EQ(GetTempPathW(5, exact), 6u);
  EXPECT_EQ(exact[0], L'#');
  EXPECT_EQ(GetTempPathW(6, exact), 5u);
  EXPECT_EQ(std::wstring(exact), L"/tmp/");
}

TEST(Folders, CurrentDirectory) {
  const std::wstring expected = std::filesystem::current_path().wstring();
  // One character more than the path, for the terminator the call writes.
  std::wstring buffer(expected.size() + 1, L'#');
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data()), expected.size());
  // Compared through c_str() because the string's own size includes that terminator and would
  // never equal the expected one.
  EXPECT_EQ(buffer.c_str(), expected);
  // Without room for the terminator the result is the size to allocate, one more than the length
  // returned above.
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(expected.size()), buffer.data()), expected.size() + 1);
}

TEST(Folders, FileQueriesAcceptBackslashes) {
  ScratchFolder scratch;
  const std::wstring base = scratch.Wide();
  // On Linux a backslash is an ordinary character in a file name. The check through
  // std::filesystem below proves that the layer turned it into a separator and made a real folder
  // named sub.
  const std::wstring sub = base + L"\\sub";
  EXPECT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Path() / "sub"));
  EXPECT_FALSE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last folder of a path is created, so a missing parent is an error of its own kind.
  EXPECT_FALSE(CreateDirectoryW((base + L"/missing/sub").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  const std::wstring file = sub + L"\\f.txt";
  vorlane::win::test::WriteBytes(scratch.Path() / "sub" / "f.txt", "x");
  EXPECT_EQ(GetFileAttributesW(sub.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(PathFileExistsW(file.c_str()));
  // The order of the steps matters: a folder cannot be deleted as a file, nor removed while f.txt
  // is in it. Once the file is gone, the same RemoveDirectoryW call succeeds.
  EXPECT_FALSE(DeleteFileW(sub.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryW(sub.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_TRUE(DeleteFileW(file.c_str()));
  EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(PathFileExistsW(file.c_str()));
  EXPECT_FALSE(DeleteFileW(file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
  EXPECT_FALSE(PathFileExistsW(sub.c_str()));
}

TEST(Folders, PathHelpers) {
  struct AppendRow {
    const wchar_t* path;
    const wchar_t* more;
    const wchar_t* expected;
  };
  // The parts are joined by exactly one separator, a forward slash, while backslashes already in
  // the path stay as they are. A leading separator in the second part is dropped and does not
  // restart at the root. When either part is empty no separator is added.
  for (const AppendRow& row :
       {AppendRow{L"/a", L"b.ini", L"/a/b.ini"}, AppendRow{L"/a/", L"b", L"/a/b"},
        AppendRow{L"C:\\a", L"\\b", L"C:\\a/b"}, AppendRow{L"", L"b", L"b"}, AppendRow{L"/a", L"", L"/a"}}) {
    wchar_t buffer[MAX_PATH];
    std::wcscpy(buffer, row.path);
    EXPECT_TRUE(PathAppendW(buffer, row.more));
    EXPECT_EQ(std::wstring(buffer), row.expected) << vorlane::win::ToUtf8(row.path);
  }
  wchar_t full[MAX_PATH];
  // These MAX_PATH - 3 characters, the separator and the two letters make exactly MAX_PATH, which
  // leaves no room for the terminator. The append must fail and keep the path whole.
  const std::wstring nearlyFull(MAX_PATH - 3, L'x');
  std::wcscpy(full, nearlyFull.c_str());
  EXPECT_FALSE(PathAppendW(full, L"yz"));
  EXPECT_EQ(std::wstring(full), nearlyFull);

  struct RemoveRow {
    const wchar_t* path;
    const wchar_t* expected;
    BOOL removed;
  };
  // Cuts the last separator and what follows it. The root keeps its slash: /a becomes /, and /
  // itself has nothing left to cut and returns FALSE. A bare name becomes empty, which still
  // counts as removed.
  for (const RemoveRow& row :
       {RemoveRow{L"/a/b.ini", L"/a", TRUE}, RemoveRow{L"a\\b\\c", L"a\\b", TRUE}, RemoveRow{L"/a", L"/", TRUE},
        RemoveRow{L"/", L"/", FALSE}, RemoveRow{L"b", L"", TRUE}, RemoveRow{L"/a/b/", L"/a/b", TRUE}}) {
    wchar_t buffer[MAX_PATH];
    std::wcscpy(buffer, row.path);
    EXPECT_EQ(PathRemoveFileSpecW(buffer), row.removed) << vorlane::win::ToUtf8(row.path);
    EXPECT_EQ(std::wstring(buffer), row.expected) << vorlane::win::ToUtf8(row.path);
  }
  EXPECT_EQ(std::wstring(PathFindFileNameW(L"/a/b.ini")), L"b.ini");
  EXPECT_EQ(std::wstring(PathFindFileNameW(L"C:\\a\\b.ini")), L"b.ini");
  // A separator at the very end belongs to the last name, so the result is b/ and not an empty
  // string.
  EXPECT_EQ(std::wstring(PathFindFileNameW(L"/a/b/")), L"b/");
  EXPECT_EQ(std::wstring(PathFindFileNameW(L"b")), L"b");
}

// ---- modules ----

int FunctionInTheTestProgram() { return 7; }

// Returns the text up to the terminator, so a cut path comes back as it was cut. The size counts
// the terminator, and the raw result of the call goes to returned when the caller asks for it.
std::wstring ModulePath(HMODULE module, DWORD size = 4096, DWORD* returned = nullptr) {
  std::wstring buffer(size, L'#');
  const DWORD n = GetModuleFileNameW(module, buffer.data(), size);
  if (returned) *returned = n;
  return buffer.c_str();
}

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  // With the address flag the name argument is read as an address, hence the cast. The other flag
  // leaves the reference count alone, so there is no handle to release.
  const BOOL ok =
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(address), &module);
  EXPECT_EQ(ok != FALSE, module != nullptr);
  return module;
}

TEST(Modules, PathOfTheModuleHoldingAnAddress) {
  // Linux keeps a link to the running program here, which gives the expected path without using
  // the layer under test.
  const std::wstring executable = std::filesystem::read_symlink("/proc/self/exe").wstring();
  const HMODULE program = ModuleOf(reinterpret_cast<const void*>(&FunctionInTheTestProgram));
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(ModulePath(program), executable);
  EXPECT_EQ(std::filesystem::path(ModulePath(program)).filename(), "test_platform_win");
  EXPECT_EQ(GetModuleHandleW(nullptr), program);
  EXPECT_EQ(ModulePath(nullptr), executable);

  // This function lives in the layer's shared library, so its module must differ from that of the
  // test program.
  const HMODULE library = ModuleOf(reinterpret_cast<const void*>(&GetTickCount64));
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library, program);
  const std::wstring libraryPath = ModulePath(library);
  EXPECT_EQ(std::filesystem::path(libraryPath).filename(), "libplatform_win.so");
  EXPECT_TRUE(std::filesystem::exists(libraryPath));
  // A loaded library is found by its bare file name and by its full path, and both give the same
  // handle.
  EXPECT_EQ(GetModuleHandleW(L"libplatform_win.so"), library);
  EXPECT_EQ(GetModuleHandleW(libraryPath.c_str()), library);
}

TEST(Modules, UnknownAddressOrModule) {
  // An address on the heap lies in no loaded module, so it serves below as an unknown address and
  // as a bad handle.
  const auto heap = std::make_unique<char[]>(std::size_t{1} << 22);
  // Starts as a value other than null, so the check below proves that a failed call clears it.
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(heap.get()), &module));
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(L"libnot_loaded_here.so"), nullptr);
  wchar_t buffer[16];
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(heap.get()), buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, FileNameTruncation) {
  const std::wstring full = ModulePath(nullptr);
  const DWORD length = static_cast<DWORD>(full.size());
  struct Row {
    DWORD size;
    DWORD returned;
    std::wstring expected;
    bool insufficient;
  };
  // A short buffer gets the start of the path with a terminator, and the result is then the size
  // passed in: 5 gives four characters and returns 5. A size equal to the length already loses the
  // last character. In the first two rows the result is the same, so only the last error tells a
  // whole path from a cut one.
  for (const Row& row : {Row{length + 1, length, full, false}, Row{length, length, full.substr(0, length - 1), true},
                         Row{5, 5, full.substr(0, 4), true}, Row{1, 1, L"", true}}) {
    SetLastError(ERROR_SUCCESS);
    DWORD returned = 0;
    EXPECT_EQ(ModulePath(nullptr, row.size, &returned), row.expected) << "size " << row.size;
    EXPECT_EQ(returned, row.returned) << "size " << row.size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(row.insufficient ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS));
  }
}

}  // namespace
