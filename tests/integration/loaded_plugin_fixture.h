#pragma once
// The plug-in loaded in this process with the host's own commands, a fresh
// active document and a settings folder of the test's own; everything the
// load started is taken down afterwards. A test includes the headers of what
// it drives (the manager, the panels, the host's application object) itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/win/win_test_support.h"
#include "rh_doc.h"

class AnimationManager;

// Strictly nearer than 1e-9, for a place asked to be closer than that: the
// largest distance below it.
inline const double kUnderPlaceTolerance = std::nextafter(1e-9, 0.0);

class LoadedPlugInTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  AnimationManager& Manager();
  // Runs one command line as the user types it, expecting it to succeed, and
  // returns what it printed.
  std::wstring Run(const std::wstring& macro);
  // The middle of the object's box.
  ON_3dPoint Centre(const ON_UUID& id);

  vorlane::win::test::EnvironmentGuard m_guard{{"XDG_CONFIG_HOME", "TMN_PLUGIN_LOG"}};
  vorlane::win::test::ScratchFolder m_config;
  CRhinoDoc doc;
};
