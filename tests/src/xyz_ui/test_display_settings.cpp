// The display switches, xyz_ui.ini and the toggle commands.
#include <fstream>
#include <sstream>

#include "rh_hostapi.h"
#include "src/xyz_ui/xyz_ui_test_support.h"

namespace {

using xyzui::XYZUiTest;

// The fixture pairs the in-memory switches with the ini file on disk. Tests change a switch by
// macro, setter or load, then check the getters, the printed text in out and the raw file text.
class SettingsTest : public XYZUiTest {
 protected:
  std::filesystem::path File() const { return folder / "Tamsorin" / "xyz_ui.ini"; }
  // A missing file yields an empty string, because the stream fails to open and nothing is copied.
  // Searches for a key then return npos, so the checks fail cleanly.
  std::string FileText() const {
    std::ifstream in(File());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The folder has to be made first, since an ofstream creates a file but not its parent
  // directories. Earlier content is replaced.
  void WriteFile(const std::string& text) {
    std::filesystem::create_directories(File().parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before a load
    // reads it.
    std::ofstream(File()) << text;
  }
  vorlane::host::MacroSummary Run(const std::wstring& macro) { return vorlane::host::RunMacro(macro, L"", 1, 0); }
};

TEST_F(SettingsTest, FreshProfileShowsEverythingButSelectedAxes) {
  InstallXYZBasePointDisplay();
  EXPECT_TRUE(AreXYZAxesVisible());
  EXPECT_TRUE(IsUnselectedZQuickVisible());
  EXPECT_TRUE(IsUnselectedMoveQuickVisible());
  EXPECT_FALSE(AreSelectedXYZAxesVisible());
  EXPECT_TRUE(IsXYZBasePointDisplayInstalled());
  // Installing the display and reading the switches must not create the file; defaults live in
  // memory until a stored switch changes.
  EXPECT_FALSE(std::filesystem::exists(File()));
  CXYZBasePointConduit* conduit = XYZBasePointConduit();
  InstallXYZBasePointDisplay();  // idempotent
  EXPECT_EQ(XYZBasePointConduit(), conduit);
  UninstallXYZBasePointDisplay();
  EXPECT_FALSE(IsXYZBasePointDisplayInstalled());
  EXPECT_TRUE(CRhinoDisplayConduit::EnabledConduits().empty());
}

TEST_F(SettingsTest, TogglesPrintTheirLinesAndStoreTheirKeys) {
  ASSERT_TRUE(Run(L"XYZK").Ok());
  EXPECT_EQ(out, L"XYZ base point axes hidden.\n");
  EXPECT_NE(FileText().find("axes_visible=0"), std::string::npos);
  // The output is compared whole, so the first line must be cleared before the second run.
  out.clear();
  ASSERT_TRUE(Run(L"XYZK").Ok());
  EXPECT_EQ(out, L"XYZ base point axes shown.\n");
  EXPECT_NE(FileText().find("axes_visible=1"), std::string::npos);

  // Each command runs once from its visible default, so one toggle must give the hidden message
  // and a stored 0.
  struct Case { const wchar_t* command; const char* key; const wchar_t* hidden; } cases[] = {
      {L"XYZMK", "unselected_move_quick_visible=0", L"XYZMoveFromBasePoint quick button hidden.\n"},
      {L"XYZRK", "unselected_z_quick_visible=0", L"XYZR quick button hidden.\n"}};
  for (const Case& c : cases) {
    out.clear();
    ASSERT_TRUE(Run(c.command).Ok());
    EXPECT_EQ(out, c.hidden);
    EXPECT_NE(FileText().find(c.key), std::string::npos) << c.key;
  }
  EXPECT_FALSE(IsUnselectedMoveQuickVisible());
  EXPECT_FALSE(IsUnselectedZQuickVisible());
}

TEST_F(SettingsTest, SelectedAxesToggleIsNeverStored) {
  ASSERT_TRUE(Run(L"XYZYC").Ok());
  EXPECT_EQ(out, L"XYZ selected base point axes shown.\n");
  EXPECT_TRUE(AreSelectedXYZAxesVisible());
  EXPECT_FALSE(std::filesystem::exists(File()));
  GetXYZDisplayState().menuExpanded = true;
  GetXYZDisplayState().menuObjectId = ON_CreateUuid();
  // Hiding the selected axes must also close a quick menu left open, whichever object it belongs
  // to.
  SetSelectedXYZAxesVisible(false);
  EXPECT_FALSE(GetXYZDisplayState().menuExpanded);
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(SettingsTest, LoadReadsNumbersAndKeepsWhatIsMissing) {
  WriteFile("[ui]\naxes_visible=yes\nunselected_z_quick_visible=2\n");
  // This differs from the fresh default of true, so a load that reset missing keys to their
  // defaults would fail the check below.
  GetXYZDisplayState().unselectedMoveQuickVisible = false;
  GetXYZDisplayState().hoveredHandle = XYZHandleRef{ON_CreateUuid(), MoveQuick};
  LoadXYZDisplaySettings();
  EXPECT_FALSE(AreXYZAxesVisible());          // "yes" is not a number
  EXPECT_TRUE(IsUnselectedZQuickVisible());   // any non-zero number
  EXPECT_FALSE(IsUnselectedMoveQuickVisible());  // missing: unchanged
  EXPECT_FALSE(GetHoveredXYZHandle().IsSet());   // the display turned off clears the highlight
}

TEST_F(SettingsTest, TurningASwitchOffClearsTheHoverAndAnUnchangedValueWritesNothing) {
  GetXYZDisplayState().hoveredHandle = XYZHandleRef{ON_CreateUuid(), AlignZQuick};
  // The switch is already true here, so the call must leave both the hover and the disk alone.
  // Only the real change to false clears the one and writes the other.
  SetUnselectedZQuickVisible(true);
  EXPECT_TRUE(GetHoveredXYZHandle().IsSet());
  EXPECT_FALSE(std::filesystem::exists(File()));
  SetUnselectedZQuickVisible(false);
  EXPECT_FALSE(GetHoveredXYZHandle().IsSet());
  EXPECT_NE(FileText().find("unselected_z_quick_visible=0"), std::string::npos);
}

}  // namespace
