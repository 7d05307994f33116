// libFuzzer target: the sequence of parts after the animation block in the
// plug-in's document chunk. The input is a small program that lays out the
// parts: sound constraint, JX and unkeyed-change parts (with records), copies of earlier
// parts, parts and raw bytes from the input, lengths changed by a few bytes,
// parts cut short, parts swapped, under a chunk major version from the input.
// The promise checked: after Open then Save, every stored part the readers
// did not take is in the saved chunk byte for byte;
// reopening the save gives the same records and saves the same bytes; a
// chunk whose block could not be read is saved as it was stored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "animation/AnimationManager.h"
#include "constraints/KinematicConstraints.h"
#include "document_part_promise.h"
#include "mechanisms/JXConstraints.h"
#include "animation/UserChangePart.h"
#include "on_archive.h"
#include "plugin/OpenedUserChanges.h"
#include "plugin/TamsorinPlugIn.h"
#include "rh_doc.h"

namespace {

using Bytes = std::vector<unsigned char>;

CTamsorinPlugIn& LoadedPlugIn() {
  static const bool loaded = [] {
    SilenceCommandLineOnce();
    return TamsorinPlugIn().OnLoadPlugIn();
  }();
  if (!loaded) __builtin_trap();
  return TamsorinPlugIn();
}

ON_UUID Id(unsigned int n) {
  ON_UUID id = ON_nil_uuid;
  id.Data1 = n;
  id.Data4[7] = 0x3C;
  return id;
}

// A constraint part holding a fixed record, and a JX part holding a pin,
// as their writers write them.
std::pair<Bytes, Bytes> SoundParts() {
  CRhinoDoc doc;
  KinematicConstraints::SetApplySuspended(doc, true);
  KinematicConstraints::GetOrCreateState(doc).fixeds.push_back({});
  KinematicConstraints::GetOrCreateState(doc).fixeds.back().id = Id(1);
  JXConstraintState& jx = JXConstraints::GetOrCreateState(doc);
  jx.pins.push_back({});
  jx.pins.back().id = Id(2);
  jx.pins.back().bodyA = Id(3);
  jx.pins.back().bodyB = Id(4);
  Bytes c = WrittenPart(doc, &KinematicConstraints::Write), j = WrittenPart(doc, &JXConstraints::Write);
  KinematicConstraints::ClearDocument(doc);
  JXConstraints::ClearDocument(doc);
  return {std::move(c), std::move(j)};
}

// A part of one unkeyed change, as its writer writes it.
Bytes SoundUserChangePart() {
  UuidMap<UserChange> changes;
  UserChange& change = changes[Id(5)];
  change.xform = ON_Xform::TranslationTransformation(0, 5, 0);
  change.pivot = ON_3dPoint(1, 2, 3);
  change.time = 0.5;
  change.transforms = 1;
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  if (!WriteUserChangePart(archive, changes)) __builtin_trap();
  return archive.ReleaseBuffer();
}

// Reads the input's program.
class Program {
 public:
  Program(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  unsigned Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  Bytes Take(std::size_t n) {
    n = std::min(n, m_size - m_at);
    Bytes out(m_data + m_at, m_data + m_at + n);
    m_at += n;
    return out;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

std::vector<Bytes> LaidOutParts(Program& program) {
  static const std::pair<Bytes, Bytes> sound = SoundParts();
  static const Bytes changes = SoundUserChangePart();
  std::vector<Bytes> parts;
  while (program.More() && parts.size() < 16) {
    switch (program.Byte() % 9) {
      case 0: parts.push_back(sound.first); break;
      case 1: parts.push_back(sound.second); break;
      case 2: {  // an anonymous chunk of the input's versions and content
        const int major = static_cast<int>(program.Byte() % 3), minor = static_cast<int>(program.Byte() % 8);
        const Bytes content = program.Take(program.Byte());
        ON_Write3dmBufferArchive archive(0, 0, 70, 0);
        archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, minor);
        archive.WriteByte(content.size(), content.data());
        archive.EndWrite3dmChunk();
        parts.push_back(archive.ReleaseBuffer());
        break;
      }
      case 3: parts.push_back(program.Take(program.Byte() % 32)); break;
      case 4:  // the last part's length off by a few bytes
        if (!parts.empty() && parts.back().size() >= 12) {
          ON__INT64 length = 0;
          std::memcpy(&length, parts.back().data() + 4, 8);
          length += static_cast<std::int8_t>(program.Byte()) % 8;
          std::memcpy(parts.back().data() + 4, &length, 8);
        }
        break;
      case 5:  // the last part cut short
        if (!parts.empty()) parts.back().resize(parts.back().size() - std::min<std::size_t>(parts.back().size(), program.Byte() % 16));
        break;
      case 6:
        if (!parts.empty()) parts.push_back(Bytes(parts[program.Byte() % parts.size()]));
        break;
      case 7:
        if (parts.size() >= 2) std::swap(parts[program.Byte() % parts.size()], parts[program.Byte() % parts.size()]);
        break;
      case 8: parts.push_back(changes); break;
    }
  }
  return parts;
}

// An empty animation block of the current version.
Bytes EmptyBlock() {
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.WriteInt(22);
  for (double v : {4.0, 30.0, 0.0}) archive.WriteDouble(v);
  archive.WriteBool(false), archive.WriteBool(false);
  for (int i = 0; i < 4; ++i) archive.WriteInt(0);
  return archive.ReleaseBuffer();
}

Bytes Chunk(int major, const std::vector<Bytes>& parts) {
  static const Bytes block = EmptyBlock();
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, major, 0);
  archive.WriteByte(block.size(), block.data());
  for (const Bytes& part : parts) archive.WriteByte(part.size(), part.data());
  archive.EndWrite3dmChunk();
  return archive.ReleaseBuffer();
}

// The stored parts as the chunk holds them: whole chunks one after the other,
// and what holds no whole chunk running to the end.
std::vector<Bytes> StoredParts(const Bytes& chunk) {
  const std::size_t blockBytes = EmptyBlock().size();
  std::vector<Bytes> parts;
  const std::size_t end = chunk.size() - 4;  // before the chunk's CRC
  for (std::size_t at = 12 + 8 + blockBytes; at < end;) {
    std::size_t to = end;
    ON__UINT64 length = 0;
    if (end - at >= 12) {
      std::memcpy(&length, chunk.data() + at + 4, 8);
      if (length <= end - at - 12) to = at + 12 + static_cast<std::size_t>(length);
    }
    parts.emplace_back(chunk.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin() + static_cast<std::ptrdiff_t>(to));
    at = to;
  }
  return parts;
}

bool Accepts(DocumentPartReader read, const Bytes& part) {
  CRhinoDoc scratch;
  const bool accepted = ReadPart(scratch, part, read);
  KinematicConstraints::ClearDocument(scratch);
  JXConstraints::ClearDocument(scratch);
  vorlane::plugin::ForgetUserChanges(scratch);
  return accepted;
}

// The stored parts of the chunk that no engine part takes, sorted: each
// engine part the chunk's major version holds takes the first part its
// reader accepts that an earlier engine part did not take.
std::vector<Bytes> PartsNotTaken(const Bytes& chunk) {
  std::int32_t major = 0;
  std::memcpy(&major, chunk.data() + 12, 4);
  std::vector<Bytes> parts = StoredParts(chunk);
  std::vector<bool> taken(parts.size(), false);
  const DocumentPartReader readers[] = {&KinematicConstraints::Read, &JXConstraints::Read,
                                        &vorlane::plugin::ReadUserChanges};
  for (int i = 0; i < 3 && i < major - 1; ++i)
    for (std::size_t p = 0; p < parts.size(); ++p)
      if (!taken[p] && Accepts(readers[i], parts[p])) {
        taken[p] = true;
        break;
      }
  std::vector<Bytes> left;
  for (std::size_t p = 0; p < parts.size(); ++p)
    if (!taken[p]) left.push_back(std::move(parts[p]));
  std::sort(left.begin(), left.end());
  return left;
}

struct Records {
  Bytes block, constraints, jx, changes;
  bool operator==(const Records&) const = default;
};

Records RecordsOf(CRhinoDoc& doc, AnimationManager& manager) {
  Records r;
  ON_Write3dmBufferArchive archive(0, 0, 70, 0);
  if (!manager.WriteAnimationBlock(archive, true)) __builtin_trap();
  r.block = archive.ReleaseBuffer();
  r.constraints = WrittenPart(doc, &KinematicConstraints::Write);
  r.jx = WrittenPart(doc, &JXConstraints::Write);
  r.changes = WrittenPart(doc, &vorlane::plugin::WriteUserChanges);
  return r;
}

Bytes Open(CTamsorinPlugIn& plugIn, CRhinoDoc& doc, const Bytes& stored, bool& read) {
  ON_Read3dmBufferArchive in(stored.size(), stored.data(), false, 70, 0);
  read = plugIn.ReadDocument(doc, in, CRhinoFileReadOptions());
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  if (!plugIn.WriteDocument(doc, out, CRhinoFileWriteOptions())) __builtin_trap();
  return out.ReleaseBuffer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CTamsorinPlugIn& plugIn = LoadedPlugIn();
  Program program(data, size);
  const int major = static_cast<int>(program.Byte() % 6);
  const Bytes stored = Chunk(major, LaidOutParts(program));

  CRhinoDoc doc;
  bool read = false;
  const Bytes saved = Open(plugIn, doc, stored, read);
  if (!read) {
    if (saved != stored) __builtin_trap();
    return 0;
  }

  // What no reader took is saved byte for byte.
  if (PartsNotTaken(saved) != PartsNotTaken(stored)) __builtin_trap();

  AnimationManager& manager = *plugIn.GetAnimationManager();
  const Records records = RecordsOf(doc, manager);
  CRhinoDoc again;
  const Bytes savedAgain = Open(plugIn, again, saved, read);
  if (!read || savedAgain != saved || !(RecordsOf(again, manager) == records)) __builtin_trap();
  return 0;
}
