// Processes started by absolute path (no shell, no search), waits with a time
// limit, termination and exit codes, the PowerShell script stand-in, the
// owner-only file descriptor and the command-line splitting rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "win_error.h"
#include "win_files.h"
#include "win_folders.h"
#include "win_process.h"
#include "win_system.h"
#include "win_test_support.h"

namespace {

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ModeOf;
using vorlane::win::test::ReadBytes;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> args;
};

TEST(Process, SplitsCommandLinesByTheWindowsRules) {
  // Before a quote, backslashes count in pairs: two of them give one backslash and leave the quote
  // its usual meaning, while a single one makes the quote literal. In the fourth row the last
  // argument is c, two backslashes and the closing quote, which gives c and one backslash. The
  // program name follows a simpler rule and just ends at the next quote.
  const SplitCase cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"  \"C:\\Program Files\\p.exe\"  x", {L"C:\\Program Files\\p.exe", L"x"}},
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\\\\b \"c\\\\\"", {L"p", L"a\\\\b", L"c\\"}},  // backslashes stay unless before a quote
      {L"p \\\"x\\\"", {L"p", L"\"x\""}},                  // an odd run escapes the quote
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},                  // "" inside quotes is a quote
      {L"p \"\"", {L"p", L""}},                            // an empty quoted argument
      {L"p \"unterminated arg", {L"p", L"unterminated arg"}},
      {L"\"C:\\dir\\\" x", {L"C:\\dir\\", L"x"}},          // no escapes in the program name
      {L"", {}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(vorlane::win::SplitCommandLine(c.line), c.args) << c.line;
}

// The outcome of one start. The error has meaning only when ok is false; when ok is true, info
// holds two open handles that FinishAndExitCode closes.
struct Started {
  BOOL ok = FALSE;
  DWORD error = 0;
  PROCESS_INFORMATION info{};
};

// The command line is taken by value because CreateProcessW wants a writable buffer, not a
// literal.
Started Start(const wchar_t* application, std::wstring commandLine) {
  Started s;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  s.ok = CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &s.info);
  // Read straight after the call, before another one can overwrite the last error.
  s.error = GetLastError();
  return s;
}

// Waits for the process to end, reads its exit code and closes both handles. Call it once for a
// successful start: the handle values stay in s but are closed afterwards.
DWORD FinishAndExitCode(Started& s) {
  EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  // A marker value: if the call left it alone, the comparison in the calling test would fail.
  DWORD code = 12345;
  EXPECT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_TRUE(CloseHandle(s.info.hThread));
  EXPECT_TRUE(CloseHandle(s.info.hProcess));
  return code;
}

TEST(Process, RunsTheProgramItsAbsolutePathNamesWithTheSplitArguments) {
  ScratchFolder folder;
  const std::string out = (folder.Path() / "out.txt").string();
  // The arguments reach the program as the Windows rules split them, without
  // a shell: the quoted blank and the $ stay literal.
  Started s = Start(L"/bin/sh", L"sh -c \"printf '%s|' \\\"$0\\\" $1 > " + std::wstring(out.begin(), out.end()) +
                                    L"\" \"a b\" $HOME");
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(FinishAndExitCode(s), 0u);
  // The shell takes the first argument after the script as $0 and the next as $1. printf repeats
  // its format for both, so each value ends in a bar, and $HOME arrives as five plain characters
  // because nothing expanded it on the way.
  EXPECT_EQ(ReadBytes(out), "a b|$HOME|");
}

TEST(Process, RefusesToSearchForAProgram) {
  // No path, a bare name and a relative path are all refused, even though sh does exist on the
  // system. The cast gives the list one element type, which a plain nullptr among string literals
  // would not.
  for (const wchar_t* application : {static_cast<const wchar_t*>(nullptr), L"sh", L"bin/sh"}) {
    Started s = Start(application, L"sh -c true");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // This path is absolute and so passes the form check; what is reported is that the file is
  // missing.
  Started missing = Start(L"/no/such/program", L"x");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Process, ExitCodesAreUnsignedAndASignalGives128PlusItsNumber) {
  Started three = Start(L"/bin/sh", L"sh -c \"exit 3\"");
  ASSERT_TRUE(three.ok);
  EXPECT_EQ(FinishAndExitCode(three), 3u);
  // 255 must not turn into a sign-extended 0xFFFFFFFF.
  Started high = Start(L"/bin/sh", L"sh -c \"exit 255\"");
  ASSERT_TRUE(high.ok);
  EXPECT_EQ(FinishAndExitCode(high), 255u);
  // In the shell $$ is its own process id, so it ends itself with SIGTERM, signal 15, and the code
  // becomes 143.
  Started signalled = Start(L"/bin/sh", L"sh -c \"kill -TERM $$\"");
  ASSERT_TRUE(signalled.ok);
  EXPECT_EQ(FinishAndExitCode(signalled), 128u + 15u);
}

TEST(Process, AWaitTimesOutAndTerminationSetsTheGivenCode) {
  Started s = Start(L"/bin/sleep", L"sleep 30");
  ASSERT_TRUE(s.ok);
  // A wait that times out leaves the process running, so the next query reports it as still
  // active.
  EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A code with the top bit set, as a system exception gives, stays unsigned.
  EXPECT_TRUE(TerminateProcess(s.info.hProcess, 0xC0000005u));
  // The code must be the one given to TerminateProcess; a code derived from the way the process
  // died would be 128 plus a signal number.
  EXPECT_EQ(FinishAndExitCode(s), 0xC0000005u);
  EXPECT_EQ(WaitForSingleObject(s.info.hProcess, 0), static_cast<DWORD>(WAIT_FAILED));  // closed
}

TEST(Process, PowerShellRunsTheProgramRegisteredForTheScript) {
  ScratchFolder folder;
  EnvironmentGuard env({"SystemRoot"});
  ::setenv("SystemRoot", folder.Path().string().c_str(), 1);
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(n, 0u);
  // The system folder follows SystemRoot at the time of the call. The returned length leaves out
  // the terminator, so it can bound the string.
  EXPECT_EQ(std::wstring(system, n), folder.Wide() + L"/System32");
  std::filesystem::create_directories(folder.Path() / "System32/WindowsPowerShell/v1.0");
  // Empty files are enough, as neither PowerShell nor the scripts are run: the registered program
  // is started in their place.
  WriteBytes(folder.Path() / "System32/WindowsPowerShell/v1.0/powershell.exe", "");
  WriteBytes(folder.Path() / "exits.ps1", "");
  WriteBytes(folder.Path() / "unknown.ps1", "");
  const std::wstring powerShell = std::wstring(system, n) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
  // Registered in capitals and started in lower case below: scripts are matched by file name in
  // any case, without their folder.
  vorlane::win::RegisterPowerShellScript(L"EXITS.ps1", "/bin/sh");

  // The switches before -File are meant for PowerShell and do not reach the program. What follows
  // the script path does, so /bin/sh gets -c and "exit 7" and ends with 7.
  Started s = Start(powerShell.c_str(), L"powershell.exe -NoProfile -ExecutionPolicy Bypass -File \"" +
                                            folder.Wide() + L"\\exits.ps1\" -c \"exit 7\"");
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(FinishAndExitCode(s), 7u);

  // The script file exists but has no program registered, which is reported as not supported.
  Started unregistered = Start(powerShell.c_str(), L"powershell.exe -File \"" + folder.Wide() + L"/unknown.ps1\"");
  EXPECT_FALSE(unregistered.ok);
  EXPECT_EQ(unregistered.error, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // This script is not registered either, yet the error names the missing file, so the file is
  // checked before the registration.
  Started missing = Start(powerShell.c_str(), L"powershell.exe -File \"" + folder.Wide() + L"/gone.ps1\"");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Replaces the registration made above under the other spelling. The start below then fails
  // although the script file is still there.
  vorlane::win::RegisterPowerShellScript(L"exits.ps1", "");
  Started removed = Start(powerShell.c_str(), L"powershell.exe -File \"" + folder.Wide() + L"/exits.ps1\"");
  EXPECT_FALSE(removed.ok);
}

TEST(Process, TheOwnerOnlyDescriptorMakesANewFilePrivateAndCreateNewRefusesALink) {
  ScratchFolder folder;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // A descriptor that grants access to everyone (WD) is refused. The accepted one is protected
  // from inheritance and gives full access to the owner (OW) alone.
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                                    nullptr));
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                                   nullptr));
  // The attributes only point to the descriptor, so it must live until the last CreateFileW below
  // and is freed at the end of the test.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE file = CreateFileW(folder.Wide("key.json").c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_EQ(ModeOf(folder.Path() / "key.json"), 0600u);

  WriteBytes(folder.Path() / "target", "keep");
  std::filesystem::create_symlink(folder.Path() / "target", folder.Path() / "planted");
  std::filesystem::create_symlink(folder.Path() / "nowhere", folder.Path() / "dangling");
  // CREATE_NEW fails when the name itself is taken, even by a link that leads nowhere. An open
  // that followed links would find the dangling one free and create its target, which the checks
  // after the loop rule out.
  for (const char* name : {"planted", "dangling"}) {
    EXPECT_EQ(CreateFileW(folder.Wide(name).c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  }
  EXPECT_EQ(ReadBytes(folder.Path() / "target"), "keep");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "nowhere"));
  LocalFree(descriptor);
}

TEST(Process, GuidsAreFresh) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(ON_UuidCompare(a, b), 0);
  // A missing output pointer is reported as an error, not written through.
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
