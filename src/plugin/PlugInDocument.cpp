// The plug-in's document chunk: one anonymous chunk (version 3.0, or 4.0
// while it holds the user's unkeyed changes) holding the animation block, the
// kinematic constraint part, the JX mechanism part and, only while some object
// holds one, the part of the user's unkeyed changes. The major version says
// which parts follow: 1 animation only, 2 animation and constraints, 3 all
// three engines, 4 or more the unkeyed changes too; a chunk is written at the
// least version that holds what it writes, so a document without a change is
// stored as before the changes were. Each engine part is taken by its
// reader only when the reader recognises it as its own, wherever it stands
// after the block; what no reader took is kept and written back
// (UnreadDocumentParts.h).
#include <algorithm>
#include <array>
#include <memory>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "on_archive.h"
#include "plugin/OpenedUserChanges.h"
#include "plugin/TamsorinPlugIn.h"
#include "plugin/UnreadDocumentParts.h"
#include "rh_doc.h"

namespace {

// The newest major version this code reads, and the least it writes.
constexpr int kChunkMajorVersion = 4;
constexpr int kChunkLeastMajorVersion = 3;
constexpr int kChunkMinorVersion = 0;

// The major version a chunk needs for the engine parts it writes: part i
// (0 the constraints) needs i + 2, so only the parts past the least version
// are asked whether they write anything.
int WrittenMajorVersion(const CRhinoDoc& doc, const vorlane::plugin::UnreadParts* unread) {
  using namespace vorlane::plugin;
  int major = kChunkLeastMajorVersion;
  for (int i = kChunkLeastMajorVersion - 1; i < kEnginePartCount; ++i) {
    bool holds = false;
    if (unread && unread->KeepsEnginePart(doc, i)) {
      holds = true;
    } else if (!(unread && unread->InsideKeptPart(doc, i))) {
      holds = !EngineForm(doc, i).empty();
    }
    if (holds) major = std::max(major, i + 2);
  }
  return major;
}

int TrackCount(const AnimationManager& manager) {
  std::vector<AnimationManager::TrackListEntry> list;
  manager.GetTrackList(list);
  return static_cast<int>(list.size());
}

const wchar_t* OkText(bool ok) { return ok ? L"ok" : L"failed"; }

}  // namespace

bool CTamsorinPlugIn::CallWriteDocument(const CRhinoFileWriteOptions&) {
  if (!m_animationManager) return false;
  VORLANE_DIAG_PRINT(Diag::PluginLog, L"CallWriteDocument: tracks=%d, will %s chunk.\n",
                     TrackCount(*m_animationManager), L"write");
  return true;
}

bool CTamsorinPlugIn::WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions&) {
  using namespace vorlane::plugin;
  AnimationManager* manager = m_animationManager.get();
  if (!manager) return true;
  const bool log = DiagOn(Diag::PluginLog);
  if (log) RhinoApp().Print(L"WriteDocument: preparing to write %d track(s)\n", TrackCount(*manager));
  TellReplacedUnreadParts(doc, *manager);
  const UnreadParts* unread = FindUnreadParts(doc);
  if (unread && unread->KeepsChunk(doc, *manager)) {
    const bool ok = archive.WriteByte(unread->chunk.size(), unread->chunk.data());
    if (!ok || log) RhinoApp().Print(L"WriteDocument: write %s\n", ok ? L"succeeded" : L"failed");
    return ok;
  }
  const bool extra = unread && !unread->extra.empty();
  const int major = WrittenMajorVersion(doc, unread);
  const bool laterKept = extra && unread->extraMajor > major;
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, laterKept ? unread->extraMajor : major,
                                  laterKept ? unread->extraMinor : kChunkMinorVersion)) {
    RhinoApp().Print(L"WriteDocument: failed to open archive chunk\n");
    return false;
  }
  // Every part is attempted, also after an earlier one failed.
  bool ok = manager->WriteAnimationBlock(archive, true);
  for (int i = 0; i < kEnginePartCount; ++i) {
    if (unread && unread->KeepsEnginePart(doc, i))
      ok = archive.WriteByte(unread->engine[i].size(), unread->engine[i].data()) && ok;
    else if (unread && unread->InsideKeptPart(doc, i))
      continue;
    else
      ok = EnginePartAt(i).write(doc, archive) && ok;
  }
  if (extra) ok = archive.WriteByte(unread->extra.size(), unread->extra.data()) && ok;
  archive.EndWrite3dmChunk();
  if (!ok || log) RhinoApp().Print(L"WriteDocument: write %s\n", ok ? L"succeeded" : L"failed");
  return ok;
}

namespace {

// The bytes [from, to) of the stored data.
std::vector<unsigned char> Slice(const std::vector<unsigned char>& data, size_t from, size_t to) {
  return std::vector<unsigned char>(data.begin() + static_cast<std::ptrdiff_t>(from),
                                    data.begin() + static_cast<std::ptrdiff_t>(to));
}

// A reader of the stored bytes [from, to), with the versions of the archive they came in.
std::unique_ptr<ON_Read3dmBufferArchive> ReaderOf(const std::vector<unsigned char>& data, size_t from, size_t to,
                                                  const ON_BinaryArchive& like) {
  return std::make_unique<ON_Read3dmBufferArchive>(to - from, data.data() + from, false, like.Archive3dmVersion(),
                                                   like.ArchiveOpenNURBSVersion());
}

// Where the chunk that starts at `from` ends, within `to`: past its header,
// its stored length and what follows. False, with `to`, when no whole chunk
// starts there.
bool PartEnd(const std::vector<unsigned char>& data, size_t from, size_t to, const ON_BinaryArchive& like,
             size_t& end) {
  unsigned int typecode = 0;
  ON__INT64 length = 0;
  constexpr size_t kHeaderBytes = 12;  // typecode and length
  end = to;
  if (to - from < kHeaderBytes || !ReaderOf(data, from, to, like)->PeekAt3dmChunkType(&typecode, &length) ||
      length < 0 || (ON__UINT64)length > to - from - kHeaderBytes)
    return false;
  end = from + kHeaderBytes + static_cast<size_t>(length);
  return true;
}

// Whether the animation block read from the data ends at `at`: there the
// chunk ends or a part's header begins (every part the plug-in writes is an
// anonymous chunk), or the bytes left are too few to hold a part's header (a
// damaged part, kept as it is). The block has no length of its own; a count
// that does not fit its records (a list stored as empty, or as one record
// more) leaves the read elsewhere, and what it read there is not the block.
bool EndsWherePartsBegin(const std::vector<unsigned char>& data, size_t at, size_t chunkEnd) {
  constexpr size_t kHeaderBytes = 12;
  if (at >= chunkEnd || chunkEnd - at < kHeaderBytes) return true;
  ON__UINT32 typecode = 0;  // stored little-endian
  for (int i = 3; i >= 0; --i) typecode = (typecode << 8) | data[at + static_cast<size_t>(i)];
  return typecode == TCODE_ANONYMOUS_CHUNK;
}

// One part after the animation block, as stored: [from, to) of the data.
// A part that is not a whole chunk runs to the end of the data.
struct StoredPart {
  size_t from = 0;
  size_t to = 0;
  bool whole = false;
  bool taken = false;     // read as the engine part of its reader
  bool accepted = false;  // some reader accepts it as its own
};

// Reads the engine parts of a chunk of the major version from the parts
// stored in [at, chunkEnd) of the data. Each engine part the version holds
// takes the first stored part its reader accepts; the readers refuse what is
// not their own, so a part is never read as another. Of the parts no reader
// took, those every reader refused go, in their stored order, into the
// places of the engine parts that found none (a refused part stays in its
// own place); the rest (a part a reader accepts but another copy of which
// was taken, or that the version does not hold, and the refused parts left
// over) go after the last engine part. So a Save followed by an Open gives
// each engine part the same stored part again. A part that runs to the end of
// the data takes a place only where nothing is written after it (no later
// engine part was read, no part goes after the last), as it holds what
// follows it. Returns how many stored parts went after the last
// engine part.
int ReadEngineParts(CRhinoDoc& doc, const std::vector<unsigned char>& data, size_t at, size_t chunkEnd,
                    const ON_BinaryArchive& like, int major, vorlane::plugin::UnreadParts& unread,
                    std::array<bool, vorlane::plugin::kEnginePartCount>& partOk) {
  using namespace vorlane::plugin;
  std::vector<StoredPart> parts;
  while (at < chunkEnd) {
    StoredPart part;
    part.from = at;
    part.whole = PartEnd(data, at, chunkEnd, like, part.to);
    parts.push_back(part);
    at = part.to;
  }
  auto readPart = [&](int engine, const StoredPart& part) {
    return EnginePartAt(engine).read(doc, *ReaderOf(data, part.from, part.to, like));
  };
  const int slotCount = std::clamp(major - 1, 0, kEnginePartCount);
  std::array<bool, kEnginePartCount> read;
  read.fill(false);
  for (int i = 0; i < kEnginePartCount; ++i) {
    // Every part is offered, so that a copy after the one taken is known as
    // one; the part taken is read again last, as each read replaces the last.
    StoredPart* first = nullptr;
    for (StoredPart& part : parts) {
      if (!part.whole || part.taken || !readPart(i, part)) continue;
      part.accepted = true;
      if (!first) first = &part;
    }
    read[i] = i < slotCount && first && readPart(i, *first);
    if (read[i])
      first->taken = true;
    else
      EnginePartAt(i).clear(doc);
  }
  std::vector<const StoredPart*> refused, extra;
  for (const StoredPart& part : parts)
    if (!part.taken) (part.accepted ? extra : refused).push_back(&part);
  size_t next = 0;
  for (int i = 0; i < slotCount && next < refused.size(); ++i) {
    if (read[i]) continue;
    const StoredPart& part = *refused[next];
    if (!part.whole) {
      // Nothing may be written after it: a later place with nothing after
      // it may take it (the last engine part's, when only earlier ones were read).
      bool writtenAfter = !extra.empty();
      for (int j = i + 1; j < slotCount; ++j) writtenAfter = writtenAfter || read[j];
      if (writtenAfter) continue;
      unread.runsToEnd = i;
    }
    unread.engine[i] = Slice(data, part.from, part.to);
    partOk[i] = false;
    ++next;
    if (unread.runsToEnd == i) break;
  }
  extra.insert(extra.end(), refused.begin() + static_cast<std::ptrdiff_t>(next), refused.end());
  // A part that runs to the end stays last.
  std::stable_partition(extra.begin(), extra.end(), [](const StoredPart* part) { return part->whole; });
  for (const StoredPart* part : extra)
    unread.extra.insert(unread.extra.end(), data.begin() + static_cast<std::ptrdiff_t>(part->from),
                        data.begin() + static_cast<std::ptrdiff_t>(part->to));
  return static_cast<int>(extra.size());
}

}  // namespace

void CTamsorinPlugIn::ForgetActiveAnimation(CRhinoDoc& doc) {
  using namespace vorlane::plugin;
  AnimationManager* manager = m_animationManager.get();
  if (!manager || RhinoApp().ActiveDoc() != &doc) return;
  ForgetUnreadParts(doc);
  ResetToNewDocument(*manager);
  for (int i = 0; i < kEnginePartCount; ++i) EnginePartAt(i).clear(doc);
  RefreshTimeline();
}

// The stored data is read into memory first, so that what a part refuses can
// be kept as it was stored (see UnreadDocumentParts.h).
bool CTamsorinPlugIn::ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions&) {
  using namespace vorlane::plugin;
  AnimationManager* manager = m_animationManager.get();
  if (!manager) return true;
  const bool log = DiagOn(Diag::PluginLog);
  if (log) RhinoApp().Print(L"ReadDocument: looking for animation chunk\n");
  ForgetUnreadParts(doc);
  auto clearAll = [&] {
    ResetToNewDocument(*manager);
    for (int i = 0; i < kEnginePartCount; ++i) EnginePartAt(i).clear(doc);
  };

  std::vector<unsigned char> data(static_cast<size_t>(archive.BytesLeftInChunk()));
  if (data.empty() || !archive.ReadByte(data.size(), data.data())) {
    if (log) RhinoApp().Print(L"ReadDocument: no chunk found, clearing tracks\n");
    clearAll();
    RefreshTimeline();
    return true;
  }

  const std::unique_ptr<ON_Read3dmBufferArchive> reader = ReaderOf(data, 0, data.size(), archive);
  ON_BinaryArchive& in = *reader;
  int major = 0, minor = 0;
  // Bytes that hold no whole chunk are a damaged chunk (read as version 0.0),
  // not a model without one.
  if (!in.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor)) major = minor = 0;
  const size_t chunkEnd = static_cast<size_t>(in.CurrentPosition() + in.BytesLeftInChunk());
  UnreadParts unread;
  // Where the block ends is known before the manager takes it: a block
  // refused once taken would leave this document's objects put to its rests
  // by the reset that clears it.
  bool animationOk = major >= 1;
  if (animationOk) {
    const std::unique_ptr<ON_Read3dmBufferArchive> probe = ReaderOf(data, 0, data.size(), archive);
    int probeMajor = 0, probeMinor = 0;
    if (probe->BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &probeMajor, &probeMinor) && AnimationBlockReads(*probe) &&
        !EndsWherePartsBegin(data, static_cast<size_t>(probe->CurrentPosition()), chunkEnd)) {
      RhinoApp().Print(L"[TMN] Animation block: its records do not end where the parts after it begin.\n");
      animationOk = false;
    }
  }
  animationOk = animationOk && manager->ReadAnimationBlock(in, false);
  std::array<bool, kEnginePartCount> partOk;
  partOk.fill(true);
  int extraCount = 0;
  if (!animationOk) {
    unread.chunk = std::move(data);
  } else {
    extraCount =
        ReadEngineParts(doc, data, static_cast<size_t>(in.CurrentPosition()), chunkEnd, archive, major, unread, partOk);
    unread.extraMajor = major > kChunkMajorVersion ? major : kChunkLeastMajorVersion;
    unread.extraMinor = major > kChunkMajorVersion ? minor : kChunkMinorVersion;
  }
  const bool constraintsOk = partOk[0], jxOk = partOk[1], changesOk = partOk[2];

  if (log) {
    RhinoApp().Print(L"ReadDocument: chunk version %d.%d, animation=%s, constraints=%s, jx=%s\n", major, minor,
                     OkText(animationOk), OkText(constraintsOk), OkText(jxOk));
  } else if (!animationOk) {
    RhinoApp().Print(L"ReadDocument: failed to load animation data (version %d.%d). Tracks cleared.\n", major, minor);
  } else if (!constraintsOk) {
    RhinoApp().Print(L"ReadDocument: constraints data invalid (version %d.%d). Tracks kept, constraints cleared.\n",
                     major, minor);
  } else if (!jxOk) {
    RhinoApp().Print(
        L"ReadDocument: JX constraints data invalid (version %d.%d). Tracks kept, JX constraints cleared.\n", major,
        minor);
  } else if (!changesOk) {
    RhinoApp().Print(
        L"ReadDocument: unkeyed changes data invalid (version %d.%d). Tracks kept, unkeyed changes cleared.\n", major,
        minor);
  }

  if (extraCount > 0)
    RhinoApp().Print(L"ReadDocument: %d part(s) not read (version %d.%d). Kept as stored for the next save.\n",
                     extraCount, major, minor);

  if (animationOk) {
    if (log) RhinoApp().Print(L"ReadDocument: loaded %d track(s)\n", TrackCount(*manager));
    manager->SwitchProxyCacheOnForProxiedPaths(doc);
    if (changesOk && TrackCount(*manager) > 0) PoseWhenActive(doc);
  } else {
    clearAll();
  }
  KeepUnreadParts(doc, std::move(unread));
  RefreshTimeline();
  return animationOk;
}
