/*
 * Loads the plug-in in the test process before each test and unloads it afterwards, and runs
 * command lines for the tests. SetUp registers the host's commands before the load and makes the
 * document active only when the load succeeded. TearDown detaches the document before unloading,
 * then clears the dock bars, timers and messages left in the host.
 */
#include "integration/loaded_plugin_fixture.h"

#include <cstdlib>
#include <string>

#include "builtin_commands.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_app.h"
#include "rh_hostapi.h"
#include "rh_object.h"
#include "rh_ui.h"
#include "src/plugin/shell_test_hooks.h"
#include "win_timer.h"
#include "win_user.h"

void LoadedPlugInTest::SetUp() {
  ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
  ::unsetenv("TMN_PLUGIN_LOG");
  vorlane::host::RegisterBuiltinCommands();
  vorlane::plugin::LinkDiagnosticCommandsForTesting();
  RhinoApp().SetCommandLineSink([](const std::wstring&) {});
  ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
  RhinoApp().SetActiveDoc(&doc);
  RhinoApp().TakeCommandLineHistory();
}

void LoadedPlugInTest::TearDown() {
  RhinoApp().SetActiveDoc(nullptr);
  TamsorinPlugIn().OnUnloadPlugIn();
  vorlane::host::ResetDockBars();
  vorlane::win::KillAllTimers();
  vorlane::win::ClearMessageQueue();
  RhinoApp().SetCommandLineSink(nullptr);
}

AnimationManager& LoadedPlugInTest::Manager() { return *TamsorinPlugIn().GetAnimationManager(); }

std::wstring LoadedPlugInTest::Run(const std::wstring& macro) {
  // Emptied first, so the text returned below comes from this macro alone.
  RhinoApp().TakeCommandLineHistory();
  EXPECT_TRUE(vorlane::host::RunMacro(macro, L"test", 1, 0).Ok()) << std::string(macro.begin(), macro.end());
  return RhinoApp().TakeCommandLineHistory();
}

ON_3dPoint LoadedPlugInTest::Centre(const ON_UUID& id) { return doc.LookupObject(id)->BoundingBox().Center(); }
