#pragma once
// The plug-in loaded in this process with the host's own commands, a fresh
// active document and a settings folder of the test's own; everything the
// load started is taken down afterwards. A test includes the headers of what
// it drives (the manager, the panels, the host's application object) itself.
#include <gtest/gtest.h>

#include "platform/win/win_test_support.h"
#include "rh_doc.h"

class AnimationManager;

class LoadedPlugInTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  AnimationManager& Manager();

  vorlane::win::test::EnvironmentGuard m_guard{{"XDG_CONFIG_HOME", "TMN_PLUGIN_LOG"}};
  vorlane::win::test::ScratchFolder m_config;
  CRhinoDoc doc;
};
