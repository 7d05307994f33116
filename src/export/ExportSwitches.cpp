// The export's environment switches, each read once and cached.
#include "export/ExportSwitches.h"

#include <atomic>

#include "win_env.h"

namespace {

enum SwitchIndex {
  kExportDebug,
  kGD1RestoreDebug,
  kGD1FlipDebug,
  kGroupDebug,
  kViewPreview,
  kKeyframeOnly,
  kSwitchCount
};

const wchar_t* const kSwitchNames[kSwitchCount] = {L"TMN_ABC_EXPORT_DEBUG",        L"TMN_ABC_GD1_RESTORE_DEBUG",
                                                   L"TMN_ABC_GD1_FLIP_DEBUG",      L"TMN_ABC_GROUP_DEBUG",
                                                   L"TMN_ABC_EXPORT_VIEW_PREVIEW", L"TMN_ABC_EXPORT_KEYFRAME_ONLY"};

// -1 until read, else the ExportSwitchValue as an int. Atomic: the writer's
// worker never asks, but a cached reading must not tear if one ever does.
std::atomic<int> g_switchValues[kSwitchCount] = {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}};

ExportSwitchValue ReadSwitch(SwitchIndex index) {
  int cached = g_switchValues[index].load(std::memory_order_relaxed);
  if (cached < 0) {
    // A buffer of 16: a value of 16 characters or more does not fit and
    // counts as unset, as does an empty one.
    wchar_t value[16] = {};
    const DWORD n = GetEnvironmentVariableW(kSwitchNames[index], value, 16);
    cached = static_cast<int>(n > 0 && n < 16 ? ClassifyExportSwitchValue(value) : ExportSwitchValue::Unset);
    g_switchValues[index].store(cached, std::memory_order_relaxed);
  }
  return static_cast<ExportSwitchValue>(cached);
}

// Off unless set to 1/y/Y/t/T.
bool OnlyWhenOn(SwitchIndex index) { return ReadSwitch(index) == ExportSwitchValue::On; }

// `fallback` unless set: then off for 0/n/N/f/F, on for anything else.
bool UnlessOff(SwitchIndex index, bool fallback) {
  const ExportSwitchValue value = ReadSwitch(index);
  if (value == ExportSwitchValue::Unset) return fallback;
  return value != ExportSwitchValue::Off;
}

}  // namespace

ExportSwitchValue ClassifyExportSwitchValue(const wchar_t* value) {
  if (!value || !value[0]) return ExportSwitchValue::Unset;
  size_t length = 0;
  while (length < 16 && value[length]) ++length;
  if (length >= 16) return ExportSwitchValue::Unset;
  switch (value[0]) {
    case L'1':
    case L'y':
    case L'Y':
    case L't':
    case L'T': return ExportSwitchValue::On;
    case L'0':
    case L'n':
    case L'N':
    case L'f':
    case L'F': return ExportSwitchValue::Off;
    default: return ExportSwitchValue::Other;
  }
}

bool IsAbcExportDebugEnabled() { return OnlyWhenOn(kExportDebug); }
bool IsGD1RestoreDebugEnabled() { return UnlessOff(kGD1RestoreDebug, IsAbcExportDebugEnabled()); }
bool IsGD1FlipDebugEnabled() { return UnlessOff(kGD1FlipDebug, IsAbcExportDebugEnabled()); }
bool IsGroupDebugEnabled() { return OnlyWhenOn(kGroupDebug); }
bool IsExportViewPreviewEnabled() { return UnlessOff(kViewPreview, true); }
bool IsKeyframeOnlyExportEnabled() { return UnlessOff(kKeyframeOnly, true); }

void ForgetExportSwitches() {
  for (auto& value : g_switchValues) value.store(-1, std::memory_order_relaxed);
}
