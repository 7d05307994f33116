#include "plugin/PluginSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "win_api.h"

namespace {

constexpr const wchar_t* kSectionUi = L"ui";
constexpr const wchar_t* kSectionHistory = L"history";
constexpr const wchar_t* kSectionConstraints = L"constraints";

constexpr int kMinLineWidthLevel = 1;
constexpr int kMaxLineWidthLevel = 10;
constexpr int kMaxVisibleLineStyle = 5;
// Longest language code kept, in characters; a longer value is not a code.
constexpr DWORD kLanguageBufferLength = 256;

// The value of a key read as GetPrivateProfileIntW reads it (optional sign,
// decimal digits up to the first other character, wrapping modulo 2^32), but
// the default when the key is missing or its value does not start with a
// number: a hand-edited "yes" must not turn a switch that defaults on off.
int ReadInt(const wchar_t* section, const wchar_t* key, int defaultValue, const ON_wString& path) {
  wchar_t buffer[64] = {};
  GetPrivateProfileStringW(section, key, L"", buffer, 64, path.Array());
  const wchar_t* p = buffer;
  const bool negative = *p == L'-';
  if (*p == L'-' || *p == L'+') ++p;
  if (*p < L'0' || *p > L'9') return defaultValue;
  std::uint32_t value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - L'0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

bool ReadBool(const wchar_t* section, const wchar_t* key, bool defaultValue, const ON_wString& path) {
  return ReadInt(section, key, defaultValue ? 1 : 0, path) != 0;
}

ON_wString IntText(int value) { return ON_wString::FormatToString(L"%d", value); }

// The value as it must be stored to read back unchanged: the INI reader trims
// blanks and drops one pair of surrounding quotes, so such a text is quoted.
ON_wString StoredText(const ON_wString& value) {
  const int length = value.Length();
  if (length == 0) return value;
  const wchar_t first = value[0], last = value[length - 1];
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f'; };
  const bool quoted = length >= 2 && (first == L'"' || first == L'\'') && last == first;
  if (blank(first) || blank(last) || quoted) return L"\"" + value + L"\"";
  return value;
}

// Nearest integer, halves away from zero, clamped to the level range.
int LevelFrom(double value) {
  if (!std::isfinite(value)) return value > 0 ? kMaxLineWidthLevel : kMinLineWidthLevel;
  const double clamped = std::clamp(value, -1e9, 1e9);
  return std::clamp(static_cast<int>(std::lround(clamped)), kMinLineWidthLevel, kMaxLineWidthLevel);
}

}  // namespace

PluginSettings& PluginSettings::Instance() {
  static PluginSettings instance;
  return instance;
}

ON_wString GetSettingsFilePath() {
  wchar_t folder[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    const ON_wString tamsorin = ON_wString(folder) + L"\\Tamsorin";
    CreateDirectoryW(tamsorin.Array(), nullptr);  // an existing folder is fine
    return tamsorin + L"\\animation_config.ini";
  }
  return L".\\animation_config.ini";
}

bool PluginSettings::Load() {
  *this = PluginSettings();
  const ON_wString path = GetSettingsFilePath();
  m_historyHintEnabled = ReadBool(kSectionUi, L"history_hint_enabled", m_historyHintEnabled, path);
  m_gd1LabelHintEnabled = ReadBool(kSectionUi, L"gd1_label_hint_enabled", m_gd1LabelHintEnabled, path);
  m_stableModeEnabled = ReadBool(kSectionHistory, L"stable_mode_enabled", m_stableModeEnabled, path);
  m_mainPanelActivePage = ReadInt(kSectionUi, L"main_panel_active_page", 0, path);

  wchar_t language[kLanguageBufferLength] = {};
  const DWORD length = GetPrivateProfileStringW(kSectionUi, L"language", L"", language, kLanguageBufferLength, path.Array());
  if (length < kLanguageBufferLength - 1) m_language = ON_wString(language);

  m_lineStyle = std::clamp(ReadInt(kSectionConstraints, L"line_style", 0, path), 0, kLineStyleHidden);
  m_lastVisibleLineStyle =
      std::clamp(ReadInt(kSectionConstraints, L"line_style_last_visible", 0, path), 0, kMaxVisibleLineStyle);
  // A visible style always counts as the last visible one.
  if (m_lineStyle != kLineStyleHidden) m_lastVisibleLineStyle = std::min(m_lineStyle, kMaxVisibleLineStyle);

  const int level = ReadInt(kSectionConstraints, L"line_width_level", -1, path);
  if (level >= kMinLineWidthLevel && level <= kMaxLineWidthLevel) {
    m_lineWidthLevel = level;
  } else {
    const int percent = ReadInt(kSectionConstraints, L"line_width_percent", 100, path);
    m_lineWidthLevel = LevelFrom(percent / 100.0);
  }
  return true;
}

bool PluginSettings::Save() const {
  const ON_wString path = GetSettingsFilePath();
  const int level = LevelFrom(m_lineWidthLevel);
  const ON_wString page = IntText(m_mainPanelActivePage), language = StoredText(m_language),
                   style = IntText(m_lineStyle), lastVisible = IntText(m_lastVisibleLineStyle),
                   levelText = IntText(level), percent = IntText(level * 100);
  // One read-modify-write of the file: another process saving at the same time
  // leaves either its settings or these, each whole.
  const vorlane::win::ProfileUpdate updates[] = {
      {kSectionUi, L"history_hint_enabled", m_historyHintEnabled ? L"1" : L"0"},
      {kSectionUi, L"gd1_label_hint_enabled", m_gd1LabelHintEnabled ? L"1" : L"0"},
      {kSectionHistory, L"stable_mode_enabled", m_stableModeEnabled ? L"1" : L"0"},
      {kSectionUi, L"main_panel_active_page", page.Array()},
      {kSectionUi, L"language", language.Array()},
      {kSectionConstraints, L"line_style", style.Array()},
      {kSectionConstraints, L"line_style_last_visible", lastVisible.Array()},
      {kSectionConstraints, L"line_width_level", levelText.Array()},
      {kSectionConstraints, L"line_width_percent", percent.Array()},
  };
  return vorlane::win::WritePrivateProfileStrings(updates, sizeof updates / sizeof updates[0], path.Array()) != FALSE;
}

void PluginSettings::SetLastVisibleLineStyle(int style) {
  if (style == kLineStyleHidden) return;
  m_lastVisibleLineStyle = (style >= 0 && style <= kMaxVisibleLineStyle) ? style : 0;
}

void PluginSettings::SetLineWidthLevel(double level) {
  m_lineWidthLevel = std::isnan(level) ? kMinLineWidthLevel : std::clamp(level, 1.0, 10.0);
}
