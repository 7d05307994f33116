/*
 * Collects an archive's samples and hierarchy and writes them as one Ogawa file through a
 * buffered, append-only writer. Sample payloads go to disk as they are added, while properties
 * keep just references to them; groups, headers and tables follow when the archive is closed.
 * References are file offsets, so a child has to be written before the group that lists it, and
 * the tree is therefore walked bottom-up. Equal payloads, header blocks and property groups are
 * stored once, and equality of references then stands for equality of content. The closing step
 * fills in the root offset and the frozen byte last.
 */
#include "ArchiveImpl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Murmur3.h"

namespace Alembic::AbcCoreOgawa::detail {
namespace {

constexpr std::int32_t kLayoutVersion = 0;
// The library version the archive's readers are told: that of the Alembic
// release whose files ours match (1.8.8).
constexpr std::int32_t kLibraryVersion = 10808;
constexpr char kArchiveVersionKey[] = "_ai_AlembicVersion";
// Both the capacity of the write buffer and the size from which an append that does not fit goes
// straight to the file.
constexpr std::size_t kBufferSize = 1 << 20;
// The metadata table takes strings shorter than this, at most kMaxIndexedMetaData of them.
constexpr std::size_t kMaxIndexedMetaDataLength = 256;
// An index is one byte in the headers: 0 means no metadata and 255 means the text follows inline,
// which leaves 1 to 254 for table entries.
constexpr std::size_t kMaxIndexedMetaData = 254;

// These helpers copy a value's bytes as they lie in memory, so the stored numbers have the byte
// order of the host.
void Put32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put64(std::string& s, std::uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
void PutDouble(std::string& s, double v) { s.append(reinterpret_cast<const char*>(&v), 8); }

Digest Hash(const std::string& bytes) {
  Digest d;
  MurmurHash3_x64_128(bytes.data(), bytes.size(), 0, d.d);
  return d;
}

void AppendDigest(std::string& s, const Digest& d) { s.append(reinterpret_cast<const char*>(d.d), 16); }

// Writes a field of the header's variable width.
void PutSized(std::string& s, std::uint32_t width, std::uint64_t v) {
  // Width is 1, 2 or 4 bytes. Larger values are cut without an error, so the caller has to choose
  // the width from the largest value it will write, as AppendHeader does.
  if (width == 1) {
    s.push_back(static_cast<char>(v));
  } else if (width == 2) {
    const std::uint16_t w = static_cast<std::uint16_t>(v);
    s.append(reinterpret_cast<const char*>(&w), 2);
  } else {
    Put32(s, static_cast<std::uint32_t>(v));
  }
}

}  // namespace

const char* const kAlembicVersionText = "Alembic 1.8.8";

// ---- the file ----

OgawaFile::OgawaFile(const std::string& path) : m_buffer() {
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) throw Util::Exception("Could not open file for writing: " + path + " (" + std::strerror(errno) + ")");
  m_buffer.reserve(kBufferSize);
  // Byte 5 (the frozen flag) and bytes 8 to 15 (the root group's offset) stay zero until Finish
  // patches them. Because these 16 bytes come first, no block ever starts at offset 0, which lets
  // BlockTable use a zero reference for an empty slot.
  static const char header[16] = {'O', 'g', 'a', 'w', 'a', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  Append(header, sizeof header);
}

OgawaFile::~OgawaFile() {
  if (m_file) std::fclose(m_file);
}

void OgawaFile::Append(const void* bytes, std::size_t size) {
  if (!m_file) throw Util::Exception("Ogawa file is closed");
  // The position counts buffered bytes too, so it is the offset the next block will have in the
  // file even though nothing may have been flushed yet.
  m_position += size;
  if (m_buffer.size() + size > kBufferSize) {
    if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
      throw Util::Exception(std::string("Write failed: ") + std::strerror(errno));
    m_buffer.clear();
    // The buffer is empty at this point, so writing a large block directly keeps the file in order
    // and avoids a copy. A smaller one falls through and starts the new buffer.
    if (size >= kBufferSize) {
      if (std::fwrite(bytes, 1, size, m_file) != size) throw Util::Exception(std::string("Write failed: ") + std::strerror(errno));
      return;
    }
  }
  const char* p = static_cast<const char*>(bytes);
  m_buffer.insert(m_buffer.end(), p, p + size);
}

// Stores two pieces as one block behind a single 8-byte length, so a digest and its payload need
// not be joined in memory first. A 16-byte digest with a 12-byte payload gives a length of 28 and
// takes 36 bytes. The returned offset carries kDataBit, which tells data from groups; an empty
// block writes nothing and is expressed by the reference alone.
std::uint64_t OgawaFile::WriteData(const void* a, std::size_t aSize, const void* b, std::size_t bSize) {
  const std::uint64_t size = aSize + bSize;
  if (size == 0) return kEmptyData;
  const std::uint64_t at = m_position;
  Append(&size, 8);
  if (aSize) Append(a, aSize);
  if (bSize) Append(b, bSize);
  return at | kDataBit;
}

// A group is an 8-byte child count followed by one 8-byte reference per child. The children's
// references must be final here, since a group is not touched again once written.
std::uint64_t OgawaFile::WriteGroup(const std::vector<std::uint64_t>& children) {
  if (children.empty()) return kEmptyGroup;
  const std::uint64_t at = m_position;
  const std::uint64_t count = children.size();
  Append(&count, 8);
  Append(children.data(), children.size() * 8);
  return at;
}

// Flushes the buffer, then seeks back into the header, so no append may follow. The file is ready
// for readers just when this returns without throwing.
void OgawaFile::Finish(std::uint64_t rootGroup) {
  if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
    throw Util::Exception(std::string("Write failed: ") + std::strerror(errno));
  m_buffer.clear();
  static const char frozen = static_cast<char>(0xFF);
  // The root first and the frozen byte last: a reader accepts the file only once both are there.
  if (std::fflush(m_file) != 0 || std::fseek(m_file, 8, SEEK_SET) != 0 || std::fwrite(&rootGroup, 8, 1, m_file) != 1 ||
      std::fflush(m_file) != 0 || std::fseek(m_file, 5, SEEK_SET) != 0 || std::fwrite(&frozen, 1, 1, m_file) != 1)
    throw Util::Exception(std::string("Could not complete the archive: ") + std::strerror(errno));
  std::FILE* f = m_file;
  // Cleared before fclose so that the destructor does not close the handle a second time if fclose
  // fails, and so that a later Append throws.
  m_file = nullptr;
  if (std::fclose(f) != 0) throw Util::Exception(std::string("Could not close the archive: ") + std::strerror(errno));
}

// ---- samples ----

void CheckName(const std::string& name, const char* what) {
  if (name.empty()) throw Util::Exception(std::string("The name of ") + what + " is empty");
  if (name.find('/') != std::string::npos) throw Util::Exception(std::string("The name of ") + what + " holds '/': " + name);
}

// Turns string values into the bytes that are hashed and stored. Each string ends with a NUL, so
// "ab" and "c" become the 5 bytes a, b, NUL, c, NUL; a NUL inside a string would read back as two
// strings and is refused. One empty string still gives one byte, which keeps it distinct from a
// sample without strings.
std::string PackSample(const Util::DataType& type, const void* data, std::size_t count) {
  std::string out;
  const std::size_t values = count * type.getExtent();
  if (type.getPod() == Util::kStringPOD) {
    const auto* strings = static_cast<const std::string*>(data);
    for (std::size_t i = 0; i < values; ++i) {
      if (strings[i].find('\0') != std::string::npos) throw Util::Exception("A string sample holds a NUL character");
      out += strings[i];
      out.push_back('\0');
    }
  } else if (type.getPod() == Util::kWstringPOD) {
    const auto* strings = static_cast<const std::wstring*>(data);
    for (std::size_t i = 0; i < values; ++i) {
      for (wchar_t c : strings[i]) {
        if (c == 0) throw Util::Exception("A wide string sample holds a NUL character");
        // Four bytes for each character whatever the size of wchar_t on the platform, with a
        // four-byte zero as the end mark.
        Put32(out, static_cast<std::uint32_t>(c));
      }
      Put32(out, 0);
    }
  } else {
    out.assign(static_cast<const char*>(data), values * Util::PODNumBytes(type.getPod()));
  }
  return out;
}

// The digest is already well mixed, so its first 8 bytes serve as the hash. The mask works just
// for a power-of-two table, which Grow keeps by starting at 1024 and doubling.
std::size_t ArchiveImpl::BlockTable::Home(const Digest& digest) const {
  std::uint64_t h;
  std::memcpy(&h, digest.d, 8);
  return static_cast<std::size_t>(h) & (m_slots.size() - 1);
}

// Linear probing that stops at the first empty slot; Insert leaves at least half of the slots
// empty, so the loop ends. A match rests on digest and size without comparing the payloads. The
// string flag is folded into the size, so text and numbers with identical bytes get separate
// blocks.
std::uint64_t ArchiveImpl::BlockTable::Find(const Digest& digest, std::uint64_t size, bool isString) const {
  if (m_slots.empty()) return 0;
  const std::uint64_t sizeKey = size | (isString ? kDataBit : 0);
  for (std::size_t i = Home(digest);; i = (i + 1) & (m_slots.size() - 1)) {
    const Slot& slot = m_slots[i];
    if (slot.ref == 0) return 0;
    if (slot.size == sizeKey && slot.digest == digest) return slot.ref;
  }
}

void ArchiveImpl::BlockTable::Insert(const Digest& digest, std::uint64_t size, bool isString, std::uint64_t ref) {
  // Grows before the table would pass half full: with 1024 slots the 513th entry triggers it, and
  // so does the first entry of an empty table. Duplicates are not checked for, so the caller runs
  // Find first.
  if ((m_used + 1) * 2 > m_slots.size()) Grow();
  std::size_t i = Home(digest);
  while (m_slots[i].ref != 0) i = (i + 1) & (m_slots.size() - 1);
  m_slots[i] = {digest, size | (isString ? kDataBit : 0), ref};
  ++m_used;
}

void ArchiveImpl::BlockTable::Grow() {
  std::vector<Slot> old = std::move(m_slots);
  m_slots.assign(old.empty() ? 1024 : old.size() * 2, Slot());
  // Entries have to be placed anew, since their home slot depends on the table size. The number of
  // used slots does not change.
  for (const Slot& slot : old) {
    if (slot.ref == 0) continue;
    std::size_t i = Home(slot.digest);
    while (m_slots[i].ref != 0) i = (i + 1) & (m_slots.size() - 1);
    m_slots[i] = slot;
  }
}

ArchiveImpl::ArchiveImpl(const std::string& name, const Abc::MetaData& md) : fileName(name), metaData(md), file(name) {
  // Readers report an archive without its library's version as one without archive info.
  if (metaData.get(kArchiveVersionKey).empty()) metaData.set(kArchiveVersionKey, kAlembicVersionText);
  samplings.emplace_back();  // index 0: the identity
  m_maxSamples.push_back(0);
  top = std::make_shared<ObjectImpl>();
  top->name = "ABC";
  top->fullName = "/";
  top->metaData = metaData;
  top->properties = std::make_shared<PropertyImpl>();
}

ArchiveImpl::~ArchiveImpl() {
  try {
    // After an explicit Close that succeeded, this second call ends at its first write, because
    // Append throws on a closed file, and the handler below absorbs that.
    Close();
  } catch (...) {
    // Nothing can be reported from here: the file stays without its frozen
    // byte, which every reader refuses.
  }
}

// Returns the index of an equal sampling if there is one, so indices can be shared between
// properties. The list of sample maxima grows in step with the samplings and must keep the same
// length, as Close reads both by one index.
std::uint32_t ArchiveImpl::AddTimeSampling(const Abc::TimeSampling& sampling) {
  for (std::size_t i = 0; i < samplings.size(); ++i)
    if (samplings[i] == sampling) return static_cast<std::uint32_t>(i);
  samplings.push_back(sampling);
  m_maxSamples.push_back(0);
  return static_cast<std::uint32_t>(samplings.size() - 1);
}

// The digest is set on each path, also when the block already exists, because the caller feeds it
// into the property's hash chain. An empty payload gets a zero digest and no block; any other is
// stored with its 16-byte digest in front.
std::uint64_t ArchiveImpl::WriteSampleBlock(const void* payload, std::size_t size, bool isString, Digest& digest) {
  if (size == 0) {
    digest = Digest();
    return kEmptyData;
  }
  MurmurHash3_x64_128(payload, size, 0, digest.d);
  if (const std::uint64_t found = m_blocks.Find(digest, size, isString)) return found;
  const std::uint64_t ref = file.WriteData(digest.d, 16, payload, size);
  m_blocks.Insert(digest, size, isString, ref);
  return ref;
}

// Shares blocks that carry no digest, such as dimensions and property headers. The full bytes are
// the key, so a match is exact, at the cost of keeping a copy of each distinct block in memory
// until the archive goes away.
std::uint64_t ArchiveImpl::WriteSharedData(const std::string& bytes) {
  if (bytes.empty()) return kEmptyData;
  auto found = m_dataBlocks.find(bytes);
  if (found != m_dataBlocks.end()) return found->second;
  const std::uint64_t ref = file.WriteData(bytes.data(), bytes.size());
  m_dataBlocks.emplace(bytes, ref);
  return ref;
}

std::uint64_t ArchiveImpl::WriteSharedGroup(const std::vector<std::uint64_t>& children) {
  if (children.empty()) return kEmptyGroup;
  // The references themselves are the key. Since equal payloads already share a reference, two
  // properties with the same stored samples end up pointing to one group.
  std::string key(reinterpret_cast<const char*>(children.data()), children.size() * 8);
  auto found = m_groups.find(key);
  if (found != m_groups.end()) return found->second;
  const std::uint64_t ref = file.WriteGroup(children);
  m_groups.emplace(std::move(key), ref);
  return ref;
}

std::uint64_t ArchiveImpl::WriteDimensions(const std::vector<std::uint64_t>& dims) {
  std::string bytes;
  for (std::uint64_t d : dims) Put64(bytes, d);
  return WriteSharedData(bytes);
}

// Folds one sample into the running hash, so the result depends on the order and number of samples
// and not just on the set of values. A scalar passes no dimensions and hashes 32 bytes; a rank 2
// sample hashes 48. The loop stops at eight counts, which is what the buffer has room for.
void ArchiveImpl::Chain(PropertyImpl& property, const Digest& digest, const std::vector<std::uint64_t>& dims) {
  // chain = hash(chain, digest, dims): the rank is at most a few, so the link fits on the stack.
  unsigned char link[32 + 8 * 8];
  std::memcpy(link, property.chain.d, 16);
  std::memcpy(link + 16, digest.d, 16);
  std::size_t size = 32;
  for (std::size_t i = 0; i < dims.size() && i < 8; ++i, size += 8) std::memcpy(link + size, &dims[i], 8);
  MurmurHash3_x64_128(link, size, 0, property.chain.d);
}

// Writes the payload at once and records references, change range, element counts and hash chain
// for the headers made at closing. Scalars keep no dimensions; an array given none is taken as a
// plain list of elementCount.
void ArchiveImpl::AddSample(PropertyImpl& property, const void* data, std::size_t elementCount,
                            const Util::Dimensions* dims) {
  const Util::DataType& type = property.dataType;
  const bool isString = type.getPod() == Util::kStringPOD || type.getPod() == Util::kWstringPOD;
  if (elementCount > 0 && !data) throw Util::Exception("Sample of " + property.name + " has no values");
  Digest digest;
  std::uint64_t dataRef;
  if (isString) {
    m_scratch = PackSample(type, data, elementCount);
    dataRef = WriteSampleBlock(m_scratch.data(), m_scratch.size(), true, digest);
  } else {
    dataRef = WriteSampleBlock(data, elementCount * type.getNumBytes(), false, digest);
  }
  std::uint64_t dimsRef = kEmptyData;
  std::vector<std::uint64_t> shape;
  if (property.kind == PropertyImpl::kArray) {
    shape = dims ? dims->dims() : std::vector<std::uint64_t>{elementCount};
    // A shape without any rank is recorded as a list of zero elements.
    if (shape.empty()) shape.push_back(0);
    // Plain numeric lists leave their length to the payload; strings and other shapes store it.
    if (isString || shape.size() > 1) dimsRef = WriteDimensions(shape);
    const std::uint64_t count = elementCount;
    if (property.dataRefs.empty()) property.firstElementCount = count;
    if (count != 1) property.allOneElement = false;
    if (count != property.firstElementCount) property.sameElementCount = false;
  }
  const std::size_t index = property.dataRefs.size();
  // The same values in another shape, say 2 by 3 and then 3 by 2, share one payload, so a changed
  // shape has to be detected by its own reference.
  const bool dimsChanged = property.kind == PropertyImpl::kArray && index > 0 && dimsRef != property.dimsRefs.back();
  if (index > 0 && (dataRef != property.dataRefs.back() || dimsChanged)) {
    // Zero can mean "never changed" because sample 0 has no predecessor to differ from. For
    // samples A A B B A A the range becomes 2 to 4: the last change is the return to A at index 4.
    if (property.firstChanged == 0) property.firstChanged = static_cast<std::uint32_t>(index);
    property.lastChanged = static_cast<std::uint32_t>(index);
  }
  property.dataRefs.push_back(dataRef);
  if (property.kind == PropertyImpl::kArray) property.dimsRefs.push_back(dimsRef);
  property.lastDigest = digest;
  Chain(property, digest, shape);
  property.lastDims = std::move(shape);
}

// Gives the same state as adding the previous values again, without hashing them. The change range
// stays as it is, since the new reference equals the one before it, but the chain must move on so
// that the sample count affects the hash.
void ArchiveImpl::RepeatSample(PropertyImpl& property) {
  if (property.dataRefs.empty()) throw Util::Exception("No previous sample to repeat for " + property.name);
  property.dataRefs.push_back(property.dataRefs.back());
  if (property.kind == PropertyImpl::kArray) property.dimsRefs.push_back(property.dimsRefs.back());
  Chain(property, property.lastDigest, property.lastDims);
}

std::shared_ptr<PropertyImpl> ArchiveImpl::AddProperty(PropertyImpl& compound, const std::string& name, int kind,
                                                     const Util::DataType& type, const Abc::MetaData& md, std::uint32_t ts) {
  CheckName(name, "a property");
  if (compound.kind != PropertyImpl::kCompound) throw Util::Exception("Properties can only be added to a compound");
  for (const auto& child : compound.children)
    if (child->name == name) throw Util::Exception("A property named " + name + " already exists");
  // A compound holds no samples, so its type and time sampling are stored unchecked.
  if (kind != PropertyImpl::kCompound) {
    if (type.getPod() < 0 || type.getPod() >= Util::kNumPlainOldDataTypes || type.getExtent() == 0)
      throw Util::Exception("Invalid data type for property " + name);
    if (ts >= samplings.size()) throw Util::Exception("Invalid time sampling index for property " + name);
  }
  auto p = std::make_shared<PropertyImpl>();
  p->kind = static_cast<PropertyImpl::Kind>(kind);
  p->name = name;
  p->metaData = md;
  p->dataType = type;
  p->timeSampling = ts;
  compound.children.push_back(p);
  return p;
}

// ---- closing ----

std::uint8_t ArchiveImpl::MetaDataIndex(const std::string& serialized) {
  if (serialized.empty()) return 0;
  auto found = m_metaIndex.find(serialized);
  if (found != m_metaIndex.end()) return found->second;
  // Too long for the one-byte length, or no index left: the caller must write the text into the
  // header itself.
  if (serialized.size() >= kMaxIndexedMetaDataLength || m_metaIndex.size() >= kMaxIndexedMetaData) return 255;
  const auto index = static_cast<std::uint8_t>(m_metaIndex.size() + 1);
  m_metaIndex.emplace(serialized, index);
  // A table entry is one length byte and the text. Readers find an entry by its position, so the
  // order of appending has to match the indices handed out.
  m_metaTable.push_back(static_cast<char>(serialized.size()));
  m_metaTable += serialized;
  return index;
}

// Packs one property's description behind a 32-bit info word. Its low two bits give the kind, the
// next two the field width, bits 4 to 7 the element type, bits 12 to 19 the extent and bits 20 to
// 27 the metadata index; the bits between say which optional fields follow.
void ArchiveImpl::AppendHeader(std::string& headers, const PropertyImpl& p) {
  const std::string md = p.metaData.serialize();
  const std::uint8_t mdIndex = MetaDataIndex(md);
  const std::uint64_t sampleCount = p.dataRefs.size();
  std::uint64_t widest = std::max<std::uint64_t>(p.name.size(), mdIndex == 255 ? md.size() : 0);
  if (p.kind != PropertyImpl::kCompound)
    widest = std::max<std::uint64_t>({widest, sampleCount, p.lastChanged, p.timeSampling});
  // All variable fields of a header share one width, taken from the largest value. With 300
  // samples and a short name the hint is 1, so even the name's length takes two bytes.
  const std::uint32_t hint = widest < 256 ? 0 : widest < 65536 ? 1 : 2;
  const std::uint32_t width = 1u << hint;
  std::uint32_t info = 0;
  if (p.kind == PropertyImpl::kCompound) {
    info = (hint << 2) | (std::uint32_t(mdIndex) << 20);
  } else {
    // An array that held exactly one element in each sample is marked with its own kind, 3 instead
    // of 2.
    const bool scalarLike = p.kind == PropertyImpl::kArray && sampleCount > 0 && p.allOneElement;
    const std::uint32_t type = p.kind == PropertyImpl::kScalar ? 1 : scalarLike ? 3 : 2;
    info = type | (hint << 2) | (std::uint32_t(p.dataType.getPod()) << 4) | (std::uint32_t(p.dataType.getExtent()) << 12) |
           (std::uint32_t(mdIndex) << 20);
    if (p.timeSampling != 0) info |= 0x100;
    const bool unchanged = p.firstChanged == 0 && p.lastChanged == 0;
    // A range from 1 to the last sample can be worked out from the sample count and is left out.
    // Five samples changing from 1 to 4 set neither flag; six samples changing from 2 to 3 set
    // 0x200 and store both ends.
    const bool fullRange = p.firstChanged == 1 && p.lastChanged + 1 == sampleCount;
    if (unchanged)
      info |= 0x800;
    else if (!fullRange)
      info |= 0x200;
    if (p.kind == PropertyImpl::kScalar || p.sameElementCount) info |= 0x400;
  }
  Put32(headers, info);
  if (p.kind != PropertyImpl::kCompound) {
    PutSized(headers, width, sampleCount);
    if (info & 0x200) {
      PutSized(headers, width, p.firstChanged);
      PutSized(headers, width, p.lastChanged);
    }
    if (info & 0x100) PutSized(headers, width, p.timeSampling);
  }
  PutSized(headers, width, p.name.size());
  headers += p.name;
  if (mdIndex == 255) {
    PutSized(headers, width, md.size());
    headers += md;
  }
}

// Writes a property with what lies below it and returns its reference, while the hash goes out
// through the parameter. The hash covers types, names, metadata and sample digests but no file
// offsets, so it does not depend on where blocks landed.
std::uint64_t ArchiveImpl::WriteProperty(PropertyImpl& p, Digest& hash) {
  std::string hashInput;
  std::uint64_t ref = kEmptyGroup;
  if (p.kind == PropertyImpl::kCompound) {
    std::vector<std::uint64_t> children;
    std::string headers;
    for (auto& child : p.children) {
      Digest childHash;
      children.push_back(WriteProperty(*child, childHash));
      AppendDigest(hashInput, childHash);
      AppendHeader(headers, *child);
    }
    if (!children.empty()) {
      // The headers of the children form one block, placed as the group's last child after the
      // children it describes.
      children.push_back(WriteSharedData(headers));
      ref = WriteSharedGroup(children);
    }
  } else {
    const std::size_t n = p.dataRefs.size();
    std::vector<std::size_t> stored;
    // Samples before the first change equal sample 0 and those after the last change equal that
    // one, so they are dropped. For a range of 2 to 4 in six samples, the stored ones are 0, 2, 3
    // and 4.
    if (n > 0) stored.push_back(0);
    if (p.firstChanged > 0)
      for (std::size_t i = p.firstChanged; i <= p.lastChanged; ++i) stored.push_back(i);
    std::vector<std::uint64_t> children;
    for (std::size_t i : stored) {
      children.push_back(p.dataRefs[i]);
      if (p.kind == PropertyImpl::kArray) children.push_back(p.dimsRefs[i]);
    }
    ref = WriteSharedGroup(children);
    std::uint32_t& maxSamples = m_maxSamples[p.timeSampling];
    // A property that never changes counts as one sample however often it was set, so it does not
    // raise the maximum of its time sampling.
    const std::uint32_t counted = p.firstChanged == 0 ? (n > 0 ? 1 : 0) : static_cast<std::uint32_t>(n);
    maxSamples = std::max(maxSamples, counted);
    hashInput.push_back(static_cast<char>(p.dataType.getPod()));
    hashInput.push_back(static_cast<char>(p.dataType.getExtent()));
    hashInput.push_back(static_cast<char>(p.kind));
    Put32(hashInput, p.timeSampling);
    Put64(hashInput, n);
    AppendDigest(hashInput, p.chain);
  }
  hashInput += p.name;
  hashInput.push_back('\0');
  hashInput += p.metaData.serialize();
  hash = Hash(hashInput);
  return ref;
}

// Writes the group of an object after its properties and child objects: properties first, then the
// children in order, then the header block. An object already written returns its stored
// reference, so it can be listed under more than one parent without being written twice.
std::uint64_t ArchiveImpl::WriteObject(ObjectImpl& o) {
  if (o.groupRef != ~std::uint64_t(0)) return o.groupRef;
  Digest propertiesHash;
  std::vector<std::uint64_t> children;
  children.push_back(WriteProperty(*o.properties, propertiesHash));
  std::string headers;
  std::string childHashes;
  for (auto& child : o.children) {
    children.push_back(WriteObject(*child.object));
    Put32(headers, static_cast<std::uint32_t>(child.name.size()));
    headers += child.name;
    const std::string md = child.object->metaData.serialize();
    const std::uint8_t mdIndex = MetaDataIndex(md);
    headers.push_back(static_cast<char>(mdIndex));
    if (mdIndex == 255) {
      Put32(headers, static_cast<std::uint32_t>(md.size()));
      headers += md;
    }
    // The child's hash is valid here because WriteObject has just been called for it.
    AppendDigest(childHashes, child.object->hash);
    childHashes += child.name;
    childHashes.push_back('\0');
  }
  const Digest childrenHash = o.children.empty() ? Digest() : Hash(childHashes);
  // The header block ends with these two digests, 32 bytes in all, even when there are no children
  // and the second one is zero.
  AppendDigest(headers, propertiesHash);
  AppendDigest(headers, childrenHash);
  children.push_back(file.WriteData(headers.data(), headers.size()));
  o.groupRef = file.WriteGroup(children);
  std::string own;
  AppendDigest(own, childrenHash);
  AppendDigest(own, propertiesHash);
  own += o.metaData.serialize();
  own.push_back('\0');
  own += o.name;
  o.hash = Hash(own);
  return o.groupRef;
}

void ArchiveImpl::Close() {
  // Each step once, even when a later one throws and the close is not repeated.
  std::vector<std::function<void(ArchiveImpl&)>> steps = std::move(m_closeSteps);
  m_closeSteps.clear();
  // These run before anything of the tree is written, so what they add to it still reaches the
  // file.
  for (auto& step : steps) step(*this);
  std::vector<std::uint64_t> root(6, kEmptyData);
  root[0] = file.WriteData(&kLayoutVersion, 4);
  root[1] = file.WriteData(&kLibraryVersion, 4);
  // Must come before the two tables below: walking the tree is what fills in the sample maxima and
  // the indexed metadata.
  root[2] = WriteObject(*top);
  const std::string archiveMeta = metaData.serialize();
  root[3] = file.WriteData(archiveMeta.data(), archiveMeta.size());
  std::string table;
  for (std::size_t i = 0; i < samplings.size(); ++i) {
    const Abc::TimeSampling& ts = samplings[i];
    // One entry per sampling: maximum sample count, time per cycle, number of stored times and the
    // times. An entry with one stored time takes 24 bytes.
    Put32(table, m_maxSamples[i]);
    PutDouble(table, ts.getTimeSamplingType().getTimePerCycle());
    Put32(table, static_cast<std::uint32_t>(ts.getStoredTimes().size()));
    for (double t : ts.getStoredTimes()) PutDouble(table, t);
  }
  root[4] = file.WriteData(table.data(), table.size());
  root[5] = file.WriteData(m_metaTable.data(), m_metaTable.size());
  file.Finish(file.WriteGroup(root));
}

}  // namespace Alembic::AbcCoreOgawa::detail
