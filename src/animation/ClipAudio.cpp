/*
 * Keeps the audio clip under the animation time sounding, and moves clip audio between files,
 * stored bytes and MP3 exports. Sync picks the active track's clip, decides whether the running
 * voice may go on, and otherwise has ResolveFile find a file for the player to start. ResolveFile
 * prefers the linked source, then a side file written earlier, then writes the stored bytes out.
 * The last played clip, range and time tell Sync what changed, and a failed start is remembered so
 * that it is not repeated at every tick.
 */
#include "animation/ClipAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <string>

#include "animation/AnimationManager.h"
#include "audio/AudioPlayer.h"
#include "animation/PlaybackScopes.h"
#include "audio/AudioDecode.h"
#include "audio/Mp3Writer.h"
#include "rh_app.h"
#include "win_api.h"
#include "win_files.h"

namespace {

constexpr double kRangeTolerance = 1e-6;
constexpr double kMinimumClipLength = 1e-6;
constexpr double kBackwardsTolerance = 1e-9;
// The least time between a start and a restart caused only by an edited range, so dragging a
// clip's edge does not restart the sound at every tick.
constexpr std::uint64_t kRangeRestartMs = 120;
constexpr int kMaxStoredExtension = 16;
constexpr int kMaxSafeExtension = 8;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Matches the prefix alone; a caller that needs a whole path component must look at the next
// character itself.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const std::size_t n = std::wcslen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  return true;
}

// Windows reserves these names whatever the extension, so the part from the first dot on is
// dropped, then trailing spaces: "nul.wav" and "aux .mp3" both match.
bool IsWindowsDeviceName(std::wstring name) {
  const std::size_t dot = name.find(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  while (!name.empty() && (name.back() == L' ')) name.pop_back();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" || name == L"CONOUT$")
    return true;
  // Exactly one digit may follow, so "COM1" matches and "COM10" does not.
  return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) && name[3] >= L'0' &&
         name[3] <= L'9';
}

// The order is source in, source out, timeline start, length; RangeDiffers reads the array by the
// same positions.
void CopyRange(const AnimationClip& clip, double range[4]) {
  range[0] = clip.sourceIn;
  range[1] = clip.sourceOut;
  range[2] = clip.timelineStart;
  range[3] = clip.length;
}

bool RangeDiffers(const AnimationClip& clip, const double range[4]) {
  return TimesDiffer(clip.sourceIn, range[0], kRangeTolerance) ||
         TimesDiffer(clip.sourceOut, range[1], kRangeTolerance) ||
         TimesDiffer(clip.timelineStart, range[2], kRangeTolerance) ||
         TimesDiffer(clip.length, range[3], kRangeTolerance);
}

}  // namespace

// ---- path rules ----

bool AudioFileExists(const wchar_t* path) {
  if (!path || !*path) return false;
  // Reads the attributes only, so a file that exists but cannot be opened still counts.
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CheckAudioClipTimes(double start, double length, double sourceIn) {
  const struct {
    double value;
    const wchar_t* name;
    bool aboveZero;
  } times[] = {{start, L"timeline start", false}, {length, L"length", true}, {sourceIn, L"source in", false}};
  for (const auto& t : times) {
    // A start or source in of 0 is accepted, a length of 0 is not. The first value out of range is
    // printed and ends the check.
    const bool fromZero = t.aboveZero ? t.value > 0.0 : t.value >= 0.0;
    if (std::isfinite(t.value) && fromZero && t.value <= kMaxAudioClipSeconds) continue;
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN] Audio clip: the %ls must be %ls 0 and at most %.0f seconds.\n", t.name,
                     t.aboveZero ? L"above" : L"at least", kMaxAudioClipSeconds);
    return false;
  }
  return true;
}

bool CheckLinkedAudioPath(const wchar_t* path) {
  ScopedCommandPrintRelease release;
  if (!path || !*path) {
    RhinoApp().Print(L"[TMN] Audio clip: no file name.\n");
    return false;
  }
  const vorlane::win::PathKind kind = vorlane::win::GetPathKind(path, nullptr, nullptr, true);
  // A path with nothing at it passes, so a link may be made before its file exists; ResolveFile
  // reports the gap when the clip is due to play.
  if (kind == vorlane::win::PathKind::Missing || kind == vorlane::win::PathKind::Regular) return true;
  RhinoApp().Print(L"[TMN] Audio clip: \"%ls\" is not a regular file.\n", path);
  return false;
}

ON_wString AudioFileExtension(const wchar_t* path) {
  if (!path || !*path) return ON_wString();
  const std::wstring p(path);
  const std::size_t dot = p.rfind(L'.');
  const std::size_t separator = p.find_last_of(L"\\/");
  // A dot before the last separator belongs to a folder: "C:\a.b\take" has no extension. The
  // result includes the dot and is cut to 16 characters.
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return ON_wString();
  return ON_wString(p.substr(dot, kMaxStoredExtension).c_str());
}

ON_wString AudioSideFileFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
  // more means there is no usable text in it.
  if (length == 0 || length >= MAX_PATH) return ON_wString();
  std::wstring folder(buffer, length);
  if (!IsSeparator(folder.back())) folder += L'\\';
  folder += L"Tamsorin";
  // The result is not looked at, since the folder usually exists already; ResolveFile checks what
  // is really at that path before it writes.
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L'\\';
  return ON_wString(folder.c_str());
}

bool TimesDiffer(double a, double b, double tolerance) {
  if (std::isfinite(a) && std::isfinite(b)) return std::fabs(a - b) > tolerance;
  // Two values that are not finite count as equal, so a clip with a NaN time is not seen as
  // changed at every tick; one finite and one not always differ.
  return std::isfinite(a) != std::isfinite(b);
}

// Gives a dot and one to eight ASCII letters or digits, which keeps separators and further dots
// out of the side file's name. "mp3" becomes ".mp3", while an empty text or ".tar.gz" becomes
// ".bin".
ON_wString SafeAudioSideFileExtension(const wchar_t* extension) {
  std::wstring e = extension ? extension : L"";
  if (!e.empty() && e[0] != L'.') e.insert(e.begin(), L'.');
  const std::size_t letters = e.size() > 0 ? e.size() - 1 : 0;
  bool ok = letters >= 1 && letters <= static_cast<std::size_t>(kMaxSafeExtension);
  for (std::size_t i = 1; ok && i < e.size(); ++i) {
    const wchar_t c = e[i];
    ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
  }
  return ON_wString(ok ? e.c_str() : L".bin");
}

// The name follows from the data id and extension, so clips that share stored audio share one side
// file. An empty folder gives an empty path, which callers take as failure.
ON_wString AudioSideFilePath(const ON_wString& folder, const ON_UUID& dataId, const wchar_t* extension) {
  if (folder.IsEmpty()) return ON_wString();
  return folder + L"audio_" + ON_UuidToString(dataId) + SafeAudioSideFileExtension(extension);
}

// Decides from the text alone and touches no file. ResolveFile asks this before AudioFileExists,
// so that a path of this kind is not even queried.
bool IsNetworkOrDevicePath(const wchar_t* path) {
  if (!path || !*path) return false;
  const std::wstring p(path);
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return true;
  std::wstring unified = p;
  std::replace(unified.begin(), unified.end(), L'\\', L'/');
  for (const wchar_t* root : {L"/dev", L"/proc", L"/sys"}) {
    const std::size_t n = std::wcslen(root);
    // The match must end at a separator or at the end of the path: "/dev/snd" is caught,
    // "/devices/a.wav" is not.
    if (StartsWithNoCase(unified, root) && (unified.size() == n || unified[n] == L'/')) return true;
  }
  const std::size_t separator = unified.find_last_of(L'/');
  std::wstring last = separator == std::wstring::npos ? unified : unified.substr(separator + 1);
  // "C:NUL" names the device as well.
  if (last.size() >= 2 && last[1] == L':') last = last.substr(2);
  return IsWindowsDeviceName(last);
}

// Looks at the leading bytes only and decodes nothing, so a file that passes here can still fail
// when it is played.
bool LooksLikeAudioFile(const unsigned char* d, std::size_t size) {
  if (!d) return false;
  auto at = [&](std::size_t offset, const char* magic) {
    const std::size_t n = std::strlen(magic);
    // The size is tested before the bytes are compared, so short input is never read past its end:
    // "WAVE" at offset 8 needs 12 bytes.
    return size >= offset + n && std::memcmp(d + offset, magic, n) == 0;
  };
  // RIFF and FORM are containers for other kinds of data as well, so the type at offset 8 must
  // name audio.
  if (at(0, "RIFF") && at(8, "WAVE")) return true;
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return true;
  if (at(0, "ID3") || at(0, "OggS") || at(0, "fLaC") || at(4, "ftyp")) return true;
  static const unsigned char kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
  if (size >= sizeof kAsf && std::memcmp(d, kAsf, sizeof kAsf) == 0) return true;
  // An MPEG audio frame header: 11 sync bits, a version and a layer that exist.
  if (size >= 4 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0 && ((d[1] >> 3) & 3) != 1 && ((d[1] >> 1) & 3) != 0 &&
      (d[2] >> 4) != 0xF)
    return true;
  // An ADTS (raw AAC) frame header: 12 sync bits, layer 0, a sampling index that exists.
  if (size >= 7 && d[0] == 0xFF && (d[1] & 0xF6) == 0xF0 && ((d[2] >> 2) & 0xF) < 13) return true;
  return false;
}

// Gives the clip as it lies on the timeline, at the decoded rate: as long as the clip, with
// silence where the source has no sound. At 1000 Hz, a length of 2 with source 1 to 2 gives 2000
// samples, of which about the first half carry sound.
std::vector<float> AudioClipExportSamples(const AudioBuffer& decoded, double sourceIn, double sourceOut,
                                          double length) {
  const double rate = decoded.sampleRate;
  // Written as a negation so that NaN is refused along with the rate of 0 that an empty buffer
  // has.
  if (!(rate >= 1.0) || !std::isfinite(length) || !std::isfinite(sourceIn) || !std::isfinite(sourceOut)) return {};
  const double duration = std::min(length, kMaxAudioExportSeconds);
  // At least one sample: 0.0001 s at 1000 Hz would round to none.
  const long long count = std::max(1LL, std::llround(duration * rate));
  const std::size_t available = decoded.samples.size();
  std::vector<float> out(static_cast<std::size_t>(count), 0.0f);
  for (long long i = 0; i < count; ++i) {
    const double s = sourceIn + static_cast<double>(i) / rate;
    if (s > sourceOut || !std::isfinite(s) || s < 0.0) continue;
    const double x = s * rate;
    const double i0 = std::floor(x);
    if (!std::isfinite(x) || i0 < 0.0 || i0 >= static_cast<double>(available)) continue;
    const std::size_t a = static_cast<std::size_t>(i0);
    // The last sample has no successor and is blended with itself. The check above has shown that
    // there is at least one sample, so the subtraction cannot wrap.
    const std::size_t b = std::min(available - 1, a + 1);
    // A position of 10.25 takes three quarters of sample 10 and one quarter of sample 11.
    const double f = std::clamp(x - i0, 0.0, 1.0);
    const double v = decoded.samples[a] + (decoded.samples[b] - decoded.samples[a]) * f;
    out[static_cast<std::size_t>(i)] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
  }
  return out;
}

// ---- the component ----

ClipAudio::ClipAudio() = default;
// Defined where AudioPlayer is a complete type, which destroying m_player needs.
ClipAudio::~ClipAudio() = default;

void ClipAudio::ReportOnce(const ON_UUID& clipId, const wchar_t* reason, const ON_wString& line) {
  // The reason is part of the key, so one clip can report several different problems, but each of
  // them once.
  const std::wstring key = ON_UuidToString(clipId).str() + L"|" + reason;
  if (!m_reported.insert(key).second) return;
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", line.Array());
}

void ClipAudio::SetEmbedded(EmbeddedAudioData data) {
  if (ON_UuidIsNil(data.dataId)) return;
  // Copied before the record is moved from. Storing under an id already in use replaces its
  // record, and dropping the cached path makes ResolveFile look at the side file again.
  const ON_UUID id = data.dataId;
  m_embedded[id] = std::move(data);
  m_extractedFiles.erase(id);
}

void ClipAudio::ForgetEmbedded() {
  // The side files already written stay on disk; only the records and the remembered paths go.
  m_embedded.clear();
  m_extractedFiles.clear();
}

// Copies a file's bytes into the stored records under a new id and prints why when it refuses. The
// id handed back is nil on each failure, and no record is added then.
bool ClipAudio::Import(const wchar_t* path, ON_UUID* dataId) {
  if (dataId) *dataId = ON_nil_uuid;
  // The format must hold exactly one %ls, since the path is its only argument.
  auto refuse = [&](const wchar_t* format) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(format, path);
    return false;
  };
  if (!path || !*path) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN] Audio import: no file name.\n");
    return false;
  }
  if (!AudioFileExists(path)) return refuse(L"[TMN] Audio import: \"%ls\" does not exist.\n");
  std::string bytes;
  const vorlane::win::FileReadResult read = vorlane::win::ReadRegularFile(path, kMaxAudioFileBytes, {}, bytes);
  switch (read.status) {
    case vorlane::win::FileReadStatus::Ok: break;
    case vorlane::win::FileReadStatus::TooLarge: return refuse(L"[TMN] Audio import: \"%ls\" is larger than 64 MiB.\n");
    case vorlane::win::FileReadStatus::NotRegular:
      return refuse(L"[TMN] Audio import: \"%ls\" is not a regular file.\n");
    default: return refuse(L"[TMN] Audio import: \"%ls\" cannot be read.\n");
  }
  if (bytes.empty()) return refuse(L"[TMN] Audio import: \"%ls\" is empty.\n");
  if (!LooksLikeAudioFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
    return refuse(L"[TMN] Audio import: \"%ls\" is not an audio file.\n");
  ON_UUID id = ON_CreateUuid();
  while (ON_UuidIsNil(id) || m_embedded.count(id)) id = ON_CreateUuid();
  EmbeddedAudioData record;
  record.dataId = id;
  record.sourcePath = path;
  record.extension = AudioFileExtension(path);
  record.bytes.assign(bytes.begin(), bytes.end());
  m_embedded[id] = std::move(record);
  m_extractedFiles.erase(id);
  if (dataId) *dataId = id;
  return true;
}

// Kept here as well because the player is made only when Sync first needs it; Sync then hands the
// value on.
void ClipAudio::SetMuted(bool muted) {
  m_muted = muted;
  if (m_player) m_player->SetMuted(muted);
}

// Finds the file to play for a clip; an empty result means the clip stays silent. A source that is
// missing or refused falls through to the stored bytes when there are any, and is reported only
// when there are none.
ON_wString ClipAudio::ResolveFile(const AnimationClip& clip) {
  const wchar_t* source = clip.audioSourcePath.Array();
  if (!clip.audioSourcePath.IsEmpty()) {
    const bool unsafe = IsNetworkOrDevicePath(source);
    if (!unsafe && AudioFileExists(source)) return clip.audioSourcePath;
    // With no stored bytes to play instead the clip is silent: said once, not at every tick.
    if (ON_UuidIsNil(clip.audioDataId) || !m_embedded.count(clip.audioDataId)) {
      ON_wString line;
      line.Format(unsafe
                      ? L"[TMN] Audio: \"%ls\" is a network or device path and is not opened; the clip stays silent.\n"
                      : L"[TMN] Audio: \"%ls\" cannot be found; the clip stays silent.\n",
                  source);
      ReportOnce(clip.clipId, unsafe ? L"unsafe" : L"gone", line);
    }
  }
  if (ON_UuidIsNil(clip.audioDataId)) return ON_wString();
  const auto cached = m_extractedFiles.find(clip.audioDataId);
  // The file is looked for again each time because a temporary file can be removed while the
  // program runs; it is then written anew below.
  if (cached != m_extractedFiles.end() && !cached->second.IsEmpty() && AudioFileExists(cached->second.Array()))
    return cached->second;
  const auto found = m_embedded.find(clip.audioDataId);
  if (found == m_embedded.end() || found->second.bytes.empty()) return ON_wString();
  const EmbeddedAudioData& record = found->second;
  // Import has its own limit, but records also arrive through SetEmbedded, which does not check
  // the size.
  if (record.bytes.size() > kMaxAudioFileBytes) {
    ReportOnce(clip.clipId, L"huge",
               ON_wString(L"[TMN] Audio: the clip's stored audio is larger than 64 MiB and is not used.\n"));
    return ON_wString();
  }
  const ON_wString extension =
      record.extension.IsEmpty() ? AudioFileExtension(record.sourcePath.Array()) : record.extension;
  const ON_wString folder = AudioSideFileFolder();
  const ON_wString file = AudioSideFilePath(folder, clip.audioDataId, extension.Array());
  if (file.IsEmpty()) return ON_wString();
  // Written only as a plain file in a plain folder: never through a link
  // planted at either name, never into a device.
  std::uint64_t size = 0;
  const vorlane::win::PathKind kind = vorlane::win::GetPathKind(file.Array(), &size);
  std::wstring folderPath = folder.Array();
  while (folderPath.size() > 1 && IsSeparator(folderPath.back())) folderPath.pop_back();
  // The temporary folder may be shared: the folder must be the user's own.
  bool ownFolder = false;
  const bool plainFolder =
      vorlane::win::GetPathKind(folderPath.c_str(), nullptr, &ownFolder) == vorlane::win::PathKind::Directory &&
      ownFolder;
  if (!plainFolder || (kind != vorlane::win::PathKind::Missing && kind != vorlane::win::PathKind::Regular)) {
    ReportOnce(clip.clipId, L"side",
               ON_wString(L"[TMN] Audio: the side-file folder is not the user's own plain folder, or the side file is "
                          L"a link or not a plain file; the clip stays silent.\n"));
    return ON_wString();
  }
  // A side file whose length matches the stored bytes is used as it is; one cut short, say 1000 of
  // 5000 bytes, is written again.
  if (kind == vorlane::win::PathKind::Missing || size != record.bytes.size()) {
    if (!vorlane::win::ReplaceFileBytes(file.Array(), record.bytes.data(), record.bytes.size())) return ON_wString();
  }
  if (!AudioFileExists(file.Array())) return ON_wString();
  // Remembered only once the file is known to be there, so a failed write is tried again at the
  // next call.
  m_extractedFiles[clip.audioDataId] = file;
  return file;
}

// Runs the clip through ResolveFile, a full decode, AudioClipExportSamples and the encoder, and
// prints the reason when one of them fails.
bool ClipAudio::ExportMp3(const UuidMap<AnimationClip>& clips, const ON_UUID& clipId, const wchar_t* outputPath) {
  auto fail = [](const wchar_t* reason) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN] Audio export: %ls\n", reason);
    return false;
  };
  if (!outputPath || !*outputPath || ON_UuidIsNil(clipId)) return fail(L"no clip or no output file.");
  const auto found = clips.find(clipId);
  if (found == clips.end() || found->second.kind != AnimationClip::AudioSegment) return fail(L"not an audio clip.");
  const AnimationClip clip = found->second;
  const double span = clip.sourceOut - clip.sourceIn;
  // Reversed source times give a negative span and are refused here, whereas AudioPlayer::Play
  // swaps them.
  if (!std::isfinite(span) || span <= kMinimumClipLength || !std::isfinite(clip.length) ||
      clip.length <= kMinimumClipLength)
    return fail(L"the clip's range is empty.");
  const ON_wString file = ResolveFile(clip);
  if (file.IsEmpty()) return fail(L"the clip has no playable file.");
  AudioBuffer decoded;
  std::wstring decodeError;
  if (!DecodeAudioFile(file.Array(), decoded, &decodeError) || decoded.sampleRate < 1 || decoded.samples.empty())
    return fail(decodeError.empty() ? L"the file holds no audio." : decodeError.c_str());
  const std::vector<float> samples = AudioClipExportSamples(decoded, clip.sourceIn, clip.sourceOut, clip.length);
  std::wstring encodeError;
  if (!EncodeMp3File(outputPath, samples, decoded.sampleRate, &encodeError)) return fail(encodeError.c_str());
  return true;
}

// Returns a pointer into the given map, good only while that clip stays in it. Where clips
// overlap, the one that starts first wins.
const AnimationClip* ClipAudio::FindActiveClip(const UuidMap<AnimationClip>& clips, double time) const {
  if (!std::isfinite(time) || ON_UuidIsNil(m_activeTrackId)) return nullptr;
  const AnimationClip* best = nullptr;
  // The clip map is in clip-id byte order, so the first of equal starts wins.
  for (const auto& [id, clip] : clips) {
    if (clip.kind != AnimationClip::AudioSegment || clip.ownerTrackId != m_activeTrackId) continue;
    const double start = clip.timelineStart, end = clip.timelineStart + clip.length;
    // The negated test also drops a clip whose length is NaN.
    if (!(clip.length > kMinimumClipLength) || !std::isfinite(start) || !std::isfinite(end)) continue;
    // The end is exclusive: with clips at 0 to 2 and 2 to 4, time 2 belongs to the second.
    if (start <= time && time < end && (!best || start < best->timelineStart)) best = &clip;
  }
  return best;
}

// Meant to be called again and again as time moves; most calls should find the voice still right
// and only record the time. With restart set, the clip is started afresh at the given time.
void ClipAudio::Sync(const UuidMap<AnimationClip>& clips, double time, bool restart) {
  const AnimationClip* found = FindActiveClip(clips, time);
  if (!found) {
    // Between clips there is nothing to stop at every tick: only a voice
    // that still holds a buffer (playing or paused) is stopped and flushed.
    if (m_player && m_player->IsPlaying()) {
      Stop();
    } else {
      ForgetPlayed();
    }
    return;
  }
  const AnimationClip clip = *found;
  if (!m_player) m_player = std::make_unique<AudioPlayer>();
  m_player->SetMuted(m_muted);

  // A negative last time means nothing was synced yet. A loop from 9.98 to 0 counts as backwards
  // and restarts the sound; a jump forward inside the same clip is not noticed here, so the caller
  // must pass restart for it.
  const bool ranBackwards = m_lastSyncedTime >= 0.0 && m_lastSyncedTime > time + kBackwardsTolerance;
  // A start that failed is not tried again at every tick for the same clip
  // and range (its failure forgot the last played clip, so it would count as
  // a new one); a restart, a seek or a loop tries again.
  if (!restart && !ranBackwards && clip.clipId == m_failedClipId && !RangeDiffers(clip, m_failedRange)) {
    m_lastSyncedTime = time;
    return;
  }
  const bool clipChanged = clip.clipId != m_lastPlayedClipId;
  const bool rangeChanged = clipChanged || RangeDiffers(clip, m_lastPlayedRange);
  // A paused voice still holds its buffer and does not count as silent, so a plain Sync leaves it
  // paused.
  const bool silent = !m_player->IsPlaying();
  bool mustStart = restart || clipChanged || ranBackwards || silent;
  if (!mustStart && rangeChanged) {
    const std::uint64_t now = GetTickCount64();
    // The tick is that of the last successful start. After a start at 1000 ms, an edit at 1050
    // lets the old sound run on; the played range still differs, so the first call from 1120 on
    // restarts it.
    mustStart = m_lastSyncTick == 0 || now - m_lastSyncTick >= kRangeRestartMs;
  }
  if (!mustStart) {
    m_lastSyncedTime = time;
    return;
  }
  // Resolved only when a start is due, which keeps file queries out of the ordinary tick.
  const ON_wString file = ResolveFile(clip);
  if (!file.IsEmpty() &&
      m_player->Play(file.Array(), clip.sourceIn, clip.sourceOut, clip.timelineStart, clip.length, time)) {
    m_lastPlayedClipId = clip.clipId;
    CopyRange(clip, m_lastPlayedRange);
    m_lastSyncedTime = time;
    m_lastSyncTick = GetTickCount64();
    m_failedClipId = ON_nil_uuid;
    return;
  }
  // Also reached when a clip outlasts its source: with source 0 to 1 and length 3, time 1.5 is
  // clamped to the segment's end, no frames remain and Play fails. Recording the failure keeps the
  // rest of the clip quiet without further tries.
  Stop();
  m_failedClipId = clip.clipId;
  CopyRange(clip, m_failedRange);
  // Set after Stop, which resets it to -1; without it a later step back in time would go unseen
  // and the failed clip would not be tried again.
  m_lastSyncedTime = time;
}

void ClipAudio::Stop() {
  if (m_player) m_player->Stop();
  ForgetPlayed();
}

// Puts back the marks for nothing played: -1 for the time and 0 for the tick. The failed clip is
// left alone, so its start is not retried merely because playback was stopped.
void ClipAudio::ForgetPlayed() {
  m_lastPlayedClipId = ON_nil_uuid;
  std::fill(std::begin(m_lastPlayedRange), std::end(m_lastPlayedRange), 0.0);
  m_lastSyncedTime = -1.0;
  m_lastSyncTick = 0;
  m_pausedByHold = false;
}

void ClipAudio::Pause() {
  if (m_player) m_player->Pause();
  // An outright pause takes over from a hold's, so the end of the hold no longer reports a pause
  // to undo.
  m_pausedByHold = false;
}

// True once, when the hold that paused the sound has ended. It does not start the voice; since
// Sync takes a paused voice for a playing one, the caller must ask for a restart to hear it again.
bool ClipAudio::EndHoldPause(bool held) {
  if (!m_pausedByHold || held) return false;
  m_pausedByHold = false;
  return true;
}

void ClipAudio::PauseForHold() {
  // Further calls during the same hold do nothing, because the flag stays set until the hold ends
  // or Pause or Stop clears it.
  if (!m_player || m_pausedByHold) return;
  m_player->Pause();
  m_pausedByHold = true;
}
