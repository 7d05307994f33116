// The page's waveform request on a worker thread.
#include "speedcurve_ui/SpeedCurveWaveformRequest.h"

#include <chrono>

#include "audio/AudioDecode.h"
#include "net/RequestWorker.h"
#include "win_user.h"

namespace {
// How long stopping waits for a running request before leaving it to end alone.
constexpr int kWaveformStopWaitMs = 2000;
}  // namespace

struct SpeedCurveWaveformRequest::Worker {
  RequestWorker<WaveformPeaksResult> worker;
};

SpeedCurveWaveformRequest::SpeedCurveWaveformRequest() : m_worker(std::make_unique<Worker>()) {}

SpeedCurveWaveformRequest::~SpeedCurveWaveformRequest() { Stop(); }

bool SpeedCurveWaveformRequest::StartIfNeeded(HWND window, const std::wstring& path) {
  if (path.empty() || m_pending) return false;
  if (path == m_path && !m_peaks.empty()) return false;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t token = m_token + 1;
  auto work = [stop, token, path](WaveformPeaksResult& result) {
    result.token = token;
    result.path = path;
    ComputeWaveformPeaks(path.c_str(), kSourceWaveformBars, result.peaks, nullptr, stop.get());
  };
  auto deliver = [window](WaveformPeaksResult* result) {
    return ::PostMessageW(window, kWaveformPeaksReadyMessage, reinterpret_cast<WPARAM>(result), 0) != FALSE;
  };
  // A finished earlier request may have left a record nobody received (its
  // result was dropped meanwhile): free it before the next one.
  if (m_worker->worker.Finished()) m_worker->worker.Stop(std::chrono::milliseconds(0));
  // An earlier worker may still be handing over its record; a later reload asks again.
  if (!m_worker->worker.Start(std::move(work), std::move(deliver))) return false;
  m_peaks.clear();
  m_path = path;
  m_token = token;
  m_pending = true;
  m_stop = std::move(stop);
  return true;
}

bool SpeedCurveWaveformRequest::Receive(WPARAM posted, bool& accepted) {
  accepted = false;
  std::unique_ptr<WaveformPeaksResult> result = m_worker->worker.Claim(reinterpret_cast<WaveformPeaksResult*>(posted));
  if (!result) return false;
  m_pending = false;
  if (result->token == m_token && result->path == m_path && !result->peaks.empty()) {
    m_peaks = std::move(result->peaks);
    accepted = true;
  }
  return true;
}

void SpeedCurveWaveformRequest::Clear() {
  m_peaks.clear();
  m_path.clear();
  m_pending = false;
}

void SpeedCurveWaveformRequest::Stop() {
  if (m_stop) m_stop->store(true);
  m_worker->worker.Stop(std::chrono::milliseconds(kWaveformStopWaitMs));
  m_pending = false;
}
