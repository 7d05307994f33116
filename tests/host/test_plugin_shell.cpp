// The real plug-in in vorlane-host: its start-up lines, its document chunk
// through a save and open, and its GetGlobalAnimationManager export.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host_test_util.h"
#include "plugin_loader.h"
#include "rhinoSdk.h"

class AnimationManager;

namespace vorlane::host::test {
namespace {

const char* const kStartupLines =
    "OnLoadPlugIn: Initializing animation manager\n"
    "OnLoadPlugIn: AnimationManager created successfully\n"
    "OnLoadPlugIn: Timeline dockbar registered\n"
    "OnLoadPlugIn: Inspector dockbar registered\n"
    "OnLoadPlugIn: Advanced animation dockbar registered\n"
    "OnLoadPlugIn: Utility tools dockbar registered\n"
    "OnLoadPlugIn: Constraints dockbar registered\n"
    "OnLoadPlugIn: Main panel dockbar registered\n"
    "OnLoadPlugIn: Plugin loaded successfully\n"
    "Loaded plug-in Vorlane1.1.6 1.1.6\n";

TEST(PlugInShell, StartupLinesAppearOnlyWithTheLogSwitch) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  {
    ScopedEnv log("TMN_PLUGIN_LOG", "1");
    const HostRun run = RunHostProgram({"-c", "Wait 10"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind(kStartupLines, 0), 0u) << run.out;
  }
  const HostRun quiet = RunHostProgram({"-c", "Wait 10"});
  EXPECT_EQ(quiet.out.rfind("Loaded plug-in Vorlane1.1.6 1.1.6\n", 0), 0u) << quiet.out;
}

TEST(PlugInShell, SavedDocumentKeepsThePlugInChunk) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  ScopedEnv log("TMN_PLUGIN_LOG", "yes");
  const std::string file = dir.File("scene.vdoc");
  const HostRun save = RunHostProgram({"-c", "Point 1,2,3", "--save", file});
  ASSERT_EQ(save.exitCode, 0) << save.out;
  EXPECT_NE(save.out.find("CallWriteDocument: tracks=0, will write chunk.\n"
                          "WriteDocument: preparing to write 0 track(s)\n"
                          "WriteDocument: write succeeded\n"),
            std::string::npos)
      << save.out;
  // The chunk's header as the file stores it: typecode 0x40008000, then versions 3 and 0 after the length.
  const std::string bytes = ReadFileBytes(file);
  const std::string header("\x00\x80\x00\x40", 4);
  const std::string versions("\x03\x00\x00\x00\x00\x00\x00\x00", 8);
  bool found = false;
  for (size_t at = bytes.find(header); at != std::string::npos && !found; at = bytes.find(header, at + 1))
    found = bytes.compare(at + 12, 8, versions) == 0;
  EXPECT_TRUE(found);

  const HostRun open = RunHostProgram({"--open", file, "-c", "List"});
  ASSERT_EQ(open.exitCode, 0) << open.out;
  EXPECT_NE(open.out.find("ReadDocument: looking for animation chunk\n"
                          "ReadDocument: chunk version 3.0, animation=ok, constraints=ok, jx=ok\n"
                          "ReadDocument: loaded 0 track(s)\n"),
            std::string::npos)
      << open.out;
}

// Sets the animation block's version inside the plug-in's chunk of a saved
// file and renews the CRC of the top-level chunk that holds it.
void SetAnimationBlockVersion(std::string& bytes, int version) {
  const std::string header("\x00\x80\x00\x40", 4);
  const std::string versions("\x03\x00\x00\x00\x00\x00\x00\x00", 8);
  size_t block = std::string::npos;
  for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 1))
    if (bytes.compare(at + 12, 8, versions) == 0) block = at + 20;
  ASSERT_NE(block, std::string::npos);
  std::memcpy(&bytes[block], &version, 4);
  for (size_t at = 16; at + 12 <= bytes.size();) {
    ON__UINT64 length = 0;
    std::memcpy(&length, &bytes[at + 4], 8);
    const size_t content = at + 12, end = content + (size_t)length;
    if (block >= content && block < end) {
      const ON__UINT32 crc = ON_CRC32(0, end - 4 - content, &bytes[content]);
      std::memcpy(&bytes[end - 4], &crc, 4);
      return;
    }
    at = end;
  }
  FAIL() << "no top-level chunk holds the block";
}

// As on the modelling host, data the plug-in cannot read does not stop the
// document from opening: the plug-in says what it could not read.
TEST(PlugInShell, AnimationBlockOfAnUnknownVersionOpensTheDocumentWithThePlugInsMessage) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string file = dir.File("scene.vdoc");
  ASSERT_EQ(RunHostProgram({"-c", "Point 1,2,3", "--save", file}).exitCode, 0);
  std::string bytes = ReadFileBytes(file);
  SetAnimationBlockVersion(bytes, 23);
  WriteFileBytes(file, bytes);
  const HostRun open = RunHostProgram({"-c", "Point 7,7,7", "-c", "Open " + file, "-c", "List"});
  EXPECT_EQ(open.exitCode, 0) << open.out;
  EXPECT_NE(open.out.find("ReadDocument: failed to load animation data (version 3.0). Tracks cleared.\n"),
            std::string::npos)
      << open.out;
  EXPECT_EQ(ListRests(open.out), std::vector<std::string>{"\"\" point bbox=(1,2,3)-(1,2,3) at=(1,2,3)"}) << open.out;
}

// Without the plug-in, its data rides through an Open and a Save unchanged,
// and the plug-in reads it again afterwards.
TEST(PlugInShell, PlugInDataSurvivesOpenAndSaveWithoutThePlugIn) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string first = dir.File("first.vdoc"), second = dir.File("second.vdoc");
  ASSERT_EQ(RunHostProgram({"-c", "Point 1,2,3", "--save", first}).exitCode, 0);
  const HostRun without = RunHostProgram({"--plugin", "none", "--open", first, "--save", second});
  ASSERT_EQ(without.exitCode, 0) << without.out;
  EXPECT_TRUE(ReadFileBytes(second) == ReadFileBytes(first));
  ScopedEnv log("TMN_PLUGIN_LOG", "yes");
  const HostRun again = RunHostProgram({"--open", second});
  EXPECT_NE(again.out.find("ReadDocument: chunk version 3.0, animation=ok, constraints=ok, jx=ok\n"), std::string::npos)
      << again.out;
}

// A library the process unloaded can stay mapped while a thread it started
// still ends (glibc keeps it for the thread's exit handlers), and a second
// load then finds no new plug-in object. The check therefore runs in a fresh
// process of its own, where the library is loaded for the first time.
void CheckGlobalManagerFollowsTheLoad(const std::string& path) {
  PlugInLibrary library;
  if (!library.Load(path)) std::_Exit(2);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) std::_Exit(3);
  using Getter = AnimationManager* (*)();  // the export's own type: a call through another is undefined
  const auto get = reinterpret_cast<Getter>(::dlsym(handle, "GetGlobalAnimationManager"));
  if (!get) std::_Exit(4);
  if (get() == nullptr) std::_Exit(5);
  library.UnloadPlugIn();
  if (get() != nullptr) std::_Exit(6);
  ::dlclose(handle);
  std::_Exit(0);
}

TEST(PlugInShell, GlobalAnimationManagerExistsWhileLoaded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  // Exit codes: 2 not loaded, 3 not mapped, 4 no getter, 5 no manager while loaded, 6 a manager after unload.
  EXPECT_EXIT(CheckGlobalManagerFollowsTheLoad(BinPath("libvorlane.so")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorlane::host::test
