// The source reader over FFmpeg, a module the media library loads on the
// first file it opens (see mf_decoder_entry.h). The file is opened here,
// checked to be a regular file, and handed to FFmpeg as an open stream of
// bytes: FFmpeg never sees the path, so no protocol, URL or neighbouring file
// can be reached through it. Demuxers and decoders are limited to the offered formats.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "mf_api.h"
#include "mf_decoder_entry.h"
#include "win_error.h"

namespace {

// The demuxers of the offered formats: WAVE, MP3, MPEG-4 (mp4, m4a), ADTS AAC, ASF (wma).
constexpr const char* kOfferedDemuxers = "wav,mp3,mov,aac,asf";
constexpr const char* kOfferedDecoders =
    "pcm_u8,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le,pcm_alaw,pcm_mulaw,adpcm_ms,adpcm_ima_wav,"
    "mp3float,mp3,aac,aac_fixed,alac,wmav1,wmav2,wmapro,wmalossless";
constexpr int kIoBufferBytes = 32768;

// Rates from 1 Hz to 384 kHz, in and out. A file's claimed rate sizes the
// resampler's filter tables (hundreds of megabytes for a rate in the
// hundreds of megahertz), so a rate beyond what any audio uses is refused.
bool IsUsableRate(long long rate) { return rate >= 1 && rate <= 384000; }
constexpr std::int64_t kUnitsPerSecond = 10000000;
constexpr AVRational kUnitTimeBase{1, 10000000};

HRESULT FromErrno(int error) {
  switch (error) {
    case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case ENAMETOOLONG: return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    default: return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
  }
}

int ReadFromFile(void* opaque, std::uint8_t* into, int size) {
  const int fd = *static_cast<int*>(opaque);
  for (;;) {
    const ssize_t n = ::read(fd, into, static_cast<std::size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t SeekInFile(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

class SourceReader final : public IMFSourceReader {
 public:
  ~SourceReader() override {
    swr_free(&m_resampler);
    av_channel_layout_uninit(&m_inLayout);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_decoder);
    if (m_format) avformat_close_input(&m_format);
    if (m_io) {
      av_freep(&m_io->buffer);
      avio_context_free(&m_io);
    }
    if (m_fd >= 0) ::close(m_fd);
  }

  HRESULT Open(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) return FromErrno(errno);
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (!ioBuffer) return E_OUTOFMEMORY;
    m_io = avio_alloc_context(ioBuffer, kIoBufferBytes, 0, &m_fd, ReadFromFile, nullptr, SeekInFile);
    if (!m_io) {
      av_free(ioBuffer);
      return E_OUTOFMEMORY;
    }
    m_format = avformat_alloc_context();
    if (!m_format) return E_OUTOFMEMORY;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kOfferedDemuxers, 0);
    av_dict_set(&options, "codec_whitelist", kOfferedDecoders, 0);
    const int opened = avformat_open_input(&m_format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;  // avformat_open_input freed the context
    if (avformat_find_stream_info(m_format, nullptr) < 0) return MF_E_INVALID_FILE_FORMAT;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
      AVStream* stream = m_format->streams[i];
      if (m_stream < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) m_stream = static_cast<int>(i);
      else stream->discard = AVDISCARD_ALL;
    }
    if (m_stream < 0) return MF_E_INVALID_FILE_FORMAT;
    const AVCodecParameters* parameters = m_format->streams[m_stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return MF_E_INVALID_FILE_FORMAT;
    m_decoder = avcodec_alloc_context3(codec);
    if (!m_decoder || avcodec_parameters_to_context(m_decoder, parameters) < 0) return MF_E_INVALID_FILE_FORMAT;
    m_decoder->pkt_timebase = m_format->streams[m_stream]->time_base;
    AVDictionary* decoderOptions = nullptr;
    av_dict_set(&decoderOptions, "codec_whitelist", kOfferedDecoders, 0);
    const int decoderOpened = avcodec_open2(m_decoder, codec, &decoderOptions);
    av_dict_free(&decoderOptions);
    if (decoderOpened < 0) return MF_E_INVALID_FILE_FORMAT;
    if (!IsUsableRate(m_decoder->sample_rate) || m_decoder->ch_layout.nb_channels < 1) return MF_E_INVALID_FILE_FORMAT;
    m_rate = m_decoder->sample_rate;
    m_channels = m_decoder->ch_layout.nb_channels > 1 ? 2 : 1;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame) return E_OUTOFMEMORY;
    FindFirstSampleTime();
    return S_OK;
  }

  HRESULT SetCurrentMediaType(DWORD stream, DWORD*, IMFMediaType* type) override {
    if (stream != MF_SOURCE_READER_FIRST_AUDIO_STREAM && stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!type) return E_INVALIDARG;
    GUID major, subtype;
    UINT32 rate = 0, channels = 0, bits = 32, align = 0;
    if (FAILED(type->GetGUID(MF_MT_MAJOR_TYPE, &major)) || major != MFMediaType_Audio ||
        FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFAudioFormat_Float)
      return MF_E_INVALIDMEDIATYPE;
    type->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
    type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
    type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
    if (FAILED(type->GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, &align))) align = channels * 4;
    if (bits != 32 || !IsUsableRate(rate) || channels < 1 || channels > 2 || align != channels * 4)
      return MF_E_INVALIDMEDIATYPE;
    m_rate = static_cast<int>(rate);
    m_channels = static_cast<int>(channels);
    swr_free(&m_resampler);
    return S_OK;
  }

  HRESULT GetCurrentMediaType(DWORD stream, IMFMediaType** type) override {
    if (stream != MF_SOURCE_READER_FIRST_AUDIO_STREAM && stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    const HRESULT made = MFCreateMediaType(type);
    if (FAILED(made)) return made;
    (*type)->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
    (*type)->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_Float);
    (*type)->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<UINT32>(m_rate));
    (*type)->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<UINT32>(m_channels));
    (*type)->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 32);
    (*type)->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, static_cast<UINT32>(m_channels * 4));
    return S_OK;
  }

  HRESULT ReadSample(DWORD stream, DWORD, DWORD* actualStream, DWORD* streamFlags, LONGLONG* timestamp,
                     IMFSample** sample) override {
    if (streamFlags) *streamFlags = 0;
    if (sample) *sample = nullptr;
    if (actualStream) *actualStream = 0;
    if (stream != MF_SOURCE_READER_FIRST_AUDIO_STREAM && stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!sample) return E_INVALIDARG;
    std::vector<float>& block = m_block;
    LONGLONG time = 0;
    const HRESULT produced = NextBlock(block, time);
    if (FAILED(produced)) {
      if (streamFlags) *streamFlags = MF_SOURCE_READERF_ERROR;
      return produced;
    }
    if (block.empty()) {
      if (streamFlags) *streamFlags = MF_SOURCE_READERF_ENDOFSTREAM;
      return S_OK;
    }
    const DWORD bytes = static_cast<DWORD>(block.size() * sizeof(float));
    IMFMediaBuffer* buffer = nullptr;
    if (FAILED(MFCreateSample(sample))) return E_OUTOFMEMORY;
    if (FAILED(MFCreateMemoryBuffer(bytes, &buffer))) {
      (*sample)->Release();
      *sample = nullptr;
      return E_OUTOFMEMORY;
    }
    BYTE* data = nullptr;
    buffer->Lock(&data, nullptr, nullptr);
    std::memcpy(data, block.data(), bytes);
    buffer->Unlock();
    buffer->SetCurrentLength(bytes);
    (*sample)->AddBuffer(buffer);
    buffer->Release();
    const LONGLONG frames = static_cast<LONGLONG>(block.size() / static_cast<std::size_t>(m_channels));
    (*sample)->SetSampleTime(time);
    (*sample)->SetSampleDuration(frames * kUnitsPerSecond / m_rate);
    if (timestamp) *timestamp = time;
    return S_OK;
  }

  HRESULT SetCurrentPosition(REFGUID timeFormat, const PROPVARIANT& position) override {
    if (timeFormat != GUID_NULL || position.vt != VT_I8) return E_INVALIDARG;
    const AVStream* stream = m_format->streams[m_stream];
    const std::int64_t target =
        av_rescale_q(position.hVal < 0 ? 0 : position.hVal, kUnitTimeBase, stream->time_base) + StartPts();
    if (av_seek_frame(m_format, m_stream, target, AVSEEK_FLAG_BACKWARD) < 0) return MF_E_INVALIDREQUEST;
    avcodec_flush_buffers(m_decoder);
    av_frame_unref(m_frame);
    swr_free(&m_resampler);
    m_draining = m_ended = m_framePending = false;
    m_timeBase = position.hVal < 0 ? 0 : position.hVal;
    m_framesCounted = 0;
    m_timed = false;
    return S_OK;
  }

  HRESULT GetPresentationAttribute(DWORD stream, REFGUID key, PROPVARIANT* value) override {
    if (!value) return E_INVALIDARG;
    PropVariantClear(value);
    if (stream != MF_SOURCE_READER_MEDIASOURCE || key != MF_PD_DURATION) return MF_E_ATTRIBUTENOTFOUND;
    if (m_format->duration == AV_NOPTS_VALUE || m_format->duration <= 0) return MF_E_ATTRIBUTENOTFOUND;
    // The container counts from its own time 0, before an MP3's encoder
    // delay (which the decoder drops); times here count from the first sample.
    const AVStream* audio = m_format->streams[m_stream];
    const std::int64_t lead =
        audio->start_time == AV_NOPTS_VALUE || audio->start_time <= 0
            ? 0
            : av_rescale_q(audio->start_time, audio->time_base, AVRational{1, AV_TIME_BASE});
    if (m_format->duration <= lead) return MF_E_ATTRIBUTENOTFOUND;
    value->vt = VT_UI8;
    value->uhVal =
        static_cast<ULONGLONG>(av_rescale_q(m_format->duration - lead, AVRational{1, AV_TIME_BASE}, kUnitTimeBase));
    return S_OK;
  }

 private:
  std::int64_t StartPts() const { return m_startPts; }
  LONGLONG CountedTime() const { return m_timeBase + m_framesCounted * kUnitsPerSecond / m_rate; }

  // Presentation starts at the stream's first decoded sample. An MP3's
  // encoder delay, which the decoder drops, puts it after the container's
  // start; a WMA decoder gives nothing for its first packets (a frame the
  // encoder primed with, and one whose bits the next packet completes), so
  // its first frame carries a later packet's time. The first frame is decoded
  // here and kept for the first read.
  void FindFirstSampleTime() {
    const std::int64_t start = m_format->streams[m_stream]->start_time;
    m_startPts = start == AV_NOPTS_VALUE ? 0 : start;
    if (DecodeNextFrame() != 0) return;
    m_framePending = true;
    const std::int64_t first = m_frame->best_effort_timestamp;
    if (first != AV_NOPTS_VALUE && first > m_startPts) m_startPts = first;
  }

  // Decodes the next frame into m_frame: 0, AVERROR_EOF once the decoder is
  // drained, or the failing read's code.
  int DecodeNextFrame() {
    for (;;) {
      const int received = avcodec_receive_frame(m_decoder, m_frame);
      if (received == 0 || received == AVERROR_EOF) return received;
      if (received != AVERROR(EAGAIN)) continue;  // a damaged frame is dropped, as a decoder conceals it
      if (m_draining) return AVERROR_EOF;
      const int read = av_read_frame(m_format, m_packet);
      if (read == AVERROR_EOF || (read < 0 && avio_feof(m_format->pb))) {
        m_draining = true;
        avcodec_send_packet(m_decoder, nullptr);
        continue;
      }
      if (read < 0) return read;
      if (m_packet->stream_index == m_stream) avcodec_send_packet(m_decoder, m_packet);  // a bad packet is skipped
      av_packet_unref(m_packet);
    }
  }

  // The resampler for the decoded frame's format, made again when it changes.
  bool PrepareResampler(const AVFrame* frame) {
    if (!IsUsableRate(frame->sample_rate)) return false;
    if (m_resampler && frame->sample_rate == m_inRate && frame->format == m_inFormat &&
        av_channel_layout_compare(&frame->ch_layout, &m_inLayout) == 0)
      return true;
    swr_free(&m_resampler);
    av_channel_layout_uninit(&m_inLayout);
    if (av_channel_layout_copy(&m_inLayout, &frame->ch_layout) < 0) return false;
    m_inRate = frame->sample_rate;
    m_inFormat = frame->format;
    // A mono source is resampled as mono and copied into each channel asked
    // for, so a mono file asked for two gives two equal copies.
    m_mixChannels = m_inLayout.nb_channels == 1 ? 1 : m_channels;
    AVChannelLayout out{};
    av_channel_layout_default(&out, m_mixChannels);
    const int made = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_FLT, m_rate, &m_inLayout,
                                         static_cast<AVSampleFormat>(m_inFormat), m_inRate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (made < 0 || swr_init(m_resampler) < 0) {
      swr_free(&m_resampler);
      return false;
    }
    return true;
  }

  // Converts (or, with no frame, drains) into block; the block's time is its first frame's.
  void Convert(const AVFrame* frame, std::vector<float>& block, LONGLONG& time) {
    // Times count the frames delivered since the last timestamp taken. A
    // frame's own timestamp is taken after an open or a seek, or when it
    // strays from the count by over a millisecond (a damaged frame dropped):
    // a container that keeps milliseconds (ASF) would make times jitter.
    if (frame && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
      const LONGLONG stamped = av_rescale_q(frame->best_effort_timestamp - StartPts(),
                                            m_format->streams[m_stream]->time_base, kUnitTimeBase) -
                               swr_get_delay(m_resampler, kUnitsPerSecond);
      if (!m_timed || std::llabs(stamped - CountedTime()) > kUnitsPerSecond / 1000) {
        m_timeBase = stamped;
        m_framesCounted = 0;
        m_timed = true;
      }
    }
    const int capacity = swr_get_out_samples(m_resampler, frame ? frame->nb_samples : 0);
    if (capacity <= 0) return;
    // The resampler writes into the block itself unless a mono source is
    // copied into two channels. Both vectors keep their storage between blocks.
    const bool copied = m_mixChannels != m_channels;
    std::vector<float>& mixed = copied ? m_mixed : block;
    mixed.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(m_mixChannels));
    std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(mixed.data())};
    const int got = swr_convert(m_resampler, out, capacity, frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                                frame ? frame->nb_samples : 0);
    if (got <= 0) {
      block.clear();
      return;
    }
    time = CountedTime();
    m_framesCounted += got;
    const std::size_t frames = static_cast<std::size_t>(got);
    block.resize(frames * static_cast<std::size_t>(m_channels));
    if (!copied) return;
    for (std::size_t f = 0; f < frames; ++f)
      for (int c = 0; c < m_channels; ++c)
        block[f * static_cast<std::size_t>(m_channels) + static_cast<std::size_t>(c)] = mixed[f];
  }

  // The next non-empty block of converted frames, or an empty one at the end.
  HRESULT NextBlock(std::vector<float>& block, LONGLONG& time) {
    block.clear();
    while (!m_ended) {
      const int decoded = m_framePending ? 0 : DecodeNextFrame();
      m_framePending = false;
      if (decoded == 0) {
        if (PrepareResampler(m_frame)) Convert(m_frame, block, time);
        av_frame_unref(m_frame);
        if (!block.empty()) return S_OK;
        continue;
      }
      if (decoded != AVERROR_EOF) return MF_E_INVALID_FILE_FORMAT;
      // The decoder is drained: what the resampler still holds ends the stream.
      if (m_resampler) Convert(nullptr, block, time);
      m_ended = true;
      return S_OK;
    }
    return S_OK;
  }

  int m_fd = -1;
  AVIOContext* m_io = nullptr;
  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_decoder = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  SwrContext* m_resampler = nullptr;
  AVChannelLayout m_inLayout{};
  int m_inRate = 0, m_inFormat = -1, m_mixChannels = 1;
  int m_stream = -1;
  int m_rate = 0, m_channels = 0;  // what is delivered
  std::vector<float> m_block, m_mixed;  // a block's values, kept between reads
  std::int64_t m_startPts = 0;  // the stream time of the first decoded sample
  LONGLONG m_timeBase = 0;        // the time of the first frame counted
  std::int64_t m_framesCounted = 0;
  bool m_timed = false;           // m_timeBase is a frame's own timestamp
  bool m_draining = false, m_ended = false, m_framePending = false;
};

}  // namespace

// The module's one entry (see mf_decoder_entry.h).
extern "C" __attribute__((visibility("default"))) HRESULT VorlaneOpenSourceReader(const char* path,
                                                                                   IMFSourceReader** reader) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  auto* opened = new (std::nothrow) SourceReader();
  if (!opened) return E_OUTOFMEMORY;
  const HRESULT result = opened->Open(path);
  if (FAILED(result)) {
    opened->Release();
    return result;
  }
  *reader = opened;
  return S_OK;
}
