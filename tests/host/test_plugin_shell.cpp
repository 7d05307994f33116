// The real plug-in in vorlane-host: its start-up lines, its document chunk
// through a save and open, and its GetGlobalAnimationManager export.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "animation/TrackKinds.h"
#include "common/TransformMath.h"
#include "builtin_commands.h"
#include "host_session.h"
#include "host_test_util.h"
#include "plugin_loader.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "rh_view.h"
#include "rh_watcher.h"
#include "rhinoSdk.h"
#include "win_files.h"
#include "win_timer.h"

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

// As on the modelling host, data the plug-in cannot read does not stop the
// document from opening: the plug-in says what it could not read.
TEST(PlugInShell, AnimationBlockOfAnUnknownVersionOpensTheDocumentWithThePlugInsMessage) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string file = dir.File("scene.vdoc");
  ASSERT_EQ(RunHostProgram({"-c", "Point 1,2,3", "--save", file}).exitCode, 0);
  std::string bytes = ReadFileBytes(file);
  ASSERT_TRUE(SetAnimationBlockVersion(bytes, 23));
  WriteFileBytes(file, bytes);
  const HostRun open = RunHostProgram({"-c", "Point 7,7,7", "-c", "Open " + file, "-c", "List"});
  EXPECT_EQ(open.exitCode, 0) << open.out;
  EXPECT_NE(open.out.find("ReadDocument: failed to load animation data (version 3.0). Tracks cleared.\n"),
            std::string::npos)
      << open.out;
  EXPECT_EQ(ListRests(open.out), std::vector<std::string>{"\"\" point bbox=(1,2,3)-(1,2,3) at=(1,2,3)"}) << open.out;
}

// An animation the plug-in cannot read (from a later version, or damaged)
// is not lost to the next Save: the file keeps it byte for byte while the
// document's animation stays empty. The first animation made in the
// document is announced once as replacing it, and the next Save writes that.
TEST(PlugInShell, AnimationThePlugInCannotReadIsSavedBackUntilTheUserAnimates) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string keyed = dir.File("keyed.vdoc"), later = dir.File("later.vdoc"), resaved = dir.File("resaved.vdoc"),
                    animated = dir.File("animated.vdoc");
  ASSERT_EQ(RunHostProgram({"-c", "Box 0,0,0 1,1,1", "-c", "K", "--save", keyed}).exitCode, 0);
  std::string bytes = ReadFileBytes(keyed);
  ASSERT_TRUE(SetAnimationBlockVersion(bytes, 23));
  WriteFileBytes(later, bytes);

  const HostRun save = RunHostProgram({"--open", later, "-c", "Point 5,5,5", "-c", "Undo", "--save", resaved});
  ASSERT_EQ(save.exitCode, 0) << save.out;
  EXPECT_TRUE(ReadFileBytes(resaved) == bytes);

  const std::string replaced =
      "[TMN] This document's animation could not be read; saving the document now replaces it with the animation it "
      "holds now.\n";
  const HostRun animate = RunHostProgram({"--open", resaved, "-c", "TMN_Seek 1", "-c", "SelAll K", "-c", "TMN_Seek 2",
                                          "-c", "SelAll K", "--save", animated});
  ASSERT_EQ(animate.exitCode, 0) << animate.out;
  const size_t told = animate.out.find(replaced);
  EXPECT_NE(told, std::string::npos) << animate.out;
  EXPECT_EQ(animate.out.find(replaced, told + 1), std::string::npos) << animate.out;
  EXPECT_LT(animate.out.find("TMN_Seek"), told) << animate.out;  // moving the playhead animates nothing
  const HostRun reopened = RunHostProgram({"--open", animated, "-c", "SelAll TMN_DumpKeys"});
  EXPECT_EQ(reopened.out.find("failed to load animation data"), std::string::npos) << reopened.out;
  EXPECT_NE(reopened.out.find("QuaternionKeys: 2"), std::string::npos) << reopened.out;
}

// A track kind no version has (the saved file of a keyed box with its
// quaternion-key track's kind made 1,000,000) fails the animation block:
// Open says so, and a Save writes the block back as stored, every key with
// it, so mending the kind gives the keys back.
TEST(PlugInShell, ADamagedTrackKindIsReportedAndSavedBackWithEveryKey) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string bad = std::string(VORLANE_TEST_DATA_DIR) + "/bad/document_unknown_track_kind.vdoc";
  const std::string saved = dir.File("saved.vdoc"), mended = dir.File("mended.vdoc");
  const HostRun run = RunHostProgram({"--open", bad, "--save", saved});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The range of known kinds runs to the table's last kind.
  EXPECT_NE(run.out.find("[TMN] Animation block: track kind 1000000 is not a known kind (0 to " +
                         std::to_string(kTrackTypeCount - 1) +
                         ").\n"
                         "ReadDocument: failed to load animation data (version 3.0). Tracks cleared.\n"),
            std::string::npos)
      << run.out;
  const std::string bytes = ReadFileBytes(saved);
  EXPECT_TRUE(bytes == ReadFileBytes(bad));

  std::string fixed = bytes;
  const int quaternionKey = 2;
  ASSERT_TRUE(SetAnimationBlockBytes(fixed, 54, &quaternionKey, sizeof quaternionKey));  // the first track's kind
  WriteFileBytes(mended, fixed);
  const HostRun reopened = RunHostProgram({"--open", mended, "-c", "SelAll TMN_DumpKeys"});
  EXPECT_EQ(reopened.out.find("failed to load animation data"), std::string::npos) << reopened.out;
  EXPECT_NE(reopened.out.find("Keyframes: 0  QuaternionKeys: 3\n"), std::string::npos) << reopened.out;
}

// A quaternion key's scale, a track's frame or a track id that no writer stores (each
// damage below on a saved document whose box was given a base point, keyed,
// scaled by 1.375 and keyed again, and left at 0.5 s) fails the animation
// block as other damage does: Open names the value, the box stays where the
// file holds it, and the next Save writes the file as it was.
TEST(PlugInShell, ScalesAndFramesNoWriterStoresAreReportedAndSavedBack) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string saved = dir.File("scaled.vdoc");
  const HostRun made = RunHostProgram(MacroArgs({"Box 1,0,0 2,1,1", "Name A", "SelAll", "XYZSetBasePoint", "SelAll",
                                                 "K", "TMN_Seek 1", "SelAll", "Scale 1.5,0.5,0.5 1.375", "SelAll", "K",
                                                 "TMN_Seek 0.5", "SelAll", "TMN_DumpKeys", "SelNone", "List",
                                                 "Save " + saved}));
  ASSERT_EQ(made.exitCode, 0) << made.out;
  const std::vector<std::string> held = ListRests(made.out);
  ASSERT_EQ(held.size(), 1u) << made.out;
  const std::string good = ReadFileBytes(saved);

  const auto text = [](const char* format, auto... values) {
    char line[400];
    std::snprintf(line, sizeof line, format, values...);
    return std::string(line);
  };
  const auto scaleRefusal = [&](double x) {
    return text("[TMN] Animation block: quaternion key scale (%g, 1.375, 1.375) is not one a writer stores (each "
                "factor above %g and at most %g).\n",
                x, kTransformZeroLength, kGreatestScaleFactor);
  };
  // The track's frame as stored: the base point, then world axes.
  using Axes = std::array<double, 12>;
  const Axes frame = {1.5, 0.5, 0.5, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const auto bytesOf = [](const Axes& a) { return std::string(reinterpret_cast<const char*>(a.data()), sizeof a); };
  const auto frameRefusal = [&](const Axes& a) {
    return text("[TMN] Animation block: track frame axes (%g, %g, %g), (%g, %g, %g), (%g, %g, %g) at (%g, %g, %g) are "
                "not unit, at right angles and right-handed.\n",
                a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[0], a[1], a[2]);
  };
  struct Row {
    std::string name, bytes, message;
  };
  std::vector<Row> rows;
  for (const double scale : {0.0, -1.375, 1e300, std::nan("")}) {
    Row row{text("key scale %g", scale), good, scaleRefusal(scale)};
    EXPECT_TRUE(ReplacePlugInDouble(row.bytes, 1.375, scale));
    rows.push_back(row);
  }
  const std::pair<const char*, Axes> frames[] = {
      {"a frame axis 1.001 long", {1.5, 0.5, 0.5, 1.001, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"frame axes off the right angle", {1.5, 0.5, 0.5, 1, 0, 0, 0.6, 0.8, 0, 0, 0, 1}},
      {"left-handed frame axes", {1.5, 0.5, 0.5, 1, 0, 0, 0, 1, 0, 0, 0, -1}},
  };
  for (const auto& [name, axes] : frames) {
    Row row{name, good, frameRefusal(axes)};
    EXPECT_TRUE(ReplacePlugInBytes(row.bytes, bytesOf(frame), bytesOf(axes)));
    rows.push_back(row);
  }
  const size_t trackIdAt = made.out.find("TrackId: ");
  ASSERT_NE(trackIdAt, std::string::npos) << made.out;
  const ON_UUID trackId = ON_UuidFromString(made.out.substr(trackIdAt + 9, 36).c_str());
  ASSERT_TRUE(ON_UuidIsNotNil(trackId)) << made.out;
  const auto idBytes = [](const ON_UUID& id) { return std::string(reinterpret_cast<const char*>(&id), sizeof id); };
  rows.push_back({"a track without an id", good,
                  text("[TMN] Animation block: a track of kind %d has no id.\n", int(TrackType::QuaternionKey))});
  EXPECT_TRUE(ReplacePlugInBytes(rows.back().bytes, idBytes(trackId), idBytes(ON_nil_uuid)));
  // The corpus's sample: the same steps, the key's scale made 0.
  const std::string sample = std::string(VORLANE_TEST_DATA_DIR) + "/bad/document_key_scale_zero.vdoc";
  rows.push_back({"the sample", ReadFileBytes(sample), scaleRefusal(0.0)});

  std::vector<std::string> macros, files;
  for (const Row& row : rows) {
    files.push_back(dir.File(CaseName(row.name) + ".vdoc"));
    WriteFileBytes(files.back(), row.bytes);
    macros.insert(macros.end(), {"Open " + files.back(), "List", "Save " + files.back() + ".again"});
  }
  const HostRun opened = RunHostProgram(MacroArgs(macros));
  ASSERT_EQ(opened.exitCode, 0) << opened.out;
  // Each Open's lines, and those of the List after it.
  std::vector<std::string> openOut, listOut;
  for (const Printed& p : SplitAtCommands(opened.out)) {
    if (p.command.rfind("Open", 0) == 0) openOut.push_back(JoinedLines(p.lines));
    if (p.command == "List") listOut.push_back(JoinedLines(p.lines));
  }
  ASSERT_EQ(openOut.size(), rows.size()) << opened.out;
  ASSERT_EQ(listOut.size(), rows.size()) << opened.out;
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(rows[k].name);
    EXPECT_TRUE(Has(openOut[k], rows[k].message +
                                    "ReadDocument: failed to load animation data (version 3.0). Tracks cleared.\n"))
        << openOut[k];
    EXPECT_EQ(ListRests(listOut[k]), held);
    EXPECT_TRUE(ReadFileBytes(files[k] + ".again") == rows[k].bytes);
  }
}

// A document whose animation cannot be read opens with a new document's
// transport (4 s at 30 fps, not looping), not the one the previous document left.
TEST(PlugInShell, DocumentWhoseAnimationCannotBeReadOpensWithTheDefaultTransport) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string first = dir.File("first.vdoc"), second = dir.File("second.vdoc");
  ASSERT_EQ(RunHostProgram({"-c", "Point 1,2,3", "--save", first}).exitCode, 0);
  std::string bytes = ReadFileBytes(first);
  ASSERT_TRUE(SetAnimationBlockTransport(bytes, 6.0, 24.0, true));
  WriteFileBytes(first, bytes);
  ASSERT_TRUE(SetAnimationBlockVersion(bytes, 23));
  WriteFileBytes(second, bytes);
  // The panel numbers the frame under the playhead: 0.52 s is frame 13 at 24 fps, 17 at 30.
  const std::string frameAt052 = "OpenPanel A9D7F8B2-4C89-4B64-A123-456789ABCDEF TMN_Transport Seek 0.52 Wait 50 TMN_TimelineLayout";
  const HostRun run = RunHostProgram({"--open", first, "-c", frameAt052, "-c", "Open " + second, "-c", "TMN_BuildInfo",
                                      "-c", frameAt052, "-c", "TMN_Transport Play", "-c", "Wait 5000", "-c",
                                      "TMN_Transport Pause"});
  EXPECT_NE(run.out.find("time 0.520000 frame 13 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[TMN] Playing=0  Time=0.000000  Duration=4.000000\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("time 0.520000 frame 17 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[TMN] Transport: not playing.\n"), std::string::npos) << run.out;  // stopped at the end
}

// Every object and track kind the demo makes, keyed as it keys them (plus a
// YD1 move): Open followed by Save gives the bytes the Save before it wrote.
TEST(PlugInShell, OpenThenSaveWritesTheSameBytes) {
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path());
  const std::string saved = dir.File("saved.vdoc"), again = dir.File("again.vdoc"), third = dir.File("third.vdoc");
  WriteFileBytes(dir.File("scene.macro"),
                 "Point 0,0,0\nName \"Corner marker\"\nPoint 4,0,0\nName \"Corner marker\"\nSelName \"Corner marker\"\n"
                 "Group\nSelNone\nLine 0,0,0 4,3,0\nName Diagonal\nCircle 2,1.5,0 2.5\nName Rim\nBox 0,0,0 2,2,2\n"
                 "Name Crate\nMove 0,0,0 0,0,1\nSphere 1,1,4 1\nName Ball\nSelName Crate\nGroup\nLayer Solids\nSelNone\n"
                 "SelName Crate\nXYZSetBasePoint\nSelNone\nVorlane\nSelName Crate\nK\nTMN_Seek 1\nSelName Crate\n"
                 "Move 0,0,0 3,0,0\nK\nTMN_Seek 2\nSelName Crate\nRotate 4,1,2 90\nK\nGD1 @Rim @Ball\nSelNone\n"
                 "SelName Crate\nXZ1\nTMN_Seek 0\nSelNone\nSelName Diagonal\nBZ1\nTMN_Seek 1\nSelName Diagonal\n"
                 "Move 0,0,0 3,0,0\nBZ1\nSelNone\nPoint 9,9,9\nName Mover\nXYZSetBasePoint\nTMN_Seek 0\nSelName Mover\n"
                 "YD1 0,0,0 0,0,0\nTMN_Seek 1\nSelName Mover\nMove 0,0,0 0,2,0\nYD1\nSelNone\n");
  const HostRun made = RunHostProgram({"--script", dir.File("scene.macro"), "--save", saved});
  ASSERT_EQ(made.exitCode, 0) << made.out;
  ASSERT_EQ(RunHostProgram({"--open", saved, "--save", again}).exitCode, 0);
  ASSERT_EQ(RunHostProgram({"--open", again, "--save", third}).exitCode, 0);
  EXPECT_TRUE(ReadFileBytes(again) == ReadFileBytes(saved));
  EXPECT_TRUE(ReadFileBytes(third) == ReadFileBytes(again));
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
int GlobalManagerFollowsTheLoad(const std::string& path) {
  PlugInLibrary library;
  if (!library.Load(path)) return 2;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return 3;
  using Getter = AnimationManager* (*)();  // the export's own type: a call through another is undefined
  const auto get = reinterpret_cast<Getter>(::dlsym(handle, "GetGlobalAnimationManager"));
  if (!get) return 4;
  if (get() == nullptr) return 5;
  library.UnloadPlugIn();
  if (get() != nullptr) return 6;
  ::dlclose(handle);
  return 0;
}

// The check's process ends with _Exit, so no test environment tears down
// the private settings folder it was given: it removes that folder itself.
[[noreturn]] void CheckGlobalManagerFollowsTheLoad(const std::string& path) {
  const int code = GlobalManagerFollowsTheLoad(path);
  if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
  }
  std::_Exit(code);
}

TEST(PlugInShell, GlobalAnimationManagerExistsWhileLoaded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit codes: 2 not loaded, 3 not mapped, 4 no getter, 5 no manager while loaded, 6 a manager after unload.
  EXPECT_EXIT(CheckGlobalManagerFollowsTheLoad(BinPath("libvorlane.so")), ::testing::ExitedWithCode(0), "");
}


// ---- a refused load ----

// A page of another plug-in that holds the Advanced Animation tab before ours loads.
class CTabHolder : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CTabHolder)
 public:
  const wchar_t* Caption() const override { return L"Holder"; }
  ON_UUID TabId() const override { return ON_UuidFromString(L"D7F8A3C1-8AC7-4A57-A5F5-4D8A1E4C6C8B"); }
  ON_UUID PlugInId() const override { return ON_nil_uuid; }
};
IMPLEMENT_DYNCREATE(CTabHolder, CRhinoTabbedDockBarDialog)

int ThreadCount() {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

struct HostCounts {
  int watchers = vorlane::host::RegisteredWatcherCount();
  std::size_t conduits = CRhinoDisplayConduit::EnabledConduits().size();
  int mouseCallbacks = vorlane::host::EnabledMouseCallbackCount();
  int timers = vorlane::win::TimerCount();
  int threads = ThreadCount();
  int tabs = vorlane::host::RegisteredTabCount();
  bool operator==(const HostCounts&) const = default;
};

// Exit codes: 2 loaded, 3 still mapped, 4 something left registered or
// running, 5 a macro failed; a crash or a sanitizer report when something
// left behind is reached in the unloaded code.
int RefusedLoadLeavesNothing(const std::string& path, const std::string& folder) {
  RegisterBuiltinCommands();
  HostSession::Instance().ActiveDocument();
  if (!CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CTabHolder), 2000, 100, nullptr)) return 6;
  // The host's own folder flusher runs from its first background flush on
  // (the load saves the settings file): it is the host's, counted before.
  const std::string warm = folder + "/warm";
  vorlane::win::ReplaceFileBytes(warm, "x", 1, vorlane::win::FolderFlush::InBackground);
  vorlane::win::FlushPendingFolders();
  const HostCounts before;
  {
    PlugInLibrary library;
    if (library.Load(path)) return 2;
  }
  // The library is gone: what it left behind points into unmapped code.
  if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    ::dlclose(handle);
    return 3;
  }
  const HostCounts after;
  if (!(after == before)) {
    std::fprintf(stderr, "watchers %d/%d conduits %zu/%zu mouse %d/%d timers %d/%d threads %d/%d tabs %d/%d\n",
                 before.watchers, after.watchers, before.conduits, after.conduits, before.mouseCallbacks,
                 after.mouseCallbacks, before.timers, after.timers, before.threads, after.threads, before.tabs,
                 after.tabs);
    return 4;
  }
  // What each kind of registration would hear: document events (add,
  // transform, delete, undo, save, open), redraws, mouse events in a view,
  // timer ticks and idle passes.
  const std::string file = folder + "/scene.vdoc";
  const std::vector<std::string> macros = {
      "Point 1,2,3",           "Box 0,0,0 1,1,1",          "Move 0,0,0 1,0,0",          "Rotate 0,0,0 30",
      "Copy 0,0,0 0,3,0",      "Delete",                   "Undo",                      "Save " + file,
      "Open " + file,          "SelAll",                   "Snapshot Perspective " + folder + "/view.png",
      "Click Perspective 120,90", "Drag Perspective 40,40 160,120", "Wait 3000"};
  for (const std::string& macro : macros) {
    if (!RunMacro(Wide(macro)).Ok()) {
      std::fprintf(stderr, "macro failed: %s\n", macro.c_str());
      return 5;
    }
    HostSession::Instance().CloseReplacedDocuments();
  }
  HostSession::Instance().CloseAllDocuments();
  return 0;
}

// Runs one check in the death test's child and ends the child with its code:
// the config folder goes first, as the parent cannot remove what the child
// wrote. With destroyStatics a passing check ends as the host does (static
// objects destroyed), so what outlives the plug-in shows there too.
[[noreturn]] void RunCheckInChild(int (*check)(const std::string&, const std::string&), const std::string& path,
                                  bool destroyStatics) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const int code = check(path, config ? config : "/tmp");
  std::fflush(stdout);
  if (config) {
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
  }
  if (code != 0 || !destroyStatics) std::_Exit(code);
  std::exit(0);
}

// The death test both leave-nothing checks run: the plug-in library loaded
// in a child with a config folder of its own, the check's code its exit.
void ExpectChildLeavesNothing(int (*check)(const std::string&, const std::string&), bool destroyStatics) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  ScopedEnv config("XDG_CONFIG_HOME", dir.Path() + "/config");
  std::filesystem::create_directories(dir.Path() + "/config");
  EXPECT_EXIT(RunCheckInChild(check, BinPath("libvorlane.so"), destroyStatics), ::testing::ExitedWithCode(0), "^$");
}

// The host unloads a library whose load was refused at a dock bar: nothing
// the load set up (watchers, conduits, mouse callbacks, timers, threads, the
// dock bars registered before) is left to call into it.
TEST(PlugInShell, RefusedLoadLeavesNothingBehindWhenTheLibraryIsUnloaded) {
  ExpectChildLeavesNothing(RefusedLoadLeavesNothing, false);
}

// ---- an unload after use ----

// Windows whose procedure or window object is code of no loaded library.
int WindowsOfUnmappedCode() {
  struct Walk {
    static BOOL CALLBACK Visit(HWND hwnd, LPARAM counter) {
      const void* proc = reinterpret_cast<const void*>(::GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
      const CWnd* object = CWnd::FromHandlePermanent(hwnd);
      Dl_info info{};
      if (::dladdr(proc, &info) == 0 || (object && ::dladdr(*reinterpret_cast<void* const*>(object), &info) == 0))
        ++*reinterpret_cast<int*>(counter);
      return TRUE;
    }
    static BOOL CALLBACK Top(HWND hwnd, LPARAM counter) {
      Visit(hwnd, counter);
      ::EnumChildWindows(hwnd, &Visit, counter);
      return TRUE;
    }
  };
  int count = 0;
  ::EnumWindows(&Walk::Top, reinterpret_cast<LPARAM>(&count));
  return count;
}

// Exit codes: 2 not loaded, 3 still mapped, 4 something left registered or
// running, 5 a macro failed. The process then ends as the host's does, with
// its static objects destroyed: a plug-in object a store of the stand-in
// still held (user data on a kept shape, a watcher, a callback) would be
// reached in the unloaded code there.
int UsedPlugInLeavesNothing(const std::string& path, const std::string& folder) {
  RegisterBuiltinCommands();
  HostSession::Instance().ActiveDocument();
  // The host's folder flusher, as above, is the host's.
  vorlane::win::ReplaceFileBytes(folder + "/warm", "x", 1, vorlane::win::FolderFlush::InBackground);
  vorlane::win::FlushPendingFolders();
  const HostCounts before;
  {
    PlugInLibrary library;
    if (!library.Load(path)) return 2;
    // The plug-in's user data on an object, a copy of it kept by the host
    // for a cage, the timeline panel, a key and a few passes of the clock.
    const std::vector<std::string> macros = {"Box 0,20,0 2,22,2", "Name Jelly",      "SelName Jelly", "XYZSetBasePoint",
                                             "SelNone",           "SelName Jelly",   "Cage",          "SelNone",
                                             "SelName Jelly",     "K",               "Vorlane",       "Wait 500"};
    for (const std::string& macro : macros)
      if (!RunMacro(Wide(macro)).Ok()) {
        std::fprintf(stderr, "macro failed: %s\n", macro.c_str());
        return 5;
      }
    // As the host ends: the plug-in hears of its unloading while the
    // documents exist, they close, then its library goes.
    library.UnloadPlugIn();
    HostSession::Instance().CloseAllDocuments();
  }
  if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    ::dlclose(handle);
    return 3;
  }
  // The host's own windows (its main window, the dock bar that held the
  // panel) stay; none of the plug-in's may.
  if (const int left = WindowsOfUnmappedCode()) {
    std::fprintf(stderr, "%d window(s) of the unloaded library\n", left);
    return 4;
  }
  const HostCounts after;
  if (!(after == before)) {
    std::fprintf(stderr, "watchers %d/%d conduits %zu/%zu mouse %d/%d timers %d/%d threads %d/%d tabs %d/%d\n",
                 before.watchers, after.watchers, before.conduits, after.conduits, before.mouseCallbacks,
                 after.mouseCallbacks, before.timers, after.timers, before.threads, after.threads, before.tabs,
                 after.tabs);
    return 4;
  }
  return 0;
}

// A plug-in that was used (its user data on objects, copies of them kept by
// the host, its panel, its timers) leaves nothing of the stand-in holding
// its objects once it is unloaded: the process then ends cleanly.
TEST(PlugInShell, AUsedPlugInLeavesNothingBehindWhenItsLibraryIsUnloaded) {
  ExpectChildLeavesNothing(UsedPlugInLeavesNothing, true);
}

}  // namespace
}  // namespace vorlane::host::test
