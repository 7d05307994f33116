// The text form of a read archive: objects by full name with their
// metadata, properties with their type, time sampling and samples, runs of
// equal consecutive samples printed once. Numbers are printed so that they
// read back exactly; long arrays print their first values and a checksum of
// all their bytes.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "AbcArchiveReader.h"

namespace abcdump {
namespace {

// An array of up to 16 elements prints whole; one of 17 prints its first 8 and the checksum, so a
// cut hides at least 9 values and never just one or two.
constexpr std::size_t kFullArrayElements = 16;
constexpr std::size_t kShownElements = 8;

// 17 significant digits bring any finite double back exactly, at the price of forms such as
// 0.10000000000000001 for 0.1.
std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Works on bytes, not characters: a newline becomes \x0a, and each byte of a UTF-8 sequence gets
// its own escape, which keeps the dump plain ASCII. The loop variable is unsigned so that bytes
// from 0x80 up compare as large numbers and print as two hex digits.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// Joins the pairs as k=v;k=v and quotes the whole text at once; no metadata prints as "".
std::string Meta(const MetaMap& meta) {
  std::string out;
  for (const auto& [k, v] : meta) out += (out.empty() ? "" : ";") + k + "=" + v;
  return Quote(out);
}

std::string Times(const std::vector<double>& times) {
  std::string out = "[";
  for (std::size_t i = 0; i < times.size(); ++i) out += (i ? " " : "") + Number(times[i]);
  return out + "]";
}

// The acyclic marker is tested first because timePerCycle then holds no real step. A single time
// means evenly spaced samples, and start 0 with step 1 gets the short name. Times 0 and 0.5 in a
// cycle of 1 print as "cyclic cycle=1 [0 0.5]".
std::string Sampling(const TimeSamplingRecord& ts) {
  if (ts.timePerCycle == kAcyclicTimePerCycle) return "acyclic " + Times(ts.times);
  if (ts.times.size() == 1) {
    if (ts.timePerCycle == 1.0 && ts.times[0] == 0.0) return "identity";
    return "uniform start=" + Number(ts.times[0]) + " step=" + Number(ts.timePerCycle);
  }
  return "cyclic cycle=" + Number(ts.timePerCycle) + " " + Times(ts.times);
}

// FNV-1a: xor first, then multiply, wrapping at 64 bits. Bytes are taken as unsigned, since a
// sign-extended char would flip the upper bits of the state and change the result.
std::uint64_t Fnv64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// The values of one sample, `elements` of them.
std::string Values(const PropertyNode& prop, const SampleData& sample) {
  const std::string_view b = sample.payload;
  std::vector<std::string> values;
  // Strings lie end to end, each closed by a zero byte, so "a", 0, "b", 0 gives two values and two
  // zeros in a row give an empty one. Bytes after the last zero would be dropped, but the reader
  // refuses such a payload.
  if (prop.pod == 12) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i] == '\0') {
        values.push_back(Quote(std::string(b.substr(start, i - start))));
        start = i + 1;
      }
  } else if (prop.pod == 13) {
    std::string current;
    for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
      std::uint32_t c;
      // Copied rather than read through a cast pointer, because a payload may start at any
      // address; the numeric cases below do the same.
      std::memcpy(&c, b.data() + i, 4);
      if (c == 0) {
        values.push_back("L\"" + current + "\"");
        current.clear();
      } else {
        char buf[16];
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
          current.push_back(static_cast<char>(c));
        else {
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          current += buf;
        }
      }
    }
  } else {
    // The size is nonzero here: the reader refuses types above 13, and 12 and 13 were handled
    // above. With a size of 0 the loop would never advance.
    const std::size_t size = PodSize(prop.pod);
    for (std::size_t at = 0; at + size <= b.size(); at += size) {
      const char* p = b.data() + at;
      char buf[48];
      switch (prop.pod) {
        case 0: case 1: std::snprintf(buf, sizeof buf, "%u", unsigned(static_cast<unsigned char>(*p))); break;
        case 2: std::snprintf(buf, sizeof buf, "%d", int(static_cast<signed char>(*p))); break;
        case 3: { std::uint16_t v; std::memcpy(&v, p, 2); std::snprintf(buf, sizeof buf, "%u", unsigned(v)); break; }
        case 4: { std::int16_t v; std::memcpy(&v, p, 2); std::snprintf(buf, sizeof buf, "%d", int(v)); break; }
        case 5: { std::uint32_t v; std::memcpy(&v, p, 4); std::snprintf(buf, sizeof buf, "%" PRIu32, v); break; }
        case 6: { std::int32_t v; std::memcpy(&v, p, 4); std::snprintf(buf, sizeof buf, "%" PRId32, v); break; }
        case 7: { std::uint64_t v; std::memcpy(&v, p, 8); std::snprintf(buf, sizeof buf, "%" PRIu64, v); break; }
        case 8: { std::int64_t v; std::memcpy(&v, p, 8); std::snprintf(buf, sizeof buf, "%" PRId64, v); break; }
        // Half floats print as their raw bits, which needs no conversion and loses nothing: 1.0
        // shows as h3c00.
        case 9: { std::uint16_t v; std::memcpy(&v, p, 2); std::snprintf(buf, sizeof buf, "h%04x", unsigned(v)); break; }
        // Nine significant digits are enough for a 32-bit float to read back exactly.
        case 10: { float v; std::memcpy(&v, p, 4); std::snprintf(buf, sizeof buf, "%.9g", double(v)); break; }
        default: { double v; std::memcpy(&v, p, 8); std::snprintf(buf, sizeof buf, "%.17g", v); break; }
      }
      values.emplace_back(buf);
    }
  }
  // The values are still one flat list; extent says how many make one element, so 6 floats with
  // extent 3 are 2 elements. The reader refuses extent 0, which the division relies on.
  const std::size_t extent = static_cast<std::size_t>(prop.extent);
  const std::size_t elements = values.size() / extent;
  std::string out;
  if (prop.kind == PropertyNode::kArray) {
    out = "n=" + std::to_string(elements);
    // One dimension would only repeat n, so the list appears from two dimensions on.
    if (sample.dims.size() > 1) {
      out += " dims=[";
      for (std::size_t i = 0; i < sample.dims.size(); ++i) out += (i ? "," : "") + std::to_string(sample.dims[i]);
      out += "]";
    }
    out += " ";
  }
  // Scalars are never cut, however large their extent.
  const bool cut = prop.kind == PropertyNode::kArray && elements > kFullArrayElements;
  const std::size_t shown = cut ? kShownElements : elements;
  for (std::size_t e = 0; e < shown; ++e) {
    if (e) out += ", ";
    if (extent > 1) out += "(";
    for (std::size_t k = 0; k < extent; ++k) out += (k ? " " : "") + values[e * extent + k];
    if (extent > 1) out += ")";
  }
  if (cut) {
    char buf[48];
    // Taken over the whole payload, so a change among the hidden values still changes the text.
    std::snprintf(buf, sizeof buf, ", ... fnv64=%016" PRIx64, Fnv64(b));
    out += buf;
  }
  return out;
}

// Compares bytes, not numbers: 0.0 and -0.0 differ, while NaNs with the same bits are equal. The
// dimensions count too, since 2x3 and 3x2 arrays can hold the same bytes.
bool SameSample(const SampleData& a, const SampleData& b) {
  return a.dims == b.dims && a.payload == b.payload;
}

// A compound prints its line and recurses with a deeper indent. For the others, the time sampling
// index is used unchecked, because ReadHeader has already compared it with the table.
void DumpProperty(const ArchiveData& archive, const PropertyNode& prop, const std::string& indent, std::string& out) {
  if (prop.kind == PropertyNode::kCompound) {
    out += indent + "compound " + Quote(prop.name) + " meta=" + Meta(prop.meta) + "\n";
    for (const PropertyNode& child : prop.children) DumpProperty(archive, child, indent + "  ", out);
    return;
  }
  out += indent + (prop.kind == PropertyNode::kScalar ? "scalar " : "array ") + Quote(prop.name) + " " + PodName(prop.pod) +
         "[" + std::to_string(prop.extent) + "] meta=" + Meta(prop.meta) + " time=" +
         Sampling(archive.samplings[prop.timeSampling]) + " samples=" + std::to_string(prop.sampleCount) + "\n";
  // The logical samples each stored sample covers, in order; equal neighbours merge.
  struct Run {
    std::uint64_t start, end;  // [start, end)
    // Points into prop.stored, which stays unchanged while the runs are in use.
    const SampleData* sample;
  };
  std::vector<Run> runs;
  const std::uint64_t n = prop.sampleCount;
  // The first stored sample stands for all samples before firstChanged, each later one for a
  // single sample, and the last one also for the rest. With 10 samples, firstChanged 3 and
  // lastChanged 5, the four stored samples cover [0,3), [3,4), [4,5) and [5,10). A firstChanged of
  // 0 means one stored sample for all.
  for (std::size_t k = 0; k < prop.stored.size(); ++k) {
    std::uint64_t start, end;
    if (k == 0) {
      start = 0;
      end = prop.firstChanged == 0 ? n : prop.firstChanged;
    } else {
      start = prop.firstChanged + k - 1;
      end = k + 1 == prop.stored.size() ? n : start + 1;
    }
    // An empty range must not become a run, as the label below prints end - 1.
    if (start >= end) continue;
    if (!runs.empty() && runs.back().end == start && SameSample(*runs.back().sample, prop.stored[k]))
      runs.back().end = end;
    else
      runs.push_back({start, end, &prop.stored[k]});
  }
  // The label shows the last index inclusively: [5,10) prints as [5..9], a run of one as [4].
  for (const Run& r : runs)
    out += indent + "  [" + std::to_string(r.start) + (r.end - r.start > 1 ? ".." + std::to_string(r.end - 1) : "") + "] " +
           Values(prop, *r.sample) + "\n";
}

// Depth first: the object's line, its properties, then its children. Objects are not indented, as
// the full name shows their place. An instance stops after its source path, so its own properties
// do not appear.
void DumpObject(const ArchiveData& archive, const ObjectNode& object, std::string& out) {
  out += "object " + Quote(object.fullName) + " meta=" + Meta(object.meta);
  if (!object.instanceOf.empty()) {
    out += " instance-of " + Quote(object.instanceOf) + "\n";
    return;
  }
  out += "\n";
  for (const PropertyNode& prop : object.properties.children) DumpProperty(archive, prop, "  ", out);
  for (const ObjectNode& child : object.children) DumpObject(archive, child, out);
}

}  // namespace

// Without the header option the versions and the sampling table are left out, but each property
// still spells out its own sampling, so two dumps can be compared even if their table indexes
// differ.
std::string DumpArchive(const ArchiveData& archive, const DumpOptions& options) {
  std::string out;
  if (options.header) {
    out += "ogawa layout=" + std::to_string(archive.layoutVersion) + " library=" + std::to_string(archive.libraryVersion) + "\n";
    for (std::size_t i = 0; i < archive.samplings.size(); ++i)
      out += "time-sampling " + std::to_string(i) + " max-samples=" + std::to_string(archive.samplings[i].maxSamples) + " " +
             Sampling(archive.samplings[i]) + "\n";
  }
  DumpObject(archive, archive.top, out);
  return out;
}

}  // namespace abcdump
