/*
 * Holds the switches of the base-point display, keeps three of them in an ini file, and creates
 * and removes the conduit that draws and the mouse callback that reacts. The switches live in the
 * shared display state, which the setters change, save and follow with a redraw. Installation
 * loads the stored values before it enables the two objects. Four toggle commands share one base
 * class that works through a getter and setter pair.
 */
#include "xyz_ui/XYZDisplaySettings.h"
#include "common/PluginSettings.h"

#include <memory>

#include "xyz_ui/XYZBasePointDisplay.h"
#include "xyz_ui/XYZBasePointMouse.h"

namespace {

// Both are null until installation and owned here. The raw pointers handed out by the accessors
// below become invalid on uninstall.
std::unique_ptr<CXYZBasePointConduit> g_conduit;
std::unique_ptr<CXYZBasePointMouseCallback> g_mouse;

constexpr const wchar_t* kSection = L"ui";
constexpr const wchar_t* kAxesKey = L"axes_visible";
constexpr const wchar_t* kZQuickKey = L"unselected_z_quick_visible";
constexpr const wchar_t* kMoveQuickKey = L"unselected_move_quick_visible";

void RedrawActive() {
  if (CRhinoDoc* doc = RhinoApp().ActiveDoc()) doc->Redraw();
}

// The common setter: false when nothing changed.
bool Change(bool& field, bool value) {
  // The false return lets the setters skip the file write and the redraw when the value is already
  // right. The field is a reference into the shared state, so the assignment takes effect at once.
  if (field == value) return false;
  field = value;
  // A handle that was highlighted may no longer be drawn once its switch is off, so the hover is
  // dropped with it.
  if (!value) SetHoveredXYZHandle(XYZHandleRef());
  return true;
}

}  // namespace

bool AreXYZAxesVisible() { return GetXYZDisplayState().axesVisible; }
bool IsUnselectedZQuickVisible() { return GetXYZDisplayState().unselectedZQuickVisible; }
bool IsUnselectedMoveQuickVisible() { return GetXYZDisplayState().unselectedMoveQuickVisible; }
bool AreSelectedXYZAxesVisible() { return GetXYZDisplayState().selectedAxesVisible; }

// The state changes before the file is written, so the switch also works when there is no settings
// folder; it then lasts for the session.
void SetXYZAxesVisible(bool visible) {
  if (!Change(GetXYZDisplayState().axesVisible, visible)) return;
  WriteXYZUiBool(kSection, kAxesKey, visible);
  RedrawActive();
}

void SetUnselectedZQuickVisible(bool visible) {
  if (!Change(GetXYZDisplayState().unselectedZQuickVisible, visible)) return;
  WriteXYZUiBool(kSection, kZQuickKey, visible);
  RedrawActive();
}

void SetUnselectedMoveQuickVisible(bool visible) {
  if (!Change(GetXYZDisplayState().unselectedMoveQuickVisible, visible)) return;
  WriteXYZUiBool(kSection, kMoveQuickKey, visible);
  RedrawActive();
}

// Nothing is written to the ini file, so this switch starts from its default again in the next
// session. Equality is tested up front because the menu must close before the change, and only on
// a real one; that is why the result of Change is not needed.
void SetSelectedXYZAxesVisible(bool visible) {
  XYZDisplayState& state = GetXYZDisplayState();
  if (state.selectedAxesVisible == visible) return;
  if (!visible) CloseXYZQuickMenu();
  Change(state.selectedAxesVisible, visible);
  RedrawActive();
}

// An empty folder is passed on as an empty path instead of becoming a file name at the root; the
// reader and the writer both test for it.
ON_wString XYZUiSettingsPath() {
  const ON_wString folder = GetSettingsFolder();
  return folder.IsEmpty() ? folder : folder + L"\\xyz_ui.ini";
}

// A missing file or key yields the default, which is passed as 1 or 0. Any other number than 0
// reads as true, so a hand-edited 2 switches the item on.
bool ReadXYZUiBool(const wchar_t* section, const wchar_t* key, bool defaultValue) {
  const ON_wString path = XYZUiSettingsPath();
  if (path.IsEmpty()) return defaultValue;
  return GetPrivateProfileIntW(section, key, defaultValue ? 1 : 0, path.Array()) != 0;
}

void WriteXYZUiBool(const wchar_t* section, const wchar_t* key, bool value) {
  const ON_wString path = XYZUiSettingsPath();
  if (path.IsEmpty()) return;  // nowhere of the user's to keep it
  WritePrivateProfileStringW(section, key, value ? L"1" : L"0", path.Array());
}

// Assigns the fields directly instead of calling the setters, so loading neither writes the file
// back nor redraws. The current field values serve as defaults, so a key that is absent leaves its
// switch alone. The switch for selected objects is not read because it is not stored.
void LoadXYZDisplaySettings() {
  XYZDisplayState& state = GetXYZDisplayState();
  state.axesVisible = ReadXYZUiBool(kSection, kAxesKey, state.axesVisible);
  if (!state.axesVisible) SetHoveredXYZHandle(XYZHandleRef());
  state.unselectedZQuickVisible = ReadXYZUiBool(kSection, kZQuickKey, state.unselectedZQuickVisible);
  state.unselectedMoveQuickVisible = ReadXYZUiBool(kSection, kMoveQuickKey, state.unselectedMoveQuickVisible);
}

// Settings come first so that the first drawing already follows them. Calling this again reloads
// the settings but keeps the existing conduit and callback.
void InstallXYZBasePointDisplay() {
  LoadXYZDisplaySettings();
  if (!g_conduit) {
    g_conduit = std::make_unique<CXYZBasePointConduit>();
    g_conduit->Enable();
  }
  if (!g_mouse) {
    g_mouse = std::make_unique<CXYZBasePointMouseCallback>();
    g_mouse->Enable(true);
  }
}

// Takes things down in the reverse order of installation: the callback stops reacting before the
// conduit stops drawing. Each is switched off before it is destroyed, and the null checks make a
// repeated call harmless.
void UninstallXYZBasePointDisplay() {
  if (g_mouse) {
    g_mouse->Enable(false);
    g_mouse.reset();
  }
  if (g_conduit) {
    g_conduit->Disable();
    g_conduit.reset();
  }
}

// Existing is not enough: if either object has been disabled since installation, this is false.
bool IsXYZBasePointDisplayInstalled() { return g_conduit && g_conduit->IsEnabled() && g_mouse && g_mouse->IsEnabled(); }
CXYZBasePointConduit* XYZBasePointConduit() { return g_conduit.get(); }
CXYZBasePointMouseCallback* XYZBasePointMouseCallback() { return g_mouse.get(); }

// ---- toggle commands ----
namespace {

// Flips one switch through a pair of plain functions, so a derived command supplies just its name,
// id, functions and two messages. The name and messages are kept as pointers, not copies, and must
// outlive the command; string literals do.
class CToggleCommand : public CRhinoCommand {
 public:
  CToggleCommand(const wchar_t* name, const wchar_t* uuid, bool (*get)(), void (*set)(bool), const wchar_t* hidden,
                 const wchar_t* shown)
      : m_name(name), m_id(ON_UuidFromString(uuid)), m_get(get), m_set(set), m_hidden(hidden), m_shown(shown) {}
  // Rhino identifies a command by this id, so it must stay the same and be unique to each command.
  ON_UUID CommandUUID() override { return m_id; }
  const wchar_t* EnglishCommandName() override { return m_name; }
  result RunCommand(const CRhinoCommandContext& context) override {
    const bool old = m_get();
    m_set(!old);
    // The message follows the value from before the flip: a switch that was on has just been
    // hidden. It goes through a format string so that a percent sign in the text would not be read
    // as a format.
    RhinoApp().Print(L"%ls", old ? m_hidden : m_shown);
    // The setter redraws the active document; this call covers the document the command was run
    // in.
    if (CRhinoDoc* doc = context.Document()) doc->Redraw();
    return success;
  }

 private:
  const wchar_t* m_name;
  ON_UUID m_id;
  bool (*m_get)();
  void (*m_set)(bool);
  const wchar_t* m_hidden;
  const wchar_t* m_shown;
};

class CCommandXYZToggleAxes : public CToggleCommand {
 public:
  CCommandXYZToggleAxes()
      : CToggleCommand(L"XYZK", L"C3EC7C62-8D21-4E23-92E9-A2C80AF04E68", AreXYZAxesVisible, SetXYZAxesVisible,
                       L"XYZ base point axes hidden.\n", L"XYZ base point axes shown.\n") {}
  ~CCommandXYZToggleAxes() override = default;
} theXYZToggleAxesCommand;

// Unlike the other three toggles, this one changes a switch that is not saved, and switching it
// off also closes the quick menu through its setter.
class CCommandXYZToggleSelectedAxes : public CToggleCommand {
 public:
  CCommandXYZToggleSelectedAxes()
      : CToggleCommand(L"XYZYC", L"E7885430-CF67-4E71-8213-1387B0788FA0", AreSelectedXYZAxesVisible,
                       SetSelectedXYZAxesVisible, L"XYZ selected base point axes hidden.\n",
                       L"XYZ selected base point axes shown.\n") {}
  ~CCommandXYZToggleSelectedAxes() override = default;
} theXYZToggleSelectedAxesCommand;

class CCommandXYZToggleUnselectedMoveQuickButton : public CToggleCommand {
 public:
  CCommandXYZToggleUnselectedMoveQuickButton()
      : CToggleCommand(L"XYZMK", L"483D1B2D-4DCC-4D1C-8716-7FCA8203EE75", IsUnselectedMoveQuickVisible,
                       SetUnselectedMoveQuickVisible, L"XYZMoveFromBasePoint quick button hidden.\n",
                       L"XYZMoveFromBasePoint quick button shown.\n") {}
  ~CCommandXYZToggleUnselectedMoveQuickButton() override = default;
} theXYZToggleMoveQuickCommand;

class CCommandXYZToggleUnselectedZQuickButton : public CToggleCommand {
 public:
  CCommandXYZToggleUnselectedZQuickButton()
      : CToggleCommand(L"XYZRK", L"7D4B9298-5D32-4BFD-B21B-6F850D1C6829", IsUnselectedZQuickVisible,
                       SetUnselectedZQuickVisible, L"XYZR quick button hidden.\n", L"XYZR quick button shown.\n") {}
  ~CCommandXYZToggleUnselectedZQuickButton() override = default;
} theXYZToggleZQuickCommand;

}  // namespace

// The command instances sit in an unnamed namespace, so these functions are how other source files
// reach them.
CRhinoCommand& XYZToggleAxesCommand() { return theXYZToggleAxesCommand; }
CRhinoCommand& XYZToggleSelectedAxesCommand() { return theXYZToggleSelectedAxesCommand; }
CRhinoCommand& XYZToggleUnselectedMoveQuickButtonCommand() { return theXYZToggleMoveQuickCommand; }
CRhinoCommand& XYZToggleUnselectedZQuickButtonCommand() { return theXYZToggleZQuickCommand; }
