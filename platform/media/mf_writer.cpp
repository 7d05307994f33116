// The sink writer over LAME: MP3 only, from 16-bit PCM. The first frame of
// the file is an Info frame (LAME's tag): it gives decoders the frame count
// and the encoder's delay and padding, so a decode is as long as the input.
#include <fcntl.h>
#include <lame.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "mf_api.h"
#include "win_error.h"
#include "win_files.h"

namespace {

// Encodes 16-bit PCM samples to a constant-bitrate MP3 file. The calls must run in order:
// AddStream fixes the output format, SetInputMediaType confirms matching input, BeginWriting sets
// up LAME, WriteSample encodes and appends, and Finalize flushes and writes the tag. Flags and the
// encoder pointer enforce that order. Encoded bytes pass through one shared vector, which must
// reach the file before the next call reuses it.
struct LameClose {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// The input rate is also given to LAME as the output rate, so a rate MP3 cannot carry has to be
// refused rather than resampled.
bool IsMp3Rate(UINT32 rate) {
  for (const UINT32 r : {8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
    if (rate == r) return true;
  return false;
}

class SinkWriter final : public IMFSinkWriter {
 public:
  // Closes the descriptor when writing was abandoned before Finalize; the bytes already appended
  // stay in the file.
  ~SinkWriter() override {
    if (m_fd >= 0) ::close(m_fd);
  }

  HRESULT Create(const std::string& path) {
    // An existing file is emptied at once, before any format is checked. O_NOFOLLOW makes the open
    // fail if the last path component is a symbolic link.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (m_fd >= 0) return S_OK;
    // With O_CREAT a missing file is created, so ENOENT points to a missing directory and maps to
    // the path error.
    return errno == ENOENT ? HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)
                           : errno == EACCES ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
                                             : HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  }

  HRESULT AddStream(IMFMediaType* type, DWORD* index) override {
    if (!type || !index) return E_INVALIDARG;
    if (m_hasStream) return MF_E_INVALIDREQUEST;
    GUID major, subtype;
    UINT32 bytesPerSecond = 0;
    // Each value is compared only after its getter succeeded, since the getters leave their output
    // unset on failure. The rate is merely required to be nonzero here; SetInputMediaType applies
    // the MP3 list.
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio ||
        FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFAudioFormat_MP3 ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &m_channels)) || m_channels < 1 || m_channels > 2 ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &m_rate)) || m_rate < 1 ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, &bytesPerSecond)) || bytesPerSecond < 1000)
      return MF_E_INVALIDMEDIATYPE;
    // The type gives bytes per second and LAME takes kilobits: 16000 becomes 128, and the minimum
    // of 1000 becomes 8.
    m_kbps = static_cast<int>(bytesPerSecond * 8 / 1000);
    m_hasStream = true;
    *index = 0;
    return S_OK;
  }

  // Channels and rate must equal those of the output stream, because nothing here remixes or
  // resamples.
  HRESULT SetInputMediaType(DWORD index, IMFMediaType* type, IMFAttributes*) override {
    if (!m_hasStream || index != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_INVALIDARG;
    GUID major, subtype;
    UINT32 channels = 0, rate = 0, bits = 0;
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio ||
        FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFAudioFormat_PCM ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels)) || channels != m_channels ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate)) || rate != m_rate || !IsMp3Rate(rate) ||
        FAILED(type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits)) || bits != 16)
      return MF_E_INVALIDMEDIATYPE;
    m_hasInput = true;
    return S_OK;
  }

  HRESULT BeginWriting() override {
    // A non-null m_lame doubles as the mark that writing has begun, so a second call is refused.
    if (!m_hasInput || m_lame) return MF_E_INVALIDREQUEST;
    m_lame.reset(lame_init());
    if (!m_lame) return E_OUTOFMEMORY;
    lame_set_num_channels(m_lame.get(), static_cast<int>(m_channels));
    lame_set_mode(m_lame.get(), m_channels == 1 ? MONO : JOINT_STEREO);
    lame_set_in_samplerate(m_lame.get(), static_cast<int>(m_rate));
    lame_set_out_samplerate(m_lame.get(), static_cast<int>(m_rate));
    lame_set_VBR(m_lame.get(), vbr_off);
    lame_set_brate(m_lame.get(), m_kbps);
    // LAME emits an empty frame first, which Finalize overwrites with the tag.
    lame_set_bWriteVbrTag(m_lame.get(), 1);
    if (lame_init_params(m_lame.get()) < 0) {
      // Clearing the encoder keeps WriteSample and Finalize refusing, as they take a non-null
      // m_lame to be ready for use.
      m_lame.reset();
      return MF_E_INVALIDMEDIATYPE;
    }
    return S_OK;
  }

  HRESULT WriteSample(DWORD index, IMFSample* sample) override {
    if (index != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!m_lame || m_finalized) return MF_E_INVALIDREQUEST;
    if (!sample) return E_INVALIDARG;
    IMFMediaBuffer* joined = nullptr;
    if (FAILED(sample->ConvertToContiguousBuffer(&joined)) || !joined) return E_INVALIDARG;
    BYTE* data = nullptr;
    DWORD length = 0;
    joined->Lock(&data, nullptr, &length);
    // A frame is one 16-bit value per channel, so 4608 stereo bytes make 1152 frames. Division
    // drops a trailing partial frame.
    const int frames = static_cast<int>(length / (2 * m_channels));
    // LAME's worst case is 1.25 bytes per frame plus 7200: 1152 frames need room for 8640 bytes.
    m_encoded.resize(static_cast<std::size_t>(frames) * 5 / 4 + 7200);
    const auto* pcm = reinterpret_cast<const short*>(data);
    // Mono passes the same samples as left and right; stereo data is already interleaved.
    const int written =
        m_channels == 1
            ? lame_encode_buffer(m_lame.get(), pcm, pcm, frames, m_encoded.data(), static_cast<int>(m_encoded.size()))
            : lame_encode_buffer_interleaved(m_lame.get(), const_cast<short*>(pcm), frames, m_encoded.data(),
                                             static_cast<int>(m_encoded.size()));
    joined->Unlock();
    // Drops the reference ConvertToContiguousBuffer added; the PCM pointer must not be used after
    // this.
    joined->Release();
    // Zero is a normal result, as LAME holds input back until it can complete a frame; the append
    // then writes nothing.
    if (written < 0) return E_FAIL;
    return Append(static_cast<std::size_t>(written));
  }

  HRESULT Finalize() override {
    if (!m_lame || m_finalized) return MF_E_INVALIDREQUEST;
    // Set before the flush, so even a failed Finalize cannot be repeated or followed by more
    // samples.
    m_finalized = true;
    m_encoded.resize(7200);
    const int flushed = lame_encode_flush(m_lame.get(), m_encoded.data(), static_cast<int>(m_encoded.size()));
    if (flushed < 0) return E_FAIL;
    const HRESULT appended = Append(static_cast<std::size_t>(flushed));
    if (FAILED(appended)) return appended;
    // The tag comes after the flush because its frame count and padding are known only once
    // encoding has ended.
    const HRESULT tagged = WriteInfoTag();
    if (FAILED(tagged)) return tagged;
    const bool closed = ::fsync(m_fd) == 0 && ::close(m_fd) == 0;
    m_fd = -1;
    return closed ? S_OK : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  }

 private:
  // The tag replaces the empty frame LAME wrote at the start of the file.
  HRESULT WriteInfoTag() {
    // Called without a buffer, LAME returns the size the tag needs, or zero when there is none to
    // write.
    const std::size_t needed = lame_get_lametag_frame(m_lame.get(), nullptr, 0);
    if (needed == 0) return S_OK;
    m_encoded.resize(needed);
    if (lame_get_lametag_frame(m_lame.get(), m_encoded.data(), m_encoded.size()) != needed) return E_FAIL;
    return Write(needed, 0);
  }

  HRESULT Append(std::size_t bytes) { return Write(bytes, -1); }

  // Writes the first bytes of m_encoded at the offset, or at the end for -1.
  HRESULT Write(std::size_t bytes, off_t at) {
    std::size_t done = 0;
    while (done < bytes) {
      // Partial writes resume where they stopped: if 600 of 1000 bytes went out, the next pass
      // asks for 400 from position 600. pwrite leaves the file position alone.
      const ssize_t n = at < 0 ? ::write(m_fd, m_encoded.data() + done, bytes - done)
                               : ::pwrite(m_fd, m_encoded.data() + done, bytes - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      // Any failure other than an interrupted call is reported as a full disk, including a write
      // that makes no progress.
      if (n <= 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
      done += static_cast<std::size_t>(n);
    }
    return S_OK;
  }

  int m_fd = -1;
  bool m_hasStream = false, m_hasInput = false, m_finalized = false;
  UINT32 m_channels = 0, m_rate = 0;
  // AddStream replaces this value before BeginWriting can read it.
  int m_kbps = 128;
  std::unique_ptr<lame_global_flags, LameClose> m_lame;
  std::vector<unsigned char> m_encoded;
};

}  // namespace

HRESULT MFCreateSinkWriterFromURL(LPCWSTR url, void*, IMFAttributes*, IMFSinkWriter** writer) {
  if (!writer) return E_INVALIDARG;
  *writer = nullptr;
  if (!url || !*url) return E_INVALIDARG;
  auto* made = new (std::nothrow) SinkWriter();
  if (!made) return E_OUTOFMEMORY;
  const HRESULT created = made->Create(vorlane::win::ToNativePath(url));
  if (FAILED(created)) {
    // Releases the writer whose file could not be opened; the caller's pointer stays null.
    made->Release();
    return created;
  }
  *writer = made;
  return S_OK;
}
