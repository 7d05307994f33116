#include "common/PluginSettings.h"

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
constexpr int kMaxMainPanelPage = 5;
// Language values this long or longer are not codes and read as empty.
constexpr std::size_t kMaxLanguageLength = 255;

// A value read as GetPrivateProfileIntW reads it (optional sign, decimal
// digits up to the first other character, wrapping modulo 2^32), but the
// default when the key is missing or its value does not start with a number:
// a hand-edited "yes" must not turn a switch that defaults on off.
int IntFrom(const vorlane::win::ProfileValue& read, int defaultValue) {
  const wchar_t* p = read.value.c_str();
  const bool negative = *p == L'-';
  if (*p == L'-' || *p == L'+') ++p;
  if (*p < L'0' || *p > L'9') return defaultValue;
  std::uint32_t value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - L'0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

// The value read as a number from `lo` to `hi`, or the default when it is
// missing, no number, or outside the range before any wrapping: a huge
// number must not wrap into the range.
int RangedIntFrom(const vorlane::win::ProfileValue& read, int lo, int hi, int defaultValue) {
  const wchar_t* p = read.value.c_str();
  const bool negative = *p == L'-';
  if (*p == L'-' || *p == L'+') ++p;
  if (*p < L'0' || *p > L'9') return defaultValue;
  long long value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    value = value * 10 + (*p - L'0');
    if (value > 1000000000LL) return defaultValue;
  }
  if (negative) value = -value;
  return value >= lo && value <= hi ? static_cast<int>(value) : defaultValue;
}

bool BoolFrom(const vorlane::win::ProfileValue& read, bool defaultValue) {
  return IntFrom(read, defaultValue ? 1 : 0) != 0;
}

// A stored language is a code only when it is short and holds no control
// characters; anything else reads as empty (chosen again at the next load),
// since it could not be written back as one INI line.
bool IsLanguageCode(const std::wstring& value) {
  if (value.size() >= kMaxLanguageLength) return false;
  for (wchar_t c : value)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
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

ON_wString GetSettingsFolder() {
  wchar_t folder[MAX_PATH] = {};
  // A fresh account may have no application-data folder yet: it is made, or
  // the settings would have nowhere to go.
  if (!SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)) ||
      folder[0] == 0)
    return ON_wString();
  const ON_wString tamsorin = ON_wString(folder) + L"\\Tamsorin";
  CreateDirectoryW(tamsorin.Array(), nullptr);  // an existing folder is fine
  return tamsorin;
}

ON_wString GetSettingsFilePath() {
  const ON_wString folder = GetSettingsFolder();
  return folder.IsEmpty() ? ON_wString(L".\\animation_config.ini") : folder + L"\\animation_config.ini";
}

bool PluginSettings::Load() {
  *this = PluginSettings();
  const ON_wString path = GetSettingsFilePath();
  // One read of the file: another process replacing it meanwhile gives this
  // load its old or its new settings, never a mix.
  enum { kHistoryHint, kGd1LabelHint, kStableMode, kPage, kLanguage, kStyle, kLastVisible, kLevel, kPercent, kCount };
  vorlane::win::ProfileValue values[kCount] = {
      {kSectionUi, L"history_hint_enabled", {}, false},
      {kSectionUi, L"gd1_label_hint_enabled", {}, false},
      {kSectionHistory, L"stable_mode_enabled", {}, false},
      {kSectionUi, L"main_panel_active_page", {}, false},
      {kSectionUi, L"language", {}, false},
      {kSectionConstraints, L"line_style", {}, false},
      {kSectionConstraints, L"line_style_last_visible", {}, false},
      {kSectionConstraints, L"line_width_level", {}, false},
      {kSectionConstraints, L"line_width_percent", {}, false},
  };
  vorlane::win::GetPrivateProfileStrings(values, kCount, path.Array());

  m_historyHintEnabled = BoolFrom(values[kHistoryHint], m_historyHintEnabled);
  // A switch stored as anything but 0 or 1 keeps its default.
  m_gd1LabelHintEnabled = RangedIntFrom(values[kGd1LabelHint], 0, 1, m_gd1LabelHintEnabled ? 1 : 0) == 1;
  m_stableModeEnabled = BoolFrom(values[kStableMode], m_stableModeEnabled);
  // A page outside 0..5 reads as 0: the panel then opens on its default page.
  m_mainPanelActivePage = RangedIntFrom(values[kPage], 0, kMaxMainPanelPage, 0);
  if (IsLanguageCode(values[kLanguage].value)) m_language = ON_wString(values[kLanguage].value);

  m_lineStyle = std::clamp(IntFrom(values[kStyle], 0), 0, kLineStyleHidden);
  m_lastVisibleLineStyle = std::clamp(IntFrom(values[kLastVisible], 0), 0, kMaxVisibleLineStyle);
  // A visible style always counts as the last visible one.
  if (m_lineStyle != kLineStyleHidden) m_lastVisibleLineStyle = std::min(m_lineStyle, kMaxVisibleLineStyle);

  const int level = IntFrom(values[kLevel], -1);
  if (level >= kMinLineWidthLevel && level <= kMaxLineWidthLevel) {
    m_lineWidthLevel = level;
  } else {
    const int percent = IntFrom(values[kPercent], 100);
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
