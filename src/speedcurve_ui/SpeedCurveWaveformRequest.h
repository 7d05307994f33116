#pragma once
// The whole-file waveform of the page's audio, computed on a worker thread
// and posted back to the page window as kWaveformPeaksReadyMessage with the
// record's address in WPARAM. At most one request runs; a result counts
// only when its token and path are still the current ones; every result
// ends the pending state. Stopping tells a running request to give up and
// frees a record that was posted but never received (the window went away
// with it queued).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win_types.h"

// Waveform peaks ready: WPARAM is a WaveformPeaksResult*.
inline constexpr UINT kWaveformPeaksReadyMessage = WM_APP + 0x13E;
// Bars of the whole file's waveform.
inline constexpr int kSourceWaveformBars = 65536;

struct WaveformPeaksResult {
  std::uint64_t token = 0;
  std::wstring path;
  std::vector<float> peaks;
};

class SpeedCurveWaveformRequest {
 public:
  SpeedCurveWaveformRequest();
  ~SpeedCurveWaveformRequest();
  SpeedCurveWaveformRequest(const SpeedCurveWaveformRequest&) = delete;
  SpeedCurveWaveformRequest& operator=(const SpeedCurveWaveformRequest&) = delete;

  // Starts a request for `path` when none is pending and the path differs
  // from the cached one or no peaks are cached; the cached peaks are dropped
  // then. True when a worker started.
  bool StartIfNeeded(HWND window, const std::wstring& path);
  // Handles a posted record: false for one this request did not post. Clears
  // the pending state; takes the peaks when token and path match and they are
  // not empty (`accepted` says so).
  bool Receive(WPARAM posted, bool& accepted);
  // Drops the cached peaks and the path, and the pending state.
  void Clear();
  // Stops a running request (waits a little for it) and frees an unreceived record.
  void Stop();

  bool IsPending() const { return m_pending; }
  std::uint64_t Token() const { return m_token; }
  const std::wstring& Path() const { return m_path; }
  const std::vector<float>& Peaks() const { return m_peaks; }

 private:
  struct Worker;
  std::unique_ptr<Worker> m_worker;
  std::shared_ptr<std::atomic<bool>> m_stop;
  std::uint64_t m_token = 0;
  std::wstring m_path;
  bool m_pending = false;
  std::vector<float> m_peaks;
};
