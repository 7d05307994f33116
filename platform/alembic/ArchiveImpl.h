#pragma once
// The writer behind the public handles. Sample blocks are appended to the
// file as they arrive (identical payloads share one block); groups, headers
// and tables are written once, when the archive closes, children before
// parents, and the frozen byte is set last. What stays in memory until then
// is the tree of names and metadata and one 8-byte reference per sample.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Alembic/Abc/All.h"

namespace Alembic::AbcCoreOgawa::detail {

using Util::Digest;

// The references of the two node kinds, and the two special ones.
constexpr std::uint64_t kDataBit = 0x8000000000000000ULL;
constexpr std::uint64_t kEmptyData = kDataBit;
constexpr std::uint64_t kEmptyGroup = 0;

// An append-only Ogawa file.
class OgawaFile {
 public:
  // Creates or truncates the file and writes the 16-byte header with the
  // frozen byte and the root offset still zero. Throws when it cannot.
  explicit OgawaFile(const std::string& path);
  ~OgawaFile();
  OgawaFile(const OgawaFile&) = delete;
  OgawaFile& operator=(const OgawaFile&) = delete;

  // A data block of the concatenated parts; a block of no bytes is the empty reference.
  std::uint64_t WriteData(const void* a, std::size_t aSize, const void* b = nullptr, std::size_t bSize = 0);
  // A group of these children; the empty reference when there are none.
  std::uint64_t WriteGroup(const std::vector<std::uint64_t>& children);
  // Points the header at the root group, sets the frozen byte and closes the file.
  void Finish(std::uint64_t rootGroup);

 private:
  void Append(const void* bytes, std::size_t size);
  std::FILE* m_file = nullptr;
  std::uint64_t m_position = 0;
  std::vector<char> m_buffer;
};

struct PropertyImpl {
  enum Kind { kCompound = 0, kScalar = 1, kArray = 2 };
  Kind kind = kCompound;
  std::string name;
  Abc::MetaData metaData;
  Util::DataType dataType;
  std::uint32_t timeSampling = 0;
  // Compound: the sub-properties in creation order.
  std::vector<std::shared_ptr<PropertyImpl>> children;
  // Scalar and array: one reference per logical sample (arrays: and its dimensions).
  std::vector<std::uint64_t> dataRefs, dimsRefs;
  std::uint32_t firstChanged = 0, lastChanged = 0;
  bool allOneElement = true;  // every array sample held exactly one element
  bool sameElementCount = true;
  std::uint64_t firstElementCount = 0;
  Digest lastDigest;           // of the last sample set
  std::vector<std::uint64_t> lastDims;
  Digest chain;                // running hash over every logical sample
};

struct ObjectImpl {
  struct Child {
    std::string name;
    std::shared_ptr<ObjectImpl> object;
  };
  std::string name;
  std::string fullName;
  Abc::MetaData metaData;
  ObjectImpl* parent = nullptr;
  bool isInstance = false;  // stands for the object its ".instanceSource" names
  std::shared_ptr<PropertyImpl> properties;
  std::vector<Child> children;
  // Filled when the object's group has been written.
  std::uint64_t groupRef = ~std::uint64_t(0);
  Digest hash;
};

// The text every archive names its library version with, unless its
// creator gave one of its own.
extern const char* const kAlembicVersionText;

struct ArchiveImpl {
  // `metaData` is the archive's own; "_ai_AlembicVersion" is added when it lacks it.
  ArchiveImpl(const std::string& fileName, const Abc::MetaData& metaData);
  // Completes the file; a failure here leaves it without its frozen byte.
  ~ArchiveImpl();

  std::uint32_t AddTimeSampling(const Abc::TimeSampling& sampling);
  // Stores one sample of a scalar or array property.
  void AddSample(PropertyImpl& property, const void* data, std::size_t elementCount, const Util::Dimensions* dims);
  void RepeatSample(PropertyImpl& property);
  // A new scalar or array property at the end of the compound; throws for a
  // name the compound already has.
  std::shared_ptr<PropertyImpl> AddProperty(PropertyImpl& compound, const std::string& name, int kind,
                                            const Util::DataType& type, const Abc::MetaData& metaData, std::uint32_t timeSampling);
  // Runs when the archive closes, before anything of the tree is written:
  // what a schema can only know once all its samples are in.
  void OnClose(std::function<void(ArchiveImpl&)> step) { m_closeSteps.push_back(std::move(step)); }

  std::string fileName;
  Abc::MetaData metaData;
  OgawaFile file;
  std::vector<Abc::TimeSampling> samplings;
  std::shared_ptr<ObjectImpl> top;

 private:
  // The sample blocks written so far by content key, in an open-addressed
  // table (one probe touches one cache line or two).
  class BlockTable {
   public:
    // The reference stored for the key, or 0 when there is none.
    std::uint64_t Find(const Digest& digest, std::uint64_t size, bool isString) const;
    void Insert(const Digest& digest, std::uint64_t size, bool isString, std::uint64_t ref);

   private:
    struct Slot {
      Digest digest;
      std::uint64_t size = 0;  // with the string flag in its top bit
      std::uint64_t ref = 0;   // 0: empty slot
    };
    std::size_t Home(const Digest& digest) const;
    void Grow();
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
  };
  std::uint64_t WriteSampleBlock(const void* payload, std::size_t size, bool isString, Digest& digest);
  // A group or a plain data block written once per distinct content: the
  // tables of identical properties (a thousand static meshes of one box)
  // share one copy.
  std::uint64_t WriteSharedGroup(const std::vector<std::uint64_t>& children);
  std::uint64_t WriteSharedData(const std::string& bytes);
  void Chain(PropertyImpl& property, const Digest& digest, const std::vector<std::uint64_t>& dims);
  std::uint64_t WriteDimensions(const std::vector<std::uint64_t>& dims);
  void Close();
  std::uint64_t WriteObject(ObjectImpl& object);
  std::uint64_t WriteProperty(PropertyImpl& property, Digest& hash);
  void AppendHeader(std::string& headers, const PropertyImpl& property);
  std::uint8_t MetaDataIndex(const std::string& serialized);

  std::vector<std::function<void(ArchiveImpl&)>> m_closeSteps;
  BlockTable m_blocks;
  std::unordered_map<std::string, std::uint64_t> m_dataBlocks;
  std::unordered_map<std::string, std::uint64_t> m_groups;
  std::vector<std::uint32_t> m_maxSamples;
  std::unordered_map<std::string, std::uint8_t> m_metaIndex;
  std::string m_metaTable;
  std::string m_scratch;
};

// Bytes of one sample of `count` elements as stored (strings NUL-terminated).
std::string PackSample(const Util::DataType& type, const void* data, std::size_t count);
// Throws unless `name` can name an object or a property.
void CheckName(const std::string& name, const char* what);

}  // namespace Alembic::AbcCoreOgawa::detail
