#pragma once
// The host's document file (its own format, not the modelling host's .3dm),
// built on the archive stand-in:
//
//   "VORLANE-HOST-DOC"        16 bytes
//   version chunk             format major.minor in the chunk header
//   settings chunk            absolute tolerance
//   layer chunk               count, current layer, then name, id, colour, visible, locked per layer
//   group chunk               count, then name and deleted flag per group
//   document strings chunk    count, then key and value per string
//   block definitions chunk   count, then name, id, geometry count and WriteObject(geometry)
//                             per definition (format 1.1 on; 1.0 files have none)
//   object chunk              count, then per object a chunk with WriteObject(attributes)
//                             and WriteObject(geometry) (user strings and archived user data ride along)
//   history chunk             count, then one ON_HistoryRecord per record whose outputs
//                             are all in the object chunk (format 1.1 on)
//   captives chunk            format 1.2 on, written only when the document holds captives:
//                             count, then per captive its id, its control's id and
//                             WriteObject(its shape when captured), in captive-id order
//   plug-in chunks            one per plug-in that asked to save: its id, then a nested
//                             chunk holding what its WriteDocument wrote
//   end chunk
//
// Every top-level chunk carries a CRC, so a changed byte anywhere is found.
// Every chunk of a minor version the writer writes is read whole: bytes left
// after its records are damage (a count below them would read and save short).
// A counted table is read whole at every minor version: after its records, a
// newer version's fields cannot be told from records past a count too low.
// Identical content gives identical bytes.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "on_uuid.h"

class CRhinoDoc;
class CRhinoPlugIn;

namespace vorlane::host {

// What a document file held that this process cannot read, kept with the
// document and written back byte for byte: object records whose geometry
// class is not registered, and the data of plug-ins that are not loaded.
struct KeptRecords {
  struct Object {
    size_t position;                   // how many readable objects came before it in the table
    std::vector<unsigned char> record;  // the whole object record chunk, header included
  };
  struct PlugInData {
    ON_UUID id;
    std::vector<unsigned char> bytes;  // the nested chunk the plug-in's WriteDocument filled
    size_t position = 0;               // how many loaded plug-ins' chunks came before it
  };
  std::vector<Object> objects;
  std::vector<PlugInData> plugIns;
  bool Empty() const { return objects.empty() && plugIns.empty(); }
};

// Serializes the document with the data of the given plug-ins, and the kept
// records (a kept plug-in's data only when that plug-in is not in the list).
// False, with a reason, when a plug-in refused to write or left the archive
// damaged, or when an object would not read back ("object ID is not valid or
// not finite"): a file is written only when Open would read all of it.
bool WriteDocumentBuffer(CRhinoDoc& doc, const std::vector<CRhinoPlugIn*>& plugIns, std::vector<unsigned char>& bytes,
                         std::wstring& reason, const KeptRecords* kept = nullptr);

// Reads a whole document into a new CRhinoDoc (which is not made active).
// Null, with a reason ("truncated", "damaged object table", ...), when the
// bytes are not a complete valid document; nothing of the new document
// survives then, and no plug-in has been called. Once the whole file checked
// out, plug-ins of the list whose data the file holds get ReadDocument with
// it; the others get ReadDocument with an empty archive (see the definition).
// A plug-in that fails to read its data does not fail the read: as on the
// modelling host the document opens, and the plug-in says what it could not
// read. What this process cannot read goes to *kept (when given).
std::unique_ptr<CRhinoDoc> ReadDocumentBuffer(const void* data, size_t size, const std::vector<CRhinoPlugIn*>& plugIns,
                                              std::wstring& reason, KeptRecords* kept = nullptr);

// File forms, with the session's loaded plug-ins. Writing goes through
// vorlane::win::ReplaceFileBytes (a temporary file beside path, flushed and
// renamed over it, the old file's permissions kept, a read-only file refused),
// so a failed save leaves the old file. Reading never blocks on a FIFO, refuses
// what is not a regular file or is larger than 1 GiB, and reads the body only
// after the 16-byte header matched. error is a whole phrase: "PATH cannot be
// written (reason)", "PATH cannot be read (reason)" or "PATH is not a valid
// document (reason)". The kept records written are the session's for doc;
// those read go to *kept.
bool WriteDocumentFile(CRhinoDoc& doc, const std::wstring& path, std::wstring& error);
std::unique_ptr<CRhinoDoc> ReadDocumentFile(const std::wstring& path, std::wstring& error, KeptRecords* kept = nullptr);

}  // namespace vorlane::host
