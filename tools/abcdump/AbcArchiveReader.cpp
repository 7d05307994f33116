/*
 * Parses an Ogawa archive held in memory into a tree of objects, properties and samples.
 * ReadArchive stores the bytes in the result first, then runs a Parser over them; a broken rule
 * throws Failure, which ReadArchive turns into false and a message. The parser reads the time
 * samplings and the metadata table before the objects, because the headers refer to both by index.
 * It then descends through object groups, compounds and samples, with Group and Data checking
 * offsets and sizes against the file, and marks instances once the tree is complete. Groups may be
 * shared, so a budget drawn from the file size limits how much can be read again.
 */
#include "AbcArchiveReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <tuple>
#include <unordered_map>

namespace abcdump {
namespace {

// The top bit of a reference tells a data block from a group; the other 63 bits are the offset in
// the file. The bare flag is the empty data block, and plain 0 the empty group.
constexpr std::uint64_t kDataFlag = 0x8000000000000000ULL;
// Bounds the recursion so that a deeply nested file ends in a message and not in a stack overflow.
// Objects and compounds are counted separately, and the compound count starts again at 0 in each
// object.
constexpr std::size_t kMaxDepth = 256;
constexpr std::size_t kMaxMetaTableBytes = 65536;

// Does not derive from std::exception, so only the handler in ReadArchive that names this type
// catches it.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure{message}; }

std::string Hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// ---- the 128-bit digest, written here from the published algorithm ----

std::uint64_t RotateLeft(std::uint64_t v, unsigned bits) { return (v << bits) | (v >> (64u - bits)); }

// Spreads each input bit over the whole word: the shifts carry high bits down, the multiplications
// carry low bits up.
std::uint64_t Finalize(std::uint64_t v) {
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdULL;
  v ^= v >> 33;
  v *= 0xc4ceb9fe1a85ec53ULL;
  v ^= v >> 33;
  return v;
}

// MurmurHash3 in its x64 128-bit form with seed 0. The digest must match the stored one bit for
// bit, so constants, rotations and the order of the steps cannot be changed.
void Digest128(const unsigned char* p, std::size_t n, unsigned char out[16]) {
  const std::uint64_t m1 = 0x87c37b91114253d5ULL, m2 = 0x4cf5ad432745937fULL;
  std::uint64_t a = 0, b = 0;
  std::size_t at = 0;
  // Builds a little-endian word byte by byte, which works on any host and at any alignment. With
  // fewer than 8 bytes the upper ones stay zero.
  auto word = [&](std::size_t from, std::size_t count) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < count; ++i) w |= std::uint64_t(p[from + i]) << (8 * i);
    return w;
  };
  for (; at + 16 <= n; at += 16) {
    a ^= RotateLeft(word(at, 8) * m1, 31) * m2;
    a = RotateLeft(a, 27) + b;
    a = a * 5 + 0x52dce729;
    b ^= RotateLeft(word(at + 8, 8) * m2, 33) * m1;
    b = RotateLeft(b, 31) + a;
    b = b * 5 + 0x38495ab5;
  }
  // The last 0 to 15 bytes: with 11 left, a takes the first 8 and b the remaining 3. Unlike full
  // blocks, they are mixed in without the rotate and add steps.
  const std::size_t left = n - at;
  if (left > 8) b ^= RotateLeft(word(at + 8, left - 8) * m2, 33) * m1;
  if (left > 0) a ^= RotateLeft(word(at, left < 8 ? left : 8) * m1, 31) * m2;
  // Mixing in the length tells apart inputs that differ only in trailing zero bytes.
  a ^= n;
  b ^= n;
  a += b;
  b += a;
  a = Finalize(a);
  b = Finalize(b);
  a += b;
  b += a;
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<unsigned char>(a >> (8 * i));
    out[8 + i] = static_cast<unsigned char>(b >> (8 * i));
  }
}

// ---- metadata text ----

MetaMap ParseMeta(const std::string& text, const std::string& where) {
  // Empty tokens are skipped and pairs with an empty value are dropped, so "a=1;;b=" gives only
  // a=1. A key that comes twice keeps its last non-empty value.
  MetaMap pairs;
  std::size_t start = 0;
  // The comparison includes size() so that an empty text, or one ending in ';', passes through
  // once more with an empty token. After the last token start is size() + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string token = text.substr(start, end - start);
    start = end + 1;
    if (token.empty()) continue;
    const std::size_t eq = token.find('=');
    // Exactly one '=' with a key before it; a second one would leave open where the value starts.
    if (eq == std::string::npos || eq == 0 || token.find('=', eq + 1) != std::string::npos)
      Fail("malformed metadata of " + where + ": \"" + token + "\"");
    const std::string value = token.substr(eq + 1);
    if (!value.empty()) pairs[token.substr(0, eq)] = value;
  }
  return pairs;
}

// ---- the file ----

class Parser {
 public:
  // Keeps a pointer into bytes, which must outlive the parser. A group of n children fills n + 1
  // words of 8 bytes and costs n + 1 units, so a file whose groups and dimension blocks are each
  // read once stays within size / 8. The rest is room for shared parts; a file of 8000 bytes gets
  // 1064 units.
  Parser(const std::string& bytes, const ReadOptions& options)
      : m_bytes(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size()), m_options(options),
        m_budget(bytes.size() / 8 + 64) {}

  void Read(ArchiveData& out) {
    // The 16 bytes hold the fixed start of the file with the root offset at byte 8. The check also
    // keeps m_size - 8 in Group and Data from wrapping below zero.
    if (m_size < 16 || std::memcmp(m_bytes, "Ogawa", 5) != 0) Fail("not an Ogawa file");
    if (m_bytes[5] != 0xFF) Fail("the file was not closed cleanly (frozen byte not set)");
    if (m_bytes[6] != 0 || m_bytes[7] != 1) Fail("unknown Ogawa version");
    const std::uint64_t root = U64(8);
    if (root == 0 || (root & kDataFlag)) Fail("no root group");
    const std::vector<std::uint64_t> r = Group(root, 0);
    if (r.size() < 6) Fail("the root group has fewer than 6 children");
    // These five children are data blocks; child 2, the top object, is the one group among those
    // read.
    for (int i : {0, 1, 3, 4, 5})
      if (!(r[i] & kDataFlag)) Fail("root child " + std::to_string(i) + " is not data");
    if (r[2] & kDataFlag || r[2] == 0) Fail("the top object is not a group");
    out.layoutVersion = Int32Block(r[0], "layout version");
    out.libraryVersion = Int32Block(r[1], "library version");
    if (out.layoutVersion != 0) Fail("unknown layout version " + std::to_string(out.layoutVersion));
    if (out.libraryVersion < 9999) Fail("library version " + std::to_string(out.libraryVersion) + " is too old");
    const auto [archiveMeta, archiveMetaSize] = Data(r[3]);
    ReadSamplings(r[4], out.samplings);
    // Must be set before ReadObject: ReadHeader checks sampling indexes against it, and at 0 it
    // would refuse every explicit one.
    m_samplingCount = out.samplings.size();
    ReadMetaTable(r[5]);
    out.top.name = "ABC";
    out.top.fullName = "/";
    out.top.meta = ParseMeta(std::string(reinterpret_cast<const char*>(archiveMeta), archiveMetaSize), "the archive");
    std::vector<std::uint64_t> path;
    ReadObject(r[2], out.top, path);
    // Comes last because it looks up sources by path across the finished tree and holds pointers
    // to its nodes.
    ResolveInstances(out.top);
  }

 private:
  // Makes no bounds check; callers ensure that 8 bytes follow the offset.
  std::uint64_t U64(std::uint64_t at) const {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(m_bytes[at + i]) << (8 * i);
    return v;
  }

  // Without this limit, a small file in which each group names the next one twice would double the
  // work at each level. Comparing before subtracting keeps the budget from wrapping.
  void Spend(std::uint64_t units) {
    if (units > m_budget) Fail("the archive refers to its parts more often than its size allows");
    m_budget -= units;
  }

  // A group's children; a group reference of 0 has none.
  std::vector<std::uint64_t> Group(std::uint64_t ref, std::uint64_t parent) {
    if (ref == 0) return {};
    if (ref & kDataFlag) Fail("expected a group at " + Hex(ref & ~kDataFlag));
    // Offsets below 16 lie in the file's fixed start. The upper limit leaves room for the 8-byte
    // child count read next.
    if (ref < 16 || ref == parent || ref > m_size - 8) Fail("group offset " + Hex(ref) + " is outside the file");
    const std::uint64_t count = U64(ref);
    // Divides the space left instead of multiplying the count, which could overflow. A group at
    // m_size - 8 can only have 0 children.
    if (count > (m_size - ref - 8) / 8) Fail("group at " + Hex(ref) + " claims more children than the file holds");
    // Charged before the vector is allocated, so an overspent budget ends the read without the
    // allocation.
    Spend(count + 1);
    std::vector<std::uint64_t> children(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      children[i] = U64(ref + 8 + 8 * i);
      const std::uint64_t at = children[i] & ~kDataFlag;
      // The two empty references pass; any other child must lie past the start of the file and not
      // point back at this group. Whether it fits in the file is checked when it is opened.
      if (children[i] != 0 && children[i] != kDataFlag && (at <= 8 || at == ref))
        Fail("group at " + Hex(ref) + " has a child at a bad offset");
    }
    return children;
  }

  // A data block's bytes; the empty reference has none.
  std::pair<const unsigned char*, std::uint64_t> Data(std::uint64_t ref) {
    if (!(ref & kDataFlag)) Fail("expected data at " + Hex(ref));
    const std::uint64_t at = ref & ~kDataFlag;
    // The pointer is only a placeholder here, so callers must look at the size before reading
    // through it.
    if (at == 0) return {m_bytes, 0};
    if (at < 16 || at > m_size - 8) Fail("data offset " + Hex(at) + " is outside the file");
    const std::uint64_t size = U64(at);
    // Written as a subtraction because at + 8 + size could wrap for a huge size; the check above
    // keeps the right side from going negative.
    if (size > m_size - at - 8) Fail("data block at " + Hex(at) + " is larger than the file");
    return {m_bytes + at + 8, size};
  }

  std::int32_t Int32Block(std::uint64_t ref, const char* what) {
    const auto [p, n] = Data(ref);
    if (n != 4) Fail(std::string("the ") + what + " is not 4 bytes");
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
  }

  void ReadSamplings(std::uint64_t ref, std::vector<TimeSamplingRecord>& out) {
    const auto block = Data(ref);
    const unsigned char* p = block.first;
    const std::uint64_t n = block.second;
    std::uint64_t at = 0;
    // Hands out the next count bytes and moves on. As at never passes n, n - at cannot wrap.
    auto take = [&](std::uint64_t count) {
      if (count > n - at) Fail("the time-sampling table is cut short");
      const unsigned char* q = p + at;
      at += count;
      return q;
    };
    while (at < n) {
      TimeSamplingRecord ts;
      std::uint32_t stored = 0;
      // A record is 4 bytes of maxSamples, 8 of timePerCycle, 4 of time count and then 8 for each
      // time, so a sampling with one time takes 24 bytes.
      std::memcpy(&ts.maxSamples, take(4), 4);
      std::memcpy(&ts.timePerCycle, take(8), 8);
      std::memcpy(&stored, take(4), 4);
      if (stored == 0) Fail("time sampling " + std::to_string(out.size()) + " has no times");
      // Checked before the resize, so that a false count cannot ask for gigabytes.
      if (stored > (n - at) / 8) Fail("the time-sampling table is cut short");
      ts.times.resize(stored);
      std::memcpy(ts.times.data(), take(8ull * stored), 8ull * stored);
      const std::string which = "time sampling " + std::to_string(out.size());
      // Times must rise strictly; two equal ones fail.
      for (std::size_t i = 0; i < ts.times.size(); ++i)
        if (!std::isfinite(ts.times[i]) || (i > 0 && !(ts.times[i] > ts.times[i - 1])))
          Fail(which + " has times that are not finite and increasing");
      if (ts.timePerCycle != kAcyclicTimePerCycle) {
        if (!std::isfinite(ts.timePerCycle) || !(ts.timePerCycle > 0.0)) Fail(which + " has a bad time per cycle");
        // All times must lie within one cycle: with a cycle of 1, times 0 and 0.5 pass, but 0 and
        // 1 fail, since 1 already belongs to the next cycle. The negated comparison also refuses a
        // NaN.
        if (!(ts.times.back() - ts.times.front() < ts.timePerCycle)) Fail(which + " has times beyond one cycle");
      }
      out.push_back(std::move(ts));
    }
    // Entry 0 must be a single time of 0 with step 1; an empty table fails too.
    if (out.empty() || out[0].timePerCycle != 1.0 || out[0].times.size() != 1 || out[0].times[0] != 0.0)
      Fail("time sampling 0 is not the identity");
  }

  void ReadMetaTable(std::uint64_t ref) {
    const auto [p, n] = Data(ref);
    if (n > kMaxMetaTableBytes) Fail("the metadata table is larger than 65536 bytes");
    std::uint64_t at = 0;
    while (at < n) {
      // Each entry is a length byte and that many bytes of text, so an entry holds at most 255
      // bytes.
      const std::uint64_t length = p[at++];
      if (length > n - at) Fail("the metadata table is cut short");
      m_metaTable.emplace_back(reinterpret_cast<const char*>(p + at), length);
      at += length;
    }
  }

  // Index 0 means no metadata, so table entries count from 1. Both callers handle 255 themselves,
  // as it marks text written in the header instead of an index.
  std::string MetaByIndex(unsigned index, const std::string& where) {
    if (index == 0) return {};
    if (index > m_metaTable.size()) Fail("metadata index " + std::to_string(index) + " of " + where + " is not in the table");
    return m_metaTable[index - 1];
  }

  // A '/' inside a name would make two paths look alike, and a repeated name would give two
  // objects the same full path, by which ResolveInstances finds them. The set belongs to one
  // parent, so the same name may occur elsewhere.
  static void CheckName(const std::string& name, std::set<std::string>& seen, const std::string& where) {
    if (name.empty()) Fail("an empty name in " + where);
    if (name.find('/') != std::string::npos) Fail("the name \"" + name + "\" in " + where + " holds '/'");
    if (!seen.insert(name).second) Fail("two children named \"" + name + "\" in " + where);
  }

  // The object's name, full name and metadata come from its parent's headers and are set before
  // the call; this fills in properties and children. path holds the groups from the top down to
  // this one.
  void ReadObject(std::uint64_t ref, ObjectNode& object, std::vector<std::uint64_t>& path) {
    if (path.size() >= kMaxDepth) Fail("objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    path.push_back(ref);
    const std::vector<std::uint64_t> g = Group(ref, path.size() > 1 ? path[path.size() - 2] : 0);
    // The first child is the property compound, the last the headers of the child objects, and
    // those between are the child objects in header order. An object without children has just
    // these two.
    if (g.size() < 2 || !(g.back() & kDataFlag) || (g[0] & kDataFlag))
      Fail("object " + object.fullName + " does not have the object layout");
    ReadCompound(g[0], object.properties, "object " + object.fullName, 0, ref);
    const auto [p, n] = Data(g.back());
    if (n < 32) Fail("the child headers of " + object.fullName + " are cut short");
    // The last 32 bytes are not headers, so parsing stops before them; the check above keeps the
    // subtraction from wrapping.
    const std::uint64_t end = n - 32;
    std::uint64_t at = 0;
    std::set<std::string> names;
    std::vector<std::uint64_t> refs(g.begin() + 1, g.end() - 1);
    while (at < end) {
      // Must be called before each read: it compares with what is left before the last 32 bytes. A
      // header is a 4-byte name length, the name and a metadata index byte, followed for index 255
      // by a 4-byte length and the text.
      auto need = [&](std::uint64_t count) {
        if (count > end - at) Fail("the child headers of " + object.fullName + " are cut short");
      };
      need(4);
      std::uint32_t nameLength;
      std::memcpy(&nameLength, p + at, 4);
      at += 4;
      need(nameLength);
      ObjectNode child;
      child.name.assign(reinterpret_cast<const char*>(p + at), nameLength);
      at += nameLength;
      CheckName(child.name, names, object.fullName);
      child.fullName = (object.fullName == "/" ? "/" : object.fullName + "/") + child.name;
      need(1);
      const unsigned metaIndex = p[at++];
      std::string meta;
      if (metaIndex == 255) {
        need(4);
        std::uint32_t length;
        std::memcpy(&length, p + at, 4);
        at += 4;
        need(length);
        meta.assign(reinterpret_cast<const char*>(p + at), length);
        at += length;
      } else {
        meta = MetaByIndex(metaIndex, child.fullName);
      }
      child.meta = ParseMeta(meta, child.fullName);
      object.children.push_back(std::move(child));
    }
    // Headers and groups are matched by position alone, so the counts must agree before the loop
    // below pairs them.
    if (object.children.size() != refs.size())
      Fail("object " + object.fullName + " has " + std::to_string(refs.size()) + " child groups but " +
           std::to_string(object.children.size()) + " child headers");
    // Runs only after all headers are parsed: object.children no longer grows, so the reference to
    // child stays valid through the recursion.
    for (std::size_t i = 0; i < refs.size(); ++i) {
      ObjectNode& child = object.children[i];
      const std::uint64_t childRef = refs[i];
      if (childRef == 0 || (childRef & kDataFlag)) Fail("child " + child.fullName + " is not an object group");
      // Looks only at the groups above, this object included. The same group under two different
      // parents is allowed, and the budget pays for reading it again.
      for (std::uint64_t onPath : path)
        if (onPath == childRef) Fail("object " + child.fullName + " contains itself");
      // A group met before is read again: a copy, not an instance.
      ReadObject(childRef, child, path);
    }
    // Siblings must not see this group as one of their ancestors. After a Failure the path is left
    // as it is, since the whole read is given up.
    path.pop_back();
  }

  // An object in the instance form: the metadata isInstance=1, one scalar
  // string ".instanceSource" and no children. Its source path, or empty.
  static std::string InstanceSourceOf(const ObjectNode& object) {
    const auto flag = object.meta.find("isInstance");
    if (flag == object.meta.end() || flag->second != "1" || !object.children.empty()) return {};
    if (object.properties.children.size() != 1) return {};
    const PropertyNode& source = object.properties.children[0];
    if (source.name != ".instanceSource" || source.kind != PropertyNode::kScalar || source.pod != 12 || source.extent != 1 ||
        source.sampleCount != 1 || source.stored.size() != 1)
      return {};
    const std::string_view text = source.stored[0].payload;
    // The payload still has its closing zero, which has to go before the text can match a path.
    return std::string(text.substr(0, text.find('\0')));
  }

  // The map holds pointers into the tree, so no child may be added or moved while it is in use.
  static void IndexObjects(ObjectNode& object, std::unordered_map<std::string, ObjectNode*>& byPath) {
    byPath.emplace(object.fullName, &object);
    for (ObjectNode& child : object.children) IndexObjects(child, byPath);
  }

  // Instances name their source by path, which may come later in the tree.
  // One whose source is missing, the top, an instance itself or one of its
  // own ancestors is no instance: it reads as the plain object it is.
  static void ResolveInstances(ObjectNode& top) {
    std::unordered_map<std::string, ObjectNode*> byPath;
    IndexObjects(top, byPath);
    // The map's order does not matter: each decision rests on metadata and properties, which the
    // loop leaves alone, and not on the instanceOf values it sets.
    for (auto& [fullName, object] : byPath) {
      const std::string source = InstanceSourceOf(*object);
      if (source.empty() || source == "/") continue;
      const auto found = byPath.find(source);
      if (found == byPath.end() || !InstanceSourceOf(*found->second).empty()) continue;
      // The slash in the comparison keeps siblings apart: for source "/a", "/a/b" lies below it
      // and is skipped, while "/ab" does not and may be an instance of it.
      if (fullName == source || fullName.compare(0, source.size() + 1, source + "/") == 0) continue;
      object->instanceOf = source;
    }
  }

  // A compound's sub-properties from its group.
  void ReadCompound(std::uint64_t ref, PropertyNode& compound, const std::string& where, std::size_t depth,
                    std::uint64_t parent) {
    if (depth >= kMaxDepth) Fail("properties nested deeper than " + std::to_string(kMaxDepth) + " levels");
    const std::vector<std::uint64_t> g = Group(ref, parent);
    // An empty group is a compound without properties and needs no header block.
    if (g.empty()) return;
    if (!(g.back() & kDataFlag)) Fail("the property headers of " + where + " are missing");
    const auto [p, n] = Data(g.back());
    std::uint64_t at = 0;
    std::set<std::string> names;
    const std::size_t count = g.size() - 1;
    while (at < n) {
      // Checked before the child is looked up: one header too many would take the header block
      // itself for a property.
      if (compound.children.size() == count) Fail("the property headers of " + where + " hold more than its children");
      PropertyNode child;
      ReadHeader(p, n, at, child, where);
      CheckName(child.name, names, where);
      const std::string childWhere = where + " property " + child.name;
      // The number of children finished so far is also the position of this property's group, so
      // the push_back has to stay at the end of the loop.
      const std::uint64_t childRef = g[compound.children.size()];
      if (child.kind == PropertyNode::kCompound)
        ReadCompound(childRef, child, childWhere, depth + 1, ref);
      else
        ReadSamples(childRef, child, childWhere, ref);
      compound.children.push_back(std::move(child));
    }
    if (compound.children.size() != count) Fail("the property headers of " + where + " hold fewer than its children");
  }

  // Reads one header at position at and moves it past. The info word holds the type in bits 0-1,
  // the width hint in 2-3, the pod in 4-7, flags in 8, 9 and 11, the extent in 12-19 and the
  // metadata index in 20-27. For example, 0x31a1 is a scalar of pod 10 and extent 3 with one-byte
  // fields and an explicit time sampling.
  void ReadHeader(const unsigned char* p, std::uint64_t n, std::uint64_t& at, PropertyNode& prop, const std::string& where) {
    auto need = [&](std::uint64_t count) {
      if (count > n - at) Fail("the property headers of " + where + " are cut short");
    };
    need(4);
    std::uint32_t info;
    std::memcpy(&info, p + at, 4);
    at += 4;
    const unsigned hint = (info >> 2) & 3;
    if (hint == 3) Fail("bad size hint in the property headers of " + where);
    // Hints 0, 1 and 2 give fields of 1, 2 and 4 bytes.
    const unsigned width = 1u << hint;
    // Each call consumes the next field, so the calls below must keep the order of the file:
    // sample count, changed range, time sampling, name length and, after the name, the metadata
    // length.
    auto field = [&]() {
      need(width);
      std::uint64_t v = 0;
      for (unsigned i = 0; i < width; ++i) v |= std::uint64_t(p[at + i]) << (8 * i);
      at += width;
      return v;
    };
    const unsigned type = info & 3;
    const unsigned metaIndex = (info >> 20) & 0xFF;
    // Types 2 and 3 both read as arrays.
    prop.kind = type == 0 ? PropertyNode::kCompound : type == 1 ? PropertyNode::kScalar : PropertyNode::kArray;
    if (prop.kind != PropertyNode::kCompound) {
      prop.pod = static_cast<int>((info >> 4) & 0xF);
      prop.extent = static_cast<int>((info >> 12) & 0xFF);
      if (prop.pod > 13) Fail("unknown data type in the property headers of " + where);
      if (prop.extent == 0) Fail("extent 0 in the property headers of " + where);
      prop.sampleCount = field();
      // The range is either given, or 0 to 0 for a property that never changes, or by default runs
      // from sample 1 to the last. With 5 samples the default is 1 to 4, so all five are stored.
      if (info & 0x200) {
        prop.firstChanged = field();
        prop.lastChanged = field();
      } else if (info & 0x800) {
        prop.firstChanged = prop.lastChanged = 0;
      } else {
        prop.firstChanged = 1;
        prop.lastChanged = prop.sampleCount == 0 ? 0 : prop.sampleCount - 1;
      }
      if (info & 0x100) {
        const std::uint64_t ts = field();
        if (ts >= m_samplingCount) Fail("time sampling " + std::to_string(ts) + " of " + where + " does not exist");
        prop.timeSampling = static_cast<std::uint32_t>(ts);
      }
    }
    const std::uint64_t nameLength = field();
    need(nameLength);
    prop.name.assign(reinterpret_cast<const char*>(p + at), nameLength);
    at += nameLength;
    std::string meta;
    if (metaIndex == 255) {
      // This length has the header's own field width, unlike the fixed 4 bytes in object headers.
      const std::uint64_t length = field();
      need(length);
      meta.assign(reinterpret_cast<const char*>(p + at), length);
      at += length;
    } else {
      meta = MetaByIndex(metaIndex, where + " property " + prop.name);
    }
    prop.meta = ParseMeta(meta, where + " property " + prop.name);
  }

  // A sample block's payload and its element count for the property's type;
  // a block read again by another sample costs nothing more.
  std::string_view Payload(std::uint64_t ref, const PropertyNode& prop, const std::string& where, std::uint64_t& elements) {
    const std::uint64_t at = ref & ~kDataFlag;
    // Blocks are remembered by offset, so one shared by many samples has its digest computed once.
    BlockInfo& info = m_blocks[at];
    if (!info.read) {
      const auto [p, n] = Data(ref);
      // A non-empty block starts with a 16-byte digest of the bytes after it. A block of exactly
      // 16 bytes is valid and has an empty payload.
      if (n > 0 && n < 16) Fail("a sample of " + where + " is neither empty nor keyed");
      if (n > 0 && m_options.verifyDigests) {
        unsigned char digest[16];
        Digest128(p + 16, n - 16, digest);
        if (std::memcmp(digest, p, 16) != 0) Fail("the sample at " + Hex(at) + " of " + where + " does not match its digest");
      }
      info.payload = n == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(p + 16), n - 16);
      info.read = true;
    }
    // The count depends on the type, and properties of different types may share a block: 24 bytes
    // are 2 elements of three float32 but 1 of three float64. The starting pod of -1 forces a
    // count on first use.
    if (info.pod != prop.pod || info.extent != prop.extent) {
      info.elements = CountElements(prop, info.payload, where);
      info.pod = prop.pod;
      info.extent = prop.extent;
    }
    elements = info.elements;
    return info.payload;
  }

  // Also checks that the payload suits the type, which lets the dump split it without further
  // tests. An empty payload counts as 0 elements.
  std::uint64_t CountElements(const PropertyNode& prop, std::string_view payload, const std::string& where) {
    const std::size_t size = PodSize(prop.pod);
    if (size > 0) {
      const std::uint64_t elementBytes = std::uint64_t(size) * std::uint64_t(prop.extent);
      if (payload.size() % elementBytes != 0) Fail("a sample of " + where + " is not a whole number of elements");
      return payload.size() / elementBytes;
    }
    // Strings have no fixed size, so their terminators are counted. The last character must be
    // one, or the text after the final terminator would go uncounted.
    std::uint64_t strings = 0;
    if (prop.pod == 12) {
      if (!payload.empty() && payload.back() != '\0') Fail("a string sample of " + where + " is not terminated");
      for (char c : payload) strings += c == '\0';
    } else {
      if (payload.size() % 4 != 0) Fail("a wide string sample of " + where + " is not whole characters");
      for (std::size_t i = 0; i < payload.size(); i += 4) {
        std::uint32_t c;
        std::memcpy(&c, payload.data() + i, 4);
        strings += c == 0;
      }
      if (payload.size() >= 4 && std::memcmp(payload.data() + payload.size() - 4, "\0\0\0\0", 4) != 0)
        Fail("a wide string sample of " + where + " is not terminated");
    }
    if (strings % std::uint64_t(prop.extent) != 0) Fail("a string sample of " + where + " is not a whole number of elements");
    return strings / std::uint64_t(prop.extent);
  }

  void ReadSamples(std::uint64_t ref, PropertyNode& prop, const std::string& where, std::uint64_t parent) {
    const std::vector<std::uint64_t> g = Group(ref, parent);
    if (prop.sampleCount == 0) {
      if (!g.empty()) Fail(where + " stores samples but has none");
      return;
    }
    if (prop.firstChanged == 0 && prop.lastChanged != 0) Fail(where + " has a bad changed-sample range");
    // Keeps the subtraction below from wrapping and ensures that every property with samples
    // stores at least one.
    if (prop.firstChanged > prop.lastChanged || prop.lastChanged >= prop.sampleCount)
      Fail(where + " has a bad changed-sample range");
    // One sample for everything before firstChanged plus one for each index in the range: 3 to 5
    // gives 4. An array stores two blocks for each, values and then dimensions. Header fields have
    // at most 4 bytes, so neither result overflows.
    const std::uint64_t stored = prop.firstChanged == 0 ? 1 : prop.lastChanged - prop.firstChanged + 2;
    const std::uint64_t perSample = prop.kind == PropertyNode::kArray ? 2 : 1;
    if (g.size() != stored * perSample) Fail(where + " stores " + std::to_string(g.size()) + " children, not " +
                                             std::to_string(stored * perSample));
    for (std::uint64_t i = 0; i < stored; ++i) {
      SampleData sample;
      std::uint64_t elements = 0;
      sample.payload = Payload(g[i * perSample], prop, where, elements);
      if (prop.kind == PropertyNode::kScalar) {
        if (elements != 1) Fail("a scalar sample of " + where + " does not hold exactly one element");
      } else {
        const auto [d, dn] = Data(g[i * perSample + 1]);
        // An empty dimension block means a plain list, whose one dimension is the element count.
        if (dn == 0) {
          sample.dims = {elements};
        } else {
          if (dn % 8 != 0) Fail("the dimensions of a sample of " + where + " are not whole numbers");
          // Dimension blocks are copied for each sample and may be shared, so they are charged to
          // the budget like groups.
          Spend(dn / 8);
          std::uint64_t product = 1;
          for (std::uint64_t k = 0; k < dn; k += 8) {
            std::uint64_t v = 0;
            for (int b = 0; b < 8; ++b) v |= std::uint64_t(d[k + b]) << (8 * b);
            sample.dims.push_back(v);
            // Stops at the largest value instead of wrapping, so that huge dimensions cannot match
            // a small element count by chance. A zero dimension makes the product 0, and it stays
            // 0.
            product = v == 0 ? 0 : (product > UINT64_MAX / v ? UINT64_MAX : product * v);
          }
          if (product != elements) Fail("the dimensions of a sample of " + where + " do not match its values");
        }
      }
      prop.stored.push_back(std::move(sample));
    }
  }

  const unsigned char* m_bytes;
  std::uint64_t m_size;
  ReadOptions m_options;
  std::uint64_t m_budget;
  std::size_t m_samplingCount = 0;
  std::vector<std::string> m_metaTable;
  // What is known of one sample block; the element count holds only for the pod and extent stored
  // with it.
  struct BlockInfo {
    bool read = false;
    std::string_view payload;
    int pod = -1, extent = -1;
    std::uint64_t elements = 0;
  };
  // Keyed by offset without the data flag.
  std::unordered_map<std::uint64_t, BlockInfo> m_blocks;
};

}  // namespace

// The position in the list is the pod number from the property header, so the order must agree
// with PodSize and with the cases in the dump.
const char* PodName(int pod) {
  static const char* const names[] = {"bool_t",  "uint8_t", "int8_t",    "uint16_t",  "int16_t", "uint32_t", "int32_t",
                                      "uint64_t", "int64_t", "float16_t", "float32_t", "float64_t", "string", "wstring"};
  return pod >= 0 && pod <= 13 ? names[pod] : "unknown";
}

// 0 stands for strings and wide strings, whose length varies, and for unknown types; callers must
// test for it before dividing.
std::size_t PodSize(int pod) {
  static const std::size_t sizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8, 0, 0};
  return pod >= 0 && pod <= 13 ? sizes[pod] : 0;
}

// Maps a sample index to its stored sample. With firstChanged 3 and lastChanged 5, index 2 gives
// stored[0], 3 gives stored[1], 4 gives stored[2], and 5 and above give the last. A property with
// no samples stores none, so it must not be asked.
const SampleData& PropertyNode::Logical(std::uint64_t i) const {
  if (firstChanged == 0 || i < firstChanged) return stored.front();
  if (i >= lastChanged) return stored.back();
  return stored[i - firstChanged + 1];
}

// Copies the bytes so that the result has its own; the overload below shares them instead.
bool ReadArchive(const std::string& bytes, const ReadOptions& options, ArchiveData& out, std::string& error) {
  return ReadArchive(std::make_shared<const std::string>(bytes), options, out, error);
}

bool ReadArchive(std::shared_ptr<const std::string> bytes, const ReadOptions& options, ArchiveData& out, std::string& error) {
  out = ArchiveData();
  // The result takes hold of the bytes before parsing, as the parser works on views into them.
  // After a failure, out may hold part of a tree.
  out.bytes = std::move(bytes);
  try {
    Parser(*out.bytes, options).Read(out);
    return true;
  } catch (const Failure& f) {
    error = f.message;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  return false;
}

// The stream's end is no error; only a failed read sets bad(). An empty file therefore gets as far
// as the parser, which refuses it as too short.
bool ReadArchiveFile(const std::string& path, const ReadOptions& options, ArchiveData& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  auto bytes = std::make_shared<std::string>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return ReadArchive(std::move(bytes), options, out, error);
}

}  // namespace abcdump
