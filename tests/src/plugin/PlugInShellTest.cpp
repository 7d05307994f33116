#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "constraints/KinematicConstraints.h"
#include "mechanisms/JXConstraints.h"
#include "on_archive.h"
#include "platform/win/win_test_support.h"
#include "plugin/DockBars.h"
#include "shell_test_hooks.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "constraints/ui/ConstraintsPanelDialog.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "rh_view.h"
#include "rh_watcher.h"
#include "speedcurve/ui/SpeedCurveInspectorDialog.h"
#include "panels/inspectors/GD1TrackInspectorDialog.h"
#include "panels/MainPanelDockBar.h"
#include "timeline/AnimationTimelineDialog.h"
#include "win_api.h"
#include "win_controls.h"
#include "win_timer.h"

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ReadBytes;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

namespace {

const wchar_t* const kStartupLines =
    L"OnLoadPlugIn: Initializing animation manager\n"
    L"OnLoadPlugIn: AnimationManager created successfully\n"
    L"OnLoadPlugIn: Timeline dockbar registered\n"
    L"OnLoadPlugIn: Inspector dockbar registered\n"
    L"OnLoadPlugIn: Advanced animation dockbar registered\n"
    L"OnLoadPlugIn: Utility tools dockbar registered\n"
    L"OnLoadPlugIn: Constraints dockbar registered\n"
    L"OnLoadPlugIn: Main panel dockbar registered\n"
    L"OnLoadPlugIn: Plugin loaded successfully\n";

// A fresh settings folder and language folder for every test; the plug-in is
// unloaded and the host's dock bars and timers reset afterwards.
class PlugInShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    ::unsetenv("TMN_PLUGIN_LOG");
    vorlane::plugin::ResetPluginLogSwitchForTesting();
    SetPluginModuleFolderForTesting(ON_wString(m_pluginFolder.Path().wstring()));
    Localization::Instance().Initialize();
    m_langFolder = std::filesystem::path(Localization::Instance().LanguageDirectory().Array());
    ClearLanguageFolder();
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    RhinoApp().TakeCommandLineHistory();
  }

  void TearDown() override {
    TamsorinPlugIn().OnUnloadPlugIn();
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    vorlane::win::ClearMessageQueue();
    ClearLanguageFolder();
    PluginSettings::Instance() = PluginSettings();
    vorlane::plugin::ResetPluginLogSwitchForTesting();
    RhinoApp().SetCommandLineSink(nullptr);
    SetPluginModuleFolderForTesting(ON_wString());
  }

  void ClearLanguageFolder() {
    std::error_code ignored;
    for (const char* name : {"en.ini", "fr.ini", "de.ini", "zh-Hans.ini"}) std::filesystem::remove(m_langFolder / name, ignored);
  }

  void InstallLanguage(const std::string& code, const std::string& mainCaption, const std::string& moreStrings = "") {
    WriteBytes(m_langFolder / (code + ".ini"), "[meta]\ncode=" + code + "\nname=" + code +
                                                   "\n[strings]\nui.mainpanel.caption=" + mainCaption + "\n" +
                                                   moreStrings);
  }

  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(m_config.Path() / "Tamsorin");
    WriteBytes(SettingsFile(), text);
  }
  std::filesystem::path SettingsFile() const { return m_config.Path() / "Tamsorin" / "animation_config.ini"; }

  std::wstring Printed() { return RhinoApp().TakeCommandLineHistory(); }

  EnvironmentGuard m_guard{{"XDG_CONFIG_HOME", "TMN_PLUGIN_LOG"}};
  ScratchFolder m_config;
  ScratchFolder m_pluginFolder;
  std::filesystem::path m_langFolder;
};

// ---- load and unload ----

TEST_F(PlugInShellTest, StartupLinesFollowTheLogSwitch) {
  struct Row {
    const char* value;  // null: unset
    bool logged;
  };
  const Row rows[] = {{nullptr, false}, {"1", true},  {"yes", true}, {"True", true}, {"0", false},
                      {"no", false},    {"", false},  {"1234567890123456", false}, {"123456789012345", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value ? row.value : "<unset>");
    if (row.value)
      ::setenv("TMN_PLUGIN_LOG", row.value, 1);
    else
      ::unsetenv("TMN_PLUGIN_LOG");
    vorlane::plugin::ResetPluginLogSwitchForTesting();
    Printed();
    ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
    EXPECT_EQ(Printed(), row.logged ? kStartupLines : L"");
    TamsorinPlugIn().OnUnloadPlugIn();
    vorlane::host::ResetDockBars();
  }
}

TEST_F(PlugInShellTest, ManagerLivesFromLoadToUnloadAndUnloadTwiceIsHarmless) {
  EXPECT_EQ(TamsorinPlugIn().GetAnimationManager(), nullptr);
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(GetTrackAnimationManager(), manager);
  EXPECT_EQ(TamsorinPlugIn().TimelineTabId(), CAnimationTimelineDockBar::kTabId);
  EXPECT_EQ(TamsorinPlugIn().InspectorTabId(), CAnimationInspectorDockBar::kTabId);
  EXPECT_EQ(vorlane::host::RegisteredTabCount(), 6);
  TamsorinPlugIn().OnUnloadPlugIn();
  EXPECT_EQ(TamsorinPlugIn().GetAnimationManager(), nullptr);
  EXPECT_EQ(GetTrackAnimationManager(), nullptr);
  TamsorinPlugIn().OnUnloadPlugIn();
  EXPECT_EQ(TamsorinPlugIn().GetAnimationManager(), nullptr);
}

// A page that claims the Advanced Animation tab before the plug-in loads.
class CTabThief : public CRhinoTabbedDockBarDialog {
  DECLARE_DYNCREATE(CTabThief)
 public:
  const wchar_t* Caption() const override { return L"Thief"; }
  ON_UUID TabId() const override { return CAdvancedAnimationDockBar::kTabId; }
  ON_UUID PlugInId() const override { return ON_nil_uuid; }
};
IMPLEMENT_DYNCREATE(CTabThief, CRhinoTabbedDockBarDialog)

// The host unloads a library whose load was refused: the load takes back
// what it set up, the dock bars it registered included.
TEST_F(PlugInShellTest, RefusedDockBarStopsTheLoadAndTakesBackWhatCameBefore) {
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CTabThief), 2000, 100, AfxGetStaticModuleState()));
  const int watchers = vorlane::host::RegisteredWatcherCount();
  const std::size_t conduits = CRhinoDisplayConduit::EnabledConduits().size();
  const int mouseCallbacks = vorlane::host::EnabledMouseCallbackCount();
  const int timers = vorlane::win::TimerCount();
  EXPECT_FALSE(TamsorinPlugIn().OnLoadPlugIn());
  EXPECT_EQ(Printed(), L"OnLoadPlugIn: Failed to register advanced animation dockbar\n");
  EXPECT_EQ(TamsorinPlugIn().GetAnimationManager(), nullptr);
  EXPECT_EQ(GetTrackAnimationManager(), nullptr);
  EXPECT_EQ(vorlane::host::RegisteredTabCount(), 1);  // the thief alone
  EXPECT_EQ(vorlane::host::RegisteredWatcherCount(), watchers);
  EXPECT_EQ(CRhinoDisplayConduit::EnabledConduits().size(), conduits);
  EXPECT_EQ(vorlane::host::EnabledMouseCallbackCount(), mouseCallbacks);
  EXPECT_EQ(vorlane::win::TimerCount(), timers);
  // The next load, once the tab is free, goes through whole.
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::Unregister(RUNTIME_CLASS(CTabThief)));
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  EXPECT_EQ(vorlane::host::RegisteredTabCount(), 6);
  EXPECT_GT(vorlane::host::RegisteredWatcherCount(), watchers);
}

// ---- language choice ----

TEST_F(PlugInShellTest, FirstLoadWritesTheChosenLanguageAndEnglishNeedsNoCountdown) {
  InstallLanguage("en", "Tools");
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  EXPECT_EQ(Localization::Instance().CurrentLanguage(), L"en") << Localization::Instance().Languages().size() << " " << PluginSettings::Instance().Language().Array() << " dir " << Localization::Instance().LanguageDirectory().Array();
  EXPECT_NE(ReadBytes(SettingsFile()).find("language=en"), std::string::npos);
  EXPECT_EQ(TamsorinPlugIn().CaptionRefreshCountdown(), 0);
  EXPECT_FALSE(TamsorinPlugIn().IsReopenTabsRequested());
}

TEST_F(PlugInShellTest, OtherOrNoLanguageCountsDownOverIdlePasses) {
  struct Row {
    const char* installed;  // null: no language file at all
    const char* configured;
  };
  for (const Row& row : {Row{"fr", "fr"}, Row{nullptr, ""}}) {
    SCOPED_TRACE(row.configured);
    ClearLanguageFolder();
    if (row.installed) InstallLanguage(row.installed, "Outils");
    WriteSettings(std::string("[ui]\nlanguage=") + row.configured + "\n");
    ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
    EXPECT_EQ(TamsorinPlugIn().CaptionRefreshCountdown(), 120);
    EXPECT_TRUE(TamsorinPlugIn().IsReopenTabsRequested());
    vorlane::host::RunIdlePass();
    EXPECT_FALSE(TamsorinPlugIn().IsReopenTabsRequested());
    for (int pass = 1; pass < 120; ++pass) vorlane::host::RunIdlePass();
    EXPECT_EQ(TamsorinPlugIn().CaptionRefreshCountdown(), 0);
    vorlane::host::RunIdlePass();
    EXPECT_EQ(TamsorinPlugIn().CaptionRefreshCountdown(), 0);
    TamsorinPlugIn().OnUnloadPlugIn();
    vorlane::host::ResetDockBars();
  }
}

// ---- document chunk ----

// Writes the plug-in chunk by hand: the parts its major version holds (a
// chunk of a later version gets one more part after the JX part), or
// `rawParts` in place of the engine parts.
std::vector<unsigned char> HandMadeChunk(int major, bool badConstraintCount = false, int blockVersion = 22,
                                         const char* rawParts = nullptr) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, 0);
  if (major >= 1) {
    archive.WriteInt(blockVersion);
    archive.WriteDouble(6.0);   // end time
    archive.WriteDouble(24.0);  // frame rate
    archive.WriteDouble(2.5);   // current time
    archive.WriteBool(true);    // loop
    archive.WriteBool(false);
    for (int i = 0; i < 4; ++i) archive.WriteInt(0);
  }
  if (rawParts) {
    archive.WriteByte(std::strlen(rawParts), rawParts);
    major = 0;
  }
  if (major >= 2) {
    archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 5);
    archive.WriteBool(true);  // apply suspended
    for (int i = 0; i < 15; ++i) archive.WriteInt(badConstraintCount && i == 3 ? -1 : 0);
    archive.EndWrite3dmChunk();
  }
  if (major >= 3) {
    archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0);
    archive.WriteBool(true);  // stopped
    for (int i = 0; i < 3; ++i) archive.WriteInt(0);
    archive.EndWrite3dmChunk();
  }
  if (major >= 4) {
    archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 2, 7);
    archive.WriteString(ON_wString(L"a part of a later version"));
    archive.EndWrite3dmChunk();
  }
  archive.EndWrite3dmChunk();
  return archive.Bytes();
}

bool ReadChunk(CRhinoDoc& doc, const std::vector<unsigned char>& bytes) {
  ON_Read3dmBufferArchive archive(bytes.size(), bytes.data(), false, 70, 0);
  return TamsorinPlugIn().ReadDocument(doc, archive, CRhinoFileReadOptions());
}

TEST_F(PlugInShellTest, ChunkVersionGatesDecideWhichPartsAreRead) {
  struct Row {
    int major;
    bool result;
    bool constraints;  // the document has a constraint state afterwards
    bool jx;
    const wchar_t* printed;
  };
  const Row rows[] = {
      {0, false, false, false, L"ReadDocument: failed to load animation data (version 0.0). Tracks cleared.\n"},
      {1, true, false, false, L""},
      {2, true, true, false, L""},
      {3, true, true, true, L""},
  };
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  AnimationManager& manager = *TamsorinPlugIn().GetAnimationManager();
  CRhinoDoc doc;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.major);
    KinematicConstraints::SetApplySuspended(doc, false);
    JXConstraints::SetStopped(doc, false);
    Printed();
    EXPECT_EQ(ReadChunk(doc, HandMadeChunk(row.major)), row.result);
    EXPECT_EQ(Printed(), row.printed);
    EXPECT_EQ(KinematicConstraints::HasDocumentState(doc), row.constraints);
    EXPECT_EQ(KinematicConstraints::IsApplySuspended(doc), row.constraints);
    EXPECT_EQ(JXConstraints::HasDocumentState(doc), row.jx);
    EXPECT_EQ(JXConstraints::IsStopped(doc), row.jx);
    EXPECT_EQ(manager.GetCurrentTime(), row.result ? 2.5 : 0.0);
    EXPECT_EQ(manager.IsLooping(), row.result);
  }
}

TEST_F(PlugInShellTest, FailedConstraintPartClearsOnlyConstraints) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CRhinoDoc doc;
  KinematicConstraints::SetApplySuspended(doc, true);
  Printed();
  EXPECT_TRUE(ReadChunk(doc, HandMadeChunk(3, true)));
  EXPECT_EQ(Printed(), L"ReadDocument: constraints data invalid (version 3.0). Tracks kept, constraints cleared.\n");
  EXPECT_FALSE(KinematicConstraints::HasDocumentState(doc));
  EXPECT_TRUE(JXConstraints::IsStopped(doc));
  EXPECT_EQ(TamsorinPlugIn().GetAnimationManager()->GetCurrentTime(), 2.5);

  // With the log on only the summary line tells it.
  ::setenv("TMN_PLUGIN_LOG", "1", 1);
  vorlane::plugin::ResetPluginLogSwitchForTesting();
  EXPECT_TRUE(ReadChunk(doc, HandMadeChunk(3, true)));
  EXPECT_EQ(Printed(),
            L"ReadDocument: looking for animation chunk\n"
            L"ReadDocument: chunk version 3.0, animation=ok, constraints=failed, jx=ok\n"
            L"ReadDocument: loaded 0 track(s)\n");
}

TEST_F(PlugInShellTest, MissingTruncatedAndDamagedChunks) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CRhinoDoc doc;
  const std::vector<unsigned char> whole = HandMadeChunk(3);

  // No chunk: everything cleared, success, nothing printed.
  KinematicConstraints::SetApplySuspended(doc, true);
  Printed();
  EXPECT_TRUE(ReadChunk(doc, {}));
  EXPECT_EQ(Printed(), L"");
  EXPECT_FALSE(KinematicConstraints::HasDocumentState(doc));

  // Every cut of the chunk fails without a crash and leaves nothing behind.
  for (size_t size = 1; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    KinematicConstraints::SetApplySuspended(doc, true);
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<long>(size));
    const bool ok = ReadChunk(doc, cut);
    const std::wstring printed = Printed();
    EXPECT_FALSE(ok);
    EXPECT_EQ(printed.rfind(L"ReadDocument: failed to load animation data (version ", 0), 0u) << printed;
    EXPECT_FALSE(KinematicConstraints::HasDocumentState(doc));
    EXPECT_FALSE(JXConstraints::HasDocumentState(doc));
  }

  // A wrong animation block version fails the animation and clears the rest.
  std::vector<unsigned char> badVersion = whole;
  badVersion[12 + 8] = 23;  // header (4 + 8), the two chunk versions, then the block version
  EXPECT_FALSE(ReadChunk(doc, badVersion));
  EXPECT_EQ(Printed(),
            L"[TMN] Animation block: format version 23 is not supported (1 to 22).\n"
            L"ReadDocument: failed to load animation data (version 3.0). Tracks cleared.\n");
}

std::vector<unsigned char> WrittenChunk(CRhinoDoc& doc) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  EXPECT_TRUE(TamsorinPlugIn().WriteDocument(doc, archive, CRhinoFileWriteOptions()));
  return archive.Bytes();
}

// What the plug-in cannot read (an animation block of a later version, a
// damaged chunk, a refused engine part, the parts a later chunk version
// adds) is written back as it was stored, for as long as nothing has taken
// its place. The first change that does is announced once, and from then on
// the plug-in writes its own.
TEST_F(PlugInShellTest, WhatCannotBeReadIsWrittenBackUntilSomethingTakesItsPlace) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  AnimationManager& manager = *TamsorinPlugIn().GetAnimationManager();
  const std::wstring animationReplaced =
      L"[TMN] This document's animation could not be read; saving the document now replaces it with the animation it "
      L"holds now.\n";
  const std::wstring constraintsReplaced =
      L"[TMN] This document's kinematic constraints could not be read; saving the document now replaces them with the "
      L"ones it holds now.\n";
  const struct {
    const char* what;
    std::vector<unsigned char> stored;
    bool read;
    std::function<void(CRhinoDoc&)> change;  // what takes the unread part's place
    std::wstring told;
  } rows[] = {
      {"a later block", HandMadeChunk(3, false, 23), false,
       [&](CRhinoDoc&) { manager.GetOrCreateTrack(ON_CreateUuid(), TrackType::Keyframe); }, animationReplaced},
      {"a damaged chunk", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, false, [&](CRhinoDoc&) { manager.SetLooping(true); },
       animationReplaced},
      {"a refused block, then constraints", HandMadeChunk(3, false, 0), false,
       [](CRhinoDoc& doc) { KinematicConstraints::SetApplySuspended(doc, true); }, animationReplaced},
      {"a refused constraint part", HandMadeChunk(3, true), true,
       [](CRhinoDoc& doc) { KinematicConstraints::SetApplySuspended(doc, true); }, constraintsReplaced},
      // Kept with the JX part its bytes run into, and no JX part of its own written after them.
      {"constraint bytes that hold no whole chunk", HandMadeChunk(3, false, 22, "no part"), true,
       [](CRhinoDoc& doc) { KinematicConstraints::SetApplySuspended(doc, true); }, constraintsReplaced},
      {"a later chunk version", HandMadeChunk(4), true, nullptr, L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CRhinoDoc doc;
    EXPECT_EQ(ReadChunk(doc, row.stored), row.read);
    if (!row.read) manager.Seek(1.0);  // moving the playhead takes nothing's place
    Printed();
    EXPECT_EQ(WrittenChunk(doc), row.stored);
    EXPECT_EQ(Printed(), L"");
    if (!row.change) continue;
    row.change(doc);
    const std::vector<unsigned char> own = WrittenChunk(doc);
    EXPECT_EQ(Printed(), row.told);
    EXPECT_NE(own, row.stored);
    EXPECT_EQ(WrittenChunk(doc), own);
    EXPECT_EQ(Printed(), L"");  // said once
    EXPECT_TRUE(ReadChunk(doc, own));
  }
}

// The block is read whole before the manager changes: a block that fails
// part way (a later version, a record count, a cut) leaves the manager's
// playback and times as they were.
TEST_F(PlugInShellTest, FailedAnimationBlockLeavesTheManagerAsItWas) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  AnimationManager& manager = *TamsorinPlugIn().GetAnimationManager();
  CRhinoDoc doc;
  ASSERT_TRUE(ReadChunk(doc, HandMadeChunk(1)));
  manager.Play();
  const std::vector<unsigned char> good = HandMadeChunk(1);
  const size_t blockStart = 12 + 8;  // chunk header, then its two version ints
  std::vector<unsigned char> laterVersion(good.begin() + blockStart, good.end());
  laterVersion[0] = 23;
  std::vector<unsigned char> withRecords(good.begin() + blockStart, good.end());
  withRecords[4 + 8 * 3 + 2] = 1;  // the object count after version, three doubles and two bools
  std::vector<unsigned char> cut(good.begin() + blockStart, good.end() - 6);
  for (const auto* block : {&laterVersion, &withRecords, &cut}) {
    ON_Read3dmBufferArchive archive(block->size(), block->data(), false, 70, 0);
    EXPECT_FALSE(manager.ReadAnimationBlock(archive, true));
    EXPECT_TRUE(manager.IsPlaying());
    EXPECT_EQ(manager.GetCurrentTime(), 2.5);
    EXPECT_EQ(manager.GetEndTime(), 6.0);
    EXPECT_TRUE(manager.IsLooping());
  }
  manager.Pause();
}

TEST_F(PlugInShellTest, WrittenChunkReadsBackAndCallWriteDocumentNeedsAManager) {
  CRhinoDoc doc;
  EXPECT_FALSE(TamsorinPlugIn().CallWriteDocument(CRhinoFileWriteOptions()));
  ON_Write3dmBufferArchive unloaded(0, 0, 70, 0);
  EXPECT_TRUE(TamsorinPlugIn().WriteDocument(doc, unloaded, CRhinoFileWriteOptions()));
  EXPECT_EQ(unloaded.SizeOfArchive(), 0u);

  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  EXPECT_TRUE(TamsorinPlugIn().CallWriteDocument(CRhinoFileWriteOptions()));
  KinematicConstraints::SetApplySuspended(doc, true);
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  Printed();
  ASSERT_TRUE(TamsorinPlugIn().WriteDocument(doc, archive, CRhinoFileWriteOptions()));
  EXPECT_EQ(Printed(), L"");
  // Chunk header and versions, block (4 + 3*8 + 2 + 4*4), constraint part (12 + 8 + 61), JX part
  // (12 + 8 + 13), and a CRC after each of the three anonymous chunks.
  EXPECT_EQ(archive.SizeOfArchive(), 12u + 8u + 46u + 81u + 33u + 3u * 4u);
  KinematicConstraints::ClearDocument(doc);
  EXPECT_TRUE(ReadChunk(doc, archive.Bytes()));
  EXPECT_TRUE(KinematicConstraints::IsApplySuspended(doc));
  EXPECT_TRUE(JXConstraints::HasDocumentState(doc));
}

// ---- playback timer ----

TEST_F(PlugInShellTest, PlaybackTimerStartsOnceAndKillsExactlyItsOwnTimer) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  AnimationManager& manager = *plugIn.GetAnimationManager();
  const int before = vorlane::win::TimerCount();
  // Another thread timer of the process must survive the plug-in's.
  const UINT_PTR foreign = SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR, DWORD) {});
  ASSERT_NE(foreign, 0u);
  manager.Play();
  ASSERT_TRUE(plugIn.IsPlaybackTimerRunning());
  EXPECT_NE(plugIn.PlaybackTimerId(), foreign);
  plugIn.StartPlaybackTimer();
  EXPECT_EQ(vorlane::win::TimerCount(), before + 2);

  vorlane::host::Wait(160);
  const unsigned int ticks = manager.Transport().TickCount();
  EXPECT_GE(ticks, 5u);

  // The first tick after playback ended stops the timer without ticking.
  manager.Pause();
  vorlane::host::Wait(40);
  EXPECT_FALSE(plugIn.IsPlaybackTimerRunning());
  EXPECT_EQ(manager.Transport().TickCount(), ticks);
  EXPECT_EQ(vorlane::win::TimerCount(), before + 1);
  plugIn.StopPlaybackTimer();
  EXPECT_EQ(vorlane::win::TimerCount(), before + 1);
  EXPECT_TRUE(KillTimer(nullptr, foreign));
}

// ---- hub ----

// The page's own visibility (the host's main window may be hidden in tests).
bool HasVisibleStyle(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

TEST_F(PlugInShellTest, PendingInspectorRequestIsServedWhenThePageRegisters) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  CRhinoDoc doc;
  const ON_UUID clip = ON_UuidFromString(L"11111111-2222-3333-4444-555555555555");
  const ON_UUID track = ON_UuidFromString(L"AAAAAAAA-2222-3333-4444-555555555555");

  // Without a document no tab opens: the requests wait for their pages.
  RhinoApp().SetActiveDoc(nullptr);
  plugIn.ShowSpeedCurveInspector(clip);
  plugIn.ShowXZ1TrackInspector(ON_nil_uuid);
  ON_UUID pending;
  ASSERT_TRUE(plugIn.HasPendingInspectorRequest(CTamsorinPlugIn::kSpeedCurvePage, &pending));
  EXPECT_EQ(pending, clip);
  EXPECT_EQ(plugIn.GetMainPanel(), nullptr);

  RhinoApp().SetActiveDoc(&doc);
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&doc, plugIn.InspectorTabId(), true));
  CSpeedCurveInspectorDialog* speed = plugIn.GetSpeedCurveInspectorPage();
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->TargetId(), clip);
  EXPECT_TRUE(HasVisibleStyle(speed->m_hWnd));
  EXPECT_FALSE(plugIn.HasPendingInspectorRequest(CTamsorinPlugIn::kSpeedCurvePage));
  // A nil id is never served.
  vorlane::host::RunIdlePass();
  EXPECT_TRUE(plugIn.HasPendingInspectorRequest(CTamsorinPlugIn::kXZ1Page));

  // A request with a document opens the Tools panel on page 2, whose own
  // pages now hold the hub's slots (the last registration wins).
  plugIn.ShowGD1TrackInspector(track);
  CMainPanelDockBar* panel = plugIn.GetMainPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->ActivePage(), 2);
  CGD1TrackInspectorDialog* gd1 = plugIn.GetGD1TrackInspectorPage();
  ASSERT_NE(gd1, nullptr);
  EXPECT_EQ(static_cast<CWnd*>(gd1), panel->HostedPage(CMainPanelDockBar::Role::GD1));
  EXPECT_EQ(gd1->TargetId(), track);
  EXPECT_TRUE(HasVisibleStyle(gd1->m_hWnd));

  // Closing without a document keeps the requests; with one it drops them.
  RhinoApp().SetActiveDoc(nullptr);
  plugIn.CloseInspectorTab();
  EXPECT_TRUE(plugIn.HasPendingInspectorRequest(CTamsorinPlugIn::kXZ1Page));
  RhinoApp().SetActiveDoc(&doc);
  plugIn.CloseInspectorTab();
  EXPECT_FALSE(plugIn.HasPendingInspectorRequest(CTamsorinPlugIn::kXZ1Page));
  // The inspector's pages went with their tab; the panel's stay registered.
  EXPECT_EQ(plugIn.GetGD1TrackInspectorPage(), gd1);
  EXPECT_EQ(static_cast<CWnd*>(plugIn.GetConstraintsPanel()), panel->HostedPage(CMainPanelDockBar::Role::Constraints));
  CRhinoTabbedDockBarDialog::CloseDockbarTab(&doc, plugIn.MainPanelTabId());
  EXPECT_EQ(plugIn.GetMainPanel(), nullptr);
  EXPECT_EQ(plugIn.GetGD1TrackInspectorPage(), nullptr);
  EXPECT_EQ(plugIn.GetSpeedCurveInspectorPage(), nullptr);
  EXPECT_EQ(plugIn.GetConstraintsPanel(), nullptr);
}

TEST_F(PlugInShellTest, ConstraintsDockBarForgetsOnlyItsOwnRegisteredPanel) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&doc, CConstraintsDockBar::kTabId, true));
  CConstraintsPanelDialog* docked = plugIn.GetConstraintsPanel();
  ASSERT_NE(docked, nullptr);
  EXPECT_TRUE(HasVisibleStyle(docked->m_hWnd));

  // Another host registered its panel later: closing the tab keeps it.
  CConstraintsPanelDialog later;
  plugIn.SetConstraintsPanel(&later);
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::CloseDockbarTab(&doc, CConstraintsDockBar::kTabId));
  EXPECT_EQ(plugIn.GetConstraintsPanel(), &later);

  // The dock bar's own registration goes with it.
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&doc, CConstraintsDockBar::kTabId, true));
  EXPECT_NE(plugIn.GetConstraintsPanel(), &later);
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::CloseDockbarTab(&doc, CConstraintsDockBar::kTabId));
  EXPECT_EQ(plugIn.GetConstraintsPanel(), nullptr);
  RhinoApp().SetActiveDoc(nullptr);
}

TEST_F(PlugInShellTest, ClipSelectionRequestsKeepOnlyTheLastUntilTheIdleStep) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  plugIn.OpenTimelineTab();
  CAnimationTimelineDialog* timeline = plugIn.GetTimelineDialog();
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->Manager(), plugIn.GetAnimationManager());

  // Two keyframe clips on two objects, listed as two rows.
  AnimationManager& manager = *plugIn.GetAnimationManager();
  manager.GetAllClips();
  ON_UUID clips[2] = {ON_nil_uuid, ON_nil_uuid};
  for (ON_UUID& clip : clips) {
    const ON_UUID object = doc.AddPointObject(ON_3dPoint(0, 0, 0))->Id();
    AnimationTrack* track = manager.GetOrCreateTrack(object, TrackType::Keyframe);
    track->AddKeyframe(AnimationKeyframe(0.0, KeyframeType::Position, ON_3dPoint(0, 0, 0)));
    ASSERT_TRUE(manager.CreateClip(clip, AnimationClip::KeyframeSegment, track->GetTrackId()));
    manager.AddClipMember(clip, object);
  }
  const ON_UUID first = clips[0];
  const ON_UUID second = clips[1];
  timeline->RefreshTrackList();
  ASSERT_EQ(timeline->m_rows.size(), 2u);

  plugIn.RequestClipSelection(first);
  plugIn.RequestClipSelection(second);
  vorlane::host::RunIdlePass();
  EXPECT_EQ(timeline->ActiveTrackId(), second);
  ASSERT_NE(timeline->FindRowByTrackId(second), nullptr);

  plugIn.RequestClipSelection(first);
  plugIn.RequestClipSelection(ON_nil_uuid);
  vorlane::host::RunIdlePass();
  EXPECT_EQ(timeline->ActiveTrackId(), second);  // a nil request selects nothing
  plugIn.RequestClipSelection(ON_UuidFromString(L"11111111-0000-0000-0000-000000000009"));
  vorlane::host::RunIdlePass();
  EXPECT_EQ(timeline->ActiveTrackId(), second);  // nor does an id the panel does not list
}

// ---- language switch ----

// Counts the language-changed messages a window of its class receives.
int g_foreignLanguageMessages = 0;
LRESULT CALLBACK ForeignProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TMN_LANGUAGE_CHANGED) ++g_foreignLanguageMessages;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(PlugInShellTest, LanguageChangeReachesOnlyThePlugInsWindows) {
  InstallLanguage("fr", "Outils", "ui.timeline.track_column=Piste\nui.timeline.play_pause=Lecture/Pause\n");
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CTamsorinPlugIn& plugIn = TamsorinPlugIn();
  CRhinoDoc doc;
  RhinoApp().SetActiveDoc(&doc);
  plugIn.OpenTimelineTab();
  CAnimationTimelineDialog* timeline = plugIn.GetTimelineDialog();
  ASSERT_NE(timeline, nullptr);

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ForeignProc;
  wc.lpszClassName = L"ForeignLanguageListener";
  RegisterClassExW(&wc);
  HWND foreign = CreateWindowExW(0, L"ForeignLanguageListener", L"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                                 nullptr, nullptr, nullptr);
  HWND foreignChild = CreateWindowExW(0, L"ForeignLanguageListener", L"", WS_CHILD, 0, 0, 5, 5, foreign, nullptr,
                                      nullptr, nullptr);
  ASSERT_TRUE(foreign && foreignChild);
  g_foreignLanguageMessages = 0;
  if (!::IsWindow(timeline->m_trackLabel.m_hWnd)) {
    ASSERT_TRUE(timeline->m_trackLabel.Create(L"", WS_CHILD, CRect(0, 0, 40, 20), timeline, 0));
  }
  if (!::IsWindow(timeline->m_btnPlay.m_hWnd)) {
    ASSERT_TRUE(timeline->m_btnPlay.Create(L"", WS_CHILD | BS_PUSHBUTTON, CRect(0, 0, 40, 20), timeline, 3080));
  }

  EXPECT_EQ(plugIn.CaptionRefreshCountdown(), 120);  // French chosen at load
  EXPECT_FALSE(plugIn.SetUiLanguage(L"xx"));
  EXPECT_EQ(plugIn.CaptionRefreshCountdown(), 120);
  ASSERT_TRUE(plugIn.SetUiLanguage(L"fr"));
  EXPECT_EQ(plugIn.CaptionRefreshCountdown(), 60);
  EXPECT_NE(ReadBytes(SettingsFile()).find("language=fr"), std::string::npos);
  vorlane::win::PumpMessages();
  // The hub re-texts the timeline panel directly.
  CString caption;
  timeline->m_trackLabel.GetWindowText(caption);
  EXPECT_EQ(caption, CString(L"Piste"));
  EXPECT_EQ(timeline->m_btnPlay.GetTooltipText(), CString(L"Lecture/Pause"));
  EXPECT_EQ(g_foreignLanguageMessages, 0);
  DestroyWindow(foreign);
}

TEST_F(PlugInShellTest, RecaptionReplacesCaptionsOfAnyInstalledLanguage) {
  InstallLanguage("fr", "Outils");
  InstallLanguage("de", "Werkzeuge");
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  HWND root = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HWND label = CreateWindowExW(0, L"STATIC", L"Tools", WS_CHILD, 0, 0, 50, 20, root, nullptr, nullptr, nullptr);
  HWND tabs = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD, 0, 30, 200, 30, root, nullptr, nullptr, nullptr);
  ASSERT_TRUE(root && label && tabs);
  for (const wchar_t* text : {L"Werkzeuge", L"Something else"}) {
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(tabs, TCM_INSERTITEMW, 99, reinterpret_cast<LPARAM>(&item));
  }
  auto itemText = [&](int index) {
    wchar_t buffer[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return std::wstring(buffer);
  };
  auto windowText = [](HWND hwnd) {
    wchar_t buffer[64] = {};
    GetWindowTextW(hwnd, buffer, 64);
    return std::wstring(buffer);
  };

  ASSERT_TRUE(Localization::Instance().SetLanguage(L"fr"));
  RecaptionTabControls(root);
  EXPECT_EQ(windowText(label), L"Outils");
  EXPECT_EQ(itemText(0), L"Outils");
  EXPECT_EQ(itemText(1), L"Something else");
  DestroyWindow(root);
}

}  // namespace

// Chunks holding animation blocks of old format versions (also the seeds of
// the chunk fuzz target) read for ever, and what is read writes back stable.
TEST_F(PlugInShellTest, OldBlockVersionsReadAndWriteBackStable) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CRhinoDoc doc;
  const std::filesystem::path folder = std::filesystem::path(VORLANE_SOURCE_DIR) / "fuzz" / "corpus" / "plugin_chunk";
  for (int version : {1, 3, 9, 14, 18, 20, 22}) {
    SCOPED_TRACE(version);
    wchar_t name[32];
    std::swprintf(name, 32, L"block_v%02d.bin", version);
    const std::string text = ReadBytes(folder / name);
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(ReadChunk(doc, bytes)) << Printed();
    AnimationManager& manager = *TamsorinPlugIn().GetAnimationManager();
    EXPECT_EQ(version, LastReadBlockVersion(manager));
    EXPECT_EQ(version >= 16 ? 5u : 4u, manager.Registry().TrackCount());
    EXPECT_EQ(24.0, manager.GetFrameRate());
    EXPECT_EQ(2.5, manager.GetCurrentTime());
    ON_Write3dmBufferArchive first(0, 0, 70, 0);
    ASSERT_TRUE(TamsorinPlugIn().WriteDocument(doc, first, CRhinoFileWriteOptions()));
    ASSERT_TRUE(ReadChunk(doc, first.Bytes()));
    ON_Write3dmBufferArchive second(0, 0, 70, 0);
    ASSERT_TRUE(TamsorinPlugIn().WriteDocument(doc, second, CRhinoFileWriteOptions()));
    EXPECT_EQ(first.Bytes(), second.Bytes());
  }
}
