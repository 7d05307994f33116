// Chunked little-endian archives over memory buffers and files.
#include "on_archive.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include "on_plane.h"
#include "on_quaternion.h"
#include "on_xform.h"

namespace {

constexpr size_t kChunkHeaderSize = 12;  // u32 typecode + u64 length
constexpr size_t kCrcSize = 4;
constexpr int kClassChunkMajorVersion = 1;
constexpr int kClassChunkMinorVersion = 0;
constexpr int kUserStringsMajorVersion = 1;
constexpr int kUserStringsMinorVersion = 0;
constexpr int kUserDataMajorVersion = 1;
constexpr int kUserDataMinorVersion = 0;
constexpr bool kLittleEndianHost = std::endian::native == std::endian::little;

// Shifts instead of copying memory, so the bytes come out the same on any host: a 16-bit 0x1234 is
// stored as 34 12.
template <class U>
void StoreLE(unsigned char* out, U v) {
  for (size_t i = 0; i < sizeof(U); ++i) out[i] = (unsigned char)(v >> (8 * i));
}

// Inverse of StoreLE. The outer cast brings narrow types back from the int they are promoted to.
template <class U>
U LoadLE(const unsigned char* in) {
  U v = 0;
  for (size_t i = 0; i < sizeof(U); ++i) v = (U)(v | ((U)in[i] << (8 * i)));
  return v;
}

// ---- CRC-32 (zlib's, the reflected IEEE polynomial) ----

static_assert(sizeof(z_off_t) >= sizeof(ON__UINT64), "chunk lengths must fit zlib's offsets");

// The CRC of A followed by B from crc(A), crc(B) and the length of B.
ON__UINT32 CrcCombine(ON__UINT32 crc_a, ON__UINT32 crc_b, ON__UINT64 len_b) {
  return static_cast<ON__UINT32>(crc32_combine(crc_a, crc_b, static_cast<z_off_t>(len_b)));
}

bool IsNil(const ON_UUID& id) {
  static const unsigned char zeros[sizeof(ON_UUID)] = {};
  return std::memcmp(&id, zeros, sizeof(ON_UUID)) == 0;
}

}  // namespace

// Continues from the given remainder, so a buffer hashed in pieces gives the same CRC as in one
// go, starting from 0. A null or empty block leaves the remainder as it is.
ON__UINT32 ON_CRC32(ON__UINT32 current_remainder, size_t count, const void* p) {
  if (!p || count == 0) return current_remainder;
  const Bytef* b = static_cast<const Bytef*>(p);
  uLong c = current_remainder;
  // zlib takes an unsigned int of bytes at a time.
  constexpr size_t kStep = std::numeric_limits<uInt>::max();
  // Stops once the rest fits an unsigned int, so the last call takes it whole.
  for (; count > kStep; count -= kStep, b += kStep) c = crc32(c, b, static_cast<uInt>(kStep));
  return static_cast<ON__UINT32>(crc32(c, b, static_cast<uInt>(count)));
}

// ---- ON_BinaryArchive: state ----

ON_BinaryArchive::ON_BinaryArchive(ON::archive_mode mode) : m_mode(mode) {}

ON_BinaryArchive::~ON_BinaryArchive() = default;

// readwrite satisfies this and WriteMode, so code that needs a one-way archive has to ask both.
bool ON_BinaryArchive::ReadMode() const {
  return m_mode == ON::archive_mode::read || m_mode == ON::archive_mode::read3dm || m_mode == ON::archive_mode::readwrite;
}

bool ON_BinaryArchive::WriteMode() const {
  return m_mode == ON::archive_mode::write || m_mode == ON::archive_mode::write3dm || m_mode == ON::archive_mode::readwrite;
}

ON__UINT64 ON_BinaryArchive::BytesLeftInChunk() const {
  if (!ReadMode()) return 0;
  const ON__UINT64 pos = CurrentPosition();
  // The end is that of the innermost open chunk, or of the whole source when none is open. A chunk
  // being read is recorded without its trailing CRC, so callers cannot read into it. A position
  // past the end yields 0 instead of wrapping.
  const ON__UINT64 end = m_chunks.empty() ? Internal_Size() : m_chunks.back().start + m_chunks.back().length;
  return pos < end ? end - pos : 0;
}

// ---- raw transport ----

bool ON_BinaryArchive::WriteRaw(size_t count, const void* p) {
  // Failure is sticky: after the first one, raw writes and reads return false without touching the
  // medium. WriteObject relies on this when it ignores the results of single writes and asks for
  // the state at the end.
  if (m_failed) return false;
  if (!WriteMode() || (count && !p)) {
    SetFailed();
    return false;
  }
  if (count == 0) return true;
  if (!Internal_Write(count, p)) {
    SetFailed();
    return false;
  }
  // Just the innermost chunk's CRC runs along here; its parent gets it by combination in
  // EndWrite3dmChunk. Updating both would count the bytes twice.
  if (!m_chunks.empty() && m_chunks.back().tracked) m_chunks.back().crc = ON_CRC32(m_chunks.back().crc, count, p);
  return true;
}

bool ON_BinaryArchive::ReadRaw(size_t count, void* p) {
  if (m_failed) return false;
  // A read that would cross the end of the innermost chunk fails the archive rather than running
  // on into the next chunk. Zero bytes may come with a null pointer.
  if (!ReadMode() || (count && !p) || count > BytesLeftInChunk()) {
    SetFailed();
    return false;
  }
  if (count == 0) return true;
  if (!Internal_Read(count, p)) {
    SetFailed();
    return false;
  }
  return true;
}

// ---- chunks: writing ----

bool ON_BinaryArchive::BeginWriteChunkHeader(unsigned int typecode) {
  if (m_failed) return false;
  if (!WriteMode()) {
    SetFailed();
    return false;
  }
  // The length is a placeholder until the chunk ends. The header goes around
  // the enclosing chunk's running CRC: it is folded in, with its real length,
  // when this chunk ends.
  unsigned char header[kChunkHeaderSize];
  StoreLE<ON__UINT32>(header, typecode);
  StoreLE<ON__UINT64>(header + 4, 0);
  if (!Internal_Write(sizeof(header), header)) {
    SetFailed();
    return false;
  }
  // A chunk is tracked when it carries a CRC itself or lies inside a tracked one, because the
  // parent needs this chunk's CRC to complete its own. The flag is inherited level by level, so
  // looking at the direct parent is enough.
  const bool tracked = (typecode & TCODE_CRC_BIT) != 0 || (!m_chunks.empty() && m_chunks.back().tracked);
  // The position is already past the header, so start marks the first content byte and the length
  // field lies at start - 8.
  m_chunks.push_back(Chunk{typecode, CurrentPosition(), 0, 0, tracked});
  return true;
}

// The two versions are ordinary content: they add 8 bytes to the length and enter the CRC.
bool ON_BinaryArchive::BeginWrite3dmChunk(unsigned int typecode, int major_version, int minor_version) {
  return BeginWriteChunkHeader(typecode) && WriteInt((ON__INT32)major_version) && WriteInt((ON__INT32)minor_version);
}

bool ON_BinaryArchive::BeginWrite3dmChunk(unsigned int typecode, ON__INT64 value) {
  // The length field is the chunk's length, set when it ends; there is no
  // place for a caller's value.
  if (value != 0) {
    SetFailed();
    return false;
  }
  return BeginWriteChunkHeader(typecode);
}

bool ON_BinaryArchive::EndWrite3dmChunk() {
  if (m_failed) return false;
  if (!WriteMode() || m_chunks.empty()) {
    SetFailed();
    return false;
  }
  const Chunk c = m_chunks.back();
  m_chunks.pop_back();
  ON__UINT32 blockCrc = c.crc;  // of everything after the header
  // The trailer bypasses WriteRaw, so it does not enter the CRC it stores. It does count in the
  // length: 20 content bytes give a length of 24.
  if (c.typecode & TCODE_CRC_BIT) {
    unsigned char trailer[kCrcSize];
    StoreLE<ON__UINT32>(trailer, c.crc);
    if (!Internal_Write(sizeof(trailer), trailer)) {
      SetFailed();
      return false;
    }
    // For the parent the trailer is content like the rest, so it is added to the CRC handed
    // upwards.
    blockCrc = ON_CRC32(blockCrc, sizeof(trailer), trailer);
  }
  const ON__UINT64 length = CurrentPosition() - c.start;
  unsigned char header[kChunkHeaderSize];
  StoreLE<ON__UINT32>(header, c.typecode);
  StoreLE<ON__UINT64>(header + 4, length);
  // Overwrites the 8-byte placeholder and leaves the typecode in front of it alone. The write
  // position must stay at the end of the chunk, where the next write goes.
  if (!Internal_Patch(c.start - 8, 8, header + 4)) {
    SetFailed();
    return false;
  }
  if (!m_chunks.empty() && m_chunks.back().tracked) {
    // Extends the parent's CRC as if header, content and trailer had passed through it in file
    // order, without reading anything back. The header counts with its real length. For a length
    // of 24 the parent's CRC advances over 36 bytes.
    const ON__UINT32 chunkCrc = CrcCombine(ON_CRC32(0, sizeof(header), header), blockCrc, length);
    m_chunks.back().crc = CrcCombine(m_chunks.back().crc, chunkCrc, sizeof(header) + length);
  }
  return true;
}

// ---- chunks: reading ----

bool ON_BinaryArchive::PeekChunkHeader(unsigned int* typecode, ON__UINT64* length_field) {
  if (m_failed) return false;
  if (!ReadMode()) {
    SetFailed();
    return false;
  }
  // Too little room for a header is the ordinary end of a sequence of chunks and does not fail the
  // archive; the item loop in ReadObjectChunk may end this way.
  if (BytesLeftInChunk() < kChunkHeaderSize) return false;
  const ON__UINT64 pos = CurrentPosition();
  unsigned char header[kChunkHeaderSize];
  // Seeking back makes this a pure look ahead: the caller can still open the same chunk.
  if (!Internal_Read(sizeof(header), header) || !Internal_Seek(pos)) {
    SetFailed();
    return false;
  }
  *typecode = LoadLE<ON__UINT32>(header);
  *length_field = LoadLE<ON__UINT64>(header + 4);
  return true;
}

bool ON_BinaryArchive::BeginReadChunkHeader(bool match_any, unsigned int expected_typecode, unsigned int* typecode,
                                            ON__UINT64* length_field) {
  unsigned int tc = 0;
  ON__UINT64 length = 0;
  if (!PeekChunkHeader(&tc, &length)) return false;
  // A different type is no failure either: position and state are untouched, so the caller may try
  // another type.
  if (!match_any && tc != expected_typecode) return false;
  // The peek has found at least 12 bytes, so this cannot wrap. A chunk that claims more than its
  // parent has left, or too little to hold its CRC, is damaged and fails the archive.
  const ON__UINT64 left = BytesLeftInChunk() - kChunkHeaderSize;
  const bool hasCrc = (tc & TCODE_CRC_BIT) != 0;
  if (length > left || (hasCrc && length < kCrcSize)) {
    SetFailed();
    return false;
  }
  const ON__UINT64 start = CurrentPosition() + kChunkHeaderSize;
  if (!Internal_Seek(start)) {
    SetFailed();
    return false;
  }
  // The CRC is taken off the readable length: a field of 24 leaves 20 bytes, and EndRead3dmChunk
  // finds the CRC right behind them. No running CRC is kept when reading, hence 0 and false.
  m_chunks.push_back(Chunk{tc, start, hasCrc ? length - kCrcSize : length, 0, false});
  if (typecode) *typecode = tc;
  if (length_field) *length_field = length;
  return true;
}

bool ON_BinaryArchive::BeginRead3dmChunk(unsigned int expected_typecode, int* major_version, int* minor_version) {
  if (!BeginReadChunkHeader(false, expected_typecode, nullptr, nullptr)) return false;
  ON__INT32 major = 0, minor = 0;
  // On failure the chunk stays on the stack, but the archive has failed by then, so nothing more
  // can be read through it.
  if (!ReadInt(&major) || !ReadInt(&minor)) return false;
  if (major_version) *major_version = major;
  if (minor_version) *minor_version = minor;
  return true;
}

bool ON_BinaryArchive::BeginRead3dmChunk(unsigned int* typecode, ON__INT64* value) {
  unsigned int tc = 0;
  ON__UINT64 length = 0;
  if (!BeginReadChunkHeader(true, 0, &tc, &length)) return false;
  if (typecode) *typecode = tc;
  // This is the length field as stored, so it includes the 4 CRC bytes when the type has them.
  if (value) *value = (ON__INT64)length;
  return true;
}

// Like the untyped BeginRead3dmChunk, but the chunk is not entered and the position stays before
// its header.
bool ON_BinaryArchive::PeekAt3dmChunkType(unsigned int* typecode, ON__INT64* value) {
  unsigned int tc = 0;
  ON__UINT64 length = 0;
  if (!PeekChunkHeader(&tc, &length)) return false;
  if (typecode) *typecode = tc;
  if (value) *value = (ON__INT64)length;
  return true;
}

bool ON_BinaryArchive::EndRead3dmChunk() {
  if (m_failed) return false;
  if (!ReadMode() || m_chunks.empty()) {
    SetFailed();
    return false;
  }
  const Chunk c = m_chunks.back();
  m_chunks.pop_back();
  if (!(c.typecode & TCODE_CRC_BIT)) {
    // Goes to the end of the content wherever the caller stopped, which is what lets readers leave
    // fields they do not know.
    if (!Internal_Seek(c.start + c.length)) SetFailed();
    return !m_failed;
  }
  // The whole content is read again from its start so that the check does
  // not depend on what the caller read or skipped.
  if (!Internal_Seek(c.start)) {
    SetFailed();
    return false;
  }
  unsigned char block[16384];
  ON__UINT32 crc = 0;
  // Works in blocks so that memory use does not grow with the chunk: 20000 bytes take one pass of
  // 16384 and one of 3616.
  for (ON__UINT64 left = c.length; left > 0;) {
    const size_t n = left < sizeof(block) ? (size_t)left : sizeof(block);
    if (!Internal_Read(n, block)) {
      SetFailed();
      return false;
    }
    crc = ON_CRC32(crc, n, block);
    left -= n;
  }
  unsigned char stored[kCrcSize];
  // Reading the CRC also leaves the position right behind the chunk, where the parent continues.
  if (!Internal_Read(sizeof(stored), stored) || LoadLE<ON__UINT32>(stored) != crc) {
    SetFailed();
    return false;
  }
  return true;
}

// Since the chunk is closed by EndRead3dmChunk, skipping one that has a CRC still reads and checks
// it, and damage in it fails the archive.
bool ON_BinaryArchive::SkipChunk() {
  unsigned int tc = 0;
  ON__INT64 value = 0;
  return BeginRead3dmChunk(&tc, &value) && EndRead3dmChunk();
}

// ---- primitives: writing ----

bool ON_BinaryArchive::WriteBool(bool b) {
  const unsigned char c = b ? 1 : 0;
  return WriteRaw(1, &c);
}

bool ON_BinaryArchive::WriteChar(char c) { return WriteRaw(1, &c); }
bool ON_BinaryArchive::WriteChar(ON__UINT8 c) { return WriteRaw(1, &c); }
bool ON_BinaryArchive::WriteByte(size_t count, const void* p) { return WriteRaw(count, p); }

bool ON_BinaryArchive::WriteShort(ON__INT16 i) {
  unsigned char b[2];
  StoreLE<ON__UINT16>(b, (ON__UINT16)i);
  return WriteRaw(sizeof(b), b);
}

// The cast keeps the bits, so -1 is stored as ff ff ff ff and the cast in ReadInt restores it.
bool ON_BinaryArchive::WriteInt(ON__INT32 i) { return WriteInt((ON__UINT32)i); }

bool ON_BinaryArchive::WriteInt(ON__UINT32 i) {
  unsigned char b[4];
  StoreLE<ON__UINT32>(b, i);
  return WriteRaw(sizeof(b), b);
}

bool ON_BinaryArchive::WriteBigInt(ON__INT64 i) {
  unsigned char b[8];
  StoreLE<ON__UINT64>(b, (ON__UINT64)i);
  return WriteRaw(sizeof(b), b);
}

// Stores the bit pattern rather than a converted number, so a value such as negative zero comes
// back as it was.
bool ON_BinaryArchive::WriteFloat(float f) { return WriteInt(std::bit_cast<ON__UINT32>(f)); }

bool ON_BinaryArchive::WriteDouble(double d) {
  unsigned char b[8];
  StoreLE<ON__UINT64>(b, std::bit_cast<ON__UINT64>(d));
  return WriteRaw(sizeof(b), b);
}

bool ON_BinaryArchive::WriteDouble(size_t count, const double* p) {
  // Keeps the multiplication below from wrapping to a small byte count.
  if (count > std::numeric_limits<size_t>::max() / sizeof(double)) {
    SetFailed();
    return false;
  }
  // A little-endian host already holds the doubles in the file's layout, so they go out in one
  // write; other hosts convert one by one.
  if constexpr (kLittleEndianHost) {
    return WriteRaw(count * sizeof(double), p);
  } else {
    for (size_t i = 0; i < count; ++i)
      if (!WriteDouble(p[i])) return false;
    return !m_failed;
  }
}

bool ON_BinaryArchive::WriteColor(const ON_Color& c) { return WriteInt((ON__UINT32)(unsigned int)c); }

// The three integer fields are stored little-endian, while Data4 is a byte array and keeps its
// order. A Data1 of 0x11223344 becomes 44 33 22 11. ReadUuid mirrors this.
bool ON_BinaryArchive::WriteUuid(const ON_UUID& uuid) {
  unsigned char b[16];
  StoreLE<ON__UINT32>(b, uuid.Data1);
  StoreLE<ON__UINT16>(b + 4, uuid.Data2);
  StoreLE<ON__UINT16>(b + 6, uuid.Data3);
  std::memcpy(b + 8, uuid.Data4, 8);
  return WriteRaw(sizeof(b), b);
}

bool ON_BinaryArchive::WriteString(const ON_wString& s) {
  if (s.IsEmpty()) return WriteInt((ON__INT32)0);
  const std::u16string units = ON_WideToUtf16(s.str(), ON_LoneSurrogates::Keep);
  // The test is >= because the terminator adds one more unit to the signed 32-bit count.
  if (units.size() >= (size_t)std::numeric_limits<ON__INT32>::max()) {
    SetFailed();
    return false;
  }
  const size_t count = units.size() + 1;
  // The buffer starts zeroed and the loop fills all but the last unit, which remains as the
  // terminator.
  std::vector<unsigned char> bytes(count * 2, 0);
  for (size_t i = 0; i < units.size(); ++i) StoreLE<ON__UINT16>(&bytes[2 * i], (ON__UINT16)units[i]);
  return WriteInt((ON__INT32)count) && WriteRaw(bytes.size(), bytes.data());
}

// The same layout with single bytes: "ab" gives the count 3, then 61 62 00.
bool ON_BinaryArchive::WriteString(const ON_String& s) {
  if (s.IsEmpty()) return WriteInt((ON__INT32)0);
  const std::string& bytes = s.str();
  if (bytes.size() >= (size_t)std::numeric_limits<ON__INT32>::max()) {
    SetFailed();
    return false;
  }
  const unsigned char zero = 0;
  return WriteInt((ON__INT32)(bytes.size() + 1)) && WriteRaw(bytes.size(), bytes.data()) && WriteRaw(1, &zero);
}

bool ON_BinaryArchive::Write2dPoint(const ON_2dPoint& p) {
  const double v[2] = {p.x, p.y};
  return WriteDouble(2, v);
}

bool ON_BinaryArchive::WritePoint(const ON_3dPoint& p) {
  const double v[3] = {p.x, p.y, p.z};
  return WriteDouble(3, v);
}

bool ON_BinaryArchive::WriteVector(const ON_3dVector& v) {
  const double d[3] = {v.x, v.y, v.z};
  return WriteDouble(3, d);
}

bool ON_BinaryArchive::WritePoint(const ON_4dPoint& p) {
  const double v[4] = {p.x, p.y, p.z, p.w};
  return WriteDouble(4, v);
}

bool ON_BinaryArchive::WriteInterval(const ON_Interval& i) { return WriteDouble(2, i.m_t); }

bool ON_BinaryArchive::WriteLine(const ON_Line& l) { return WritePoint(l.from) && WritePoint(l.to); }

bool ON_BinaryArchive::WriteBoundingBox(const ON_BoundingBox& b) { return WritePoint(b.m_min) && WritePoint(b.m_max); }

// Writes the matrix as 16 consecutive doubles from its first element, 128 bytes; ReadXform copies
// them back in the same order.
bool ON_BinaryArchive::WriteXform(const ON_Xform& x) { return WriteDouble(16, &x.m_xform[0][0]); }

// The plane's equation is stored beside the origin and axes, and ReadPlane restores it as stored
// instead of recomputing it.
bool ON_BinaryArchive::WritePlane(const ON_Plane& p) {
  const ON_PlaneEquation& e = p.plane_equation;
  const double v[16] = {p.origin.x, p.origin.y, p.origin.z, p.xaxis.x, p.xaxis.y, p.xaxis.z, p.yaxis.x, p.yaxis.y,
                        p.yaxis.z,  p.zaxis.x,  p.zaxis.y,  p.zaxis.z, e.x,       e.y,       e.z,       e.d};
  return WriteDouble(16, v);
}

bool ON_BinaryArchive::WriteQuaternion(const ON_Quaternion& q) {
  const double v[4] = {q.a, q.b, q.c, q.d};
  return WriteDouble(4, v);
}

namespace {
// Array counts are stored as signed 32-bit integers; a larger array fails the archive rather than
// getting a truncated count.
bool CountFits(size_t n) { return n <= (size_t)std::numeric_limits<ON__INT32>::max(); }
}  // namespace

bool ON_BinaryArchive::WriteArray(const std::vector<int>& a) {
  if (!CountFits(a.size())) {
    SetFailed();
    return false;
  }
  // Converting into one buffer allows a single raw write. An empty array stores just its count, as
  // WriteRaw accepts zero bytes.
  std::vector<unsigned char> bytes(a.size() * 4);
  for (size_t i = 0; i < a.size(); ++i) StoreLE<ON__UINT32>(&bytes[4 * i], (ON__UINT32)a[i]);
  return WriteInt((ON__INT32)a.size()) && WriteRaw(bytes.size(), bytes.data());
}

bool ON_BinaryArchive::WriteArray(const std::vector<double>& a) {
  if (!CountFits(a.size())) {
    SetFailed();
    return false;
  }
  return WriteInt((ON__INT32)a.size()) && WriteDouble(a.size(), a.data());
}

bool ON_BinaryArchive::WriteArray(const std::vector<ON_UUID>& a) {
  if (!CountFits(a.size())) {
    SetFailed();
    return false;
  }
  if (!WriteInt((ON__INT32)a.size())) return false;
  for (const ON_UUID& id : a)
    if (!WriteUuid(id)) return false;
  return true;
}

bool ON_BinaryArchive::WriteArray(const std::vector<ON_3dPoint>& a) {
  if (!CountFits(a.size())) {
    SetFailed();
    return false;
  }
  if (!WriteInt((ON__INT32)a.size())) return false;
  for (const ON_3dPoint& p : a)
    if (!WritePoint(p)) return false;
  return true;
}

// ---- primitives: reading ----

bool ON_BinaryArchive::ReadBool(bool* b) {
  unsigned char c = 0;
  if (!b || !ReadRaw(1, &c)) return false;
  // WriteBool stores 0 or 1, so another value means damaged data or a reader out of step with the
  // writer.
  if (c > 1) {
    SetFailed();
    return false;
  }
  *b = c != 0;
  return true;
}

// A null target returns false before anything is read and does not fail the archive; the other
// single-value reads that take a pointer do the same.
bool ON_BinaryArchive::ReadChar(char* c) { return c && ReadRaw(1, c); }
bool ON_BinaryArchive::ReadChar(ON__UINT8* c) { return c && ReadRaw(1, c); }
bool ON_BinaryArchive::ReadByte(size_t count, void* p) { return ReadRaw(count, p); }

bool ON_BinaryArchive::ReadShort(ON__INT16* i) {
  unsigned char b[2];
  if (!i || !ReadRaw(sizeof(b), b)) return false;
  *i = (ON__INT16)LoadLE<ON__UINT16>(b);
  return true;
}

bool ON_BinaryArchive::ReadInt(ON__INT32* i) {
  ON__UINT32 u = 0;
  if (!i || !ReadInt(&u)) return false;
  *i = (ON__INT32)u;
  return true;
}

bool ON_BinaryArchive::ReadInt(ON__UINT32* i) {
  unsigned char b[4];
  if (!i || !ReadRaw(sizeof(b), b)) return false;
  *i = LoadLE<ON__UINT32>(b);
  return true;
}

bool ON_BinaryArchive::ReadBigInt(ON__INT64* i) {
  unsigned char b[8];
  if (!i || !ReadRaw(sizeof(b), b)) return false;
  *i = (ON__INT64)LoadLE<ON__UINT64>(b);
  return true;
}

bool ON_BinaryArchive::ReadFloat(float* f) {
  ON__UINT32 u = 0;
  if (!f || !ReadInt(&u)) return false;
  *f = std::bit_cast<float>(u);
  return true;
}

bool ON_BinaryArchive::ReadDouble(double* d) {
  unsigned char b[8];
  if (!d || !ReadRaw(sizeof(b), b)) return false;
  *d = std::bit_cast<double>(LoadLE<ON__UINT64>(b));
  return true;
}

bool ON_BinaryArchive::ReadDouble(size_t count, double* p) {
  // Dividing what is left avoids the overflow that multiplying count could cause: 20 bytes left
  // allow 2 doubles. It also bounds the product used in the next call.
  if (count > BytesLeftInChunk() / sizeof(double)) {
    SetFailed();
    return false;
  }
  if (!ReadRaw(count * sizeof(double), p)) return false;
  // The raw bytes are already in p, so a host of the other byte order converts each value in
  // place.
  if constexpr (!kLittleEndianHost) {
    for (size_t i = 0; i < count; ++i) {
      unsigned char b[8];
      std::memcpy(b, &p[i], 8);
      p[i] = std::bit_cast<double>(LoadLE<ON__UINT64>(b));
    }
  }
  return true;
}

bool ON_BinaryArchive::ReadColor(ON_Color& c) {
  ON__UINT32 u = 0;
  if (!ReadInt(&u)) return false;
  c = ON_Color((unsigned int)u);
  return true;
}

bool ON_BinaryArchive::ReadUuid(ON_UUID& uuid) {
  unsigned char b[16];
  if (!ReadRaw(sizeof(b), b)) return false;
  uuid.Data1 = LoadLE<ON__UINT32>(b);
  uuid.Data2 = LoadLE<ON__UINT16>(b + 4);
  uuid.Data3 = LoadLE<ON__UINT16>(b + 6);
  std::memcpy(uuid.Data4, b + 8, 8);
  return true;
}

bool ON_BinaryArchive::ReadString(ON_wString& s) {
  // Emptied first, so a failed read does not leave the old text behind.
  s.Empty();
  ON__INT32 count = 0;
  if (!ReadInt(&count)) return false;
  if (count == 0) return true;
  // The count is checked against the bytes left before anything is allocated, so a damaged one
  // cannot demand huge memory: 10 bytes left allow 5 units.
  if (count < 0 || (ON__UINT64)count > BytesLeftInChunk() / 2) {
    SetFailed();
    return false;
  }
  std::vector<unsigned char> bytes((size_t)count * 2);
  if (!ReadRaw(bytes.size(), bytes.data())) return false;
  std::u16string units((size_t)count, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = (char16_t)LoadLE<ON__UINT16>(&bytes[2 * i]);
  // The counted terminator must be there and is dropped from the result. Zero units before it are
  // let through here; ReadText is the stricter variant.
  if (units.back() != 0) {
    SetFailed();
    return false;
  }
  s = ON_wString(ON_Utf16ToWide(std::u16string_view(units.data(), units.size() - 1), ON_LoneSurrogates::Keep));
  return true;
}

bool ON_BinaryArchive::ReadText(ON_wString& s) {
  if (!ReadString(s)) return false;
  // Reads through ReadString and then refuses text with a zero character inside, which ReadString
  // accepts. The user strings use it for keys and values.
  if (s.str().find(L'\0') == std::wstring::npos) return true;
  s.Empty();
  SetFailed();
  return false;
}

bool ON_BinaryArchive::ReadString(ON_String& s) {
  s.Empty();
  ON__INT32 count = 0;
  if (!ReadInt(&count)) return false;
  if (count == 0) return true;
  // As for wide strings, the count includes the terminator and is bounded by the bytes left, here
  // one byte per character.
  if (count < 0 || (ON__UINT64)count > BytesLeftInChunk()) {
    SetFailed();
    return false;
  }
  std::string bytes((size_t)count, '\0');
  if (!ReadRaw(bytes.size(), bytes.data())) return false;
  if (bytes.back() != 0) {
    SetFailed();
    return false;
  }
  bytes.pop_back();
  s = ON_String(bytes);
  return true;
}

// Reads into locals first, so p keeps its old value when the read fails; the compound reads down
// to ReadQuaternion work alike.
bool ON_BinaryArchive::Read2dPoint(ON_2dPoint& p) {
  double v[2];
  if (!ReadDouble(2, v)) return false;
  p = ON_2dPoint(v[0], v[1]);
  return true;
}

bool ON_BinaryArchive::ReadPoint(ON_3dPoint& p) {
  double v[3];
  if (!ReadDouble(3, v)) return false;
  p = ON_3dPoint(v[0], v[1], v[2]);
  return true;
}

bool ON_BinaryArchive::ReadVector(ON_3dVector& v) {
  double d[3];
  if (!ReadDouble(3, d)) return false;
  v = ON_3dVector(d[0], d[1], d[2]);
  return true;
}

bool ON_BinaryArchive::ReadPoint(ON_4dPoint& p) {
  double v[4];
  if (!ReadDouble(4, v)) return false;
  p = ON_4dPoint(v[0], v[1], v[2], v[3]);
  return true;
}

bool ON_BinaryArchive::ReadInterval(ON_Interval& i) {
  double v[2];
  if (!ReadDouble(2, v)) return false;
  i = ON_Interval(v[0], v[1]);
  return true;
}

bool ON_BinaryArchive::ReadLine(ON_Line& l) {
  ON_3dPoint a, b;
  if (!ReadPoint(a) || !ReadPoint(b)) return false;
  l = ON_Line(a, b);
  return true;
}

bool ON_BinaryArchive::ReadBoundingBox(ON_BoundingBox& b) {
  ON_3dPoint mn, mx;
  if (!ReadPoint(mn) || !ReadPoint(mx)) return false;
  b.m_min = mn;
  b.m_max = mx;
  return true;
}

bool ON_BinaryArchive::ReadXform(ON_Xform& x) {
  double v[16];
  if (!ReadDouble(16, v)) return false;
  std::memcpy(&x.m_xform[0][0], v, sizeof(v));
  return true;
}

// The order of the 16 values must match WritePlane: origin, x, y and z axis, then the equation's
// four coefficients.
bool ON_BinaryArchive::ReadPlane(ON_Plane& p) {
  double v[16];
  if (!ReadDouble(16, v)) return false;
  p.origin = ON_3dPoint(v[0], v[1], v[2]);
  p.xaxis = ON_3dVector(v[3], v[4], v[5]);
  p.yaxis = ON_3dVector(v[6], v[7], v[8]);
  p.zaxis = ON_3dVector(v[9], v[10], v[11]);
  p.plane_equation.x = v[12];
  p.plane_equation.y = v[13];
  p.plane_equation.z = v[14];
  p.plane_equation.d = v[15];
  return true;
}

bool ON_BinaryArchive::ReadQuaternion(ON_Quaternion& q) {
  double v[4];
  if (!ReadDouble(4, v)) return false;
  q.Set(v[0], v[1], v[2], v[3]);
  return true;
}

namespace {
// A stored count is bounded by what is left before anything is allocated.
template <class Archive>
bool ReadCount(Archive& archive, size_t element_size, ON__INT32* count, bool* bad) {
  *bad = false;
  // When the read itself fails, the archive has already failed and bad stays false; bad is set for
  // a count that was read but is refused, where the caller has to call SetFailed.
  if (!archive.ReadInt(count)) return false;
  // With 40 bytes left and 24-byte points, a count of 2 is refused because only one point fits.
  if (*count < 0 || (ON__UINT64)*count > archive.BytesLeftInChunk() / element_size) {
    *bad = true;
    return false;
  }
  return true;
}
}  // namespace

bool ON_BinaryArchive::ReadArray(std::vector<int>& a) {
  a.clear();
  ON__INT32 count = 0;
  bool bad = false;
  // The element size passed is the stored size, 4 bytes, whatever the memory layout of the
  // vector's type.
  if (!ReadCount(*this, 4, &count, &bad)) {
    if (bad) SetFailed();
    return false;
  }
  std::vector<unsigned char> bytes((size_t)count * 4);
  if (!ReadRaw(bytes.size(), bytes.data())) return false;
  a.resize((size_t)count);
  for (size_t i = 0; i < a.size(); ++i) a[i] = (int)(ON__INT32)LoadLE<ON__UINT32>(&bytes[4 * i]);
  return true;
}

bool ON_BinaryArchive::ReadArray(std::vector<double>& a) {
  a.clear();
  ON__INT32 count = 0;
  bool bad = false;
  if (!ReadCount(*this, 8, &count, &bad)) {
    if (bad) SetFailed();
    return false;
  }
  a.resize((size_t)count);
  if (!ReadDouble(a.size(), a.data())) {
    // Cleared so that a failed read does not leave zeros that look like data.
    a.clear();
    return false;
  }
  return true;
}

bool ON_BinaryArchive::ReadArray(std::vector<ON_UUID>& a) {
  a.clear();
  ON__INT32 count = 0;
  bool bad = false;
  if (!ReadCount(*this, 16, &count, &bad)) {
    if (bad) SetFailed();
    return false;
  }
  a.resize((size_t)count);
  for (ON_UUID& id : a)
    if (!ReadUuid(id)) {
      // Elements read before the failure are dropped as well, so the caller gets the whole array
      // or an empty one.
      a.clear();
      return false;
    }
  return true;
}

bool ON_BinaryArchive::ReadArray(std::vector<ON_3dPoint>& a) {
  a.clear();
  ON__INT32 count = 0;
  bool bad = false;
  // A point is stored as three doubles, 24 bytes.
  if (!ReadCount(*this, 24, &count, &bad)) {
    if (bad) SetFailed();
    return false;
  }
  a.resize((size_t)count);
  for (ON_3dPoint& p : a)
    if (!ReadPoint(p)) {
      a.clear();
      return false;
    }
  return true;
}

// ---- objects ----

// The class chunk (versioned) holds, in order: the class uuid chunk, the
// class data chunk with the object's Write, the user strings chunk when there
// are any (versioned; a count, then key and value strings), one versioned
// chunk per archived user data (its class uuid, kind, application uuid, copy
// count, 16 doubles of its transform, then its Write), and the end chunk.
bool ON_BinaryArchive::WriteObject(const ON_Object* object) {
  // A null object or one without a class uuid is turned away before a byte is written, and the
  // archive stays usable.
  if (!object) return false;
  const ON_ClassId* classId = object->ClassId();
  if (!classId || IsNil(classId->Uuid())) return false;
  if (!BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, kClassChunkMajorVersion, kClassChunkMinorVersion)) return false;
  // Holds what the Write methods report; failures of the archive itself are sticky and are added
  // at the end through IsOk.
  bool ok = true;

  if (BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0)) {
    WriteUuid(classId->Uuid());
    EndWrite3dmChunk();
  }
  if (BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_DATA, 0)) {
    if (!object->Write(*this)) ok = false;
    // Closed even when Write reported failure, so the nesting and the lengths stay consistent.
    EndWrite3dmChunk();
  }

  const ON_UserStringStore& strings = object->m_user_strings;
  if (!strings.IsEmpty() &&
      BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERSTRINGS, kUserStringsMajorVersion, kUserStringsMinorVersion)) {
    const int count = strings.Count();
    WriteInt((ON__INT32)count);
    for (int i = 0; i < count; ++i) {
      const std::wstring_view key = strings.KeyAt(i), value = strings.ValueAt(i);
      // The length is passed along because a string view need not end in a terminator.
      WriteString(ON_wString(key.data(), (int)key.size()));
      WriteString(ON_wString(value.data(), (int)value.size()));
    }
    EndWrite3dmChunk();
  }

  for (const auto& ud : object->m_userdata) {
    // Data that declines archiving, or whose class has no uuid, is left out without making the
    // result false.
    if (!ud->Archive()) continue;
    const ON_ClassId* udClass = ud->ClassId();
    if (!udClass || IsNil(udClass->Uuid())) continue;
    if (!BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERDATA, kUserDataMajorVersion, kUserDataMinorVersion)) break;
    // These fields must stay in the order in which ReadUserDataChunk reads them.
    WriteUuid(udClass->Uuid());
    WriteUuid(ud->m_userdata_uuid);
    WriteUuid(ud->m_application_uuid);
    WriteInt((ON__UINT32)ud->m_userdata_copycount);
    WriteDouble(16, &ud->m_userdata_xform[0][0]);
    if (!ud->Write(*this)) ok = false;
    EndWrite3dmChunk();
  }

  // The end mark has no content; ReadObjectChunk stops looking for items once it has passed it.
  if (BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 0)) EndWrite3dmChunk();
  EndWrite3dmChunk();
  return ok && IsOk();
}

// Returns 1 for an object read, 0 for failure and 3 when the stored class is not registered.
// *ppObject stays null unless the result is 1, and the caller then owns the object.
int ON_BinaryArchive::ReadObject(ON_Object** ppObject) {
  if (!ppObject) return 0;
  *ppObject = nullptr;
  return ReadObjectChunk(nullptr, ppObject);
}

// Same results as the other overload. The target is filled directly, so after a failure it may
// hold part of the stored data.
int ON_BinaryArchive::ReadObject(ON_Object& object) { return ReadObjectChunk(&object, nullptr); }

bool ON_BinaryArchive::ReadUserStringsChunk(ON_Object& object) {
  int major = 0, minor = 0;
  if (!BeginRead3dmChunk(TCODE_OPENNURBS_CLASS_USERSTRINGS, &major, &minor)) return false;
  // A table of another major version is left uninterpreted: EndRead3dmChunk passes over it and the
  // object is still read.
  if (major == kUserStringsMajorVersion) {
    ON__INT32 count = 0;
    if (ReadInt(&count)) {
      // The loop does not run for a negative count, and EndRead3dmChunk then returns false because
      // the archive has failed.
      if (count < 0) SetFailed();
      ON_wString key, value;
      std::set<std::wstring> keys;
      // A text that cannot be read ends the loop with the archive already failed, so no separate
      // check follows.
      for (ON__INT32 i = 0; i < count && ReadText(key) && ReadText(value); ++i) {
        // An empty key or value, or a key twice, is not what a writer leaves:
        // the object would hold fewer strings than were stored.
        if (key.IsEmpty() || value.IsEmpty() || !keys.insert(key.str()).second) {
          SetFailed();
          break;
        }
        object.SetUserString(key, value);
      }
      // Strings past a count that is too low would be dropped by the next
      // write, and a newer minor version's fields cannot be told from them:
      // the table is read only when it holds nothing after its strings.
      if (BytesLeftInChunk() != 0) SetFailed();
    }
  }
  return EndRead3dmChunk();
}

bool ON_BinaryArchive::ReadUserDataChunk(ON_Object& object) {
  int major = 0, minor = 0;
  if (!BeginRead3dmChunk(TCODE_OPENNURBS_CLASS_USERDATA, &major, &minor)) return false;
  std::unique_ptr<ON_UserData> ud;
  ON_UUID classUuid, userdataUuid, applicationUuid;
  ON__UINT32 copyCount = 0;
  double xform[16];
  // The fields are read in WriteObject's order and the chain stops at the first one that fails.
  if (major == kUserDataMajorVersion && ReadUuid(classUuid) && ReadUuid(userdataUuid) && ReadUuid(applicationUuid) &&
      ReadInt(&copyCount) && ReadDouble(16, xform)) {
    // A class that is not registered (its plug-in is not loaded) is skipped.
    const ON_ClassId* classId = ON_ClassId::ClassId(classUuid);
    ON_Object* created = classId ? classId->Create() : nullptr;
    // ud takes the object when the cast yields user data; an object of another kind would be owned
    // by nobody, so it is deleted in the next step.
    ud.reset(ON_UserData::Cast(created));
    if (!ud) delete created;
    if (ud) {
      ud->m_userdata_uuid = userdataUuid;
      ud->m_application_uuid = applicationUuid;
      ud->m_userdata_copycount = copyCount;
      std::memcpy(&ud->m_userdata_xform[0][0], xform, sizeof(xform));
      // An item whose Read reports failure is dropped, but the object around it can still be read
      // as long as the archive has not failed.
      if (!ud->Read(*this)) ud.reset();
      // What the item's Read left unread would not be written again.
      if (ud && !ReadChunkWhole(minor, kUserDataMinorVersion)) SetFailed();
    }
  }
  // The chunk is closed before anything is attached, so data from a chunk whose CRC does not match
  // stays off the object.
  if (!EndRead3dmChunk()) return false;
  if (ud && !IsNil(ud->m_userdata_uuid)) {
    // What was stored replaces data of the same kind already on the object.
    if (ON_UserData* existing = object.GetUserData(ud->m_userdata_uuid)) {
      // Detached before it is deleted, so the object does not keep a pointer to freed memory.
      object.DetachUserData(existing);
      delete existing;
    }
    // Ownership passes on when the object accepts the data; otherwise ud still holds it and
    // deletes it.
    if (object.AttachUserData(ud.get())) ud.release();
  }
  return true;
}

// The common part of both ReadObject overloads, which pass either an object to fill or a place for
// a new one, not both. It reads the class uuid, finds the class, lets the object read its data and
// then goes through the remaining items.
int ON_BinaryArchive::ReadObjectChunk(ON_Object* into, ON_Object** created) {
  int major = 0, minor = 0;
  if (!BeginRead3dmChunk(TCODE_OPENNURBS_CLASS, &major, &minor)) return 0;
  // Leaves the class chunk, whatever is unread in it, returning rc when the archive is still sound.
  auto finish = [this](int rc) { return EndRead3dmChunk() ? rc : 0; };
  // A class chunk of another major version is passed over as a whole and gives 0, yet the archive
  // can go on with what follows.
  if (major != kClassChunkMajorVersion) return finish(0);

  ON_UUID classUuid = ON_nil_uuid;
  if (!BeginReadChunkHeader(false, TCODE_OPENNURBS_CLASS_UUID, nullptr, nullptr)) return finish(0);
  const bool uuidOk = ReadUuid(classUuid);
  // Returns without finish because the archive has failed in both cases, and the class chunk
  // cannot be left in order any more.
  if (!EndRead3dmChunk() || !uuidOk) return 0;

  const ON_ClassId* classId = ON_ClassId::ClassId(classUuid);
  std::unique_ptr<ON_Object> owned;
  ON_Object* object = into;
  if (into) {
    // An unregistered class gives 3 rather than 0, so the caller can tell an object it cannot
    // handle from one it failed to read. The position is behind the object either way.
    if (!classId) return finish(3);
    const ON_ClassId* targetClass = into->ClassId();
    // A target is refused when the stored class does not derive from its class, as its Read would
    // meet data laid out for something else.
    if (!classId->IsDerivedFrom(targetClass)) return finish(0);
  } else {
    owned.reset(classId ? classId->Create() : nullptr);
    if (!owned) return finish(3);
    object = owned.get();
  }

  if (!BeginReadChunkHeader(false, TCODE_OPENNURBS_CLASS_DATA, nullptr, nullptr)) return finish(0);
  // In a class chunk of a minor version this archive writes, the Read of the
  // stored class accounts for all of its data (a base class read into takes
  // its part), and every item is one it knows: what is left or unknown would
  // not be written again.
  const bool ownClass = object->ClassId() == classId;
  const bool dataOk = object->Read(*this) && (!ownClass || ReadChunkWhole(minor, kClassChunkMinorVersion));
  if (!EndRead3dmChunk()) return 0;
  // The object is given up, but finish still leaves its class chunk, so a reader can continue with
  // the next object if the archive itself has not failed.
  if (!dataOk) return finish(0);

  // User strings, user data and the end mark; unknown items from later versions are skipped.
  unsigned int typecode = 0;
  ON__INT64 value = 0;
  // Peeking leaves the header in place for the reader of each item to open itself. The loop ends
  // at the end mark or when no further header fits in the class chunk.
  while (PeekAt3dmChunkType(&typecode, &value)) {
    bool ok = true;
    // An unknown item is skipped when the chunk's minor version is above 0, the one written here;
    // at minor 0 it makes the result 0. The end mark also goes through SkipChunk, so its chunk is
    // consumed.
    if (typecode == TCODE_OPENNURBS_CLASS_USERSTRINGS)
      ok = ReadUserStringsChunk(*object);
    else if (typecode == TCODE_OPENNURBS_CLASS_USERDATA)
      ok = ReadUserDataChunk(*object);
    else if (typecode != TCODE_OPENNURBS_CLASS_END && minor <= kClassChunkMinorVersion)
      return finish(0);
    else
      ok = SkipChunk();
    if (!ok) return 0;
    if (typecode == TCODE_OPENNURBS_CLASS_END) break;
  }
  if (!EndRead3dmChunk()) return 0;
  // Handed over only after the class chunk has closed without error; on the earlier returns owned
  // deletes the new object.
  if (created) *created = owned.release();
  return 1;
}

// ---- ON_Write3dmBufferArchive ----

ON_Write3dmBufferArchive::ON_Write3dmBufferArchive(size_t initial_capacity, size_t max_capacity, int archive_3dm_version,
                                                   unsigned int opennurbs_version)
    : ON_BinaryArchive(ON::archive_mode::write3dm), m_max_capacity(max_capacity) {
  // A version of zero or less leaves m_3dm_version as it was.
  if (archive_3dm_version > 0) m_3dm_version = archive_3dm_version;
  m_on_version = opennurbs_version;
  // A maximum of 0 means no limit. Otherwise the reservation is cut to it, so a large initial
  // capacity does not claim memory that could not be used.
  if (m_max_capacity && initial_capacity > m_max_capacity) initial_capacity = m_max_capacity;
  m_buffer.reserve(initial_capacity);
}

bool ON_Write3dmBufferArchive::Internal_Write(size_t count, const void* p) {
  // Subtracting avoids an overflow of size plus count: with a limit of 100 and 90 bytes held, 20
  // more are refused because 90 > 80.
  if (m_max_capacity && (count > m_max_capacity || m_buffer.size() > m_max_capacity - count)) return false;
  const unsigned char* b = static_cast<const unsigned char*>(p);
  m_buffer.insert(m_buffer.end(), b, b + count);
  return true;
}

bool ON_Write3dmBufferArchive::Internal_Patch(ON__UINT64 position, size_t count, const void* p) {
  // A patch overwrites bytes that exist and does not extend the buffer.
  if (position > m_buffer.size() || count > m_buffer.size() - position) return false;
  std::memcpy(m_buffer.data() + position, p, count);
  return true;
}

// ---- ON_Read3dmBufferArchive ----

ON_Read3dmBufferArchive::ON_Read3dmBufferArchive(size_t size, const void* buffer, bool bCopyBuffer, int archive_3dm_version,
                                                 unsigned int opennurbs_version)
    : ON_BinaryArchive(ON::archive_mode::read3dm), m_data(nullptr), m_size(buffer ? size : 0) {
  if (archive_3dm_version > 0) m_3dm_version = archive_3dm_version;
  m_on_version = opennurbs_version;
  const unsigned char* b = static_cast<const unsigned char*>(buffer);
  // Without a copy the archive reads the caller's memory, which must then outlive it and stay
  // unchanged.
  if (bCopyBuffer && m_size) {
    m_copy.assign(b, b + m_size);
    m_data = m_copy.data();
  } else {
    m_data = b;
  }
}

bool ON_Read3dmBufferArchive::Internal_Read(size_t count, void* p) {
  // The position does not pass m_size, which Internal_Seek and this test ensure, so the
  // subtraction cannot wrap.
  if (count > m_size - m_pos) return false;
  if (count) std::memcpy(p, m_data + m_pos, count);
  m_pos += count;
  return true;
}

bool ON_Read3dmBufferArchive::Internal_Seek(ON__UINT64 position) {
  if (position > m_size) return false;
  m_pos = (size_t)position;
  return true;
}

// ---- ON_BinaryFile ----

ON_BinaryFile::ON_BinaryFile(ON::archive_mode mode, const wchar_t* path) : ON_BinaryArchive(mode) {
  // A readwrite mode gets no open mode here, so no file is opened for it and the archive starts
  // out failed.
  const char* fmode = ReadMode() && !WriteMode() ? "rb" : (WriteMode() && !ReadMode() ? "wb" : nullptr);
  if (path && *path && fmode) {
    const std::string utf8 = ON_WideToUtf8(path);
    if (ReadMode() && !WriteMode()) {
      // Opened without waiting: a FIFO or device is refused, not read.
      const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      struct stat info {};
      if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // fdopen takes over the descriptor when it succeeds; if it fails the descriptor is still
        // ours to close.
        m_fp = ::fdopen(fd, fmode);
        if (!m_fp) ::close(fd);
      } else if (fd >= 0) {
        ::close(fd);
      }
    } else {
      m_fp = std::fopen(utf8.c_str(), fmode);
    }
    m_own = m_fp != nullptr;
  }
  if (m_fp && ReadMode()) {
    // The size is taken once, by seeking to the end, and later serves as the bound for seeks and
    // for reads outside a chunk.
    if (fseeko(m_fp, 0, SEEK_END) == 0) {
      const off_t end = ftello(m_fp);
      m_size = end > 0 ? (ON__UINT64)end : 0;
    }
    // A stream that cannot return to its start would be read from the wrong place, so it is closed
    // and the archive fails.
    if (fseeko(m_fp, 0, SEEK_SET) != 0) {
      std::fclose(m_fp);
      m_fp = nullptr;
      m_own = false;
    }
  }
  if (!m_fp) SetFailed();
}

ON_BinaryFile::ON_BinaryFile(ON::archive_mode mode, FILE* fp) : ON_BinaryArchive(mode), m_fp(fp) {
  // Positions are offsets in the file, from wherever the stream stands now.
  if (m_fp) {
    const off_t here = ftello(m_fp);
    m_pos = here > 0 ? (ON__UINT64)here : 0;
    m_size = m_pos;
    if (ReadMode() && fseeko(m_fp, 0, SEEK_END) == 0) {
      const off_t end = ftello(m_fp);
      m_size = end > 0 ? (ON__UINT64)end : 0;
      // The stream belongs to the caller, so one that cannot return to its position is let go
      // without being closed.
      if (fseeko(m_fp, (off_t)m_pos, SEEK_SET) != 0) m_fp = nullptr;
    }
  }
  if (!m_fp) SetFailed();
}

// The result of Close is lost here; a writer that has to know whether the last bytes arrived calls
// Close itself first.
ON_BinaryFile::~ON_BinaryFile() { Close(); }

// Closes a stream the archive opened, and merely flushes one handed in by the caller. Both steps
// can report that buffered bytes could not be written. A second call returns false, as there is
// nothing left to close.
bool ON_BinaryFile::Close() {
  if (!m_fp) return false;
  bool ok = true;
  if (m_own)
    ok = std::fclose(m_fp) == 0;
  else if (WriteMode())
    ok = std::fflush(m_fp) == 0;
  m_fp = nullptr;
  m_own = false;
  return ok;
}

ON__UINT64 ON_BinaryFile::CurrentPosition() const { return m_pos; }

bool ON_BinaryFile::Internal_Write(size_t count, const void* p) {
  if (!m_fp || std::fwrite(p, 1, count, m_fp) != count) return false;
  // m_pos follows the stream's offset, so the position is known without asking the stream; m_size
  // keeps the furthest byte written, which bounds later patches.
  m_pos += count;
  if (m_pos > m_size) m_size = m_pos;
  return true;
}

bool ON_BinaryFile::Internal_Read(size_t count, void* p) {
  if (!m_fp || std::fread(p, 1, count, m_fp) != count) return false;
  m_pos += count;
  return true;
}

bool ON_BinaryFile::Internal_Seek(ON__UINT64 position) {
  if (!m_fp || position > m_size) return false;
  // Spares the stream a seek, which could discard its buffer, for example when a chunk without a
  // CRC was read to its end.
  if (position == m_pos) return true;
  if (fseeko(m_fp, (off_t)position, SEEK_SET) != 0) return false;
  m_pos = position;
  return true;
}

ON__UINT64 ON_BinaryFile::Internal_Size() const { return m_size; }

// Overwrites bytes already written, for the chunk lengths. m_pos is left alone, since the patch is
// a detour from the current position.
bool ON_BinaryFile::Internal_Patch(ON__UINT64 position, size_t count, const void* p) {
  if (!m_fp || position > m_size || count > m_size - position) return false;
  if (fseeko(m_fp, (off_t)position, SEEK_SET) != 0) return false;
  const bool ok = std::fwrite(p, 1, count, m_fp) == count;
  // The way back comes first in the condition, so the stream returns to m_pos even when the write
  // failed.
  return fseeko(m_fp, (off_t)m_pos, SEEK_SET) == 0 && ok;
}

// ---- byte buffers ----

bool ON_BinaryArchive::WriteCompressedBuffer(size_t sizeof_buffer, const void* buffer) {
  if (sizeof_buffer > 0 && !buffer) {
    SetFailed();
    return false;
  }
  // The bytes are stored as they are, under method 0: an 8-byte size, a 4-byte CRC, the method
  // byte, then the data. A 100-byte buffer takes 113 bytes.
  const ON__UINT32 crc = sizeof_buffer ? ON_CRC32(0, sizeof_buffer, buffer) : 0;
  return WriteBigInt((ON__INT64)sizeof_buffer) && WriteInt(crc) && WriteChar((ON__UINT8)0) &&
         (sizeof_buffer == 0 || WriteRaw(sizeof_buffer, buffer));
}

bool ON_BinaryArchive::ReadCompressedBufferSize(size_t* sizeof_buffer) {
  if (sizeof_buffer) *sizeof_buffer = 0;
  ON__INT64 size = 0;
  if (!ReadBigInt(&size)) return false;
  // The CRC and the method byte follow before the bytes.
  const ON__UINT64 left = BytesLeftInChunk();
  // The 5 bytes are the CRC and the method. Testing left < 5 first keeps left - 5 from wrapping,
  // and the check lets a caller allocate the reported size.
  if (size < 0 || left < 5 || (ON__UINT64)size > left - 5) {
    SetFailed();
    return false;
  }
  if (sizeof_buffer) *sizeof_buffer = (size_t)size;
  return true;
}

// Continues where ReadCompressedBufferSize stopped and has to be given the size that call
// reported, or the position ends up inside or beyond the buffer's bytes.
bool ON_BinaryArchive::ReadCompressedBuffer(size_t sizeof_buffer, void* buffer, bool* bFailedCRC) {
  if (bFailedCRC) *bFailedCRC = false;
  ON__UINT32 crc = 0;
  ON__UINT8 method = 0;
  if (!ReadInt(&crc) || !ReadChar(&method)) return false;
  if (method != 0 || (sizeof_buffer > 0 && !buffer)) {
    SetFailed();
    return false;
  }
  if (sizeof_buffer == 0) return true;
  if (!ReadRaw(sizeof_buffer, buffer)) return false;
  // Unlike a chunk's CRC, a mismatch here does not fail the archive: the bytes are delivered, the
  // result is true, and bFailedCRC carries the news.
  if (ON_CRC32(0, sizeof_buffer, buffer) != crc && bFailedCRC) *bFailedCRC = true;
  return true;
}
