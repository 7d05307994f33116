#pragma once
// The plug-in's user preferences, kept in "animation_config.ini" in the
// "Tamsorin" folder of the user's roaming application-data folder.
//
// File layout (written in this order):
//   [ui]          history_hint_enabled, gd1_label_hint_enabled   "1" / "0"
//   [history]     stable_mode_enabled                            "1" / "0"
//   [ui]          main_panel_active_page (0..5)                  decimal
//   [ui]          language                                       the code as stored
//   [constraints] line_style (0..6), line_style_last_visible (0..5)   decimal
//   [constraints] line_width_level (1..10), line_width_percent (level * 100)
// A key that is missing, or whose value is not a number where one is wanted,
// reads as its default (a language of 255 characters or more, or holding
// control characters, reads as empty; a switch other than 0 or 1 and a page
// outside 0..5 read as their defaults); other numbers out of range are clamped. The file is never
// required: a missing file gives the defaults and nothing is reported.
//
// No setter writes the file; whoever wants a change kept calls Save.
#include "on_string.h"

// Constraint line style that hides the constraint lines.
inline constexpr int kLineStyleHidden = 6;

class PluginSettings {
 public:
  // The process-wide record, constructed with the defaults on first use; the
  // file is read only by Load.
  static PluginSettings& Instance();

  PluginSettings() = default;

  // Resets every field to its default, then reads the file. Always true.
  bool Load();
  // Writes every persisted field in one replacement of the file (see
  // vorlane::win::WritePrivateProfileStrings), so that two processes saving at
  // once leave one of them's settings whole. False when the file could not be
  // written (a read-only or unreadable file, a missing folder); it is then as
  // it was. A language that would not read back as written is stored quoted.
  bool Save() const;

  // 1: a first keyframe takes the object's base point as its pivot. Fixed.
  int GetKeyframePivotMode() const { return m_keyframePivotMode; }

  bool IsHistoryHintEnabled() const { return m_historyHintEnabled; }
  void SetHistoryHintEnabled(bool enabled) { m_historyHintEnabled = enabled; }

  bool IsGd1LabelHintEnabled() const { return m_gd1LabelHintEnabled; }
  void SetGd1LabelHintEnabled(bool enabled) { m_gd1LabelHintEnabled = enabled; }

  // Set only by editing the file.
  bool IsStableModeEnabled() const { return m_stableModeEnabled; }

  // Main panel page: 0 = first available, 1..5 a page; stored as given.
  int GetMainPanelActivePage() const { return m_mainPanelActivePage; }
  void SetMainPanelActivePage(int page) { m_mainPanelActivePage = page; }

  // UI language code; empty = choose one at the next load.
  const ON_wString& Language() const { return m_language; }
  void SetLanguage(const wchar_t* code) { m_language = ON_wString(code); }

  // Constraint line style 0..5, or kLineStyleHidden; stored as given.
  int GetLineStyle() const { return m_lineStyle; }
  void SetLineStyle(int style) { m_lineStyle = style; }

  // The last visible style 0..5, restored when the lines are shown again.
  // Setting kLineStyleHidden changes nothing; other values outside 0..5 store 0.
  int GetLastVisibleLineStyle() const { return m_lastVisibleLineStyle; }
  void SetLastVisibleLineStyle(int style);

  // Constraint line width level in [1, 10]; the setter clamps (NaN gives 1).
  double GetLineWidthLevel() const { return m_lineWidthLevel; }
  void SetLineWidthLevel(double level);

 private:
  int m_keyframePivotMode = 1;
  bool m_historyHintEnabled = true;
  bool m_gd1LabelHintEnabled = true;
  bool m_stableModeEnabled = true;
  int m_mainPanelActivePage = 0;
  ON_wString m_language;
  int m_lineStyle = 0;
  int m_lastVisibleLineStyle = 0;
  double m_lineWidthLevel = 1.0;
};

// The plug-in's "Tamsorin" folder in the user's application-data folder,
// made when missing; empty when there is no application-data folder.
ON_wString GetSettingsFolder();
// The settings file: <application data>\Tamsorin\animation_config.ini, the
// Tamsorin folder created when missing; ".\animation_config.ini" in the
// current folder when the application-data folder is unknown.
ON_wString GetSettingsFilePath();
