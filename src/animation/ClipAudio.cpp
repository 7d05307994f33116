#include "animation/ClipAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <string>

#include "animation/AnimationManager.h"
#include "animation/AudioPlayer.h"
#include "animation/PlaybackScopes.h"
#include "audio/Mp3Writer.h"
#include "rh_app.h"
#include "win_api.h"
#include "win_files.h"

namespace {

constexpr double kRangeTolerance = 1e-6;
constexpr double kMinimumClipLength = 1e-6;
constexpr double kBackwardsTolerance = 1e-9;
constexpr std::uint64_t kRangeRestartMs = 120;
constexpr int kMaxStoredExtension = 16;
constexpr int kMaxSafeExtension = 8;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const std::size_t n = std::wcslen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
  return true;
}

bool IsWindowsDeviceName(std::wstring name) {
  const std::size_t dot = name.find(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  while (!name.empty() && (name.back() == L' ')) name.pop_back();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" || name == L"CONOUT$")
    return true;
  return name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) &&
         name[3] >= L'0' && name[3] <= L'9';
}

void CopyRange(const AnimationClip& clip, double range[4]) {
  range[0] = clip.sourceIn;
  range[1] = clip.sourceOut;
  range[2] = clip.timelineStart;
  range[3] = clip.length;
}

bool RangeDiffers(const AnimationClip& clip, const double range[4]) {
  return TimesDiffer(clip.sourceIn, range[0], kRangeTolerance) || TimesDiffer(clip.sourceOut, range[1], kRangeTolerance) ||
         TimesDiffer(clip.timelineStart, range[2], kRangeTolerance) || TimesDiffer(clip.length, range[3], kRangeTolerance);
}

// Prints a line once per manager for each (clip, reason), also while
// playback captures the command line.
void ReportOnce(ClipAudioState& state, const ON_UUID& clipId, const wchar_t* reason, const ON_wString& line) {
  const std::wstring key = ON_UuidToString(clipId).str() + L"|" + reason;
  if (!state.reported.insert(key).second) return;
  ScopedCommandPrintRelease release;
  RhinoApp().Print(L"%ls", line.Array());
}

}  // namespace

// ---- path rules ----

bool AudioFileExists(const wchar_t* path) {
  if (!path || !*path) return false;
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ON_wString AudioFileExtension(const wchar_t* path) {
  if (!path || !*path) return ON_wString();
  const std::wstring p(path);
  const std::size_t dot = p.rfind(L'.');
  const std::size_t separator = p.find_last_of(L"\\/");
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return ON_wString();
  return ON_wString(p.substr(dot, kMaxStoredExtension).c_str());
}

ON_wString AudioSideFileFolder() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  if (length == 0 || length >= MAX_PATH) return ON_wString();
  std::wstring folder(buffer, length);
  if (!IsSeparator(folder.back())) folder += L'\\';
  folder += L"Tamsorin";
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += L'\\';
  return ON_wString(folder.c_str());
}

bool TimesDiffer(double a, double b, double tolerance) {
  if (std::isfinite(a) && std::isfinite(b)) return std::fabs(a - b) > tolerance;
  return std::isfinite(a) != std::isfinite(b);
}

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

ON_wString AudioSideFilePath(const ON_wString& folder, const ON_UUID& dataId, const wchar_t* extension) {
  if (folder.IsEmpty()) return ON_wString();
  return folder + L"audio_" + ON_UuidToString(dataId) + SafeAudioSideFileExtension(extension);
}

bool IsNetworkOrDevicePath(const wchar_t* path) {
  if (!path || !*path) return false;
  const std::wstring p(path);
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return true;
  std::wstring unified = p;
  std::replace(unified.begin(), unified.end(), L'\\', L'/');
  for (const wchar_t* root : {L"/dev", L"/proc", L"/sys"}) {
    const std::size_t n = std::wcslen(root);
    if (StartsWithNoCase(unified, root) && (unified.size() == n || unified[n] == L'/')) return true;
  }
  const std::size_t separator = unified.find_last_of(L'/');
  std::wstring last = separator == std::wstring::npos ? unified : unified.substr(separator + 1);
  // "C:NUL" names the device as well.
  if (last.size() >= 2 && last[1] == L':') last = last.substr(2);
  return IsWindowsDeviceName(last);
}

bool LooksLikeAudioFile(const unsigned char* d, std::size_t size) {
  if (!d) return false;
  auto at = [&](std::size_t offset, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return size >= offset + n && std::memcmp(d + offset, magic, n) == 0;
  };
  if (at(0, "RIFF") && at(8, "WAVE")) return true;
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return true;
  if (at(0, "ID3") || at(0, "OggS") || at(0, "fLaC") || at(4, "ftyp")) return true;
  static const unsigned char kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
  if (size >= sizeof kAsf && std::memcmp(d, kAsf, sizeof kAsf) == 0) return true;
  // An MPEG audio frame header: 11 sync bits, a version and a layer that exist.
  if (size >= 4 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0 && ((d[1] >> 3) & 3) != 1 && ((d[1] >> 1) & 3) != 0 &&
      (d[2] >> 4) != 0xF)
    return true;
  return false;
}

std::vector<float> AudioClipExportSamples(const AudioBuffer& decoded, double sourceIn, double sourceOut, double length) {
  const double rate = decoded.sampleRate;
  if (!(rate >= 1.0) || !std::isfinite(length) || !std::isfinite(sourceIn) || !std::isfinite(sourceOut)) return {};
  const double duration = std::min(length, kMaxAudioExportSeconds);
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
    const std::size_t b = std::min(available - 1, a + 1);
    const double f = std::clamp(x - i0, 0.0, 1.0);
    const double v = decoded.samples[a] + (decoded.samples[b] - decoded.samples[a]) * f;
    out[static_cast<std::size_t>(i)] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
  }
  return out;
}

// ---- the manager's audio ----

ClipAudioState::ClipAudioState() = default;
ClipAudioState::~ClipAudioState() = default;

ClipAudioState& AnimationManager::AudioState() {
  if (!audioState) audioState = std::make_unique<ClipAudioState>();
  return *audioState;
}

AudioPlayer* AnimationManager::GetAudioPlayer() const { return audioState ? audioState->player.get() : nullptr; }

bool AnimationManager::SetAudioClipSource(const ON_UUID& clipId, const wchar_t* path, bool import) {
  EnsureTrackClips();
  AnimationClip* clip = FindClip(clipId);
  if (!clip || clip->kind != AnimationClip::AudioSegment) return false;
  clip->audioSourcePath = path ? path : L"";
  if (!import) return true;
  ON_UUID dataId = ON_nil_uuid;
  if (!ImportAudioData(path, &dataId) || ON_UuidIsNil(dataId)) return false;
  // The import may have grown the clip map's neighbours: look the clip up again.
  if (AnimationClip* again = FindClip(clipId)) again->audioDataId = dataId;
  return true;
}

bool AnimationManager::ImportAudioData(const wchar_t* path, ON_UUID* dataId) {
  if (dataId) *dataId = ON_nil_uuid;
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
    case vorlane::win::FileReadStatus::NotRegular: return refuse(L"[TMN] Audio import: \"%ls\" is not a regular file.\n");
    default: return refuse(L"[TMN] Audio import: \"%ls\" cannot be read.\n");
  }
  if (bytes.empty()) return refuse(L"[TMN] Audio import: \"%ls\" is empty.\n");
  if (!LooksLikeAudioFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
    return refuse(L"[TMN] Audio import: \"%ls\" is not an audio file.\n");
  ON_UUID id = ON_CreateUuid();
  while (ON_UuidIsNil(id) || embeddedAudio.count(id)) id = ON_CreateUuid();
  EmbeddedAudioData record;
  record.dataId = id;
  record.sourcePath = path;
  record.extension = AudioFileExtension(path);
  record.bytes.assign(bytes.begin(), bytes.end());
  embeddedAudio[id] = std::move(record);
  extractedAudioFiles.erase(id);
  if (dataId) *dataId = id;
  return true;
}

void AnimationManager::SetAudioMuted(bool muted) {
  audioMuted = muted;
  if (AudioPlayer* player = GetAudioPlayer()) player->SetMuted(muted);
}

ON_wString AnimationManager::GetAudioClipFilePath(const ON_UUID& clipId) {
  EnsureTrackClips();
  if (ON_UuidIsNil(clipId)) return ON_wString();
  const AnimationClip* clip = FindClip(clipId);
  if (!clip || clip->kind != AnimationClip::AudioSegment) return ON_wString();
  const AnimationClip copy = *clip;
  return ResolveAudioClipFile(copy);
}

ON_wString AnimationManager::ResolveAudioClipFile(const AnimationClip& clip) {
  ClipAudioState& state = AudioState();
  const wchar_t* source = clip.audioSourcePath.Array();
  if (!clip.audioSourcePath.IsEmpty()) {
    if (IsNetworkOrDevicePath(source)) {
      if (ON_UuidIsNil(clip.audioDataId) || !embeddedAudio.count(clip.audioDataId)) {
        ON_wString line;
        line.Format(L"[TMN] Audio: \"%ls\" is a network or device path and is not opened; the clip stays silent.\n", source);
        ReportOnce(state, clip.clipId, L"unsafe", line);
      }
    } else if (AudioFileExists(source)) {
      return clip.audioSourcePath;
    }
  }
  if (ON_UuidIsNil(clip.audioDataId)) return ON_wString();
  const auto cached = extractedAudioFiles.find(clip.audioDataId);
  if (cached != extractedAudioFiles.end() && !cached->second.IsEmpty() && AudioFileExists(cached->second.Array()))
    return cached->second;
  const auto found = embeddedAudio.find(clip.audioDataId);
  if (found == embeddedAudio.end() || found->second.bytes.empty()) return ON_wString();
  const EmbeddedAudioData& record = found->second;
  if (record.bytes.size() > kMaxAudioFileBytes) {
    ReportOnce(state, clip.clipId, L"huge",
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
      vorlane::win::GetPathKind(folderPath.c_str(), nullptr, &ownFolder) == vorlane::win::PathKind::Directory && ownFolder;
  if (!plainFolder || (kind != vorlane::win::PathKind::Missing && kind != vorlane::win::PathKind::Regular)) {
    ReportOnce(state, clip.clipId, L"side",
               ON_wString(L"[TMN] Audio: the side-file folder is not the user's own plain folder, or the side file is "
                          L"a link or not a plain file; the clip stays silent.\n"));
    return ON_wString();
  }
  if (kind == vorlane::win::PathKind::Missing || size != record.bytes.size()) {
    if (!vorlane::win::ReplaceFileBytes(file.Array(), record.bytes.data(), record.bytes.size())) return ON_wString();
  }
  if (!AudioFileExists(file.Array())) return ON_wString();
  extractedAudioFiles[clip.audioDataId] = file;
  return file;
}

bool AnimationManager::ExportAudioClipMp3(const ON_UUID& clipId, const wchar_t* outputPath) {
  EnsureTrackClips();
  auto fail = [](const wchar_t* reason) {
    ScopedCommandPrintRelease release;
    RhinoApp().Print(L"[TMN] Audio export: %ls\n", reason);
    return false;
  };
  if (!outputPath || !*outputPath || ON_UuidIsNil(clipId)) return fail(L"no clip or no output file.");
  const AnimationClip* found = FindClip(clipId);
  if (!found || found->kind != AnimationClip::AudioSegment) return fail(L"not an audio clip.");
  const AnimationClip clip = *found;
  const double span = clip.sourceOut - clip.sourceIn;
  if (!std::isfinite(span) || span <= kMinimumClipLength || !std::isfinite(clip.length) || clip.length <= kMinimumClipLength)
    return fail(L"the clip's range is empty.");
  const ON_wString file = ResolveAudioClipFile(clip);
  if (file.IsEmpty()) return fail(L"the clip has no playable file.");
  AudioBuffer decoded;
  ON_wString error;
  if (!DecodeAudioFile(file.Array(), decoded, &error) || decoded.sampleRate < 1 || decoded.samples.empty())
    return fail(error.IsEmpty() ? L"the file holds no audio." : error.Array());
  const std::vector<float> samples = AudioClipExportSamples(decoded, clip.sourceIn, clip.sourceOut, clip.length);
  if (!EncodeMp3File(outputPath, samples, decoded.sampleRate, &error)) return fail(error.Array());
  return true;
}

const AnimationClip* AnimationManager::FindActiveAudioClip(double time) {
  EnsureTrackClips();
  if (!std::isfinite(time) || ON_UuidIsNil(activeAudioTrackId)) return nullptr;
  const AnimationClip* best = nullptr;
  // The clip map is in clip-id byte order, so the first of equal starts wins.
  for (const auto& [id, clip] : clips) {
    if (clip.kind != AnimationClip::AudioSegment || clip.ownerTrackId != activeAudioTrackId) continue;
    const double start = clip.timelineStart, end = clip.timelineStart + clip.length;
    if (!(clip.length > kMinimumClipLength) || !std::isfinite(start) || !std::isfinite(end)) continue;
    if (start <= time && time < end && (!best || start < best->timelineStart)) best = &clip;
  }
  return best;
}

void AnimationManager::SyncAudioToPlayback(bool restart) {
  if (!playing) return;
  const AnimationClip* found = FindActiveAudioClip(currentTime);
  if (!found) {
    StopAudioPlayback();
    return;
  }
  const AnimationClip clip = *found;
  ClipAudioState& state = AudioState();
  if (!state.player) state.player = std::make_unique<AudioPlayer>();
  state.player->SetMuted(audioMuted);

  const bool ranBackwards = state.lastSyncedTime >= 0.0 && state.lastSyncedTime > currentTime + kBackwardsTolerance;
  // A start that failed is not tried again at every tick for the same clip
  // and range (its failure forgot the last played clip, so it would count as
  // a new one); a restart, a seek or a loop tries again.
  if (!restart && !ranBackwards && clip.clipId == state.failedClipId && !RangeDiffers(clip, state.failedRange)) {
    state.lastSyncedTime = currentTime;
    return;
  }
  const bool clipChanged = clip.clipId != state.lastPlayedClipId;
  const bool rangeChanged = clipChanged || RangeDiffers(clip, state.lastPlayedRange);
  const bool silent = !state.player->IsPlaying();
  bool mustStart = restart || clipChanged || ranBackwards || silent;
  if (!mustStart && rangeChanged) {
    const std::uint64_t now = GetTickCount64();
    mustStart = state.lastSyncTick == 0 || now - state.lastSyncTick >= kRangeRestartMs;
  }
  if (!mustStart) {
    state.lastSyncedTime = currentTime;
    return;
  }
  const ON_wString file = ResolveAudioClipFile(clip);
  if (!file.IsEmpty() &&
      state.player->Play(file.Array(), clip.sourceIn, clip.sourceOut, clip.timelineStart, clip.length, currentTime)) {
    state.lastPlayedClipId = clip.clipId;
    CopyRange(clip, state.lastPlayedRange);
    state.lastSyncedTime = currentTime;
    state.lastSyncTick = GetTickCount64();
    state.failedClipId = ON_nil_uuid;
    return;
  }
  StopAudioPlayback();
  state.failedClipId = clip.clipId;
  CopyRange(clip, state.failedRange);
  state.lastSyncedTime = currentTime;
}

void AnimationManager::StopAudioPlayback() {
  if (!audioState) return;
  ClipAudioState& state = *audioState;
  if (state.player) state.player->Stop();
  state.lastPlayedClipId = ON_nil_uuid;
  std::fill(std::begin(state.lastPlayedRange), std::end(state.lastPlayedRange), 0.0);
  state.lastSyncedTime = -1.0;
  state.lastSyncTick = 0;
  state.pausedByHold = false;
}

void AnimationManager::PauseAudioPlayback() {
  if (!audioState) return;
  if (audioState->player) audioState->player->Pause();
  audioState->pausedByHold = false;
}

void AnimationManager::FollowPlaybackHoldWithAudio() {
  if (!audioState) return;
  ClipAudioState& state = *audioState;
  if (state.pausedByHold && !playbackHeld) {
    state.pausedByHold = false;
    SyncAudioToPlayback(true);
  }
  if (playbackHeld && state.player && !state.pausedByHold) {
    state.player->Pause();
    state.pausedByHold = true;
  }
}
