// libFuzzer target: the plug-in's document chunk reader (the animation block
// of every format version 1 to 22, the constraint, JX and unkeyed-change parts) on arbitrary
// bytes. Any input must give a result without a crash. The promise checked:
// what the reader refuses, the writer writes back byte for byte; what it
// accepts keeps every key it stores for the tracks it makes, and the writer
// writes it (a refused constraint or JX part as it was stored); that chunk
// reads back, and written again gives the same bytes; the audio it keeps (the audio clips'
// paths and data ids, the bytes they reference) reads back equal, and every
// side-file name made from it stays inside the side-file folder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/ClipAudio.h"
#include "on_archive.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"

namespace {

CTamsorinPlugIn& LoadedPlugIn() {
  static const bool loaded = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return TamsorinPlugIn().OnLoadPlugIn();
  }();
  if (!loaded) __builtin_trap();
  return TamsorinPlugIn();
}

// The audio of the manager as a document keeps it: each audio clip's
// binding, and the record of every data id an audio clip references.
struct KeptAudio {
  std::vector<ON_wString> texts;
  std::vector<std::vector<unsigned char>> bytes;
  bool operator==(const KeptAudio&) const = default;
};

KeptAudio AudioOf(AnimationManager& manager) {
  KeptAudio kept;
  for (const auto& [id, clip] : manager.Clips()) {
    if (clip.kind != AnimationClip::AudioSegment) continue;
    kept.texts.push_back(ON_UuidToString(id) + L"|" + clip.audioSourcePath + L"|" + ON_UuidToString(clip.audioDataId));
    const auto record = manager.Audio().Embedded().find(clip.audioDataId);
    if (record == manager.Audio().Embedded().end()) continue;
    kept.texts.push_back(record->second.sourcePath + L"|" + record->second.extension);
    kept.bytes.push_back(record->second.bytes);
    // The side file's name: the folder, then a name without separators.
    const ON_wString folder(L"/side/");
    const ON_wString name = AudioSideFilePath(folder, record->first, record->second.extension.Array());
    const std::wstring rest = name.str().substr(folder.str().size());
    if (name.str().compare(0, folder.str().size(), folder.str()) != 0 ||
        rest.find_first_of(L"/\\") != std::wstring::npos || rest.find(L"..") != std::wstring::npos)
      __builtin_trap();
  }
  return kept;
}

// The keyframes and quaternion keys of the manager's tracks.
size_t KeyCount(const AnimationManager& manager) {
  std::vector<AnimationManager::TrackListEntry> tracks;
  manager.GetTrackList(tracks);
  size_t count = 0;
  for (const AnimationManager::TrackListEntry& e : tracks)
    count += e.track->Keyframes().size() + e.track->QuaternionKeys().size();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CTamsorinPlugIn& plugIn = LoadedPlugIn();
  RhinoApp().TakeCommandLineHistory();
  CRhinoDoc doc;
  ON_Read3dmBufferArchive archive(size, data, false, 70, 0);
  const bool read = plugIn.ReadDocument(doc, archive, CRhinoFileReadOptions());
  if (!read) {
    // What it could not read it writes back as it was stored.
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    const std::vector<unsigned char> stored(data, data + size);
    if (!plugIn.WriteDocument(doc, out, CRhinoFileWriteOptions()) || out.Bytes() != stored) __builtin_trap();
  } else {
    // Every key the block stores for a track it makes is kept.
    if (KeyCount(*plugIn.GetAnimationManager()) != LastReadBlockKeyCount(*plugIn.GetAnimationManager()))
      __builtin_trap();
    ON_Write3dmBufferArchive out(0, 0, 70, 0);
    if (!plugIn.WriteDocument(doc, out, CRhinoFileWriteOptions())) __builtin_trap();
    const KeptAudio audio = AudioOf(*plugIn.GetAnimationManager());
    ON_Read3dmBufferArchive again(out.SizeOfArchive(), out.Buffer(), false, 70, 0);
    if (!plugIn.ReadDocument(doc, again, CRhinoFileReadOptions())) __builtin_trap();
    if (!(AudioOf(*plugIn.GetAnimationManager()) == audio)) __builtin_trap();
    ON_Write3dmBufferArchive second(0, 0, 70, 0);
    if (!plugIn.WriteDocument(doc, second, CRhinoFileWriteOptions())) __builtin_trap();
    if (second.Bytes() != out.Bytes()) __builtin_trap();
  }
  return 0;
}
