// The source reader: it delivers the float type asked for, copies a mono
// source into both channels, refuses types it cannot deliver, and gives each
// sample its true time, after a seek too.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mf_api.h"
#include "support/audio_files.h"
#include "win_error.h"

namespace {

struct Released {
  void operator()(MFObject* o) const { o->Release(); }
};
template <class T>
using Ref = std::unique_ptr<T, Released>;

Ref<IMFSourceReader> Open(const char* name) {
  IMFSourceReader* reader = nullptr;
  EXPECT_EQ(MFCreateSourceReaderFromURL(AudioTestFile(name).c_str(), nullptr, &reader), S_OK);
  return Ref<IMFSourceReader>(reader);
}

HRESULT Ask(IMFSourceReader* reader, UINT32 channels, UINT32 rate, const GUID& subtype = MFAudioFormat_Float) {
  IMFMediaType* made = nullptr;
  MFCreateMediaType(&made);
  Ref<IMFMediaType> type(made);
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, subtype);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 32);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
  return reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, nullptr, type.get());
}

// Reads one sample: its values and time.
bool Next(IMFSourceReader* reader, std::vector<float>& values, LONGLONG& time) {
  DWORD flags = 0;
  IMFSample* read = nullptr;
  if (FAILED(reader->ReadSample(MF_SOURCE_READER_FIRST_AUDIO_STREAM, 0, nullptr, &flags, &time, &read))) return false;
  Ref<IMFSample> sample(read);
  if (flags & MF_SOURCE_READERF_ENDOFSTREAM) return false;
  IMFMediaBuffer* joined = nullptr;
  sample->ConvertToContiguousBuffer(&joined);
  Ref<IMFMediaBuffer> buffer(joined);
  BYTE* data = nullptr;
  DWORD length = 0;
  buffer->Lock(&data, nullptr, &length);
  values.assign(reinterpret_cast<float*>(data), reinterpret_cast<float*>(data) + length / 4);
  buffer->Unlock();
  return true;
}

}  // namespace

TEST(SourceReader, AMonoSourceAskedForTwoChannelsGivesTwoEqualCopies) {
  auto reader = Open("tone.m4a");
  ASSERT_EQ(Ask(reader.get(), 2, 48000), S_OK);
  std::vector<float> values;
  LONGLONG time = -1;
  ASSERT_TRUE(Next(reader.get(), values, time));
  ASSERT_GE(values.size(), 2u);
  bool loud = false;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    EXPECT_EQ(values[i], values[i + 1]);
    loud = loud || values[i] > 0.1f;
  }
  EXPECT_TRUE(loud);
}

TEST(SourceReader, RefusesTypesItCannotDeliver) {
  auto reader = Open("tone.wav");
  EXPECT_EQ(Ask(reader.get(), 3, 48000), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(Ask(reader.get(), 2, 0), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(Ask(reader.get(), 2, 48000, MFAudioFormat_PCM), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(Ask(reader.get(), 1, 48000), S_OK);
  IMFMediaType* current = nullptr;
  ASSERT_EQ(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_AUDIO_STREAM, &current), S_OK);
  Ref<IMFMediaType> type(current);
  UINT32 rate = 0, channels = 0;
  type->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
  type->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
  EXPECT_EQ(rate, 48000u);
  EXPECT_EQ(channels, 1u);
}

TEST(SourceReader, SamplesCarryTheirTrueTimesAfterASeek) {
  // How far before the asked time a seek may land, in 100 ns units: two MP3
  // frames; a WMA seek lands on the container's data packet, which holds 15
  // frames (0.7 s) in this file.
  struct Case {
    const char* file;
    LONGLONG reach;
  };
  for (const Case& c : {Case{"sweep.mp3", 2 * 261225}, Case{"sweep.wma", 7000000}}) {
    SCOPED_TRACE(c.file);
    auto reader = Open(c.file);
    ASSERT_EQ(Ask(reader.get(), 1, 48000), S_OK);
    std::vector<float> values;
    LONGLONG time = -1, previousEnd = 0;
    ASSERT_TRUE(Next(reader.get(), values, time));
    // The first decoded sample is time 0: neither an encoder's delay nor a
    // decoder's first silent packets count as time.
    EXPECT_EQ(time, 0);
    PROPVARIANT position;
    position.vt = VT_I8;
    position.hVal = 5000000;  // 0.5 s
    ASSERT_EQ(reader->SetCurrentPosition(GUID_NULL, position), S_OK);
    ASSERT_TRUE(Next(reader.get(), values, time));
    EXPECT_LE(time, 5000000);
    EXPECT_GT(time, 5000000 - c.reach);
    // Later samples follow on without gaps.
    previousEnd = time + static_cast<LONGLONG>(values.size()) * 10000000 / 48000;
    ASSERT_TRUE(Next(reader.get(), values, time));
    EXPECT_NEAR(static_cast<double>(time), static_cast<double>(previousEnd), 2.0);
  }
}

TEST(SourceReader, OpensRegularFilesOnly) {
  IMFSourceReader* reader = nullptr;
  EXPECT_EQ(MFCreateSourceReaderFromURL(L"file:///etc/hostname", nullptr, &reader),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(MFCreateSourceReaderFromURL(std::filesystem::path(VORLANE_TEST_DATA_DIR).wstring().c_str(), nullptr, &reader),
            HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(reader, nullptr);
}
