// Audio: the headless XAudio2 device that plays by the host clock and records
// what it was asked, and the RIFF WAVE reader and writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "win_audio.h"
#include "win_clock.h"
#include "win_text.h"
#include "win_wave.h"

using vorlane::win::AudioDeviceEvent;
using vorlane::win::HostClock;
using vorlane::win::WaveAudio;

namespace {

// ---- the device ----

class AudioDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    HostClock::SetRealTime(false);
    vorlane::win::SetAudioDeviceAvailable(true);
    // Cleared before the voice is made, so that its creation is event 0 in the tests that read the
    // list.
    vorlane::win::ClearAudioDeviceEvents();
    ASSERT_EQ(XAudio2Create(&engine), S_OK);
    // Mono 32-bit float at 1000 Hz, 4 bytes a frame and 4000 a second. One frame lasts one
    // millisecond, so clock advances and frame counts are the same numbers.
    WAVEFORMATEX format{WAVE_FORMAT_IEEE_FLOAT, 1, 1000, 4000, 4, 32, 0};
    ASSERT_EQ(engine->CreateSourceVoice(&voice, &format), S_OK);
    samples.assign(500, 0.25f);  // half a second at 1000 Hz
  }
  void TearDown() override {
    // The voice goes before the engine that made it. The null checks matter because TearDown also
    // runs when an assertion in SetUp has failed.
    if (voice) voice->DestroyVoice();
    if (engine) engine->Release();
    // The setting outlives the fixture, and one test turns the device off.
    vorlane::win::SetAudioDeviceAvailable(true);
  }
  // The buffer points into samples rather than holding a copy, so samples must stay unchanged
  // while it is in use. PlayBegin counts frames: from 100, 400 of the 500 are left to play.
  XAUDIO2_BUFFER Buffer(UINT32 begin) const {
    XAUDIO2_BUFFER b;
    b.AudioBytes = static_cast<UINT32>(samples.size() * sizeof(float));
    b.pAudioData = reinterpret_cast<const BYTE*>(samples.data());
    b.PlayBegin = begin;
    b.Flags = XAUDIO2_END_OF_STREAM;
    return b;
  }
  XAUDIO2_VOICE_STATE State() {
    XAUDIO2_VOICE_STATE s;
    voice->GetState(&s);
    return s;
  }
  IXAudio2* engine = nullptr;
  IXAudio2SourceVoice* voice = nullptr;
  std::vector<float> samples;
};

TEST_F(AudioDeviceTest, AStartedVoicePlaysItsBufferByTheHostClockAndStopKeepsThePlace) {
  const XAUDIO2_BUFFER b = Buffer(100);
  ASSERT_EQ(voice->SubmitSourceBuffer(&b), S_OK);
  EXPECT_EQ(State().BuffersQueued, 1u);
  HostClock::Advance(50);  // not started: nothing plays
  EXPECT_EQ(State().SamplesPlayed, 0u);
  ASSERT_EQ(voice->Start(), S_OK);
  HostClock::Advance(150);
  EXPECT_EQ(State().SamplesPlayed, 150u);
  ASSERT_EQ(voice->Stop(), S_OK);
  HostClock::Advance(1000);
  // A stopped voice does not advance, however far the clock runs, and its buffer stays queued.
  EXPECT_EQ(State().SamplesPlayed, 150u);
  EXPECT_EQ(State().BuffersQueued, 1u);
  ASSERT_EQ(voice->Start(), S_OK);
  HostClock::Advance(1000);  // 400 frames were left
  // Playing resumed at frame 250, so the last 250 frames brought the count from 150 to 400, where
  // it stops although the clock went further. The finished buffer has left the queue.
  EXPECT_EQ(State().SamplesPlayed, 400u);
  EXPECT_EQ(State().BuffersQueued, 0u);

  const std::vector<AudioDeviceEvent> events = vorlane::win::AudioDeviceEvents();
  // Voice creation, submit, start, stop and start; the end of the buffer adds no event.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, AudioDeviceEvent::CreateVoice);
  EXPECT_EQ(events[1].kind, AudioDeviceEvent::Submit);
  EXPECT_EQ(events[1].position, 100u);
  EXPECT_EQ(events[1].frames, 400u);
  EXPECT_EQ(events[2].kind, AudioDeviceEvent::Start);
  EXPECT_EQ(events[2].position, 100u);
  EXPECT_EQ(events[3].kind, AudioDeviceEvent::Stop);
  // Event positions count from the start of the buffer, while SamplesPlayed counts what was heard:
  // 100 skipped and 150 played make 250.
  EXPECT_EQ(events[3].position, 250u);
  EXPECT_EQ(events[3].clockMs - events[2].clockMs, 150u);
  EXPECT_EQ(events[4].kind, AudioDeviceEvent::Start);
  EXPECT_EQ(events[4].position, 250u);
  EXPECT_EQ(vorlane::win::DescribeAudioDeviceEvent(events[3]),
            std::to_wstring(events[3].clockMs) + L" voice " + std::to_wstring(events[3].voice) + L" stop at frame 250");
}

TEST_F(AudioDeviceTest, FlushDropsTheBufferAndBadCallsAreRefused) {
  const XAUDIO2_BUFFER b = Buffer(0);
  ASSERT_EQ(voice->SubmitSourceBuffer(&b), S_OK);
  ASSERT_EQ(voice->Start(), S_OK);
  HostClock::Advance(100);
  EXPECT_EQ(voice->SubmitSourceBuffer(&b), E_FAIL);  // one buffer at a time
  ASSERT_EQ(voice->FlushSourceBuffers(), S_OK);
  EXPECT_EQ(State().BuffersQueued, 0u);
  // Flushing empties the queue but does not reset the count of played samples.
  EXPECT_EQ(State().SamplesPlayed, 100u);
  EXPECT_EQ(vorlane::win::AudioDeviceEvents().back().position, 100u);

  // The queue is empty by now, so these refusals come from the arguments and not from a buffer
  // already waiting. Beginning at 501 lies past the 500 frames, and 400 + 101 ends at 501, one too
  // many.
  XAUDIO2_BUFFER past = Buffer(501);
  EXPECT_EQ(voice->SubmitSourceBuffer(&past), E_INVALIDARG);
  past = Buffer(400);
  past.PlayLength = 101;
  EXPECT_EQ(voice->SubmitSourceBuffer(&past), E_INVALIDARG);
  EXPECT_EQ(voice->SubmitSourceBuffer(nullptr), E_INVALIDARG);
  EXPECT_EQ(voice->SetVolume(NAN), E_INVALIDARG);
  ASSERT_EQ(voice->SetVolume(0.0f), S_OK);
  // Starts at 1 so that the 0 below can only have come from the voice.
  float volume = 1;
  voice->GetVolume(&volume);
  EXPECT_EQ(volume, 0.0f);

  // The sample rate of zero makes this format invalid.
  WAVEFORMATEX bad{WAVE_FORMAT_IEEE_FLOAT, 1, 0, 0, 4, 32, 0};
  IXAudio2SourceVoice* other = nullptr;
  EXPECT_EQ(engine->CreateSourceVoice(&other, &bad), E_INVALIDARG);
  EXPECT_EQ(other, nullptr);
}

TEST_F(AudioDeviceTest, WithoutADeviceNoEngineIsMade) {
  vorlane::win::SetAudioDeviceAvailable(false);
  // A pointer that is not null, to show that a failed creation overwrites it with null.
  IXAudio2* none = reinterpret_cast<IXAudio2*>(1);
  EXPECT_EQ(XAudio2Create(&none), E_FAIL);
  EXPECT_EQ(none, nullptr);
}

// ---- WAVE files ----

std::string Le32(std::uint32_t v) {
  std::string s;
  // Takes the lowest byte first, as RIFF stores numbers: 1000 becomes E8 03 00 00.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
// The braces build the string from two characters, so zero bytes are kept.
std::string Le16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string Fmt(int tag, int channels, std::uint32_t rate, int bits) {
  // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400. The
  // impossible formats in the refusal test go through the same arithmetic.
  const int align = channels * bits / 8;
  return "fmt " + Le32(16) + Le16(static_cast<std::uint16_t>(tag)) + Le16(static_cast<std::uint16_t>(channels)) +
         Le32(rate) + Le32(rate * static_cast<std::uint32_t>(align)) + Le16(static_cast<std::uint16_t>(align)) +
         Le16(static_cast<std::uint16_t>(bits));
}
// The RIFF size counts what follows it, so the 4 is for the word WAVE.
std::string Riff(const std::string& chunks) { return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }
// No pad byte is added after an odd length. The rows with three data bytes put this chunk last,
// and the reader accepts them so.
std::string Data(const std::string& bytes) { return "data" + Le32(static_cast<std::uint32_t>(bytes.size())) + bytes; }

bool Read(const std::string& bytes, WaveAudio& audio, std::wstring& error) {
  return vorlane::win::ReadWave(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), audio, error);
}

TEST(WaveFile, PcmDepthsAndFloatDecodeToScaledSamples) {
  struct Row {
    std::string file;
    std::vector<float> expected;
  };
  // Signed depths are divided by half their range: 0x4000 / 32768 = 0.5, and the 24-bit 0xC00000
  // is -4194304 / 8388608 = -0.5. Eight-bit samples are unsigned around 128, so 0xFF gives 127 /
  // 128. The results are exact in a float, which allows a plain comparison.
  const Row rows[] = {
      {Riff(Fmt(1, 1, 8000, 8) + Data(std::string{'\x00', '\x80', '\xff'})), {-1.0f, 0.0f, 127.0f / 128}},
      {Riff(Fmt(1, 2, 44100, 16) + Data(Le16(0x8000) + Le16(0x4000))), {-1.0f, 0.5f}},
      {Riff(Fmt(1, 1, 48000, 24) + Data(std::string{'\x00', '\x00', '\xc0'})), {-0.5f}},
      {Riff(Fmt(1, 1, 48000, 32) + Data(Le32(0x40000000))), {0.5f}},
      {Riff(Fmt(3, 1, 48000, 32) + Data(Le32(0x3f800000) + Le32(0xbe800000))), {1.0f, -0.25f}},
      // Other chunks are skipped, odd ones with their pad byte.
      {Riff("LIST" + Le32(3) + "abc" + '\0' + Fmt(1, 1, 8000, 16) + Data(Le16(0x2000))), {0.25f}},
  };
  for (const Row& row : rows) {
    WaveAudio audio;
    std::wstring error;
    ASSERT_TRUE(Read(row.file, audio, error)) << vorlane::win::ToUtf8(error);
    EXPECT_EQ(audio.samples, row.expected);
  }
}

TEST(WaveFile, BadFilesAreRefusedWithTheirReason) {
  struct Row {
    std::string file;
    const wchar_t* reason;
  };
  const std::string fmt16 = Fmt(1, 1, 8000, 16);
  std::string shortFmt = fmt16;
  // Position 4 holds the chunk's size. The row that uses this cuts the text to 22 bytes, 8 of
  // header and 14 of body, so that size and content agree and the shortness itself is what gets
  // refused.
  shortFmt.replace(4, 4, Le32(14));
  const Row rows[] = {
      {"", L"not a RIFF WAVE file"},
      {"RIFF" + Le32(4) + "AVI ", L"not a RIFF WAVE file"},
      {Riff(""), L"no fmt chunk"},
      {Riff(fmt16), L"no data chunk"},
      {Riff(Data("ab") + fmt16), L"no fmt chunk before the data"},
      {Riff(shortFmt.substr(0, 22)), L"fmt chunk is short"},
      {Riff(Fmt(85, 1, 8000, 16) + Data("ab")), L"unsupported format 85"},
      {Riff(Fmt(1, 0, 8000, 16) + Data("ab")), L"unsupported channel count"},
      {Riff(Fmt(1, 1, 0, 16) + Data("ab")), L"unsupported sample rate"},
      {Riff(Fmt(1, 1, 500000, 16) + Data("ab")), L"unsupported sample rate"},
      {Riff(Fmt(1, 1, 8000, 12) + Data("ab")), L"unsupported sample size"},
      {Riff(Fmt(3, 1, 8000, 64) + Data("ab")), L"unsupported sample size"},
      {Riff(fmt16 + "data" + Le32(1000) + "ab"), L"data chunk runs past the end"},
  };
  for (const Row& row : rows) {
    WaveAudio audio;
    // Filled beforehand to show that a failed read leaves no old samples behind.
    audio.samples = {1.0f};
    std::wstring error;
    EXPECT_FALSE(Read(row.file, audio, error)) << vorlane::win::ToUtf8(row.reason);
    EXPECT_EQ(error, row.reason);
    EXPECT_TRUE(audio.samples.empty());
  }
}

TEST(WaveFile, WhatIsReadWritesBackToTheSameSamples) {
  const std::string inputs[] = {
      Riff(Fmt(1, 1, 8000, 8) + Data(std::string{'\x00', '\x7f', '\xff'})),
      Riff(Fmt(1, 2, 44100, 16) + Data(Le16(0x8000) + Le16(0x7fff))),
      Riff(Fmt(1, 1, 48000, 24) + Data(std::string{'\xff', '\xff', '\x7f', '\x01', '\x00', '\x80'})),
      Riff(Fmt(1, 1, 48000, 32) + Data(Le32(0x7fffffff) + Le32(0x80000000) + Le32(0x00000001))),
      Riff(Fmt(3, 1, 48000, 32) + Data(Le32(0x7fc00001) + Le32(0xff800000))),  // NaN and -inf kept
  };
  for (const std::string& input : inputs) {
    WaveAudio first, second;
    std::wstring error;
    ASSERT_TRUE(Read(input, first, error));
    std::string written;
    ASSERT_TRUE(vorlane::win::WriteWave(first, written));
    ASSERT_TRUE(Read(written, second, error));
    // The second read is compared with the first, not the written bytes with the input: 0x7fffffff
    // needs 31 significant bits and a float holds 24, so the first read may already round.
    EXPECT_EQ(second.sampleRate, first.sampleRate);
    EXPECT_EQ(second.channels, first.channels);
    EXPECT_EQ(second.bitsPerSample, first.bitsPerSample);
    ASSERT_EQ(second.samples.size(), first.samples.size());
    // Compares bits, because a NaN is not equal to itself and an ordinary comparison would fail on
    // the last input.
    EXPECT_EQ(std::memcmp(second.samples.data(), first.samples.data(), first.samples.size() * sizeof(float)), 0);
  }
  WaveAudio bad;
  bad.sampleRate = 8000;
  bad.channels = 2;
  // One sample cannot fill a frame of two channels, so writing is refused.
  bad.samples = {0.0f};  // not whole frames
  std::string out;
  EXPECT_FALSE(vorlane::win::WriteWave(bad, out));
}

}  // namespace
