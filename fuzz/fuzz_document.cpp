// libFuzzer target: the host's document reader on arbitrary bytes, with the
// plug-in loaded, so that its document hooks read and write its chunk. Any
// input must give a document or a reason, never a crash; a document that was
// read writes again, and what it writes, read back once that document has
// closed (as a file opened again, with the same object ids), writes the same
// bytes. That holds for data the plug-in cannot read too (an animation block
// of a later version, a damaged one): it writes such data back as it was
// stored.
//
// A document accepted writes back every record it held, whatever the minor
// versions of its counted tables: each table's records, walked here from its
// count by the layout of the newest minor version this reader knows, fill
// its chunk exactly (nothing was left unread, to be dropped by the Save, as
// a newer version's fields cannot be told from records past a count too
// low), and the document written back holds as many (both read and written
// without the plug-in, whose hooks may change the document as it opens).
//
// The plug-in's unkeyed changes hold the same promise: once the opened
// document is the active one and its changes stand again (as at the end of
// the Open command), every change read for an object the animation poses is
// the one the next Save writes; a change the reader took and the Open could
// not give back would leave the document without it.
//
// What the animation block holds once read is what its writers store: every
// keyframe at a time of the time line, every key's scale a factor a key
// keeps, every track's scale a size above the zero length, every track's
// frame unit, at right angles and right-handed.
//
// Every top-level chunk carries a CRC, which a mutation almost always breaks; each input is read a second time with its CRCs made right,
// so that changed counts and records reach the tables' readers.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "animation/AnimationManager.h"
#include "animation/AnimationTrack.h"
#include "animation/UserChangePart.h"
#include "common/TransformMath.h"
#include "doc_file.h"
#include "plugin/OpenedUserChanges.h"
#include "plugin/TamsorinPlugIn.h"
#include "rhinoSdk.h"

namespace {

const std::vector<CRhinoPlugIn*>& PlugIns() {
  static const std::vector<CRhinoPlugIn*> plugIns = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    if (!TamsorinPlugIn().OnLoadPlugIn()) __builtin_trap();
    return std::vector<CRhinoPlugIn*>{&TamsorinPlugIn()};
  }();
  return plugIns;
}

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kChunkHeaderBytes = 12;
constexpr std::uint32_t kCrcBit = 0x8000u;
constexpr std::uint32_t kLayers = 0x40008103u, kGroups = 0x40008104u, kDocStrings = 0x40008105u, kObjects = 0x40008106u,
                        kDefinitions = 0x4000810Au, kHistory = 0x4000810Bu, kCaptives = 0x4000810Cu;

template <class U>
U Load(const std::uint8_t* p) {
  U v = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) v = (U)(v | ((U)p[i] << (8 * i)));
  return v;
}

// A top-level chunk: its typecode and its content without the CRC.
struct Chunk {
  std::uint32_t typecode = 0;
  std::size_t at = 0;  // the header
  std::size_t content = 0;
  std::size_t length = 0;
};

std::vector<Chunk> TopLevelChunks(const std::uint8_t* data, std::size_t size) {
  std::vector<Chunk> chunks;
  for (std::size_t at = kHeaderBytes; size - at >= kChunkHeaderBytes;) {
    Chunk c;
    c.typecode = Load<std::uint32_t>(data + at);
    const std::uint64_t stored = Load<std::uint64_t>(data + at + 4);
    const std::uint64_t crcBytes = (c.typecode & kCrcBit) ? 4 : 0;
    if (stored < crcBytes || stored > size - at - kChunkHeaderBytes) break;
    c.at = at;
    c.content = at + kChunkHeaderBytes;
    c.length = (std::size_t)(stored - crcBytes);
    chunks.push_back(c);
    at = c.content + (std::size_t)stored;
  }
  return chunks;
}

// The input with the CRC of each top-level chunk that has one recomputed.
std::vector<unsigned char> WithRightCrcs(const std::uint8_t* data, std::size_t size) {
  std::vector<unsigned char> bytes(data, data + size);
  if (size < kHeaderBytes) return bytes;
  for (const Chunk& c : TopLevelChunks(data, size)) {
    if (!(c.typecode & kCrcBit)) continue;
    const ON__UINT32 crc = ON_CRC32(0, c.length, bytes.data() + c.content);
    for (std::size_t i = 0; i < 4; ++i) bytes[c.content + c.length + i] = (unsigned char)(crc >> (8 * i));
  }
  return bytes;
}

// Walks a table's records by their stored layout.
class Walk {
 public:
  Walk(const std::uint8_t* data, std::size_t from, std::size_t end) : m_data(data), m_at(from), m_end(end) {}
  bool Skip(std::uint64_t bytes) {
    if (!m_ok || bytes > m_end - m_at) return m_ok = false;
    m_at += (std::size_t)bytes;
    return true;
  }
  std::int32_t Int() {
    const std::size_t at = m_at;
    return Skip(4) ? Load<std::int32_t>(m_data + at) : -1;
  }
  std::int32_t Count() {
    const std::int32_t count = Int();
    if (count < 0) m_ok = false;
    return m_ok ? count : 0;
  }
  void String() { Skip(2 * (std::uint64_t)Count()); }  // UTF-16 units
  void NestedChunk() {
    const std::size_t at = m_at;
    if (Skip(kChunkHeaderBytes)) Skip(Load<std::uint64_t>(m_data + at + 4));
  }
  bool Ok() const { return m_ok; }
  bool AtEnd() const { return m_ok && m_at == m_end; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_at, m_end;
  bool m_ok = true;
};

// The newest minor version of each counted table this reader writes.
int NewestMinor(std::uint32_t typecode) { return typecode == kLayers ? 2 : 0; }

// Walks the records a table's count names; true when they fill the table exactly.
bool RecordsFillTheTable(const std::uint8_t* data, const Chunk& c, int minor) {
  Walk w(data, c.content + 8, c.content + c.length);  // past the two version ints
  const std::int32_t count = w.Count();
  if (c.typecode == kLayers) w.Skip(4);  // the current layer
  for (std::int32_t i = 0; i < count && w.Ok(); ++i) {
    switch (c.typecode) {
      case kLayers:
        w.String();
        w.Skip(16 + 4 + 1 + 1);
        break;
      case kGroups:
        w.String();
        w.Skip(1);
        break;
      case kDocStrings:
        w.String();
        w.String();
        break;
      case kDefinitions: {
        w.String();
        w.Skip(16);
        const std::int32_t geometry = w.Count();
        for (std::int32_t k = 0; k < geometry && w.Ok(); ++k) w.NestedChunk();
        break;
      }
      case kCaptives:
        w.Skip(32);
        w.NestedChunk();
        break;
      default:  // objects, history records: one chunk each
        w.NestedChunk();
    }
  }
  if (c.typecode == kLayers && minor >= 1)
    for (std::int32_t i = 0; i < count && w.Ok(); ++i) {
      w.Skip(16);
      const std::int32_t strings = w.Count();
      for (std::int32_t k = 0; k < strings && w.Ok(); ++k) {
        w.String();
        w.String();
      }
      if (minor >= 2) w.Skip(1);
    }
  return w.AtEnd();
}

// The count of each counted table of a document, by typecode, with its minor version.
std::map<std::uint32_t, std::pair<std::int32_t, int>> TableCounts(const std::uint8_t* data, std::size_t size) {
  std::map<std::uint32_t, std::pair<std::int32_t, int>> counts;
  for (const Chunk& c : TopLevelChunks(data, size)) {
    const bool counted = c.typecode == kLayers || c.typecode == kGroups || c.typecode == kDocStrings ||
                         c.typecode == kObjects || c.typecode == kDefinitions || c.typecode == kHistory ||
                         c.typecode == kCaptives;
    if (counted && c.length >= 12)
      counts[c.typecode] = {Load<std::int32_t>(data + c.content + 8), Load<std::int32_t>(data + c.content + 4)};
  }
  return counts;
}

// The changes the plug-in would store for the document now, read back.
UuidMap<UserChange> StoredChanges(const CRhinoDoc& doc) {
  UuidMap<UserChange> changes;
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  if (!vorlane::plugin::WriteUserChanges(doc, out)) __builtin_trap();
  const std::vector<unsigned char> bytes = out.ReleaseBuffer();
  if (bytes.empty()) return changes;
  ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
  if (!ReadUserChangePart(in, changes)) __builtin_trap();  // what the plug-in writes, it reads
  return changes;
}

void CheckChangesStandAgain(const CRhinoDoc& doc) {
  const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!manager || RhinoApp().ActiveDoc() != &doc || !vorlane::plugin::UserChangesWait(doc)) return;
  const UuidMap<UserChange> read = StoredChanges(doc);
  vorlane::plugin::StandOpenedUserChangesAgain();
  const UuidMap<UserChange> kept = StoredChanges(doc);
  const StandingRecord& standing = manager->Pass().Standing();
  for (const auto& [id, change] : read) {
    if (!standing.AppliedTo(id) && !standing.PosedByShape(id)) continue;
    const auto found = kept.find(id);
    if (found == kept.end() || !(found->second.xform == change.xform)) __builtin_trap();
  }
}

void CheckStoredScalesAndFrames() {
  const AnimationManager* manager = TamsorinPlugIn().GetAnimationManager();
  if (!manager) return;
  for (const AnimationManager::TrackListEntry& entry : manager->GetTrackList()) {
    const AnimationTrack& track = *entry.track;
    for (const AnimationKeyframe& key : track.Keyframes())
      if (!std::isfinite(key.GetTime()) || (key.HasScale() && !IsStoredScaleFactor(key.Scale()))) __builtin_trap();
    for (const QuaternionKeyframe& key : track.QuaternionKeys())
      if (!IsStoredScaleFactor(key.scale)) __builtin_trap();
    if (track.HasScale())
      for (int i = 0; i < 3; ++i)
        if (!(std::isfinite(track.GetScale()[i]) && track.GetScale()[i] > kTransformZeroLength)) __builtin_trap();
    if (track.HasFramePlane() && !IsRigidFrame(track.FramePlane())) __builtin_trap();
  }
}

void CheckPromise(const std::uint8_t* data, std::size_t size) {
  const std::vector<CRhinoPlugIn*>& plugIns = PlugIns();
  RhinoApp().TakeCommandLineHistory();
  std::wstring reason;
  std::unique_ptr<CRhinoDoc> doc = vorlane::host::ReadDocumentBuffer(data, size, plugIns, reason);
  if (!doc) {
    if (reason.empty()) __builtin_trap();
    return;
  }
  CheckStoredScalesAndFrames();
  CheckChangesStandAgain(*doc);
  std::vector<unsigned char> first, second;
  if (!vorlane::host::WriteDocumentBuffer(*doc, plugIns, first, reason)) __builtin_trap();
  doc.reset();
  std::unique_ptr<CRhinoDoc> again = vorlane::host::ReadDocumentBuffer(first.data(), first.size(), plugIns, reason);
  if (!again || !vorlane::host::WriteDocumentBuffer(*again, plugIns, second, reason) || second != first)
    __builtin_trap();

  // The host's own tables, read and written without the plug-in, whose
  // hooks may change the document as it opens.
  vorlane::host::KeptRecords kept;
  std::unique_ptr<CRhinoDoc> alone = vorlane::host::ReadDocumentBuffer(data, size, {}, reason, &kept);
  std::vector<unsigned char> hostOnly;
  if (!alone || !vorlane::host::WriteDocumentBuffer(*alone, {}, hostOnly, reason, &kept)) __builtin_trap();
  const auto written = TableCounts(hostOnly.data(), hostOnly.size());
  const auto stored = TableCounts(data, size);
  for (const Chunk& c : TopLevelChunks(data, size)) {
    const auto table = stored.find(c.typecode);
    if (table == stored.end()) continue;
    if (!RecordsFillTheTable(data, c, std::min(table->second.second, NewestMinor(c.typecode)))) __builtin_trap();
    const auto out = written.find(c.typecode);
    if (out == written.end() || out->second.first != table->second.first) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckPromise(data, size);
  const std::vector<unsigned char> fixed = WithRightCrcs(data, size);
  if (size > 0 && std::memcmp(fixed.data(), data, size) != 0) CheckPromise(fixed.data(), fixed.size());
  return 0;
}
