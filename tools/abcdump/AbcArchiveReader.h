#pragma once
// An independent reader of Alembic archives (Ogawa): it parses a file into
// a tree of objects and properties with their samples, checking every
// offset, count and length against the bytes that are there before using
// it, and prints that tree as text. It shares no code with the writer, so
// that reading back what the writer wrote tests the writer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace abcdump {

using MetaMap = std::map<std::string, std::string>;

// The time per cycle that marks an acyclic time sampling (its times are
// listed, not repeated).
inline constexpr double kAcyclicTimePerCycle = 1.7976931348623157e308 / 32.0;

struct TimeSamplingRecord {
  std::uint32_t maxSamples = 0;
  double timePerCycle = 1.0;
  std::vector<double> times;
};

// One stored sample: its payload (a view into the archive's bytes, which
// the ArchiveData keeps) and, for arrays, its dimensions.
struct SampleData {
  std::string_view payload;
  std::vector<std::uint64_t> dims;
};

struct PropertyNode {
  enum Kind { kCompound = 0, kScalar = 1, kArray = 2 };
  std::string name;
  Kind kind = kCompound;
  int pod = 0;
  int extent = 0;
  MetaMap meta;
  std::uint32_t timeSampling = 0;
  std::uint64_t sampleCount = 0;  // logical samples
  std::uint64_t firstChanged = 0, lastChanged = 0;
  std::vector<SampleData> stored;
  std::vector<PropertyNode> children;  // compounds
  // The stored sample that logical sample i reads.
  const SampleData& Logical(std::uint64_t i) const;
};

struct ObjectNode {
  std::string name;
  std::string fullName;
  MetaMap meta;
  PropertyNode properties;  // the top compound (unnamed)
  std::vector<ObjectNode> children;
  // Not empty: the object is an instance (isInstance=1, its one property
  // ".instanceSource" naming this path): readers see the source's
  // properties and children here. Its own properties stay in `properties`.
  std::string instanceOf;
};

struct ArchiveData {
  std::shared_ptr<const std::string> bytes;  // the file, which the samples view
  std::int32_t layoutVersion = 0;
  std::int32_t libraryVersion = 0;
  std::vector<TimeSamplingRecord> samplings;
  ObjectNode top;  // "ABC", full name "/"; its metadata is the archive's
};

struct ReadOptions {
  // Recompute each sample block's 16-byte digest and refuse the file when one differs.
  bool verifyDigests = true;
};

// False with a message naming what is wrong and where; `out` is then unspecified.
bool ReadArchive(const std::string& bytes, const ReadOptions& options, ArchiveData& out, std::string& error);
bool ReadArchive(std::shared_ptr<const std::string> bytes, const ReadOptions& options, ArchiveData& out, std::string& error);
bool ReadArchiveFile(const std::string& path, const ReadOptions& options, ArchiveData& out, std::string& error);

struct DumpOptions {
  // The versions and the time-sampling table with each sampling's largest
  // sample count. Without it the dump holds what the archive says, not how
  // a writer chose to store it.
  bool header = true;
};

std::string DumpArchive(const ArchiveData& archive, const DumpOptions& options);

// "bool_t", "uint8_t", ... "wstring" for the stored POD codes.
const char* PodName(int pod);
// Bytes of one value of the POD; 0 for the string types.
std::size_t PodSize(int pod);

}  // namespace abcdump
