// Audio files read through the media platform's source reader: the reader is
// asked for 32-bit float at 48000 Hz in two channels (one when two are
// refused), and what it delivers is folded to one channel here.
#include "audio/AudioDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>

#include "mf_api.h"
#include "win_error.h"
#include "win_files.h"

namespace {

constexpr double kUnitsPerSecond = 10000000.0;
constexpr UINT32 kRequestedRate = 48000;
// No offered codec gives more than this many frames at 48 kHz from one byte
// of a file (8 kbit/s MP3 gives 48).
constexpr double kMaxFramesPerFileByte = 64.0;

struct MediaRelease {
  void operator()(MFObject* object) const { object->Release(); }
};
template <class T>
using MediaRef = std::unique_ptr<T, MediaRelease>;

bool FailWith(std::wstring* error, const std::wstring& text) {
  if (error) *error = text;
  return false;
}

bool FailWithCode(std::wstring* error, const wchar_t* prefix, HRESULT code) {
  return FailWith(error, prefix + FormatHresultText(code));
}

// A reader negotiated to float frames, with the rate and channel count it delivers.
struct DecodingReader {
  MediaRef<IMFSourceReader> reader;
  UINT32 rate = 0;
  UINT32 channels = 0;
};

bool OpenReader(const wchar_t* path, MediaRef<IMFSourceReader>& reader, std::wstring* error) {
  IMFSourceReader* opened = nullptr;
  const HRESULT hr = MFCreateSourceReaderFromURL(path, nullptr, &opened);
  if (FAILED(hr) || !opened)
    return FailWithCode(error, L"MFCreateSourceReaderFromURL failed: ", FAILED(hr) ? hr : E_FAIL);
  reader.reset(opened);
  return true;
}

HRESULT RequestFloat(IMFSourceReader* reader, IMFMediaType* type, UINT32 channels) {
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, kRequestedRate);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 32);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, channels * 4);
  return reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, type);
}

bool OpenDecodingReader(const wchar_t* path, DecodingReader& out, std::wstring* error) {
  if (!OpenReader(path, out.reader, error)) return false;
  IMFMediaType* created = nullptr;
  HRESULT hr = MFCreateMediaType(&created);
  if (FAILED(hr) || !created) return FailWithCode(error, L"MFCreateMediaType failed: ", FAILED(hr) ? hr : E_FAIL);
  const MediaRef<IMFMediaType> requested(created);
  hr = RequestFloat(out.reader.get(), requested.get(), 2);
  if (FAILED(hr)) hr = RequestFloat(out.reader.get(), requested.get(), 1);
  if (FAILED(hr)) return FailWithCode(error, L"SetCurrentMediaType failed: ", hr);
  IMFMediaType* current = nullptr;
  hr = out.reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &current);
  if (FAILED(hr) || !current) return FailWithCode(error, L"GetCurrentMediaType failed: ", FAILED(hr) ? hr : E_FAIL);
  const MediaRef<IMFMediaType> delivered(current);
  delivered->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &out.rate);
  delivered->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &out.channels);
  if (out.rate == 0 || out.channels == 0) return FailWith(error, L"Invalid decoded audio format.");
  return true;
}

// The container's duration in 100 ns units; 0 when it gives none.
ULONGLONG DurationUnits(IMFSourceReader* reader) {
  PROPVARIANT value;
  const HRESULT hr = reader->GetPresentationAttribute(MF_SOURCE_READER_MEDIASOURCE, MF_PD_DURATION, &value);
  const ULONGLONG units = SUCCEEDED(hr) && value.vt == VT_UI8 ? value.uhVal : 0;
  PropVariantClear(&value);
  return units;
}

// Hands the float values of each sample, with the sample's time, to `take`
// until the end of the stream or until `take` returns false. A failed read
// gives its code.
HRESULT ReadFloatSamples(IMFSourceReader* reader,
                         const std::function<bool(const float*, std::size_t, LONGLONG)>& take) {
  for (;;) {
    DWORD flags = 0;
    LONGLONG time = 0;
    IMFSample* read = nullptr;
    const HRESULT hr = reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time, &read);
    const MediaRef<IMFSample> sample(read);
    if (FAILED(hr)) return hr;
    if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return S_OK;
    if (!sample) continue;
    IMFMediaBuffer* joined = nullptr;
    if (FAILED(sample->ConvertToContiguousBuffer(&joined)) || !joined) continue;
    const MediaRef<IMFMediaBuffer> buffer(joined);
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length))) continue;
    bool more = true;
    if (data && length > 0) more = take(reinterpret_cast<const float*>(data), length / sizeof(float), time);
    buffer->Unlock();
    if (!more) return S_OK;
  }
}

// The mean of one frame's values, 0 when it is not finite.
float MonoValue(const float* frame, UINT32 channels) {
  double sum = 0.0;
  for (UINT32 c = 0; c < channels; ++c) sum += frame[c];
  const float mean = static_cast<float>(sum / channels);
  return std::isfinite(mean) ? mean : 0.0f;
}

// Appends the mono values of whole frames, clamped to [-1, 1]: the decoded
// values are folded as they arrive, never held interleaved. A frame split
// between two blocks is dropped.
void AppendMono(const float* data, std::size_t count, UINT32 channels, std::vector<float>& samples) {
  const std::size_t frames = count / channels;
  const std::size_t at = samples.size();
  samples.resize(at + frames);
  for (std::size_t f = 0; f < frames; ++f)
    samples[at + f] = std::clamp(MonoValue(data + f * channels, channels), -1.0f, 1.0f);
}

}  // namespace

std::wstring FormatHresultText(HRESULT code) {
  wchar_t text[256] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 256, nullptr);
  if (length > 0) return std::wstring(text, length);
  wchar_t fallback[32];
  std::swprintf(fallback, 32, L"HRESULT 0x%08X", static_cast<unsigned>(code));
  return fallback;
}

void EnsureMediaFoundationStarted() {
  static std::once_flag started;
  std::call_once(started, [] { MFStartup(MF_VERSION, MFSTARTUP_FULL); });
}

ComApartmentScope::ComApartmentScope() : m_joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}

ComApartmentScope::~ComApartmentScope() {
  if (m_joined) CoUninitialize();
}

bool GetMediaDuration(const wchar_t* path, double& seconds, std::wstring* error) {
  seconds = 0.0;
  if (!path || !*path) return FailWith(error, L"Empty path.");
  const ComApartmentScope apartment;
  EnsureMediaFoundationStarted();
  MediaRef<IMFSourceReader> reader;
  if (!OpenReader(path, reader, error)) return false;
  const ULONGLONG units = DurationUnits(reader.get());
  if (units < 1) return FailWith(error, L"Duration unavailable.");
  const double value = static_cast<double>(units) / kUnitsPerSecond;
  if (!std::isfinite(value) || value <= 0.0) return FailWith(error, L"Invalid duration.");
  seconds = value;
  return true;
}

bool DecodeAudioFile(const wchar_t* path, AudioBuffer& buffer, std::wstring* error) {
  buffer = AudioBuffer();
  if (!path || !*path) return FailWith(error, L"Empty path.");
  const ComApartmentScope apartment;
  EnsureMediaFoundationStarted();
  DecodingReader source;
  if (!OpenDecodingReader(path, source, error)) return false;
  const ULONGLONG units = DurationUnits(source.reader.get());
  // A small file can claim or hold hours of audio: the decode stops at one hour.
  const double limit = kMaxDecodedAudioSeconds * source.rate;
  if (static_cast<double>(units) / kUnitsPerSecond > kMaxDecodedAudioSeconds)
    return FailWith(error, L"Audio is longer than one hour.");
  // Room for the container's duration (and a second), so the samples are not
  // moved as they grow; bounded by what the file's bytes can hold, so a small
  // file that claims an hour reserves little. They grow past it as they arrive.
  std::uint64_t fileBytes = 0;
  vorlane::win::GetPathKind(path, &fileBytes, nullptr, true);
  const double claimed = (static_cast<double>(units) / kUnitsPerSecond + 1.0) * source.rate;
  const double held = static_cast<double>(fileBytes) * kMaxFramesPerFileByte * (source.rate / 48000.0);
  buffer.samples.reserve(static_cast<std::size_t>(std::min({claimed, held, limit})));
  bool tooLong = false;
  const HRESULT hr = ReadFloatSamples(source.reader.get(), [&](const float* data, std::size_t count, LONGLONG) {
    AppendMono(data, count, source.channels, buffer.samples);
    tooLong = static_cast<double>(buffer.samples.size()) > limit;
    return !tooLong;
  });
  const bool failed = FAILED(hr) || tooLong || buffer.samples.empty();
  if (failed) buffer = AudioBuffer();
  if (FAILED(hr)) return FailWithCode(error, L"ReadSample failed: ", hr);
  if (tooLong) return FailWith(error, L"Audio is longer than one hour.");
  if (failed) return FailWith(error, L"No audio samples decoded.");
  buffer.sampleRate = static_cast<int>(source.rate);
  buffer.duration = units > 0 ? static_cast<double>(units) / kUnitsPerSecond
                              : static_cast<double>(buffer.samples.size()) / source.rate;
  return true;
}

bool DecodeAudioSegment(const wchar_t* path, double start, double end, AudioBuffer& buffer, std::wstring* error) {
  buffer = AudioBuffer();
  if (!path || !*path) return FailWith(error, L"Empty path.");
  if (!std::isfinite(start)) start = 0.0;
  if (!std::isfinite(end)) end = 0.0;
  if (start > end) std::swap(start, end);
  if (!(end > start + 1e-6)) return FailWith(error, L"Invalid segment range.");
  start = std::max(0.0, start);
  end = std::max(start + 1e-6, end);
  const ComApartmentScope apartment;
  EnsureMediaFoundationStarted();
  DecodingReader source;
  if (!OpenDecodingReader(path, source, error)) return false;
  const LONGLONG startUnits = std::llround(start * kUnitsPerSecond);
  const LONGLONG endUnits = std::llround(end * kUnitsPerSecond);
  PROPVARIANT position;
  position.vt = VT_I8;
  position.hVal = startUnits;
  source.reader->SetCurrentPosition(GUID_NULL, position);

  const double span = std::max(1e-6, end - start);
  const double rate = source.rate;
  buffer.samples.reserve(static_cast<std::size_t>(std::floor(std::min(span + 1.0, 10.0)) * rate));
  const double budget = std::max(1.0, std::ceil(span * rate)) + rate;  // frames: one second more than the segment
  const HRESULT hr = ReadFloatSamples(source.reader.get(), [&](const float* data, std::size_t count, LONGLONG time) {
    if (time >= endUnits) return false;
    // The seek lands on the packet at or before the start: the frames before
    // the start are dropped, so the first value lies at the start.
    std::size_t skip = 0;
    if (time < startUnits) {
      const double early = std::floor((startUnits - time) / kUnitsPerSecond * rate + 0.5);
      skip = std::min(count, static_cast<std::size_t>(early) * source.channels);
    }
    // A block (a WMA frame is 46 ms) may run past the end: its frames from
    // the end on are dropped, so the segment is as long as its range.
    const double before = std::floor((endUnits - time) / kUnitsPerSecond * rate + 0.5);
    const std::size_t keep = std::min(count, static_cast<std::size_t>(before) * source.channels);
    if (keep > skip) AppendMono(data + skip, keep - skip, source.channels, buffer.samples);
    return keep == count && static_cast<double>(buffer.samples.size()) < budget;
  });
  if (FAILED(hr) || buffer.samples.empty()) buffer = AudioBuffer();
  if (FAILED(hr)) return FailWithCode(error, L"ReadSample failed: ", hr);
  if (buffer.samples.empty()) return FailWith(error, L"No audio samples decoded.");
  buffer.sampleRate = static_cast<int>(source.rate);
  buffer.duration = static_cast<double>(buffer.samples.size()) / rate;
  return true;
}

bool ComputeWaveformPeaks(const wchar_t* path, int barCount, std::vector<float>& bars, std::wstring* error,
                          const std::atomic<bool>* stop) {
  bars.clear();
  if (barCount <= 0) return FailWith(error, L"Invalid barCount.");
  if (!path || !*path) return FailWith(error, L"Empty path.");
  double duration = 0.0;
  std::wstring durationError;
  if (!GetMediaDuration(path, duration, &durationError))
    return FailWith(error, durationError.empty() ? L"Duration unavailable." : durationError);
  if (!std::isfinite(duration) || duration <= 1e-6) return FailWith(error, L"Invalid duration.");
  const ComApartmentScope apartment;
  EnsureMediaFoundationStarted();
  DecodingReader source;
  if (!OpenDecodingReader(path, source, error)) return false;
  bars.assign(static_cast<std::size_t>(barCount), 0.0f);
  const double rate = source.rate;
  const double last = barCount - 1;
  std::uint64_t frame = 0;
  const HRESULT hr = ReadFloatSamples(source.reader.get(), [&](const float* data, std::size_t count, LONGLONG) {
    const std::size_t frames = count / source.channels;
    for (std::size_t f = 0; f < frames; ++f, ++frame) {
      const float v = std::clamp(std::fabs(MonoValue(data + f * source.channels, source.channels)), 0.0f, 1.0f);
      const double u = std::clamp(static_cast<double>(frame) / rate / duration, 0.0, 1.0);
      const std::size_t bar = static_cast<std::size_t>(std::floor(u * last));
      if (bar < bars.size()) bars[bar] = std::max(bars[bar], v);
    }
    return !(stop && stop->load(std::memory_order_relaxed));
  });
  if (stop && stop->load(std::memory_order_relaxed)) {
    bars.clear();
    return FailWith(error, L"Stopped.");
  }
  if (FAILED(hr)) return FailWithCode(error, L"ReadSample failed: ", hr);
  for (float& bar : bars) bar = std::sqrt(std::clamp(std::isfinite(bar) ? bar : 0.0f, 0.0f, 1.0f));
  return true;
}
