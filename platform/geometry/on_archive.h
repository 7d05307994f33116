#pragma once
// ON_BinaryArchive: chunked little-endian binary streams.
//
// A chunk is a 4-byte typecode, an 8-byte length and its content. A chunk
// begun with a major and minor version stores the two versions as the first
// two ints of its content. When the typecode has the CRC bit (0x8000), a
// CRC-32 of the content follows it and is checked when the chunk is ended.
// Ending a read chunk skips whatever the reader left unread; a reader that
// knows the chunk's minor version first checks that nothing is left
// (ReadChunkWhole), as only a newer minor version may add fields. A counted
// table (an object's user strings) is read whole at every minor version.
//
// Every read reports failure on short or bad data; after the first failure the
// archive stays failed. Strings are stored as a count of UTF-16LE code units
// (including a terminating zero) followed by the units, so stored bytes do not
// depend on the platform. Identical content gives identical bytes.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include "on_object.h"

class ON_Xform;
class ON_Plane;
class ON_Interval;
class ON_BoundingBox;
class ON_Quaternion;
class ON_Line;

#define TCODE_ANONYMOUS_CHUNK 0x40008000u
#define TCODE_CRC_BIT 0x00008000u
#define TCODE_OPENNURBS_CLASS 0x00027FFAu
#define TCODE_OPENNURBS_CLASS_UUID 0x00027FFBu
#define TCODE_OPENNURBS_CLASS_DATA 0x00027FFCu
#define TCODE_OPENNURBS_CLASS_USERDATA 0x00027FFDu
// Inside a class chunk: the object's user strings (a count, then key and value pairs).
#define TCODE_OPENNURBS_CLASS_USERSTRINGS 0x00027FFEu
#define TCODE_OPENNURBS_CLASS_END 0x00027FFFu

class ON_BinaryArchive {
 public:
  explicit ON_BinaryArchive(ON::archive_mode mode);
  virtual ~ON_BinaryArchive();
  ON_BinaryArchive(const ON_BinaryArchive&) = delete;
  ON_BinaryArchive& operator=(const ON_BinaryArchive&) = delete;

  ON::archive_mode Mode() const { return m_mode; }
  bool ReadMode() const;
  bool WriteMode() const;
  // 3dm archive version (default 70) and the library version stamped by the writer.
  int Archive3dmVersion() const { return m_3dm_version; }
  unsigned int ArchiveOpenNURBSVersion() const { return m_on_version; }
  void SetArchive3dmVersion(int v) { m_3dm_version = v; }
  // False once any read or write has failed.
  bool IsOk() const { return !m_failed; }
  // Position in bytes from the start of the archive.
  virtual ON__UINT64 CurrentPosition() const = 0;

  // ---- chunks ----
  bool BeginWrite3dmChunk(unsigned int typecode, int major_version, int minor_version);
  // A chunk without versions; value must be 0 (the length is set when the chunk ends).
  bool BeginWrite3dmChunk(unsigned int typecode, ON__INT64 value);
  bool EndWrite3dmChunk();
  // Reads the next chunk header. With an expected typecode the header must
  // match; when it does not (or no chunk is left in the enclosing chunk) the
  // call returns false without consuming anything and without failing the archive.
  bool BeginRead3dmChunk(unsigned int expected_typecode, int* major_version, int* minor_version);
  // Any typecode; value is the stored length (content plus the CRC when there is one).
  bool BeginRead3dmChunk(unsigned int* typecode, ON__INT64* value);
  // Skips the unread rest of the chunk; false when the CRC or the chunk is bad.
  bool EndRead3dmChunk();
  // Bytes left in the innermost open read chunk (or the archive when none).
  ON__UINT64 BytesLeftInChunk() const;
  // Whether a reader that knows a chunk's versions up to newest_known_minor
  // may end the innermost open read chunk, of minor_version, here: only a
  // newer minor version can hold fields after those the reader knows, so in
  // a chunk of a known minor version every byte must have been read (bytes
  // left are damage, such as a count below the records the chunk holds).
  bool ReadChunkWhole(int minor_version, int newest_known_minor) const {
    return minor_version > newest_known_minor || BytesLeftInChunk() == 0;
  }
  int ChunkDepth() const { return (int)m_chunks.size(); }
  // Peeks at the next chunk's typecode without consuming it.
  bool PeekAt3dmChunkType(unsigned int* typecode, ON__INT64* value);

  // ---- primitives (little-endian) ----
  bool WriteBool(bool b);
  bool WriteChar(char c);
  bool WriteByte(size_t count, const void* p);
  bool WriteChar(ON__UINT8 c);
  bool WriteShort(ON__INT16 i);
  bool WriteInt(ON__INT32 i);
  bool WriteInt(ON__UINT32 i);
  bool WriteBigInt(ON__INT64 i);
  bool WriteInt64(ON__INT64 i) { return WriteBigInt(i); }
  bool WriteFloat(float f);
  bool WriteDouble(double d);
  bool WriteDouble(size_t count, const double* p);
  bool WriteColor(const ON_Color& c);
  bool WriteUuid(const ON_UUID& uuid);  // Data1, Data2, Data3 little-endian, then Data4
  bool WriteString(const ON_wString& s);
  bool WriteString(const ON_String& s);  // narrow: count of bytes (with zero) and the bytes
  bool Write2dPoint(const ON_2dPoint& p);
  bool WritePoint(const ON_3dPoint& p);
  bool WriteVector(const ON_3dVector& v);
  bool WritePoint(const ON_4dPoint& p);
  bool WriteInterval(const ON_Interval& i);
  bool WriteLine(const ON_Line& l);
  bool WriteBoundingBox(const ON_BoundingBox& b);
  bool WriteXform(const ON_Xform& x);
  bool WritePlane(const ON_Plane& p);
  bool WriteQuaternion(const ON_Quaternion& q);
  bool WriteArray(const std::vector<int>& a);
  bool WriteArray(const std::vector<double>& a);
  bool WriteArray(const std::vector<ON_UUID>& a);
  bool WriteArray(const std::vector<ON_3dPoint>& a);

  bool ReadBool(bool* b);
  bool ReadChar(char* c);
  bool ReadChar(ON__UINT8* c);
  bool ReadByte(size_t count, void* p);
  bool ReadShort(ON__INT16* i);
  bool ReadInt(ON__INT32* i);
  bool ReadInt(ON__UINT32* i);
  bool ReadBigInt(ON__INT64* i);
  bool ReadInt64(ON__INT64* i) { return ReadBigInt(i); }
  bool ReadFloat(float* f);
  bool ReadDouble(double* d);
  bool ReadDouble(size_t count, double* p);
  bool ReadColor(ON_Color& c);
  bool ReadUuid(ON_UUID& uuid);
  bool ReadString(ON_wString& s);
  bool ReadString(ON_String& s);
  // A string the host keeps as C text (a name, a user or document string):
  // one that holds a zero unit before its end fails, as the text would end
  // there and write back shorter, or not at all.
  bool ReadText(ON_wString& s);
  bool Read2dPoint(ON_2dPoint& p);
  bool ReadPoint(ON_3dPoint& p);
  bool ReadVector(ON_3dVector& v);
  bool ReadPoint(ON_4dPoint& p);
  bool ReadInterval(ON_Interval& i);
  bool ReadLine(ON_Line& l);
  bool ReadBoundingBox(ON_BoundingBox& b);
  bool ReadXform(ON_Xform& x);
  bool ReadPlane(ON_Plane& p);
  bool ReadQuaternion(ON_Quaternion& q);
  // Array readers bound the count by the bytes left before allocating.
  bool ReadArray(std::vector<int>& a);
  bool ReadArray(std::vector<double>& a);
  bool ReadArray(std::vector<ON_UUID>& a);
  bool ReadArray(std::vector<ON_3dPoint>& a);

  // ---- byte buffers: 8-byte size, CRC-32 of the bytes, method byte (0 = stored), the bytes ----
  bool WriteCompressedBuffer(size_t sizeof_buffer, const void* buffer);
  // Reads the size; fails when it exceeds what is left for the rest of the buffer.
  bool ReadCompressedBufferSize(size_t* sizeof_buffer);
  // Reads the rest of a buffer whose size was just read. A CRC mismatch keeps
  // the bytes, sets *bFailedCRC and succeeds; an unknown method fails.
  bool ReadCompressedBuffer(size_t sizeof_buffer, void* buffer, bool* bFailedCRC);

  // ---- objects: class uuid, the object's data and its archived user data ----
  bool WriteObject(const ON_Object* object);
  bool WriteObject(const ON_Object& object) { return WriteObject(&object); }
  // Creates the object from its class id. Returns 1 on success, 0 on failure,
  // 3 when the class is not registered (the object is skipped, *ppObject null).
  int ReadObject(ON_Object** ppObject);
  // Reads into an existing object of the stored class (or a base of it).
  // Returns 1 on success, 3 when the stored class is not registered and 0
  // when it does not fit the object; in both cases the stored object is
  // skipped. Stored user data replaces attached data of the same kind.
  int ReadObject(ON_Object& object);

 protected:
  // Raw byte transport of the concrete archive.
  virtual bool Internal_Write(size_t count, const void* p) = 0;
  virtual bool Internal_Read(size_t count, void* p) = 0;
  virtual bool Internal_Seek(ON__UINT64 position) = 0;
  // Size of the readable data (reading), or of what has been written.
  virtual ON__UINT64 Internal_Size() const = 0;
  // Overwrites already written bytes (used to patch chunk lengths).
  virtual bool Internal_Patch(ON__UINT64 position, size_t count, const void* p) = 0;
  void SetFailed() { m_failed = true; }

 private:
  struct Chunk {
    unsigned int typecode;
    ON__UINT64 start;   // position of the first content byte
    ON__UINT64 length;  // content length (read) or 0 while writing
    ON__UINT32 crc;     // running CRC of the content while writing
    // Writing: true when this chunk or an enclosing one has the CRC bit, so
    // its bytes must be folded into the enclosing chunk's CRC when it ends.
    bool tracked;
  };
  bool ReadRaw(size_t count, void* p);
  bool WriteRaw(size_t count, const void* p);
  bool BeginWriteChunkHeader(unsigned int typecode);
  // Reads the next chunk header when one fits in what is left and its typecode
  // is the expected one (or any, with match_any). A mismatch or a missing
  // header returns false without consuming; a bad length fails the archive.
  bool BeginReadChunkHeader(bool match_any, unsigned int expected_typecode, unsigned int* typecode, ON__UINT64* length_field);
  bool PeekChunkHeader(unsigned int* typecode, ON__UINT64* length_field);
  bool SkipChunk();
  // Reads one class chunk into `into` when given, else into a new object.
  int ReadObjectChunk(ON_Object* into, ON_Object** created);
  bool ReadUserStringsChunk(ON_Object& object);
  bool ReadUserDataChunk(ON_Object& object);

  ON::archive_mode m_mode;
  bool m_failed = false;
  int m_3dm_version = 70;
  unsigned int m_on_version = 0;
  std::vector<Chunk> m_chunks;
  friend class ON_Write3dmBufferArchive;
  friend class ON_Read3dmBufferArchive;
  friend class ON_BinaryFile;
};

// Writes into a growing memory buffer.
class ON_Write3dmBufferArchive : public ON_BinaryArchive {
 public:
  // max_capacity 0 means no limit; a write past a nonzero limit fails.
  ON_Write3dmBufferArchive(size_t initial_capacity, size_t max_capacity, int archive_3dm_version, unsigned int opennurbs_version);
  const void* Buffer() const { return m_buffer.data(); }
  size_t SizeOfArchive() const { return m_buffer.size(); }
  const std::vector<unsigned char>& Bytes() const { return m_buffer; }
  // Hands the written bytes over without copying them; the archive is empty afterwards.
  std::vector<unsigned char> ReleaseBuffer() { return std::move(m_buffer); }
  ON__UINT64 CurrentPosition() const override { return m_buffer.size(); }

 protected:
  bool Internal_Write(size_t count, const void* p) override;
  bool Internal_Read(size_t, void*) override { return false; }
  bool Internal_Seek(ON__UINT64) override { return false; }
  ON__UINT64 Internal_Size() const override { return m_buffer.size(); }
  bool Internal_Patch(ON__UINT64 position, size_t count, const void* p) override;

 private:
  std::vector<unsigned char> m_buffer;
  size_t m_max_capacity;
};

// Reads from a memory buffer, either borrowed or copied.
class ON_Read3dmBufferArchive : public ON_BinaryArchive {
 public:
  ON_Read3dmBufferArchive(size_t size, const void* buffer, bool bCopyBuffer, int archive_3dm_version, unsigned int opennurbs_version);
  ON__UINT64 CurrentPosition() const override { return m_pos; }

 protected:
  bool Internal_Write(size_t, const void*) override { return false; }
  bool Internal_Read(size_t count, void* p) override;
  bool Internal_Seek(ON__UINT64 position) override;
  ON__UINT64 Internal_Size() const override { return m_size; }
  bool Internal_Patch(ON__UINT64, size_t, const void*) override { return false; }

 private:
  std::vector<unsigned char> m_copy;
  const unsigned char* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// A file archive. Writing goes to the file as it is written; the chunk
// lengths are patched in place when chunks end. Reading opens without
// waiting: a path that is not a regular file (a FIFO, a device) does not
// open (IsOpen false).
class ON_BinaryFile : public ON_BinaryArchive {
 public:
  ON_BinaryFile(ON::archive_mode mode, const wchar_t* path);
  ON_BinaryFile(ON::archive_mode mode, FILE* fp);  // does not close fp
  ~ON_BinaryFile() override;
  bool IsOpen() const { return m_fp != nullptr; }
  bool Close();
  ON__UINT64 CurrentPosition() const override;

 protected:
  bool Internal_Write(size_t count, const void* p) override;
  bool Internal_Read(size_t count, void* p) override;
  bool Internal_Seek(ON__UINT64 position) override;
  ON__UINT64 Internal_Size() const override;
  bool Internal_Patch(ON__UINT64 position, size_t count, const void* p) override;

 private:
  FILE* m_fp = nullptr;
  bool m_own = false;
  ON__UINT64 m_size = 0;
  ON__UINT64 m_pos = 0;
};

// CRC-32 (IEEE) continuing from a previous value (0 to start).
ON__UINT32 ON_CRC32(ON__UINT32 current_remainder, size_t count, const void* p);
