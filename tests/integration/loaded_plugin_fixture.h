#pragma once
// The plug-in loaded in this process with the host's own commands, a fresh
// active document and a settings folder of the test's own; everything the
// load started is taken down afterwards.
#include <gtest/gtest.h>

#include "animation/AnimationManager.h"
#include "builtin_commands.h"
#include "platform/win/win_test_support.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"
#include "rh_hostapi.h"
#include "rh_ui.h"
#include "src/plugin/shell_test_hooks.h"
#include "win_api.h"
#include "win_ui.h"

class LoadedPlugInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    ::unsetenv("TMN_PLUGIN_LOG");
    vorlane::host::RegisterBuiltinCommands();
    vorlane::plugin::LinkDiagnosticCommandsForTesting();
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    ASSERT_TRUE(TamsorinPlugIn().OnLoadPlugIn());
    RhinoApp().SetActiveDoc(&doc);
    RhinoApp().TakeCommandLineHistory();
  }
  void TearDown() override {
    RhinoApp().SetActiveDoc(nullptr);
    TamsorinPlugIn().OnUnloadPlugIn();
    vorlane::host::ResetDockBars();
    vorlane::win::KillAllTimers();
    vorlane::win::ClearMessageQueue();
    RhinoApp().SetCommandLineSink(nullptr);
  }

  AnimationManager& Manager() { return *TamsorinPlugIn().GetAnimationManager(); }

  vorlane::win::test::EnvironmentGuard m_guard{{"XDG_CONFIG_HOME", "TMN_PLUGIN_LOG"}};
  vorlane::win::test::ScratchFolder m_config;
  CRhinoDoc doc;
};
