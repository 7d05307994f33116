// vorlane-abcdump's reader on outside bytes. Promise: an archive it accepts,
// rebuilt through our Alembic writer from what was read, reads back and
// dumps equal (instances as instances, a group the file referenced twice as
// the copies it was read as), but for the library version the writer adds
// to archive info that has none. Archives of more than a million logical
// samples in all are only read: rebuilding them is the writer's memory, not
// the reader's.
#include <unistd.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AbcArchiveReader.h"
#include "Alembic/Abc/All.h"

namespace {

using namespace Alembic::Abc;
using abcdump::ObjectNode;
using abcdump::PropertyNode;

// An input goes through read, dump, rebuild, second read and second dump, and a difference between
// the dumps aborts the process. Rebuild walks the tree that was read and writes objects, compounds
// and samples through Alembic's output classes. The first dump is taken before the sample limit is
// checked, so large archives still exercise the reader and the dumper. The archive must be closed
// before it is read again, which a block scope takes care of.
constexpr std::uint64_t kMaxRebuiltSamples = 1000000;
constexpr char kVersionKey[] = "_ai_AlembicVersion";

// Adds a property's own samples to those of everything nested in it: a compound with no samples
// and children of 3 and 5 counts 8.
std::uint64_t CountSamples(const PropertyNode& p) {
  std::uint64_t n = p.sampleCount;
  for (const PropertyNode& c : p.children) n += CountSamples(c);
  return n;
}

std::uint64_t CountSamples(const ObjectNode& o) {
  std::uint64_t n = CountSamples(o.properties);
  for (const ObjectNode& c : o.children) n += CountSamples(c);
  return n;
}

MetaData Meta(const abcdump::MetaMap& pairs) {
  MetaData md;
  for (const auto& [k, v] : pairs) md.set(k, v);
  return md;
}

// Keeps references to the data and the output archive, so both must outlive it. Object creates the
// properties of a node before its children and recurses down the tree.
class Rebuild {
 public:
  Rebuild(const abcdump::ArchiveData& data, OArchive& archive) : m_data(data), m_archive(archive) {}

  // An instance is rebuilt as what it is in the file, an object with its
  // ".instanceSource": its source may come later in the tree.
  void Object(const ObjectNode& node, const OObject& object) {
    Properties(node.properties, object.getProperties());
    for (const ObjectNode& child : node.children) Object(child, OObject(object, child.name, Meta(child.meta)));
  }

 private:
  // Turns a sampling index of the input into one of the new archive. The two can differ, so
  // properties must use the returned value. Alembic hands back the existing index for an equal
  // sampling, so calling this per property adds no duplicates.
  std::uint32_t Sampling(std::uint32_t index) {
    const abcdump::TimeSamplingRecord& ts = m_data.samplings[index];
    // DBL_MAX / 32 is Alembic's mark for acyclic sampling. It is tested first, since an acyclic
    // sampling with a single time would otherwise be taken for a uniform one.
    if (ts.timePerCycle == DBL_MAX / 32.0)
      return m_archive.addTimeSampling(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), ts.times));
    if (ts.times.size() == 1) return m_archive.addTimeSampling(TimeSampling(ts.timePerCycle, ts.times[0]));
    // Several times with a real period are cyclic: times 0 and 0.25 with a period of 1 put samples
    // 2 and 3 at 1 and 1.25.
    return m_archive.addTimeSampling(
        TimeSampling(TimeSamplingType(static_cast<uint32_t>(ts.times.size()), ts.timePerCycle), ts.times));
  }

  void Properties(const PropertyNode& compound, const OCompoundProperty& parent) {
    for (const PropertyNode& p : compound.children) {
      if (p.kind == PropertyNode::kCompound) {
        Properties(p, OCompoundProperty(parent, p.name, Meta(p.meta)));
        continue;
      }
      const DataType type(static_cast<PlainOldDataType>(p.pod), static_cast<uint8_t>(p.extent));
      const std::uint32_t ts = Sampling(p.timeSampling);
      // Both start invalid and just one is assigned, so scalar.valid() later tells which kind to
      // write.
      OScalarProperty scalar;
      OArrayProperty array;
      if (p.kind == PropertyNode::kScalar)
        scalar = OScalarProperty(parent, p.name, type, Meta(p.meta), ts);
      else
        array = OArrayProperty(parent, p.name, type, Meta(p.meta), ts);
      for (std::uint64_t i = 0; i < p.sampleCount; ++i) {
        const abcdump::SampleData& s = p.Logical(i);
        std::vector<std::string> strings;
        std::vector<std::wstring> wide;
        // Numeric payloads are passed on as raw bytes. Alembic expects string samples as arrays of
        // string objects, so the text cases build those and redirect this pointer.
        const void* values = s.payload.data();
        // Each string ends with a zero byte, and empty ones count: the bytes a b 0 0 c 0 give
        // "ab", "" and "c".
        if (p.pod == kStringPOD) {
          std::string current;
          for (char c : s.payload)
            if (c == '\0')
              strings.push_back(std::exchange(current, std::string()));
            else
              current.push_back(c);
          // Taken after the loop, because a growing vector moves its elements.
          values = strings.data();
        } else if (p.pod == kWstringPOD) {
          std::wstring current;
          // Characters are four bytes wide and a zero one ends the string. The bound leaves out an
          // incomplete last group, and memcpy avoids an unaligned read.
          for (std::size_t k = 0; k + 4 <= s.payload.size(); k += 4) {
            std::uint32_t c;
            std::memcpy(&c, s.payload.data() + k, 4);
            if (c == 0)
              wide.push_back(std::exchange(current, std::wstring()));
            else
              current.push_back(static_cast<wchar_t>(c));
          }
          values = wide.data();
        }
        if (scalar.valid())
          scalar.set(values);
        else
          array.set(ArraySample(values, type, Dimensions(s.dims)));
      }
    }
  }

  const abcdump::ArchiveData& m_data;
  OArchive& m_archive;
};

// The process id keeps fuzzers running side by side from overwriting each other's archive; an
// empty TMPDIR counts as unset.
std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_abc_reader_" + std::to_string(::getpid()) + ".abc";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  abcdump::ReadOptions lenient;
  // Digests are not checked on the outside bytes, since a mutated input would seldom match them
  // and would be refused early.
  lenient.verifyDigests = false;
  abcdump::ArchiveData read;
  std::string error;
  if (!abcdump::ReadArchive(std::string(reinterpret_cast<const char*>(data), size), lenient, read, error)) return 0;
  const abcdump::DumpOptions content{false};
  const std::string before = abcdump::DumpArchive(read, content);
  if (CountSamples(read.top) > kMaxRebuiltSamples) return 0;

  static const std::string path = TempPath();
  {
    // The archive's destructor finishes the file, so it has to leave this block before the path is
    // read.
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path, Meta(read.top.meta));
    Rebuild(read, archive).Object(read.top, archive.getTop());
  }
  abcdump::ArchiveData again;
  if (!abcdump::ReadArchiveFile(path, abcdump::ReadOptions(), again, error)) {
    std::fprintf(stderr, "the rebuilt archive does not read: %s\n", error.c_str());
    std::abort();
  }
  if (again.top.meta.count(kVersionKey) == 0) {
    std::fprintf(stderr, "the rebuilt archive has no %s\n", kVersionKey);
    std::abort();
  }
  // The key is removed only when the input had none; otherwise both dumps keep it and it is
  // compared like the rest.
  if (read.top.meta.count(kVersionKey) == 0) again.top.meta.erase(kVersionKey);
  const std::string after = abcdump::DumpArchive(again, content);
  if (after != before) {
    std::fprintf(stderr, "dumps differ\n--- read\n%s\n--- rebuilt\n%s\n", before.c_str(), after.c_str());
    std::abort();
  }
  return 0;
}
