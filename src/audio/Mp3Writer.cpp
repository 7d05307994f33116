/*
 * Turns float samples into 16-bit PCM and has a Media Foundation sink writer encode them as mono
 * MP3. The input is checked and converted first, then a temporary file is prepared, and the writer
 * is created on that file. The stream helper sets the output type, then the input type, begins
 * writing, passes the PCM on in timed chunks and finalises. Only when all of that has succeeded is
 * the temporary file committed over the target; on a later failure it is deleted. Errors travel as
 * a false result plus an optional text.
 */
#include "audio/Mp3Writer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/AudioDecode.h"
#include "mf_api.h"
#include "win_files.h"
#include "win_text.h"

namespace {

// Lets unique_ptr give up a COM reference through Release instead of delete, so each early return
// below drops what it holds.
struct Mp3Release {
  void operator()(MFObject* object) const { object->Release(); }
};
template <class T>
using Mp3Ref = std::unique_ptr<T, Mp3Release>;

constexpr UINT32 kMp3BytesPerSecond = 16000;  // 128 kbit/s

// The result is false in every case, so a caller can return this call directly. A null error
// pointer only drops the text.
bool Mp3Fail(std::wstring* error, const wchar_t* prefix, HRESULT code) {
  if (error) *error = prefix + FormatHresultText(code);
  return false;
}

// Sets the stream's types, begins and writes every chunk, then finalises.
bool WriteMp3Stream(IMFSinkWriter* writer, const std::vector<std::int16_t>& pcm, int sampleRate, std::wstring* error) {
  const UINT32 rate = static_cast<UINT32>(sampleRate);
  IMFMediaType* made = nullptr;
  HRESULT hr = MFCreateMediaType(&made);
  if (FAILED(hr)) return Mp3Fail(error, L"MFCreateMediaType failed: ", hr);
  // Ownership is taken at once, which frees the raw pointer to receive the input type further
  // down.
  const Mp3Ref<IMFMediaType> output(made);
  output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  output->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_MP3);
  output->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 1);
  output->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  output->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kMp3BytesPerSecond);
  output->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 1);
  DWORD stream = 0;
  hr = writer->AddStream(output.get(), &stream);
  if (FAILED(hr)) return Mp3Fail(error, L"SinkWriter AddStream failed: ", hr);

  hr = MFCreateMediaType(&made);
  if (FAILED(hr)) return Mp3Fail(error, L"MFCreateMediaType (in) failed: ", hr);
  const Mp3Ref<IMFMediaType> input(made);
  input->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  input->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  input->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 1);
  input->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  input->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  input->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, 2);
  // One mono 16-bit frame is 2 bytes, so 44100 Hz gives 88200 bytes per second. This has to agree
  // with the block alignment and rate set above.
  input->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * 2);
  // The stream index comes from AddStream, and the input type must be accepted before
  // BeginWriting. A sample rate the encoder does not offer is reported here.
  hr = writer->SetInputMediaType(stream, input.get(), nullptr);
  if (FAILED(hr)) return Mp3Fail(error, L"SinkWriter SetInputMediaType failed: ", hr);
  hr = writer->BeginWriting();
  if (FAILED(hr)) return Mp3Fail(error, L"SinkWriter BeginWriting failed: ", hr);

  // A chunk is one second of samples but at least 1024. At 44100 Hz, 100000 samples go out as
  // 44100, 44100 and 11800.
  const std::size_t chunk = static_cast<std::size_t>(std::max(1024, sampleRate));
  for (std::size_t pos = 0; pos < pcm.size();) {
    const std::size_t n = std::min(chunk, pcm.size() - pos);
    const DWORD bytes = static_cast<DWORD>(2 * n);
    IMFSample* newSample = nullptr;
    hr = MFCreateSample(&newSample);
    if (FAILED(hr)) return Mp3Fail(error, L"MFCreateSample failed: ", hr);
    const Mp3Ref<IMFSample> sample(newSample);
    IMFMediaBuffer* newBuffer = nullptr;
    hr = MFCreateMemoryBuffer(bytes, &newBuffer);
    if (FAILED(hr)) return Mp3Fail(error, L"MFCreateMemoryBuffer failed: ", hr);
    const Mp3Ref<IMFMediaBuffer> buffer(newBuffer);
    BYTE* data = nullptr;
    DWORD capacity = 0;
    hr = buffer->Lock(&data, &capacity, nullptr);
    // Lock may report success and still give no usable memory; E_FAIL then stands in, so that the
    // message does not carry a success code.
    if (FAILED(hr) || !data || capacity < bytes)
      return Mp3Fail(error, L"Buffer Lock failed: ", FAILED(hr) ? hr : E_FAIL);
    std::memcpy(data, pcm.data() + pos, bytes);
    buffer->Unlock();
    // A new memory buffer has a current length of 0 whatever its capacity, so without this call
    // the sample would count as empty.
    buffer->SetCurrentLength(bytes);
    sample->AddBuffer(buffer.get());
    // Media Foundation times are in units of 100 ns: position 22050 at 44100 Hz gives 5000000,
    // half a second. Each time is computed from the position, so rounding does not add up over the
    // chunks. The product needs 64 bits, as it passes 32 bits from position 430 on.
    sample->SetSampleTime(static_cast<LONGLONG>(static_cast<std::uint64_t>(pos) * 10000000u / rate));
    sample->SetSampleDuration(static_cast<LONGLONG>(static_cast<std::uint64_t>(n) * 10000000u / rate));
    hr = writer->WriteSample(stream, sample.get());
    if (FAILED(hr)) return Mp3Fail(error, L"SinkWriter WriteSample failed: ", hr);
    pos += n;
  }
  hr = writer->Finalize();
  if (FAILED(hr)) return Mp3Fail(error, L"SinkWriter Finalize failed: ", hr);
  return true;
}

}  // namespace

std::int16_t FloatToPcm16(float x) {
  // This must come before the clamp, which would let a NaN through to the rounding.
  if (!std::isfinite(x)) x = 0.0f;
  // 0.5 scales to 16383.5 and becomes 16384; -0.5 becomes -16384.
  const long r = std::lroundf(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
  return static_cast<std::int16_t>(std::clamp(r, -32768L, 32767L));
}

// Both input checks come before any file is prepared, so a refused call does not touch the disk.
bool EncodeMp3File(const std::wstring& outputPath, const std::vector<float>& samples, int sampleRate,
                   std::wstring* error) {
  if (error) error->clear();
  if (outputPath.empty()) {
    if (error) *error = L"Empty output path.";
    return false;
  }
  if (samples.empty() || sampleRate < 1) {
    if (error) *error = L"No audio samples to encode.";
    return false;
  }
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), FloatToPcm16);

  // The writer fills a temporary file beside the target, renamed over it
  // only once finalised: a failure part-way never leaves a partial file, nor
  // loses the earlier one.
  vorlane::win::FileReplacement replacement;
  const int prepared =
      vorlane::win::PrepareFileReplacement(vorlane::win::ToNativePath(outputPath.c_str()), replacement);
  if (prepared != 0) {
    if (error) *error = L"The output file cannot be written: " + vorlane::win::FromUtf8(std::strerror(prepared)) + L".";
    return false;
  }
  bool written = false;
  {
    // The inner block sets the order of release: the writer goes first, then this scope object,
    // and both are gone before the temporary file is renamed.
    const ComApartmentScope apartment;
    EnsureMediaFoundationStarted();
    IMFSinkWriter* made = nullptr;
    const HRESULT hr =
        MFCreateSinkWriterFromURL(vorlane::win::FromUtf8(replacement.temporary).c_str(), nullptr, nullptr, &made);
    if (FAILED(hr)) {
      Mp3Fail(error, L"MFCreateSinkWriterFromURL failed: ", hr);
    } else {
      const Mp3Ref<IMFSinkWriter> writer(made);
      written = WriteMp3Stream(writer.get(), pcm, sampleRate, error);
    }
  }
  if (written) {
    // A failed commit falls through to the deletion below, just as a failed write does.
    const int committed = vorlane::win::CommitFileReplacement(replacement);
    if (committed == 0) return true;
    if (error)
      *error = L"The output file cannot be replaced: " + vorlane::win::FromUtf8(std::strerror(committed)) + L".";
  }
  ::unlink(replacement.temporary.c_str());
  return false;
}
