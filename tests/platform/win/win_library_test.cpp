// Libraries loaded by name: only those a layer registered, by file name in
// any case and with any folder, and only the functions they export.
#include <gtest/gtest.h>

#include "win_api.h"

namespace {

int g_calls = 0;
int Answer() { return ++g_calls + 41; }

FARPROC Export(void (*proc)()) { return reinterpret_cast<FARPROC>(proc); }

TEST(LibraryTest, RegisteredLibrariesLoadByFileNameAndExportTheirFunctions) {
  vorlane::win::RegisterSystemLibrary(L"vorlanetest.dll", {{"Answer", Export(reinterpret_cast<void (*)()>(&Answer))}});
  const HMODULE a = LoadLibraryW(L"VorlaneTest.DLL");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadLibraryW(L"C:\\Windows\\System32\\vorlanetest.dll"), a);
  const FARPROC proc = GetProcAddress(a, "Answer");
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(proc))(), 42);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(a, "answer"), nullptr);  // export names keep their case
  EXPECT_EQ(GetLastError(), 127u);
  EXPECT_EQ(GetProcAddress(a, reinterpret_cast<LPCSTR>(1)), nullptr);  // no ordinals
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetProcAddress(a, "Answer"), proc);  // never unloaded
}

TEST(LibraryTest, AnythingElseIsNotFound) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"kernel99.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  int local = 0;
  const HMODULE bogus = reinterpret_cast<HMODULE>(&local);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(bogus, "Answer"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FreeLibrary(bogus));
}

}  // namespace
