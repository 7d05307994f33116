#pragma once
// The promise of a document part's reader and writer, shared by the fuzz
// targets that feed one: what the reader accepts, the writer writes, that
// reads back, and written again gives the same bytes. What a refused part
// must leave behind differs per part and stays with each target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "on_archive.h"
#include "rh_app.h"
#include "rh_doc.h"

using DocumentPartWriter = bool (*)(const CRhinoDoc&, ON_BinaryArchive&);
using DocumentPartReader = bool (*)(CRhinoDoc&, ON_BinaryArchive&);

// Keeps the readers' messages off the fuzzer's output.
inline void SilenceCommandLineOnce() {
  static const bool quiet = [] {
    RhinoApp().SetCommandLineSink([](const std::wstring&) {});
    return true;
  }();
  (void)quiet;
}

inline std::vector<unsigned char> WrittenPart(const CRhinoDoc& doc, DocumentPartWriter write) {
  ON_Write3dmBufferArchive out(0, 0, 70, 0);
  if (!write(doc, out)) __builtin_trap();
  return out.ReleaseBuffer();
}

inline bool ReadPart(CRhinoDoc& doc, const std::vector<unsigned char>& bytes, DocumentPartReader read) {
  ON_Read3dmBufferArchive in(bytes.size(), bytes.data(), false, 70, 0);
  return read(doc, in);
}

// Reads the bytes into the document; when they are accepted, checks the
// round trip. Returns whether the reader accepted them.
inline bool ReadPartKeepingPromise(CRhinoDoc& doc, const std::uint8_t* data, std::size_t size,
                                   DocumentPartWriter write, DocumentPartReader read) {
  if (!ReadPart(doc, std::vector<unsigned char>(data, data + size), read)) return false;
  const std::vector<unsigned char> first = WrittenPart(doc, write);
  if (!ReadPart(doc, first, read)) __builtin_trap();
  if (WrittenPart(doc, write) != first) __builtin_trap();
  return true;
}
