// The plug-in's document chunk: one anonymous chunk (version 3.0) holding the
// animation block, the kinematic constraint part and the JX mechanism part.
// The major version says which parts follow: 1 animation only, 2 animation
// and constraints, 3 or more all three. What could not be read is kept and
// written back (UnreadDocumentParts.h).
#include <array>
#include <memory>

#include "animation/AnimationBlock.h"
#include "animation/AnimationManager.h"
#include "on_archive.h"
#include "plugin/TamsorinPlugIn.h"
#include "plugin/UnreadDocumentParts.h"
#include "rh_doc.h"

namespace {

constexpr int kChunkMajorVersion = 3;
constexpr int kChunkMinorVersion = 0;

int TrackCount(const AnimationManager& manager) {
  std::vector<AnimationManager::TrackListEntry> list;
  manager.GetTrackList(list);
  return static_cast<int>(list.size());
}

const wchar_t* OkText(bool ok) { return ok ? L"ok" : L"failed"; }

}  // namespace

bool CTamsorinPlugIn::CallWriteDocument(const CRhinoFileWriteOptions&) {
  if (!m_animationManager) return false;
  if (IsPluginLogEnabled())
    RhinoApp().Print(L"CallWriteDocument: tracks=%d, will %s chunk.\n", TrackCount(*m_animationManager), L"write");
  return true;
}

bool CTamsorinPlugIn::WriteDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileWriteOptions&) {
  using namespace vorlane::plugin;
  AnimationManager* manager = m_animationManager.get();
  if (!manager) return true;
  const bool log = IsPluginLogEnabled();
  if (log) RhinoApp().Print(L"WriteDocument: preparing to write %d track(s)\n", TrackCount(*manager));
  TellReplacedUnreadParts(doc, *manager);
  const UnreadParts* unread = FindUnreadParts(doc);
  if (unread && unread->KeepsChunk(doc, *manager)) {
    const bool ok = archive.WriteByte(unread->chunk.size(), unread->chunk.data());
    if (!ok || log) RhinoApp().Print(L"WriteDocument: write %s\n", ok ? L"succeeded" : L"failed");
    return ok;
  }
  const bool later = unread && !unread->later.empty();
  if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, later ? unread->laterMajor : kChunkMajorVersion,
                                  later ? unread->laterMinor : kChunkMinorVersion)) {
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
  if (later) ok = archive.WriteByte(unread->later.size(), unread->later.data()) && ok;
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

}  // namespace

// The stored data is read into memory first, so that what a part refuses can
// be kept as it was stored (see UnreadDocumentParts.h).
bool CTamsorinPlugIn::ReadDocument(CRhinoDoc& doc, ON_BinaryArchive& archive, const CRhinoFileReadOptions&) {
  using namespace vorlane::plugin;
  AnimationManager* manager = m_animationManager.get();
  if (!manager) return true;
  const bool log = IsPluginLogEnabled();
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
  const bool animationOk = major >= 1 && manager->ReadAnimationBlock(in, false);
  std::array<bool, kEnginePartCount> partOk;
  partOk.fill(true);
  if (!animationOk) {
    unread.chunk = std::move(data);
  } else {
    // Each engine part is a chunk of its own: it is read from its own bytes,
    // so a part that fails leaves the next one where it is.
    size_t at = static_cast<size_t>(in.CurrentPosition());
    for (int i = 0; i < kEnginePartCount; ++i) {
      if (major < 2 + i) {
        EnginePartAt(i).clear(doc);
        continue;
      }
      size_t end = chunkEnd;
      const bool whole = PartEnd(data, at, chunkEnd, archive, end);
      partOk[i] = EnginePartAt(i).read(doc, *ReaderOf(data, at, end, archive));
      if (!partOk[i]) {
        EnginePartAt(i).clear(doc);
        unread.engine[i] = Slice(data, at, end);
        if (!whole && end > at) unread.runsToEnd = i;
      }
      at = end;
    }
    if (major > kChunkMajorVersion && at < chunkEnd) {
      unread.later = Slice(data, at, chunkEnd);
      unread.laterMajor = major;
      unread.laterMinor = minor;
    }
  }
  const bool constraintsOk = partOk[0], jxOk = partOk[1];

  if (log) {
    RhinoApp().Print(L"ReadDocument: chunk version %d.%d, animation=%s, constraints=%s, jx=%s\n", major, minor,
                     OkText(animationOk), OkText(constraintsOk), OkText(jxOk));
  } else if (!animationOk) {
    RhinoApp().Print(L"ReadDocument: failed to load animation data (version %d.%d). Tracks cleared.\n", major, minor);
  } else if (!constraintsOk) {
    RhinoApp().Print(L"ReadDocument: constraints data invalid (version %d.%d). Tracks kept, constraints cleared.\n",
                     major, minor);
  } else if (!jxOk) {
    RhinoApp().Print(L"ReadDocument: JX constraints data invalid (version %d.%d). Tracks kept, JX constraints cleared.\n",
                     major, minor);
  }

  if (animationOk) {
    if (log) RhinoApp().Print(L"ReadDocument: loaded %d track(s)\n", TrackCount(*manager));
  } else {
    clearAll();
  }
  KeepUnreadParts(doc, std::move(unread));
  RefreshTimeline();
  return animationOk;
}
