#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/HistoryHintService.h"
#include "animation/PlaybackTimerService.h"
#include "animation/ShellService.h"
#include "animation/UserChangePart.h"
#include "common/PanelService.h"
#include "common/TimelinePanelService.h"
#include "net/NetDialogService.h"
#include "timeline/AppearanceService.h"
#include "widgets/InspectorPageHost.h"
#include "xyz/ApplySuspensionService.h"
#include "constraints/KinematicConstraints.h"
#include "mechanisms/JXConstraints.h"
#include "on_mesh.h"
#include "on_archive.h"
#include "platform/win/win_test_support.h"
#include "plugin/DockBars.h"
#include "plugin/OpenedUserChanges.h"
#include "shell_test_hooks.h"
#include "common/DiagnosticChannels.h"
#include "common/Localization.h"
#include "common/PluginSettings.h"
#include "constraints_ui/ConstraintsPanelDialog.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "rh_view.h"
#include "rh_watcher.h"
#include "speedcurve_ui/SpeedCurveInspectorDialog.h"
#include "panels/GD1TrackInspectorDialog.h"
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
    ForgetDiagChannels();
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
    ForgetDiagChannels();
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
    ForgetDiagChannels();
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

// Every service the shell offers the libraries below it: registered while
// the plug-in is loaded, taken back at unload (so no library's call reaches
// a shell that is gone), and never registered by a refused load.
template <class Service>
const void* RegisteredService() {
  return ServiceSlot<Service>::Registered();
}
struct ShellServiceSlot {
  const char* name;
  const void* (*registered)();
};
const ShellServiceSlot kShellServiceSlots[] = {
    {"ShellService", &RegisteredService<ShellService>},
    {"TimelinePanelService", &RegisteredService<TimelinePanelService>},
    {"PanelService", &RegisteredService<PanelService>},
    {"InspectorPageHost", &RegisteredService<InspectorPageHost>},
    {"PlaybackTimerService", &RegisteredService<PlaybackTimerService>},
    {"HistoryHintService", &RegisteredService<HistoryHintService>},
    {"AppearanceService", &RegisteredService<AppearanceService>},
    {"NetDialogService", &RegisteredService<NetDialogService>},
    {"ApplySuspensionService", &RegisteredService<ApplySuspensionService>},
};

TEST_F(PlugInShellTest, TheShellsServicesLiveFromLoadToUnloadAndARefusedLoadRegistersNone) {
  for (const ShellServiceSlot& slot : kShellServiceSlots) EXPECT_EQ(slot.registered(), nullptr) << slot.name;
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  for (const ShellServiceSlot& slot : kShellServiceSlots) EXPECT_NE(slot.registered(), nullptr) << slot.name;
  TamsorinPlugIn().OnUnloadPlugIn();
  vorlane::host::ResetDockBars();
  for (const ShellServiceSlot& slot : kShellServiceSlots) EXPECT_EQ(slot.registered(), nullptr) << slot.name;

  ASSERT_TRUE(CRhinoTabbedDockBarDialog::Register(RUNTIME_CLASS(CTabThief), 2000, 100, AfxGetStaticModuleState()));
  EXPECT_FALSE(TamsorinPlugIn().OnLoadPlugIn());
  for (const ShellServiceSlot& slot : kShellServiceSlots) EXPECT_EQ(slot.registered(), nullptr) << slot.name;
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::Unregister(RUNTIME_CLASS(CTabThief)));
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

// The constraint part a save writes: the reader's own minor (the newest
// list's) with one count per kind, so that a new kind leaves these parts
// as a save writes them.
constexpr int kConstraintPartMinor = KinematicConstraints::ConstraintKinds::kNewestSinceMinor;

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
    archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, kConstraintPartMinor);
    archive.WriteBool(true);  // apply suspended
    for (int i = 0; i < kKinematicConstraintTypeCount; ++i) archive.WriteInt(badConstraintCount && i == 3 ? -1 : 0);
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
  ScopedDiagChannel log(Diag::PluginLog);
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

// ---- engine parts recognised wherever they stand ----

std::vector<unsigned char> PartChunk(int major, int minor, const std::function<void(ON_BinaryArchive&)>& content) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, minor);
  content(archive);
  archive.EndWrite3dmChunk();
  return archive.Bytes();
}

// A constraint part with the Apply-suspended flag set (`badCount`: its first
// count -1), and a JX part with the stopped flag set.
std::vector<unsigned char> ConstraintPart(bool badCount = false) {
  return PartChunk(1, kConstraintPartMinor, [=](ON_BinaryArchive& a) {
    a.WriteBool(true);
    for (int i = 0; i < kKinematicConstraintTypeCount; ++i) a.WriteInt(badCount && i == 0 ? -1 : 0);
  });
}
std::vector<unsigned char> JXPart() {
  return PartChunk(1, 0, [](ON_BinaryArchive& a) {
    a.WriteBool(true);
    for (int i = 0; i < 3; ++i) a.WriteInt(0);
  });
}

// A part of one unkeyed change: a quarter turn of one object.
std::vector<unsigned char> UserChangesPart() {
  UserChange change;
  change.xform = ON_Xform::RotationTransformation(ON_PI / 2, ON_3dVector::ZAxis, ON_3dPoint(3.5, 0, 0));
  change.pivot = ON_3dPoint(4.5, 0.5, 0.5);
  change.time = 0.5;
  change.transforms = 1;
  UuidMap<UserChange> changes;
  changes[ON_UUID{7, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x3C}}] = change;
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  WriteUserChangePart(archive, changes);
  return archive.ReleaseBuffer();
}

// A chunk of the major version with an empty animation block, then the bytes.
std::vector<unsigned char> ChunkWithParts(int major, const std::vector<std::vector<unsigned char>>& parts) {
  std::vector<unsigned char> raw;
  for (const auto& part : parts) raw.insert(raw.end(), part.begin(), part.end());
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, 0);
  archive.WriteInt(22);
  for (int i = 0; i < 3; ++i) archive.WriteDouble(1.0);
  archive.WriteBool(false), archive.WriteBool(false);
  for (int i = 0; i < 4; ++i) archive.WriteInt(0);
  archive.WriteByte(raw.size(), raw.data());
  archive.EndWrite3dmChunk();
  return archive.Bytes();
}

// The parts after that empty block (chunk header, versions and 46 bytes of
// block), each a whole chunk, up to the chunk's CRC.
std::vector<std::vector<unsigned char>> PartsAfterEmptyBlock(const std::vector<unsigned char>& chunk) {
  std::vector<std::vector<unsigned char>> parts;
  for (size_t at = 12 + 8 + 46; at + 12 <= chunk.size() - 4;) {
    ON__UINT64 length = 0;
    std::memcpy(&length, &chunk[at + 4], 8);
    const size_t end = std::min(chunk.size() - 4, at + 12 + static_cast<size_t>(length));
    parts.emplace_back(chunk.begin() + static_cast<long>(at), chunk.begin() + static_cast<long>(end));
    at = end;
  }
  return parts;
}

// Each part is taken only by its own reader, wherever it stands after the
// block; what no reader took is said once on Open and saved byte for byte (a
// refused part in its own place, any other after the JX part), and the saved
// chunk reads back to the same records and saves the same bytes again.
TEST_F(PlugInShellTest, EnginePartsAreRecognisedAndWhatNoReaderTookIsKept) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  const std::vector<unsigned char> c = ConstraintPart(), badC = ConstraintPart(true), jx = JXPart(), u = UserChangesPart();
  const std::vector<unsigned char> unknown = PartChunk(2, 7, [](ON_BinaryArchive& a) { a.WriteString(ON_wString(L"?")); });
  const std::vector<unsigned char> otherType = [] {
    ON_Write3dmBufferArchive archive(0, 0, 70, 0);
    archive.BeginWrite3dmChunk(0x40008777u, 1, 0);
    archive.WriteInt(7);
    archive.EndWrite3dmChunk();
    return archive.Bytes();
  }();
  // The constraint part's length four bytes too long: it runs into the JX part.
  std::vector<unsigned char> longC = c;
  longC[4] += 4;
  std::vector<unsigned char> longCThenJx = longC;
  longCThenJx.insert(longCThenJx.end(), jx.begin(), jx.end());
  const std::wstring extraOne = L"ReadDocument: 1 part(s) not read (version 3.0). Kept as stored for the next save.\n";
  const std::wstring badConstraints =
      L"ReadDocument: constraints data invalid (version 3.0). Tracks kept, constraints cleared.\n";
  const struct {
    const char* what;
    int major;
    std::vector<std::vector<unsigned char>> stored;
    bool constraints, jx, changes;  // read: the flag each part sets is set, the changes wait
    std::wstring printed;
    std::vector<std::vector<unsigned char>> saved;  // the parts the Save writes; empty: as stored
  } rows[] = {
      {"sound", 3, {c, jx}, true, true, false, L"", {}},
      {"the constraint part twice, then the JX part", 3, {c, c, jx}, true, true, false, extraOne, {c, jx, c}},
      {"reordered", 3, {jx, c}, true, true, false, L"", {c, jx}},
      {"an unknown part after the JX part", 3, {c, jx, unknown}, true, true, false, extraOne, {}},
      {"an unknown part between", 3, {c, unknown, jx}, true, true, false, extraOne, {c, jx, unknown}},
      {"a chunk of another type", 3, {c, otherType, jx}, true, true, false, extraOne, {c, jx, otherType}},
      {"a refused copy before a good one", 3, {badC, c, jx}, true, true, false, extraOne, {c, jx, badC}},
      {"a refused part in its place", 3, {badC, jx}, false, true, false, badConstraints, {}},
      {"the JX part twice", 3, {c, jx, jx}, true, true, false, extraOne, {}},
      {"a length off by a few bytes", 3, {longCThenJx}, false, false, false, badConstraints, {}},
      {"a later version's part after the last", 5, {c, jx, u, unknown}, true, true, true,
       L"ReadDocument: 1 part(s) not read (version 5.0). Kept as stored for the next save.\n", {}},
      {"unkeyed changes after the JX part", 4, {c, jx, u}, true, true, true, L"", {}},
      {"unkeyed changes first", 4, {u, c, jx}, true, true, true, L"", {c, jx, u}},
      {"a refused part in the place of unkeyed changes", 4, {c, jx, unknown}, true, true, false,
       L"ReadDocument: unkeyed changes data invalid (version 4.0). Tracks kept, unkeyed changes cleared.\n", {}},
      {"unkeyed changes in a version 3 chunk", 3, {c, jx, u}, true, true, false, extraOne, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CRhinoDoc doc;
    const std::vector<unsigned char> stored = ChunkWithParts(row.major, row.stored);
    Printed();
    ASSERT_TRUE(ReadChunk(doc, stored));
    EXPECT_EQ(Printed(), row.printed);
    EXPECT_EQ(KinematicConstraints::IsApplySuspended(doc), row.constraints);
    EXPECT_EQ(JXConstraints::IsStopped(doc), row.jx);
    EXPECT_EQ(vorlane::plugin::UserChangesWait(doc), row.changes);
    const std::vector<unsigned char> saved = WrittenChunk(doc);
    EXPECT_EQ(Printed(), L"");
    if (row.saved.empty())
      EXPECT_EQ(saved, stored);
    else
      EXPECT_EQ(PartsAfterEmptyBlock(saved), row.saved);
    CRhinoDoc again;
    ASSERT_TRUE(ReadChunk(again, saved));
    EXPECT_EQ(Printed(), row.printed);
    EXPECT_EQ(KinematicConstraints::IsApplySuspended(again), row.constraints);
    EXPECT_EQ(JXConstraints::IsStopped(again), row.jx);
    EXPECT_EQ(vorlane::plugin::UserChangesWait(again), row.changes);
    EXPECT_EQ(WrittenChunk(again), saved);
  }
}

// Bytes that hold no whole part, last in a later version's chunk after a JX
// part with no constraint part before it, take the place of the last engine
// part (nothing is written after it) on the first Open as on the next: the
// Save writes the same bytes each time.
TEST_F(PlugInShellTest, APartCutShortAtTheEndKeepsOnePlaceFromOneOpenToTheNext) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  CRhinoDoc doc;
  ASSERT_TRUE(ReadChunk(doc, ChunkWithParts(5, {JXPart(), {3, 0, 0}})));
  const std::vector<unsigned char> saved = WrittenChunk(doc);
  CRhinoDoc again;
  ASSERT_TRUE(ReadChunk(again, saved));
  EXPECT_TRUE(JXConstraints::IsStopped(again));
  EXPECT_EQ(WrittenChunk(again), saved);
  Printed();
}

// Chunks of the versions without a JX part or without engine parts keep the
// parts they hold after the ones they stand for, after the JX part.
TEST_F(PlugInShellTest, EarlierChunkVersionsKeepThePartsTheyDoNotStandFor) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  const std::vector<unsigned char> c = ConstraintPart(), jx = JXPart();
  CRhinoDoc doc;
  ASSERT_TRUE(ReadChunk(doc, ChunkWithParts(2, {c, jx})));
  EXPECT_EQ(Printed(), L"ReadDocument: 1 part(s) not read (version 2.0). Kept as stored for the next save.\n");
  EXPECT_TRUE(KinematicConstraints::IsApplySuspended(doc));
  EXPECT_FALSE(JXConstraints::HasDocumentState(doc));
  std::vector<std::vector<unsigned char>> saved = PartsAfterEmptyBlock(WrittenChunk(doc));
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0], c);
  EXPECT_EQ(saved[2], jx);

  ASSERT_TRUE(ReadChunk(doc, ChunkWithParts(1, {c, jx})));
  EXPECT_EQ(Printed(), L"ReadDocument: 2 part(s) not read (version 1.0). Kept as stored for the next save.\n");
  EXPECT_FALSE(KinematicConstraints::HasDocumentState(doc));
  saved = PartsAfterEmptyBlock(WrittenChunk(doc));
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[2], c);
  EXPECT_EQ(saved[3], jx);
}

// ---- counts of the animation block ----

// A version 22 block written by hand with every counted list holding
// records, and where each count stands in it.
struct CountedBlock {
  ON_Write3dmBufferArchive ar{0, 0, 70, 0};
  struct Count {
    const char* what;
    size_t at;
    int records;
  };
  std::vector<Count> counts;

  void CountOf(const char* what, int records) {
    counts.push_back({what, static_cast<size_t>(ar.CurrentPosition()), records});
    ar.WriteInt(records);
  }
  void Point() { ar.WriteDouble(1.0), ar.WriteDouble(2.0), ar.WriteDouble(3.0); }
  static ON_UUID Id(unsigned int n) {
    ON_UUID id = ON_nil_uuid;
    id.Data1 = n;
    return id;
  }
  // A track of the kind with no records in its lists, or with one counted
  // quaternion key (a kind must use them, or the block is refused).
  void PlainTrack(int kind, unsigned int id, bool quaternionKey = false) {
    ar.WriteInt(kind), ar.WriteBool(true), ar.WriteUuid(Id(id)), ar.WriteInt(0);
    for (int i = 0; i < 4; ++i) ar.WriteBool(i == 2);  // clips, history, enabled, group
    ar.WriteInt(-1), ar.WriteUuid(ON_nil_uuid), ar.WriteDouble(1.0);
    for (int i = 0; i < 4 + 7; ++i) ar.WriteBool(false);  // four flags, seven snapshots
    ar.WriteInt(0), ar.WriteBool(false);                  // cage grips, grip snapshot
    ar.WriteBool(false), ar.WriteDouble(360.0), ar.WriteInt(0), ar.WriteInt(0);
    if (quaternionKey) {
      CountOf("quaternion keys", 1);
      ar.WriteDouble(0.5), Point(), ar.WriteDouble(1), ar.WriteDouble(0), ar.WriteDouble(0), ar.WriteDouble(0);
      ar.WriteDouble(1), ar.WriteDouble(1), ar.WriteDouble(1);
    } else {
      ar.WriteInt(0);
    }
    for (int i = 0; i < 4; ++i) ar.WriteBool(false);  // GD1, GD2, XZ1, speed flag
    ar.WriteInt(0), ar.WriteInt(0);                   // speed mode and keys
  }

  CountedBlock() {
    ar.WriteInt(22), ar.WriteDouble(6.0), ar.WriteDouble(24.0), ar.WriteDouble(1.0), ar.WriteBool(false),
        ar.WriteBool(false);
    CountOf("objects", 2);
    ar.WriteUuid(Id(1));
    CountOf("tracks", 2);
    // A path-follow track with a record in every list but the quaternion keys.
    ar.WriteInt(TrackType::GD1Clip), ar.WriteBool(true), ar.WriteUuid(Id(11)), ar.WriteInt(0);
    for (int i = 0; i < 4; ++i) ar.WriteBool(i == 2);
    ar.WriteInt(-1), ar.WriteUuid(ON_nil_uuid), ar.WriteDouble(2.0);
    for (int i = 0; i < 4 + 7; ++i) ar.WriteBool(false);
    CountOf("cage grips", 1);
    ar.WriteInt(4), ar.WriteInt(1), ar.WriteInt(2), ar.WriteInt(3);
    ar.WriteBool(true);
    CountOf("grip snapshot", 1);
    ar.WriteInt(4), Point();
    ar.WriteBool(true), ar.WriteDouble(180.0);
    CountOf("rotation clips", 1);
    ar.WriteDouble(0.0), ar.WriteDouble(1.0);
    CountOf("keyframes", 1);
    ar.WriteDouble(0.5), ar.WriteInt(KeyframeType::Custom), Point(), ar.WriteInt(0);
    ar.WriteBool(false), ar.WriteBool(false), ar.WriteBool(true);
    CountOf("key grip offsets", 1);
    ar.WriteInt(2), Point();
    for (int i = 0; i < 4; ++i) ar.WriteBool(false);
    ar.WriteBool(true);
    CountOf("vertex offsets", 1);
    Point();
    ar.WriteBool(true);
    CountOf("component deltas", 1);
    for (int i = 0; i < 4; ++i) ar.WriteInt(i);
    Point(), ar.WriteBool(true), ar.WriteDouble(0.5);
    ar.WriteBool(true);
    CountOf("channel values", 1);
    ar.WriteUuid(Id(9)), ar.WriteDouble(0.25);
    ar.WriteInt(0);  // quaternion keys: the next track's, as its kind uses them
    ar.WriteBool(true), ar.WriteUuid(Id(900)), ar.WriteUuid(Id(901)), ar.WriteInt(3);
    for (int i = 0; i < 4; ++i) ar.WriteDouble(0.25 * i);
    ar.WriteBool(false), ar.WriteBool(true), ar.WriteBool(true);
    CountOf("chain members", 1);
    ar.WriteUuid(Id(902)), ar.WriteDouble(0.5), ar.WriteBool(true);
    ar.WriteBool(false), ar.WriteBool(false), ar.WriteBool(true), ar.WriteInt(1);
    CountOf("speed keys", 2);
    for (int k = 0; k < 2; ++k) {
      for (double v : {1.0 * k, 1.0 * k, 0.0, 0.0, 1.0 / 3, 1.0 / 3}) ar.WriteDouble(v);
      ar.WriteInt(1);
    }
    PlainTrack(TrackType::QuaternionKey, 12, true);
    ar.WriteUuid(Id(2));
    CountOf("tracks of the second object", 1);
    PlainTrack(TrackType::Keyframe, 13);
    CountOf("clips", 1);
    ar.WriteUuid(Id(20)), ar.WriteInt(AnimationClip::AudioSegment), ar.WriteUuid(Id(12));
    CountOf("clip members", 1);
    ar.WriteUuid(Id(2)), ar.WriteString(ON_wString(L"sound"));
    for (int i = 0; i < 4; ++i) ar.WriteInt(100 + i);
    ar.WriteString(ON_wString(L"C:\\sound.wav")), ar.WriteUuid(Id(777));
    for (double v : {0.0, 1.0, 0.5, 1.0}) ar.WriteDouble(v);
    CountOf("embedded audio", 1);
    const unsigned char sound[] = {1, 2, 3, 4, 5};
    ar.WriteUuid(Id(777)), ar.WriteString(ON_wString(L"C:\\sound.wav")), ar.WriteString(ON_wString(L".wav"));
    ar.WriteCompressedBuffer(sizeof sound, sound);
    CountOf("stored originals", 1);
    ON_Mesh mesh;
    mesh.SetVertex(0, ON_3dPoint(0, 0, 0)), mesh.SetVertex(1, ON_3dPoint(1, 0, 0)), mesh.SetVertex(2, ON_3dPoint(0, 1, 0));
    mesh.SetTriangle(0, 0, 1, 2);
    ar.WriteUuid(Id(1)), ar.WriteInt(4), ar.WriteBool(true), ar.WriteObject(&mesh);
  }
};

// The document chunk around a block: the constraint and JX parts after it.
std::vector<unsigned char> ChunkAroundBlock(const std::vector<unsigned char>& block) {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 3, 0);
  archive.WriteByte(block.size(), block.data());
  const std::vector<unsigned char> c = ConstraintPart(), jx = JXPart();
  archive.WriteByte(c.size(), c.data());
  archive.WriteByte(jx.size(), jx.data());
  archive.EndWrite3dmChunk();
  return archive.Bytes();
}

// Each count of the block set to -1, 0, one fewer and one more than its
// records and 2^31-1: the chunk either reads back the same records, or fails
// as a whole and is written back byte for byte.
TEST_F(PlugInShellTest, BlockCountsThatDoNotFitFailTheWholeBlock) {
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  AnimationManager& manager = *TamsorinPlugIn().GetAnimationManager();
  const CountedBlock source;
  const std::vector<unsigned char> block = source.ar.Bytes();
  CRhinoDoc doc;
  ASSERT_TRUE(ReadChunk(doc, ChunkAroundBlock(block)));
  ASSERT_EQ(manager.Registry().TrackCount(), 3u);
  ASSERT_EQ(manager.Clips().size(), 1u);
  const std::vector<unsigned char> records = WrittenChunk(doc);
  for (const CountedBlock::Count& count : source.counts) {
    for (const int value : {-1, 0, count.records - 1, count.records + 1, 0x7FFFFFFF}) {
      SCOPED_TRACE(std::string(count.what) + " = " + std::to_string(value));
      std::vector<unsigned char> damaged = block;
      std::memcpy(&damaged[count.at], &value, sizeof value);
      const std::vector<unsigned char> stored = ChunkAroundBlock(damaged);
      CRhinoDoc other;
      if (ReadChunk(other, stored)) {
        EXPECT_EQ(value, count.records);
        EXPECT_EQ(WrittenChunk(other), records);
      } else {
        EXPECT_EQ(manager.Registry().TrackCount(), 0u);
        EXPECT_EQ(WrittenChunk(other), stored);
      }
    }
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
  // Chunk header and versions, block (4 + 3*8 + 2 + 4*4), constraint part (12 + 8 + the flag and a
  // count per kind), JX part (12 + 8 + 13), and a CRC after each of the three anonymous chunks.
  EXPECT_EQ(archive.SizeOfArchive(), 12u + 8u + 46u + (20u + 1u + 4u * kKinematicConstraintTypeCount) + 33u + 3u * 4u);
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

  // While the Animation Inspector is open a request shows its page there,
  // with its tab brought to the front: no Tools panel opens.
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&doc, plugIn.TimelineTabId(), true));
  EXPECT_FALSE(CRhinoTabbedDockBarDialog::IsTabVisible(&doc, plugIn.InspectorTabId()));
  EXPECT_TRUE(plugIn.ShowGD1TrackInspector(track));
  EXPECT_EQ(plugIn.GetMainPanel(), nullptr);
  EXPECT_TRUE(CRhinoTabbedDockBarDialog::IsTabVisible(&doc, plugIn.InspectorTabId()));
  CGD1TrackInspectorDialog* inspectorGD1 = plugIn.GetGD1TrackInspectorPage();
  ASSERT_NE(inspectorGD1, nullptr);
  EXPECT_EQ(inspectorGD1->TargetId(), track);
  EXPECT_TRUE(inspectorGD1->IsWindowVisible());
  EXPECT_FALSE(HasVisibleStyle(speed->m_hWnd)) << "the other page is hidden";

  // Closing without a document keeps the requests; with one it drops them.
  RhinoApp().SetActiveDoc(nullptr);
  plugIn.CloseInspectorTab();
  EXPECT_TRUE(plugIn.HasPendingInspectorRequest(CTamsorinPlugIn::kXZ1Page));
  RhinoApp().SetActiveDoc(&doc);
  plugIn.CloseInspectorTab();
  EXPECT_FALSE(plugIn.HasPendingInspectorRequest(CTamsorinPlugIn::kXZ1Page));
  EXPECT_EQ(plugIn.GetGD1TrackInspectorPage(), nullptr) << "the inspector's pages went with their tab";

  // Without the inspector a request opens the Tools panel on page 2, whose
  // own pages now hold the hub's slots.
  EXPECT_TRUE(plugIn.ShowGD1TrackInspector(track));
  CMainPanelDockBar* panel = plugIn.GetMainPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->ActivePage(), 2);
  CGD1TrackInspectorDialog* gd1 = plugIn.GetGD1TrackInspectorPage();
  ASSERT_NE(gd1, nullptr);
  EXPECT_EQ(static_cast<CWnd*>(gd1), panel->HostedPage(CMainPanelDockBar::Role::GD1));
  EXPECT_EQ(gd1->TargetId(), track);
  EXPECT_TRUE(HasVisibleStyle(gd1->m_hWnd));

  // The inspector opened again takes the slots; closed, it leaves the
  // panel's pages registered.
  ASSERT_TRUE(CRhinoTabbedDockBarDialog::OpenDockbarTab(&doc, plugIn.InspectorTabId(), true));
  EXPECT_NE(plugIn.GetGD1TrackInspectorPage(), gd1);
  plugIn.CloseInspectorTab();
  EXPECT_EQ(plugIn.GetGD1TrackInspectorPage(), gd1);
  EXPECT_EQ(static_cast<CWnd*>(plugIn.GetConstraintsPanel()), panel->HostedPage(CMainPanelDockBar::Role::Constraints));
  CRhinoTabbedDockBarDialog::CloseDockbarTab(&doc, plugIn.MainPanelTabId());
  EXPECT_EQ(plugIn.GetMainPanel(), nullptr);
  EXPECT_EQ(plugIn.GetGD1TrackInspectorPage(), nullptr);
  EXPECT_EQ(plugIn.GetSpeedCurveInspectorPage(), nullptr);
  EXPECT_EQ(plugIn.GetConstraintsPanel(), nullptr);
  CRhinoTabbedDockBarDialog::CloseDockbarTab(&doc, plugIn.TimelineTabId());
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
