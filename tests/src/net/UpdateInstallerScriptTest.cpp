// The installer script cannot run here (its stand-in program does its steps);
// its text is checked for what the download and the user rely on: the named
// parameters, the fixed log lines, failure texts, folder and file names, the
// waits, and that the package is checked before the installation changes.
#include <gtest/gtest.h>

#include <string>

#include "net/PluginFileExtension.h"
#include "net/UpdateInstallerScript.h"

namespace {

// Built from the plug-in's own constant, so the expected texts follow the extension. As a
// std::string it can be joined to literals with +.
const std::string kExt = kPluginFileExtension;

TEST(UpdateInstallerScriptTest, HoldsTheFixedParametersAndTexts) {
  const std::string script = UpdateInstallerScriptText();
  // These are fragments of the raw script text, found at any position, so their order is not
  // checked here. The doubled quotes in the marker's fragments are PowerShell's way of writing one
  // quote inside a quoted string.
  const std::string required[] = {
      "[Parameter(Mandatory = $true)][int]$RhinoPid",
      "[Parameter(Mandatory = $true)][string]$SourcePath",
      "[Parameter(Mandatory = $true)][string]$DestPath",
      "[Parameter(Mandatory = $true)][string]$LogPath",
      "[Parameter(Mandatory = $true)][string]$MarkerPath",
      "[string]$ExpectedVersion = \"\"",
      "Get-Date -Format \"yyyy-MM-ddTHH:mm:ss\"",
      "\"Updater started. RhinoPid=\"",
      "\"Wait-Process: \"",
      "Start-Sleep -Milliseconds 600",
      "\"Rhino exited. Applying update...\"",
      "\"Refusing to overwrite Rhino.exe\"",
      "\"Refusing to overwrite non-" + kExt + " DestPath\"",
      "\"RAZaza folder not found in update zip\"",
      "\"Vorlane " + kExt + " not found in update zip\"",
      "\"invalid copy args\"",
      "$i -lt 60",
      "$i -le 40",
      "Start-Sleep -Milliseconds 500",
      "[System.IO.FileShare]::None",
      "Join-Path (Split-Path -Parent $SourcePath) \"extract\"",
      "\"Animation curve\"",
      "\"Animation curve B\"",
      "'^(?i)Animation curve B[\\\\/]'",
      "($DestPath + \".bak\")",
      "\"Zip update applied. DestDir=\"",
      "\"Copy complete. Dest=\"",
      "\"{\"\"expected_version\"\":\"",
      "\",\"\"time\"\":\"",
      "Vorlane update failed. Please check the log:`r`n",
      "\"Vorlane Update\"",
      "[System.Windows.Forms.MessageBoxButtons]::OK",
      "[System.Windows.Forms.MessageBoxIcon]::Error",
      "$MaxPackageBytes = 1073741824",
      "-eq 0xA000",
      "-eq \"..\"",
  };
  // A non-fatal check, so one run lists every missing fragment.
  for (const std::string& fragment : required)
    EXPECT_NE(script.find(fragment), std::string::npos) << "missing: " << fragment;
  // The extension's placeholder must have been replaced throughout the text.
  EXPECT_EQ(script.find("@EXT@"), std::string::npos);
}

TEST(UpdateInstallerScriptTest, IsAsciiWithWindowsLineEnds) {
  const std::string script = UpdateInstallerScriptText();
  // An empty or cut-off text would pass the loop below without testing anything, so the size is
  // checked first.
  ASSERT_GT(script.size(), 1000u);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // starts-with test. PowerShell needs the param block ahead of other statements.
  EXPECT_EQ(script.rfind("param(", 0), 0u);  // no mark: the writer adds it
  for (std::size_t i = 0; i < script.size(); ++i) {
    // Where char is signed, a byte of 0x80 or more would be negative and slip under the limit,
    // hence the cast.
    const unsigned char c = static_cast<unsigned char>(script[i]);
    ASSERT_LT(c, 0x80u) << "at " << i;
    if (c == '\n') {
      ASSERT_TRUE(i > 0 && script[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
}

TEST(UpdateInstallerScriptTest, ChecksThePackageBeforeTouchingTheInstallation) {
  const std::string script = UpdateInstallerScriptText();
  // The checks compare where the steps stand in the text, which stands in for the order they run
  // in.
  const std::size_t unpack = script.find("Expand-PackageSafely $SourcePath $extractDir");
  const std::size_t noRuntime = script.find("throw \"RAZaza folder not found in update zip\"");
  const std::size_t noPlugin = script.find("throw \"Vorlane " + kExt + " not found in update zip\"");
  const std::size_t firstChange = script.find("$curvesBackup = Join-Path");
  const std::size_t backup = script.find("Copy-Item -LiteralPath $DestPath -Destination ($DestPath + \".bak\")");
  ASSERT_NE(unpack, std::string::npos);
  // A text that is not found gives npos, the largest value, and every "before the first change"
  // check would then pass. This one therefore has to be found before the comparisons mean
  // anything.
  ASSERT_NE(firstChange, std::string::npos);
  EXPECT_LT(unpack, noRuntime);
  EXPECT_LT(noRuntime, firstChange);
  EXPECT_LT(noPlugin, firstChange);
  EXPECT_LT(firstChange, backup);
  // Every entry is checked before the first is written.
  EXPECT_LT(script.find("throw \"Update zip is larger than 1 GiB\""), script.find("ExtractToFile("));
}

}  // namespace
