// The host's document file: writer and reader (layout in doc_file.h).
#include "doc_file.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <set>

#include "host_session.h"
#include "rhinoSdk.h"
#include "win_files.h"

namespace vorlane::host {
namespace {

constexpr char kHeader[] = "VORLANE-HOST-DOC";
constexpr size_t kHeaderSize = 16;
static_assert(sizeof(kHeader) == kHeaderSize + 1, "the header is 16 bytes");
// Largest document file read; a larger one is refused before anything is read.
constexpr size_t kMaxDocumentBytes = size_t{1} << 30;

// The format's own version (in the version chunk) and the version every
// record chunk carries; a reader takes any minor version of a major it knows.
// Minor 2 adds the captives chunk after the history; it is written only by
// a document that holds captives, so the others keep their bytes (and stay
// readable by a host that reads 1.1), and read when it is there.
constexpr int kFormatMajor = 1;
constexpr int kFormatMinor = 1;
constexpr int kFormatCaptivesMinor = 2;
constexpr int kRecordMajor = 1;
constexpr int kRecordMinor = 0;
// The layer table's minor version 1 adds, after the layers, each layer's
// parent id and user strings; minor 2 adds after them whether the layer is
// deleted (written only by a document that has a deleted layer, so the
// others keep their bytes).
constexpr int kLayerRecordMinor = 1;
constexpr int kLayerDeletedMinor = 2;
// 1: the model's unit system follows the tolerance.
constexpr int kSettingsRecordMinor = 1;
constexpr int kArchive3dmVersion = 70;
constexpr unsigned int kArchiveOpenNurbsVersion = 0;

// Top-level chunks carry the CRC bit; the chunks nested in them are covered by it.
constexpr unsigned int kChunkVersion = 0x40008101u;
constexpr unsigned int kChunkSettings = 0x40008102u;
constexpr unsigned int kChunkLayers = 0x40008103u;
constexpr unsigned int kChunkGroups = 0x40008104u;
constexpr unsigned int kChunkDocStrings = 0x40008105u;
constexpr unsigned int kChunkObjects = 0x40008106u;
constexpr unsigned int kChunkObject = 0x40000107u;
constexpr unsigned int kChunkPlugIn = 0x40008108u;
constexpr unsigned int kChunkPlugInData = 0x40000109u;
constexpr unsigned int kChunkDefinitions = 0x4000810Au;
constexpr unsigned int kChunkHistory = 0x4000810Bu;
constexpr unsigned int kChunkCaptives = 0x4000810Cu;
constexpr unsigned int kChunkEnd = 0x4000810Fu;

constexpr size_t kChunkHeaderBytes = 12;  // u32 typecode + u64 length
// Fewest bytes one record of each table can take; a count that needs more
// than the chunk holds is refused before anything is read.
constexpr ON__UINT64 kMinLayerBytes = 4 + 16 + 4 + 1 + 1;
constexpr ON__UINT64 kMinLayerTreeBytes = 16 + 4;
constexpr ON__UINT64 kMinGroupBytes = 4 + 1;
constexpr ON__UINT64 kMinDocStringBytes = 4 + 4;
constexpr ON__UINT64 kMinObjectBytes = kChunkHeaderBytes + 8;
constexpr ON__UINT64 kMinDefinitionBytes = 4 + 16 + 4;
constexpr ON__UINT64 kMinHistoryBytes = kChunkHeaderBytes + 32;
constexpr ON__UINT64 kMinCaptiveBytes = 16 + 16 + kChunkHeaderBytes;

std::wstring PlugInLabel(const CRhinoPlugIn& p) {
  const wchar_t* name = p.PlugInName();
  return name && *name ? std::wstring(name) : std::wstring(ON_UuidToString(p.PlugInID()).str());
}

// ---- one object record, as the reader takes it ----

struct ObjectRecord {
  ON_3dmObjectAttributes attributes;
  std::unique_ptr<ON_Geometry> geometry;  // null when the class is not registered
};

// What the attributes name that the document does not have (a layer or a
// group missing or deleted), said for the user; empty when it has all of it.
std::wstring MissingReference(const CRhinoDoc& doc, const ON_3dmObjectAttributes& attributes) {
  const CRhinoLayerTable& layers = doc.m_layer_table;
  const int layer = attributes.m_layer_index;
  if (layer < 0 || layer >= layers.LayerCount())
    return L"is on layer " + std::to_wstring(layer) + L", which the document does not have";
  if (layers[layer].IsDeleted()) return L"is on layer \"" + std::wstring(layers[layer].Name().Array()) + L"\", which was deleted";
  const CRhinoGroupTable& groups = doc.m_group_table;
  for (int g : attributes.Groups()) {
    if (g < 0 || g >= groups.GroupCount())
      return L"is in group " + std::to_wstring(g) + L", which the document does not have";
    if (groups[g].IsDeleted()) return L"is in group \"" + std::wstring(groups[g].Name().Array()) + L"\", which was deleted";
  }
  return std::wstring();
}

// Reads the record chunk at the archive's position. False when the record is
// malformed, names a layer or group the document does not have, or holds
// geometry the document would refuse; an unregistered class is read as a
// record without geometry. The writer checks each record it wrote with this.
bool ReadObjectRecord(ON_BinaryArchive& archive, CRhinoDoc& doc, ObjectRecord& out) {
  int major = 0, minor = 0;
  if (!archive.BeginRead3dmChunk(kChunkObject, &major, &minor)) return false;
  if (major != kRecordMajor) {
    archive.EndRead3dmChunk();
    return false;
  }
  const bool attributesOk = archive.ReadObject(out.attributes) == 1;
  ON_Object* read = nullptr;
  const int rc = attributesOk ? archive.ReadObject(&read) : 0;
  std::unique_ptr<ON_Object> object(read);
  const bool whole = archive.ReadChunkWhole(minor, kRecordMinor);
  if (!archive.EndRead3dmChunk() || !attributesOk || (rc != 1 && rc != 3) || !whole) return false;
  if (rc == 1) {
    ON_Geometry* geometry = ON_Geometry::Cast(object.get());
    if (!geometry || !IsStorableGeometry(*geometry)) return false;
    // An instance names a definition of the document.
    if (const ON_InstanceRef* reference = ON_InstanceRef::Cast(geometry))
      if (doc.InstanceDefinitionTable().FindInstanceDefinition(reference->m_instance_definition_uuid) < 0) return false;
    object.release();
    out.geometry.reset(geometry);
  }
  return MissingReference(doc, out.attributes).empty();
}

// ---- writing ----

class DocumentWriter {
 public:
  DocumentWriter() : m_archive(1 << 16, 0, kArchive3dmVersion, kArchiveOpenNurbsVersion) {}

  bool Write(CRhinoDoc& doc, const std::vector<CRhinoPlugIn*>& plugIns, const KeptRecords* kept, std::wstring& reason) {
    ON_BinaryArchive& a = m_archive;
    a.WriteByte(kHeaderSize, kHeader);
    const std::vector<CaptiveRecord> captives = DocumentCaptives(doc);
    if (a.BeginWrite3dmChunk(kChunkVersion, kFormatMajor, captives.empty() ? kFormatMinor : kFormatCaptivesMinor))
      a.EndWrite3dmChunk();

    if (a.BeginWrite3dmChunk(kChunkSettings, kRecordMajor, kSettingsRecordMinor)) {
      a.WriteDouble(doc.AbsoluteTolerance());
      a.WriteInt((ON__INT32)doc.ModelUnits());
      a.EndWrite3dmChunk();
    }

    const CRhinoLayerTable& layers = doc.LayerTable();
    bool anyDeleted = false;
    for (int i = 0; i < layers.LayerCount(); ++i) anyDeleted = anyDeleted || layers[i].IsDeleted();
    if (a.BeginWrite3dmChunk(kChunkLayers, kRecordMajor, anyDeleted ? kLayerDeletedMinor : kLayerRecordMinor)) {
      a.WriteInt((ON__INT32)layers.LayerCount());
      a.WriteInt((ON__INT32)layers.CurrentLayerIndex());
      for (int i = 0; i < layers.LayerCount(); ++i) {
        const ON_Layer& layer = layers[i];
        a.WriteString(layer.m_name);
        a.WriteUuid(layer.m_id);
        a.WriteColor(layer.m_color);
        a.WriteBool(layer.m_visible);
        a.WriteBool(layer.m_locked);
      }
      for (int i = 0; i < layers.LayerCount(); ++i) {
        const ON_Layer& layer = layers[i];
        a.WriteUuid(layer.m_parent_layer_id);
        const auto strings = layer.GetUserStrings();
        a.WriteInt((ON__INT32)strings.size());
        for (const auto& [key, value] : strings) {
          a.WriteString(key);
          a.WriteString(value);
        }
        if (anyDeleted) a.WriteBool(layer.IsDeleted());
      }
      a.EndWrite3dmChunk();
    }

    // Groups are stored by index (the objects' attributes refer to them so);
    // their ids are not, since the group table gives each group its own.
    // Deleted groups keep their place so that the indices stay the same.
    const CRhinoGroupTable& groups = doc.GroupTable();
    if (a.BeginWrite3dmChunk(kChunkGroups, kRecordMajor, kRecordMinor)) {
      a.WriteInt((ON__INT32)groups.GroupCount());
      for (int i = 0; i < groups.GroupCount(); ++i) {
        a.WriteString(groups[i].m_name);
        a.WriteBool(groups[i].m_deleted);
      }
      a.EndWrite3dmChunk();
    }

    const auto strings = doc.GetDocTextStrings();
    if (a.BeginWrite3dmChunk(kChunkDocStrings, kRecordMajor, kRecordMinor)) {
      a.WriteInt((ON__INT32)strings.size());
      for (const auto& kv : strings) {
        a.WriteString(kv.first);
        a.WriteString(kv.second);
      }
      a.EndWrite3dmChunk();
    }

    // Block definitions come before the instances that name them.
    const CRhinoInstanceDefinitionTable& definitions = doc.InstanceDefinitionTable();
    if (a.BeginWrite3dmChunk(kChunkDefinitions, kRecordMajor, kRecordMinor)) {
      a.WriteInt((ON__INT32)definitions.InstanceDefinitionCount());
      for (int i = 0; i < definitions.InstanceDefinitionCount(); ++i) {
        const CRhinoInstanceDefinition& definition = definitions[i];
        a.WriteString(definition.Name());
        a.WriteUuid(definition.Id());
        a.WriteInt((ON__INT32)definition.ObjectCount());
        for (int k = 0; k < definition.ObjectCount(); ++k) a.WriteObject(*definition.Geometry(k));
      }
      a.EndWrite3dmChunk();
    }

    const auto objects = doc.Objects(false);
    const std::vector<KeptRecords::Object> noKeptObjects;
    const std::vector<KeptRecords::Object>& keptObjects = kept ? kept->objects : noKeptObjects;
    if (a.BeginWrite3dmChunk(kChunkObjects, kRecordMajor, kRecordMinor)) {
      a.WriteInt((ON__INT32)(objects.size() + keptObjects.size()));
      // Kept records go back to where they were among the readable objects.
      size_t nextKept = 0;
      auto writeKeptUpTo = [&](size_t position) {
        for (; nextKept < keptObjects.size() && keptObjects[nextKept].position <= position; ++nextKept)
          a.WriteByte(keptObjects[nextKept].record.size(), keptObjects[nextKept].record.data());
      };
      for (size_t i = 0; i < objects.size(); ++i) {
        writeKeptUpTo(i);
        const CRhinoObject* object = objects[i];
        const size_t start = m_archive.Bytes().size();
        if (!a.BeginWrite3dmChunk(kChunkObject, kRecordMajor, kRecordMinor)) break;
        const bool ok = object->Geometry() && a.WriteObject(object->Attributes()) && a.WriteObject(*object->Geometry());
        a.EndWrite3dmChunk();
        if (!ok) {
          reason = L"object " + ON_UuidToString(object->Id()).str() + L" could not be written";
          return false;
        }
        if (a.IsOk() && !ReadsBack(doc, start)) {
          // The document keeps what it holds whole; say which rule a caller broke behind its back.
          const std::wstring missing = MissingReference(doc, object->Attributes());
          reason = L"object " + ON_UuidToString(object->Id()).str() + L" " +
                   (missing.empty() ? std::wstring(L"is not valid or not finite") : missing);
          return false;
        }
      }
      writeKeptUpTo((size_t)-1);
      a.EndWrite3dmChunk();
    }

    // History records whose outputs are all in the file.
    const CRhinoHistoryRecordTable& history = doc.HistoryRecordTable();
    std::vector<const CRhinoHistoryRecord*> records;
    for (int i = 0; i < history.RecordCount(); ++i) {
      const CRhinoHistoryRecord* record = history.Record(i);
      bool live = !record->m_descendants.empty();
      for (const ON_UUID& id : record->m_descendants) {
        const CRhinoObject* object = doc.LookupObject(id);
        live = live && object && !object->IsDeleted();
      }
      if (live) records.push_back(record);
    }
    if (a.BeginWrite3dmChunk(kChunkHistory, kRecordMajor, kRecordMinor)) {
      a.WriteInt((ON__INT32)records.size());
      for (const CRhinoHistoryRecord* record : records) static_cast<const ON_HistoryRecord&>(*record).Write(a);
      a.EndWrite3dmChunk();
    }

    // The captives of morph controls, each with its shape when captured, so
    // that the controls go on deforming them after Open.
    if (!captives.empty() && a.BeginWrite3dmChunk(kChunkCaptives, kRecordMajor, kRecordMinor)) {
      a.WriteInt((ON__INT32)captives.size());
      for (const CaptiveRecord& captive : captives) {
        a.WriteUuid(captive.captive);
        a.WriteUuid(captive.control);
        a.WriteObject(*captive.original);
      }
      a.EndWrite3dmChunk();
    }

    // Data of plug-ins that are not loaded, as the file it came from held it,
    // in its place among the chunks of the loaded ones.
    std::vector<const KeptRecords::PlugInData*> keptPlugIns;
    if (kept)
      for (const KeptRecords::PlugInData& data : kept->plugIns) {
        bool loaded = false;
        for (const CRhinoPlugIn* plugIn : plugIns) loaded = loaded || plugIn->PlugInID() == data.id;
        if (!loaded) keptPlugIns.push_back(&data);
      }
    size_t nextKeptPlugIn = 0, plugInChunks = 0;
    auto writeKeptPlugInsUpTo = [&](size_t position) {
      for (; nextKeptPlugIn < keptPlugIns.size() && keptPlugIns[nextKeptPlugIn]->position <= position; ++nextKeptPlugIn) {
        if (!a.IsOk() || !a.BeginWrite3dmChunk(kChunkPlugIn, kRecordMajor, kRecordMinor)) return;
        a.WriteUuid(keptPlugIns[nextKeptPlugIn]->id);
        a.WriteByte(keptPlugIns[nextKeptPlugIn]->bytes.size(), keptPlugIns[nextKeptPlugIn]->bytes.data());
        a.EndWrite3dmChunk();
      }
    };

    CRhinoFileWriteOptions options;
    for (CRhinoPlugIn* plugIn : plugIns) {
      if (!a.IsOk()) break;
      bool wants = false;
      try {
        wants = plugIn->CallWriteDocument(options);
      } catch (...) {
        wants = false;
      }
      if (!wants) continue;
      writeKeptPlugInsUpTo(plugInChunks++);
      if (!a.BeginWrite3dmChunk(kChunkPlugIn, kRecordMajor, kRecordMinor)) break;
      a.WriteUuid(plugIn->PlugInID());
      if (!a.BeginWrite3dmChunk(kChunkPlugInData, kRecordMajor, kRecordMinor)) break;
      const int depth = a.ChunkDepth();
      bool written = false;
      try {
        written = plugIn->WriteDocument(doc, a, options);
      } catch (...) {
        written = false;
      }
      if (!written || !a.IsOk()) {
        reason = L"plug-in " + PlugInLabel(*plugIn) + L" could not write its data";
        return false;
      }
      if (a.ChunkDepth() != depth) {
        reason = L"plug-in " + PlugInLabel(*plugIn) + L" left a chunk open";
        return false;
      }
      a.EndWrite3dmChunk();
      a.EndWrite3dmChunk();
    }

    writeKeptPlugInsUpTo((size_t)-1);

    if (a.BeginWrite3dmChunk(kChunkEnd, kRecordMajor, kRecordMinor)) a.EndWrite3dmChunk();
    if (!a.IsOk() || a.ChunkDepth() != 0) {
      reason = L"the archive could not be written";
      return false;
    }
    return true;
  }

  const std::vector<unsigned char>& Bytes() const { return m_archive.Bytes(); }

 private:
  // True when the object record written from `start` on reads back as the reader takes it.
  bool ReadsBack(CRhinoDoc& doc, size_t start) const {
    const std::vector<unsigned char>& bytes = m_archive.Bytes();
    ON_Read3dmBufferArchive check(bytes.size() - start, bytes.data() + start, false, kArchive3dmVersion,
                                  kArchiveOpenNurbsVersion);
    ObjectRecord record;
    return ReadObjectRecord(check, doc, record) && record.geometry && check.BytesLeftInChunk() == 0;
  }

  ON_Write3dmBufferArchive m_archive;
};

// ---- reading ----

using PlugInData = KeptRecords::PlugInData;

class DocumentReader {
 public:
  DocumentReader(const unsigned char* data, size_t size)
      : m_data(data), m_size(size), m_archive(size, data, false, kArchive3dmVersion, kArchiveOpenNurbsVersion) {}

  std::unique_ptr<CRhinoDoc> Read(const std::vector<CRhinoPlugIn*>& plugIns, std::wstring& reason, const wchar_t* path,
                                  KeptRecords* kept) {
    if (m_size < kHeaderSize || std::memcmp(m_data, kHeader, kHeaderSize) != 0) {
      reason = L"no document header";
      return nullptr;
    }
    char header[kHeaderSize];
    m_archive.ReadByte(kHeaderSize, header);

    int major = 0, minor = 0;
    // The chunk's CRC is checked before its version is believed.
    if (!BeginSection(kChunkVersion, L"version record", kFormatCaptivesMinor, &major, &minor) || !EndSection())
      return Failed(reason);
    if (major != kFormatMajor) {
      m_reason = L"format version " + std::to_wstring(major) + L"." + std::to_wstring(minor) + L" is not one this host reads";
      return Failed(reason);
    }

    auto doc = std::make_unique<CRhinoDoc>();
    const bool wasRecording = doc->EnableUndoRecording(false);
    std::vector<PlugInData> stored;
    // Files of format 1.0 have no block definitions and no history.
    if (!ReadSettings(*doc) || !ReadLayers(*doc) || !ReadGroups(*doc) || !ReadDocStrings(*doc) ||
        (minor >= 1 && !ReadDefinitions(*doc)) || !ReadObjects(*doc) || (minor >= 1 && !ReadHistory(*doc)) ||
        (minor >= kFormatCaptivesMinor && NextChunkIs(kChunkCaptives) && !ReadCaptives(*doc)) ||
        !ReadPlugInChunks(stored) || !ReadEnd())
      return Failed(reason);
    // The whole file checked out: from here on the read cannot fail, so
    // nobody hears of an open that does not happen.
    if (path) RaiseBeginOpenDocument(*doc, path, false, false);
    CallPlugIns(*doc, plugIns, stored);
    if (kept) {
      kept->objects = std::move(m_kept_objects);
      kept->plugIns.clear();
      size_t loadedBefore = 0;
      for (PlugInData& data : stored) {
        bool loaded = false;
        for (const CRhinoPlugIn* plugIn : plugIns) loaded = loaded || plugIn->PlugInID() == data.id;
        if (loaded) {
          ++loadedBefore;
        } else {
          data.position = loadedBefore;
          kept->plugIns.push_back(std::move(data));
        }
      }
    }

    doc->UnselectAll();
    doc->ClearUndoRecords();
    doc->EnableUndoRecording(wasRecording);
    doc->SetModifiedFlag(false);
    if (path) {
      doc->SetPathName(path);
      RaiseEndOpenDocument(*doc, path, false, false);
    }
    return doc;
  }

 private:
  std::unique_ptr<CRhinoDoc> Failed(std::wstring& reason) {
    reason = m_reason.empty() ? std::wstring(L"damaged data") : m_reason;
    return nullptr;
  }

  // Records why reading stopped: "truncated" when the top-level chunk being
  // read runs past the end of the bytes, else "damaged <section>".
  bool Fail(const wchar_t* section) {
    if (!m_reason.empty()) return false;
    bool truncated = m_section_start + kChunkHeaderBytes > m_size;
    if (!truncated) {
      ON__UINT64 length = 0;
      for (size_t i = 0; i < 8; ++i) length |= (ON__UINT64)m_data[m_section_start + 4 + i] << (8 * i);
      truncated = length > m_size - m_section_start - kChunkHeaderBytes;
    }
    m_reason = truncated ? std::wstring(L"truncated") : std::wstring(L"damaged ") + section;
    return false;
  }

  // Opens a top-level chunk of the expected kind; fails on anything else.
  // newestMinor is the newest minor version of the chunk this reader knows:
  // EndSection refuses bytes left in a chunk of that minor or an older one.
  bool BeginSection(unsigned int typecode, const wchar_t* section, int newestMinor, int* major = nullptr,
                    int* minor = nullptr) {
    m_section = section;
    m_section_start = (size_t)m_archive.CurrentPosition();
    m_section_newest_minor = newestMinor;
    int maj = 0, min = 0;
    if (!m_archive.BeginRead3dmChunk(typecode, &maj, &min)) return Fail(section);
    m_section_minor = min;
    if (major) {
      *major = maj;
      if (minor) *minor = min;
      return true;
    }
    if (maj != kRecordMajor) {
      m_reason = std::wstring(section) + L" version " + std::to_wstring(maj) + L" is not one this host reads";
      return false;
    }
    return true;
  }

  // Closes the section's chunk (checking its CRC). In a chunk of a minor
  // version this reader writes, every byte belongs to what was read: bytes
  // left (records past a count that is too low) would be dropped by the next
  // Save. Only a newer minor version may have added fields, which are skipped.
  bool EndSection() {
    if (!m_archive.ReadChunkWhole(m_section_minor, m_section_newest_minor)) return Fail(m_section);
    return m_archive.EndRead3dmChunk() ? true : Fail(m_section);
  }

  // Closes a counted table. Bytes after the records its count names would be
  // records past a count that is too low, which the next Save would drop, and
  // a newer minor version's fields cannot be told from them: a table of a
  // newer minor version than this host writes is read only when it holds
  // nothing after what this host reads.
  bool EndTable() {
    if (m_archive.BytesLeftInChunk() == 0) return EndSection();
    if (m_section_minor > m_section_newest_minor && m_reason.empty())
      m_reason = std::wstring(m_section) + L" version " + std::to_wstring(kRecordMajor) + L"." +
                 std::to_wstring(m_section_minor) + L" holds more than this host reads";
    return Fail(m_section);
  }

  // True when count records of at least minBytes each can fit in what is left.
  bool CountFits(ON__INT32 count, ON__UINT64 minBytes) const {
    return count >= 0 && (ON__UINT64)count <= m_archive.BytesLeftInChunk() / minBytes;
  }

  bool ReadSettings(CRhinoDoc& doc) {
    int major = 0, minor = 0;
    if (!BeginSection(kChunkSettings, L"settings", kSettingsRecordMinor, &major, &minor)) return false;
    if (major != kRecordMajor) {
      m_reason = L"settings version " + std::to_wstring(major) + L" is not one this host reads";
      return false;
    }
    double tolerance = 0;
    if (!m_archive.ReadDouble(&tolerance) || !(tolerance > 0) || !ON_IsValid(tolerance)) return Fail(m_section);
    doc.SetAbsoluteTolerance(tolerance);
    // Files written before the unit system was stored hold metres.
    ON::LengthUnitSystem units = ON::LengthUnitSystem::Meters;
    if (minor >= 1) {
      ON__INT32 stored = 0;
      if (!m_archive.ReadInt(&stored) || stored < 0) return Fail(m_section);
      units = ON::LengthUnitSystemFromUnsigned((unsigned int)stored);
      if (units == ON::LengthUnitSystem::Unset) return Fail(m_section);
    }
    doc.SetModelUnitSystem(ON_UnitSystem(units));
    return EndSection();
  }

  bool ReadLayers(CRhinoDoc& doc) {
    int major = 0, minor = 0;
    if (!BeginSection(kChunkLayers, L"layer table", kLayerDeletedMinor, &major, &minor)) return false;
    if (major != kRecordMajor) {
      m_reason = L"layer table version " + std::to_wstring(major) + L" is not one this host reads";
      return false;
    }
    ON__INT32 count = 0, current = 0;
    if (!m_archive.ReadInt(&count) || !m_archive.ReadInt(&current) || count < 1 || !CountFits(count, kMinLayerBytes))
      return Fail(m_section);
    // Read whole before any is placed: names are unique among siblings, so a
    // layer goes into the table with its parent id.
    std::vector<ON_Layer> read;
    for (ON__INT32 i = 0; i < count; ++i) {
      ON_Layer layer;
      if (!m_archive.ReadString(layer.m_name) || !m_archive.ReadUuid(layer.m_id) || !m_archive.ReadColor(layer.m_color) ||
          !m_archive.ReadBool(&layer.m_visible) || !m_archive.ReadBool(&layer.m_locked))
        return Fail(m_section);
      read.push_back(std::move(layer));
    }
    if (minor >= kLayerRecordMinor) {
      if (!CountFits(count, kMinLayerTreeBytes)) return Fail(m_section);
      for (ON_Layer& layer : read) {
        ON__INT32 strings = 0;
        if (!m_archive.ReadUuid(layer.m_parent_layer_id) || !m_archive.ReadInt(&strings) || strings < 0 ||
            !CountFits(strings, kMinDocStringBytes))
          return Fail(m_section);
        for (ON__INT32 k = 0; k < strings; ++k) {
          ON_wString key, value;
          if (!m_archive.ReadText(key) || !m_archive.ReadText(value) || key.IsEmpty() || value.IsEmpty()) return Fail(m_section);
          ON_wString existing;
          if (layer.GetUserString(key.Array(), existing)) return Fail(m_section);  // a key twice would not write back
          layer.SetUserString(key.Array(), value.Array());
        }
        if (minor >= kLayerDeletedMinor && !m_archive.ReadBool(&layer.m_deleted)) return Fail(m_section);
      }
    }
    CRhinoLayerTable& table = doc.LayerTable();
    for (ON__INT32 i = 0; i < count; ++i) {
      const ON_Layer& layer = read[(size_t)i];
      // A new document starts with its default layer: the first stored layer takes its place.
      const bool placed = (i == 0 && table.LayerCount() > 0) ? table.ModifyLayer(layer, 0) : table.AddLayer(layer) == i;
      if (!placed || table.LayerCount() != i + 1) return Fail(m_section);
    }
    if (current < 0 || current >= count || table[current].IsDeleted() || !table.SetCurrentLayerIndex(current)) return Fail(m_section);
    return EndTable();
  }

  bool ReadGroups(CRhinoDoc& doc) {
    if (!BeginSection(kChunkGroups, L"group table", kRecordMinor)) return false;
    ON__INT32 count = 0;
    if (!m_archive.ReadInt(&count) || !CountFits(count, kMinGroupBytes)) return Fail(m_section);
    CRhinoGroupTable& table = doc.GroupTable();
    for (ON__INT32 i = 0; i < count; ++i) {
      // A deleted group goes in as it was: its name may be a live group's
      // since it was deleted, before or after it in the table.
      CRhinoGroup group;
      if (!m_archive.ReadText(group.m_name) || !m_archive.ReadBool(&group.m_deleted)) return Fail(m_section);
      if (table.AddGroup(group) != i) return Fail(m_section);
    }
    return EndTable();
  }

  bool ReadDocStrings(CRhinoDoc& doc) {
    if (!BeginSection(kChunkDocStrings, L"document strings", kRecordMinor)) return false;
    ON__INT32 count = 0;
    if (!m_archive.ReadInt(&count) || !CountFits(count, kMinDocStringBytes)) return Fail(m_section);
    for (ON__INT32 i = 0; i < count; ++i) {
      ON_wString key, value, existing;
      // A key twice would keep only its last value, and the next Save would write one string fewer.
      if (!m_archive.ReadText(key) || !m_archive.ReadText(value) || key.IsEmpty() || value.IsEmpty() ||
          doc.GetDocTextString(key, existing) || !doc.SetDocTextString(key, value))
        return Fail(m_section);
    }
    return EndTable();
  }

  bool ReadDefinitions(CRhinoDoc& doc) {
    if (!BeginSection(kChunkDefinitions, L"block definitions", kRecordMinor)) return false;
    ON__INT32 count = 0;
    if (!m_archive.ReadInt(&count) || !CountFits(count, kMinDefinitionBytes)) return Fail(m_section);
    for (ON__INT32 i = 0; i < count; ++i) {
      ON_wString name;
      ON_UUID id;
      ON__INT32 geometryCount = 0;
      if (!m_archive.ReadText(name) || !m_archive.ReadUuid(id) || ON_UuidIsNil(id) || !m_archive.ReadInt(&geometryCount) ||
          !CountFits(geometryCount, kChunkHeaderBytes))
        return Fail(m_section);
      std::vector<std::unique_ptr<ON_Geometry>> geometry;
      for (ON__INT32 k = 0; k < geometryCount; ++k) {
        ON_Object* read = nullptr;
        const int rc = m_archive.ReadObject(&read);
        std::unique_ptr<ON_Object> owned(read);
        ON_Geometry* g = ON_Geometry::Cast(read);
        if (rc != 1 || !g || !IsStorableGeometry(*g)) return Fail(m_section);
        owned.release();
        geometry.emplace_back(g);
      }
      if (doc.InstanceDefinitionTable().AddInstanceDefinition(name, std::move(geometry), id) != i) return Fail(m_section);
    }
    return EndTable();
  }

  bool ReadHistory(CRhinoDoc& doc) {
    if (!BeginSection(kChunkHistory, L"history records", kRecordMinor)) return false;
    ON__INT32 count = 0;
    if (!m_archive.ReadInt(&count) || !CountFits(count, kMinHistoryBytes)) return Fail(m_section);
    for (ON__INT32 i = 0; i < count; ++i) {
      ON_HistoryRecord record;
      if (!record.Read(m_archive) || !doc.HistoryRecordTable().AddRecord(record)) return Fail(m_section);
    }
    return EndTable();
  }

  bool NextChunkIs(unsigned int typecode) {
    unsigned int next = 0;
    return m_archive.PeekAt3dmChunkType(&next, nullptr) && next == typecode;
  }

  // Files of format 1.2 on may hold captives (a writer leaves the chunk out
  // when there are none).
  bool ReadCaptives(CRhinoDoc& doc) {
    if (!BeginSection(kChunkCaptives, L"captives", kRecordMinor)) return false;
    ON__INT32 count = 0;
    if (!m_archive.ReadInt(&count) || count < 1 || !CountFits(count, kMinCaptiveBytes)) return Fail(m_section);
    ON_UUID previous = ON_nil_uuid;
    for (ON__INT32 i = 0; i < count; ++i) {
      ON_UUID captive, control;
      if (!m_archive.ReadUuid(captive) || !m_archive.ReadUuid(control)) return Fail(m_section);
      // In captive-id order, as written, so that what is read writes back the same.
      if (i > 0 && !ON_UuidByteLess()(previous, captive)) return Fail(m_section);
      previous = captive;
      ON_Object* read = nullptr;
      const int rc = m_archive.ReadObject(&read);
      std::unique_ptr<ON_Object> owned(read);
      ON_Geometry* g = ON_Geometry::Cast(read);
      if (rc != 1 || !g || !IsStorableGeometry(*g)) return Fail(m_section);
      if (const ON_InstanceRef* reference = ON_InstanceRef::Cast(g))
        if (doc.InstanceDefinitionTable().FindInstanceDefinition(reference->m_instance_definition_uuid) < 0)
          return Fail(m_section);
      owned.release();
      if (!RestoreCaptive(doc, captive, control, std::unique_ptr<ON_Geometry>(g))) return Fail(m_section);
    }
    return EndTable();
  }

  bool ReadObjects(CRhinoDoc& doc) {
    if (!BeginSection(kChunkObjects, L"object table", kRecordMinor)) return false;
    ON__INT32 count = 0;
    if (!m_archive.ReadInt(&count) || !CountFits(count, kMinObjectBytes)) return Fail(m_section);
    for (ON__INT32 i = 0; i < count; ++i)
      if (!ReadObject(doc)) return Fail(m_section);
    return EndTable();
  }

  // One object record. The record of an object whose geometry class this
  // process does not know (a plug-in's that is not loaded) is kept as it is,
  // to be written back; anything malformed fails the whole read.
  bool ReadObject(CRhinoDoc& doc) {
    const size_t start = (size_t)m_archive.CurrentPosition();
    ObjectRecord record;
    if (!ReadObjectRecord(m_archive, doc, record)) return false;
    if (!record.geometry) {
      const size_t end = (size_t)m_archive.CurrentPosition();
      m_kept_objects.push_back({m_read_object_count, std::vector<unsigned char>(m_data + start, m_data + end)});
      return true;
    }
    ON_3dmObjectAttributes& attributes = record.attributes;
    ON_Geometry* geometry = record.geometry.get();

    // The new object copies the attributes, and a copy counts one more copy
    // of each user data item. The items read move over instead, so that the
    // document holds what the file held (and saving it again gives the same bytes).
    std::vector<std::unique_ptr<ON_UserData>> userData;
    while (ON_UserData* ud = attributes.FirstUserData()) {
      attributes.DetachUserData(ud);
      userData.emplace_back(ud);
    }
    record.geometry.release();
    CRhinoObject* rhinoObject = CRhinoObject::CreateForGeometry(geometry, attributes);
    if (!rhinoObject) {
      delete geometry;
      return false;
    }
    // The object is not in a document yet: its attributes are still ours to change.
    auto& ownAttributes = const_cast<ON_3dmObjectAttributes&>(rhinoObject->Attributes());
    for (auto& ud : userData)
      if (ownAttributes.AttachUserData(ud.get())) ud.release();
    if (!doc.AddObject(rhinoObject)) {
      delete rhinoObject;
      return false;
    }
    ++m_read_object_count;
    return true;
  }

  bool ReadPlugInChunks(std::vector<PlugInData>& stored) {
    std::set<ON_UUID, ON_UuidByteLess> seen;
    for (;;) {
      m_section = L"plug-in data";
      m_section_start = (size_t)m_archive.CurrentPosition();
      unsigned int typecode = 0;
      ON__INT64 length = 0;
      if (!m_archive.PeekAt3dmChunkType(&typecode, &length)) return Fail(m_section);
      if (typecode == kChunkEnd) return true;
      if (typecode != kChunkPlugIn) return Fail(m_section);
      if (!BeginSection(kChunkPlugIn, L"plug-in data", kRecordMinor)) return false;
      PlugInData data;
      if (!m_archive.ReadUuid(data.id) || ON_UuidIsNil(data.id) || !seen.insert(data.id).second) return Fail(m_section);
      // The rest of the chunk is the plug-in's nested chunk. It is handed to the
      // plug-in only once the whole file has checked out.
      data.bytes.resize((size_t)m_archive.BytesLeftInChunk());
      if (!m_archive.ReadByte(data.bytes.size(), data.bytes.data())) return Fail(m_section);
      if (!EndSection()) return false;
      if (!HoldsOneChunk(data.bytes, kChunkPlugInData)) {
        m_reason = L"damaged plug-in data";
        return false;
      }
      stored.push_back(std::move(data));
    }
  }

  static bool HoldsOneChunk(const std::vector<unsigned char>& bytes, unsigned int typecode) {
    ON_Read3dmBufferArchive archive(bytes.size(), bytes.data(), false, kArchive3dmVersion, kArchiveOpenNurbsVersion);
    int major = 0, minor = 0;
    return archive.BeginRead3dmChunk(typecode, &major, &minor) && archive.EndRead3dmChunk() && archive.IsOk() &&
           archive.BytesLeftInChunk() == 0;
  }

  bool ReadEnd() {
    if (!BeginSection(kChunkEnd, L"end record", kRecordMinor) || !EndSection()) return false;
    if (m_archive.BytesLeftInChunk() != 0) {
      m_reason = L"unexpected bytes after the end record";
      return false;
    }
    return true;
  }

  // Plug-ins whose data the file holds read it from their nested chunk. A
  // loaded plug-in without data in the file is called too, with an empty
  // archive (its first BeginRead3dmChunk finds nothing), so that it learns a
  // document without its data was opened and can reset what it keeps for it;
  // the modelling host has other ways to tell it, this host has only this one.
  // What a plug-in fails to read is its own to report; the document opens.
  static void CallPlugIns(CRhinoDoc& doc, const std::vector<CRhinoPlugIn*>& plugIns,
                          const std::vector<PlugInData>& stored) {
    CRhinoFileReadOptions options;
    for (CRhinoPlugIn* plugIn : plugIns) {
      const ON_UUID id = plugIn->PlugInID();
      const PlugInData* data = nullptr;
      for (const PlugInData& d : stored)
        if (d.id == id) data = &d;
      try {
        if (data) {
          // The chunk was checked while the file was read.
          ON_Read3dmBufferArchive archive(data->bytes.size(), data->bytes.data(), false, kArchive3dmVersion,
                                          kArchiveOpenNurbsVersion);
          int major = 0, minor = 0;
          if (archive.BeginRead3dmChunk(kChunkPlugInData, &major, &minor)) plugIn->ReadDocument(doc, archive, options);
        } else {
          ON_Read3dmBufferArchive empty(0, nullptr, false, kArchive3dmVersion, kArchiveOpenNurbsVersion);
          plugIn->ReadDocument(doc, empty, options);
        }
      } catch (...) {
        // A plug-in's exception stops at the host's edge, as a failed read does.
      }
    }
  }

  const unsigned char* m_data;
  size_t m_size;
  ON_Read3dmBufferArchive m_archive;
  const wchar_t* m_section = L"";
  size_t m_section_start = 0;
  int m_section_minor = 0;
  int m_section_newest_minor = 0;
  std::wstring m_reason;
  size_t m_read_object_count = 0;
  std::vector<KeptRecords::Object> m_kept_objects;
};

std::wstring ErrnoText(int error) { return ON_Utf8ToWide(std::strerror(error)); }

}  // namespace

bool WriteDocumentBuffer(CRhinoDoc& doc, const std::vector<CRhinoPlugIn*>& plugIns, std::vector<unsigned char>& bytes,
                         std::wstring& reason, const KeptRecords* kept) {
  bytes.clear();
  try {
    DocumentWriter writer;
    if (!writer.Write(doc, plugIns, kept, reason)) return false;
    bytes = writer.Bytes();
    return true;
  } catch (const std::exception&) {
    reason = L"out of memory";
    return false;
  }
}

std::unique_ptr<CRhinoDoc> ReadDocumentBuffer(const void* data, size_t size, const std::vector<CRhinoPlugIn*>& plugIns,
                                              std::wstring& reason, KeptRecords* kept) {
  try {
    DocumentReader reader(static_cast<const unsigned char*>(data), size);
    return reader.Read(plugIns, reason, nullptr, kept);
  } catch (const std::exception&) {
    reason = L"out of memory";
    return nullptr;
  }
}

bool WriteDocumentFile(CRhinoDoc& doc, const std::wstring& path, std::wstring& error) {
  std::vector<unsigned char> bytes;
  std::wstring reason;
  const HostSession& session = HostSession::Instance();
  if (!WriteDocumentBuffer(doc, session.LoadedPlugIns(), bytes, reason, session.KeptRecordsOf(doc))) {
    error = path + L" cannot be written (" + reason + L")";
    return false;
  }
  const int writeError = vorlane::win::ReplaceFileBytes(ON_WideToFileName(path), bytes.data(), bytes.size());
  if (writeError != 0) {
    error = path + L" cannot be written (" + ErrnoText(writeError) + L")";
    return false;
  }
  return true;
}

std::unique_ptr<CRhinoDoc> ReadDocumentFile(const std::wstring& path, std::wstring& error, KeptRecords* kept) {
  std::string bytes;
  const vorlane::win::FileReadResult read =
      vorlane::win::ReadRegularFile(ON_WideToFileName(path), kMaxDocumentBytes, std::string_view(kHeader, kHeaderSize), bytes);
  if (read.status == vorlane::win::FileReadStatus::WrongHeader) {
    error = path + L" is not a valid document (no document header)";
    return nullptr;
  }
  if (!read.Ok()) {
    error = path + L" cannot be read (" + ErrnoText(read.error) + L")";
    return nullptr;
  }

  std::wstring reason;
  std::unique_ptr<CRhinoDoc> doc;
  try {
    DocumentReader reader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    doc = reader.Read(HostSession::Instance().LoadedPlugIns(), reason, path.c_str(), kept);
  } catch (const std::exception&) {
    reason = L"out of memory";
  }
  if (!doc) error = path + L" is not a valid document (" + reason + L")";
  return doc;
}

}  // namespace vorlane::host
