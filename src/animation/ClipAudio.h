#pragma once
// The audio of clips: the path rules for files named by documents and for the
// side files extracted from the audio bytes a document carries, and the
// component the manager keeps them and its player in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animation/UuidMaps.h"
#include "on_string.h"
#include "on_uuid.h"

class AnimationClip;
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
// header), Ogg, FLAC, MP4/M4A ("ftyp"), ASF/WMA or ADTS AAC.
bool LooksLikeAudioFile(const unsigned char* data, std::size_t size);
// Files above this are not imported (64 MiB; exactly 64 MiB is accepted).
inline constexpr std::uint64_t kMaxAudioFileBytes = 67108864;

struct AudioBuffer;
// Exports are cut at ten minutes.
inline constexpr double kMaxAudioExportSeconds = 600.0;
// The mono samples an export of a clip writes, at the decoded rate: the
// clip's timeline length (at most ten minutes, at least one sample) from its
// source in, by linear interpolation of the decoded audio, silent after the
// source out and wherever the source time falls outside the audio.
std::vector<float> AudioClipExportSamples(const AudioBuffer& decoded, double sourceIn, double sourceOut, double length);

// Audio file bytes stored in the document for audio clips.
struct EmbeddedAudioData {
  ON_UUID dataId = ON_nil_uuid;
  ON_wString sourcePath;
  ON_wString extension;
  std::vector<unsigned char> bytes;
};

// The audio of a manager's clips: the audio bytes the document carries, the
// side files extracted from them, the track whose clips play, and the player
// that follows the transport. The clips themselves stay with their owner,
// which hands them in (ensured) with the time.
class ClipAudio {
 public:
  ClipAudio();
  ~ClipAudio();
  ClipAudio(const ClipAudio&) = delete;
  ClipAudio& operator=(const ClipAudio&) = delete;

  // ---- audio bytes of the document ----
  const UuidMap<EmbeddedAudioData>& Embedded() const { return m_embedded; }
  // Stores (or replaces) a record and forgets its side file; a nil id is ignored.
  void SetEmbedded(EmbeddedAudioData data);
  // Forgets every record and side file (another document's block was read).
  void ForgetEmbedded();
  // Reads a file of 1 byte to 64 MiB that looks like audio into a new
  // record; prints why not ("[TMN] Audio import: ...") and returns false
  // otherwise. The out id is nil unless it succeeds.
  bool Import(const wchar_t* path, ON_UUID* dataId = nullptr);
  // The clip's source file when it exists and is not a network or device
  // path, else the side file of its stored bytes (written when missing or
  // of another size), else empty.
  ON_wString ResolveFile(const AnimationClip& clip);

  // ---- playback ----
  const ON_UUID& ActiveTrackId() const { return m_activeTrackId; }
  void SetActiveTrackId(const ON_UUID& trackId) { m_activeTrackId = trackId; }
  bool IsMuted() const { return m_muted; }
  void SetMuted(bool muted);
  // Null until the audio first played.
  AudioPlayer* Player() const { return m_player.get(); }
  // The audio clip of the active track under the time, the earliest-starting
  // one (then the first in clip-id order); null when none.
  const AnimationClip* FindActiveClip(const UuidMap<AnimationClip>& clips, double time) const;
  // Follows the time while the transport plays: starts, restarts or leaves
  // the active track's audio clip under it.
  void Sync(const UuidMap<AnimationClip>& clips, double time, bool restart);
  // Stops and flushes the player and forgets what was played.
  void Stop();
  // Pauses the player (its buffer stays).
  void Pause();
  // A hold pauses the player once; when it is over the audio must start
  // again: EndHoldPause says so (once) and PauseForHold pauses.
  bool EndHoldPause(bool held);
  void PauseForHold();

  // Writes the clip's audio (its timeline length from its source in, at
  // most ten minutes, silence after its source out) as a mono MP3 file at
  // the decoded rate; false with a printed reason when it cannot.
  bool ExportMp3(const UuidMap<AnimationClip>& clips, const ON_UUID& clipId, const wchar_t* outputPath);

 private:
  // Forgets the clip last played and the sync bookkeeping, leaving the player as it is.
  void ForgetPlayed();
  // Prints a line once for each (clip, reason), also while playback captures the command line.
  void ReportOnce(const ON_UUID& clipId, const wchar_t* reason, const ON_wString& line);

  UuidMap<EmbeddedAudioData> m_embedded;
  UuidMap<ON_wString> m_extractedFiles;  // data id -> side file written for it
  ON_UUID m_activeTrackId = ON_nil_uuid;
  bool m_muted = false;
  std::unique_ptr<AudioPlayer> m_player;  // made on first play
  ON_UUID m_lastPlayedClipId = ON_nil_uuid;
  // Source in, source out, timeline start and timeline length when last (re)started.
  double m_lastPlayedRange[4] = {0.0, 0.0, 0.0, 0.0};
  double m_lastSyncedTime = -1.0;    // -1: no sync yet
  std::uint64_t m_lastSyncTick = 0;  // GetTickCount64 of the last (re)start
  bool m_pausedByHold = false;
  // The clip and range whose last start failed: not retried every tick while
  // nothing about it changes (a restart, a seek or another clip retries).
  ON_UUID m_failedClipId = ON_nil_uuid;
  double m_failedRange[4] = {0.0, 0.0, 0.0, 0.0};
  // Messages already printed (clip id + reason), each once.
  std::set<std::wstring> m_reported;
};
