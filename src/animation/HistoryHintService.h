#pragma once
// The history-recording hint's setting and timer, which the shell keeps:
// the idle steps start the timer when a history record may need the hint
// and stop it when the setting is off; the timeline's menu switches the
// setting. The shell registers it at load (ServiceSlot); until then there is
// no timer and the setting lives in memory only (not saved).
#include "common/PluginSettings.h"
#include "common/ServiceSlot.h"

class HistoryHintService {
 public:
  virtual ~HistoryHintService() = default;
  virtual void StartHistoryHintTimer() {}
  virtual void StopHistoryHintTimer() {}
  virtual bool IsHistoryHintEnabled() { return PluginSettings::Instance().IsHistoryHintEnabled(); }
  // Stores and saves the setting and starts or stops the timer.
  virtual void SetHistoryHintEnabled(bool on) { PluginSettings::Instance().SetHistoryHintEnabled(on); }
};

inline HistoryHintService& HistoryHint() { return ServiceSlot<HistoryHintService>::Get(); }
