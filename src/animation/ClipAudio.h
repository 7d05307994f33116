#pragma once
// The audio of clips: the path rules for files named by documents and for the
// side files extracted from the audio bytes a document carries, and the
// playback state the manager keeps (AnimationManager's audio operations are
// in ClipAudio.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "on_string.h"
#include "on_uuid.h"

class AudioPlayer;

// True when the path is not empty and names an existing file that is not a folder.
bool AudioFileExists(const wchar_t* path);
// The text from the last '.' after the last '\\' or '/' to the end, cut to
// 16 characters; empty when there is none.
ON_wString AudioFileExtension(const wchar_t* path);
// "<temporary folder>/Tamsorin/" (created when missing), or empty when there
// is no temporary folder.
ON_wString AudioSideFileFolder();
// Both finite: |a - b| > tolerance; otherwise true exactly when one is finite.
bool TimesDiffer(double a, double b, double tolerance);

// The extension a side file gets: "." and 1 to 8 ASCII letters or digits
// (a missing dot is added), else ".bin". Stored extensions come from
// documents, so nothing else may reach a file name.
ON_wString SafeAudioSideFileExtension(const wchar_t* extension);
// folder + "audio_" + the id + the safe extension; empty when the folder is
// empty. The name holds no separator, so the file lies in the folder.
ON_wString AudioSideFilePath(const ON_wString& folder, const ON_UUID& dataId, const wchar_t* extension);
// A network (UNC) or device path: two leading separators ("\\\\server\\share",
// "//server", "\\\\?\\", "\\\\.\\"), a path under /dev, /proc or /sys, or a
// last component that is a Windows device name (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, with any extension). Such a path from a document is never opened.
bool IsNetworkOrDevicePath(const wchar_t* path);
// The longest a clip's timeline start, length or source in may be.
inline constexpr double kMaxAudioClipSeconds = 86400.0;
// A new clip's timeline start, length and source in: each finite, from 0 (the
// length above 0) to 24 hours. Prints the reason and returns false otherwise.
bool CheckAudioClipTimes(double start, double length, double sourceIn);
// A file to link: a path that names a regular file, or nothing (a linked file
// may live on another machine). An empty path, or one that names a folder, a
// pipe or a device, is refused with the reason printed.
bool CheckLinkedAudioPath(const wchar_t* path);
// The bytes begin as an audio file does: RIFF WAVE, AIFF, MP3 (ID3 or a frame
// header), Ogg, FLAC, MP4/M4A ("ftyp") or ASF/WMA.
bool LooksLikeAudioFile(const unsigned char* data, std::size_t size);

struct AudioBuffer;
// Exports are cut at ten minutes.
inline constexpr double kMaxAudioExportSeconds = 600.0;
// The mono samples an export of a clip writes, at the decoded rate: the
// clip's timeline length (at most ten minutes, at least one sample) from its
// source in, by linear interpolation of the decoded audio, silent after the
// source out and wherever the source time falls outside the audio.
std::vector<float> AudioClipExportSamples(const AudioBuffer& decoded, double sourceIn, double sourceOut, double length);

// The manager's audio state while the transport plays.
struct ClipAudioState {
  ClipAudioState();
  ~ClipAudioState();
  std::unique_ptr<AudioPlayer> player;  // created on first use
  ON_UUID lastPlayedClipId = ON_nil_uuid;
  // Source in, source out, timeline start and timeline length when last (re)started.
  double lastPlayedRange[4] = {0.0, 0.0, 0.0, 0.0};
  double lastSyncedTime = -1.0;    // -1: no sync yet
  std::uint64_t lastSyncTick = 0;  // GetTickCount64 of the last (re)start
  bool pausedByHold = false;
  // The clip and range whose last start failed: not retried every tick while
  // nothing about it changes (a restart, a seek or another clip retries).
  ON_UUID failedClipId = ON_nil_uuid;
  double failedRange[4] = {0.0, 0.0, 0.0, 0.0};
  // Messages already printed (clip id + reason), each once per manager.
  std::set<std::wstring> reported;
};
