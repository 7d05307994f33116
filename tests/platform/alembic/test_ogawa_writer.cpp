// The archive library's writer, read back by the independent reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "AbcArchiveReader.h"
#include "Alembic/AbcGeom/All.h"
#include "Murmur3.h"

namespace {

using namespace Alembic::AbcGeom;
namespace fs = std::filesystem;

// The process id in the name keeps test processes running at the same time from writing to each
// other's files. Nothing is created here, and the tests remove what they write.
std::string TempPath(const char* name) {
  return (fs::temp_directory_path() / (std::string("vorlane_ogawa_") + std::to_string(::getpid()) + "_" + name)).string();
}

// Binary mode keeps the bytes unchanged, which the offsets used below depend on. A file that can't
// be opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failed read is recorded with the reader's reason but doesn't stop the test, since a fatal
// assertion can't be used in a function that returns a value. Callers that index into the result
// therefore check sizes or use at().
abcdump::ArchiveData ReadBack(const std::string& path) {
  abcdump::ArchiveData data;
  std::string error;
  EXPECT_TRUE(abcdump::ReadArchiveFile(path, {}, data, error)) << error;
  return data;
}

// Looks at direct children only and returns null when none has the name. The pointer leads into
// the compound, so the archive data must outlive it.
const abcdump::PropertyNode* FindProperty(const abcdump::PropertyNode& compound, const std::string& name) {
  for (const auto& p : compound.children)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace

// The published check of the hash: the hashes of 256 keys of growing length
// and seed, hashed again, begin with these four bytes.
TEST(OgawaWriter, TheSampleDigestIsMurmurHash3x64_128) {
  // Hash i covers the first i bytes of the key with seed 256 - i, so lengths run from 0 to 255
  // while seeds run from 256 down to 1. The 256 digests of 16 bytes each are then hashed as one
  // block with seed 0.
  unsigned char key[256], hashes[256 * 16], final[16];
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<unsigned char>(i);
    Alembic::AbcCoreOgawa::detail::MurmurHash3_x64_128(key, i, 256 - i, hashes + i * 16);
  }
  Alembic::AbcCoreOgawa::detail::MurmurHash3_x64_128(hashes, sizeof hashes, 0, final);
  // Puts the bytes together with the lowest first, whatever the machine's byte order, so the
  // digest has to begin 69 BA 84 63. The last byte is made unsigned before the shift because it
  // reaches the top bit.
  const std::uint32_t check = final[0] | final[1] << 8 | final[2] << 16 | std::uint32_t(final[3]) << 24;
  EXPECT_EQ(check, 0x6384BA69u);
}

TEST(OgawaWriter, RepeatedSamplesAreStoredOnceAndReadBackInOrder) {
  const std::string path = TempPath("repeats.abc");
  {
    // The archive is finished when it goes out of scope, so the inner block has to end before the
    // file is read.
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
    OObject node(archive.getTop(), "node");
    const std::uint32_t ts = archive.addTimeSampling(TimeSampling(1.0 / 24.0, 0.0));
    OScalarProperty p(node.getProperties(), "p", DataType(kInt32POD, 1), MetaData(), ts);
    for (std::int32_t v : {7, 7, 8, 8, 9, 9}) p.set(&v);
  }
  const std::string bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 16u);
  // Byte 5 is the frozen mark, 0xFF only once the archive was closed; the damaged-archive test
  // below clears this same byte.
  EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0xFF);
  const abcdump::ArchiveData data = ReadBack(path);
  ASSERT_EQ(data.top.children.size(), 1u);
  const abcdump::PropertyNode* p = FindProperty(data.top.children[0].properties, "p");
  ASSERT_NE(p, nullptr);
  // The samples are 7, 7, 8, 8, 9, 9. Index 2 is the first to differ from the start and index 4 is
  // the last change. Sample 0 and samples 2 to 4 each have an entry, which makes four: sample 3
  // keeps one although it repeats sample 2, while samples 1 and 5 have none.
  EXPECT_EQ(p->sampleCount, 6u);
  EXPECT_EQ(p->firstChanged, 2u);
  EXPECT_EQ(p->lastChanged, 4u);
  ASSERT_EQ(p->stored.size(), 4u);
  std::vector<std::int32_t> logical;
  // Logical turns a sample index into its stored entry, so index 1 has to find the 7 of sample 0
  // and index 5 the 9 of sample 4.
  for (std::uint64_t i = 0; i < p->sampleCount; ++i) {
    std::int32_t v;
    std::memcpy(&v, p->Logical(i).payload.data(), 4);
    logical.push_back(v);
  }
  EXPECT_EQ(logical, (std::vector<std::int32_t>{7, 7, 8, 8, 9, 9}));
  // Sampling 0 is there in every archive, so the one added above has index 1.
  EXPECT_EQ(data.samplings[1].maxSamples, 6u);
  std::remove(path.c_str());
}

TEST(OgawaWriter, RefusedNamesAndMetadataThrowWithTheirReason) {
  const std::string path = TempPath("names.abc");
  {
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
    OObject a(archive.getTop(), "a");
    EXPECT_THROW(OObject(archive.getTop(), "a"), Alembic::Util::Exception);
    EXPECT_THROW(OObject(archive.getTop(), ""), Alembic::Util::Exception);
    EXPECT_THROW(OObject(archive.getTop(), "x/y"), Alembic::Util::Exception);
    MetaData md;
    // Metadata is stored as one text with "=" and ";" as its separators, so a value or key holding
    // them couldn't be split again.
    EXPECT_THROW(md.set("k", "a;b"), Alembic::Util::Exception);
    EXPECT_THROW(md.set("k=1", "v"), Alembic::Util::Exception);
    OStringProperty s(a.getProperties(), "s");
    EXPECT_THROW(OStringProperty(a.getProperties(), "s"), Alembic::Util::Exception);
    // The length is passed because a string built from the literal alone would end at the nul: 3
    // characters, the nul and 6 more make 10.
    EXPECT_THROW(s.set(std::string("nul\0inside", 10)), Alembic::Util::Exception);
    // The refused set left no sample behind, so there is no previous one to repeat.
    EXPECT_THROW(s.setFromPrevious(), Alembic::Util::Exception);
    // A refused instance is reported by the return value, unlike the names above, which throw.
    EXPECT_FALSE(a.addChildInstance(a, "self"));
    EXPECT_FALSE(a.addChildInstance(archive.getTop(), "top"));
    // Times in an acyclic sampling must rise strictly, so two equal ones are refused.
    EXPECT_THROW(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), {0.0, 0.0}), Alembic::Util::Exception);
  }
  std::remove(path.c_str());
}

TEST(OgawaWriter, AnInstanceIsAnObjectNamingItsSourceAndStringArraysKeepTheirStrings) {
  const std::string path = TempPath("instance.abc");
  {
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
    MetaData md;
    md.set("kind", "proto");
    OObject prototypes(archive.getTop(), "prototypes");
    OObject proto(prototypes, "proto", md);
    OArrayProperty names(proto.getProperties(), "names", DataType(kStringPOD, 1));
    // The empty string in the middle shows that the entries stay apart and that none is dropped.
    const std::string values[] = {"alpha", "", "gamma"};
    names.set(ArraySample(values, DataType(kStringPOD, 1), Dimensions(std::uint64_t(3))));
    OObject user(archive.getTop(), "user");
    EXPECT_TRUE(user.addChildInstance(proto, "mesh"));
    // The name is already taken under this parent; the next call fails because a default-made
    // object refers to nothing.
    EXPECT_FALSE(user.addChildInstance(proto, "mesh"));
    EXPECT_FALSE(user.addChildInstance(OObject(), "none"));
    // An object holding an instance may be a source itself.
    OObject again(archive.getTop(), "again");
    EXPECT_TRUE(again.addChildInstance(user, "user"));
  }
  const abcdump::ArchiveData data = ReadBack(path);
  const std::string dump = abcdump::DumpArchive(data, {false});
  EXPECT_NE(dump.find("object \"/user/mesh\" meta=\"isInstance=1\" instance-of \"/prototypes/proto\"\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("object \"/again/user\" meta=\"isInstance=1\" instance-of \"/user\"\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[0] n=3 \"alpha\", \"\", \"gamma\""), std::string::npos) << dump;
  // In the file: exactly one scalar string ".instanceSource" on sampling 0, no children.
  const abcdump::ObjectNode& mesh = data.top.children.at(1).children.at(0);
  ASSERT_EQ(mesh.properties.children.size(), 1u);
  const abcdump::PropertyNode& source = mesh.properties.children[0];
  EXPECT_EQ(source.name, ".instanceSource");
  EXPECT_EQ(source.kind, abcdump::PropertyNode::kScalar);
  EXPECT_EQ(source.pod, 12);
  EXPECT_EQ(source.timeSampling, 0u);
  EXPECT_EQ(source.sampleCount, 1u);
  // The path has 17 characters and the stored payload ends with a nul, hence 18.
  EXPECT_EQ(std::string(source.Logical(0).payload), std::string("/prototypes/proto", 18));
  EXPECT_TRUE(mesh.children.empty());
  std::remove(path.c_str());
}

TEST(OgawaWriter, AnInstanceCannotStandForAnotherInstanceItsAncestorsOrTheTop) {
  const std::string path = TempPath("instance_refused.abc");
  {
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
    OObject a(archive.getTop(), "a");
    OObject b(a, "b");
    OObject c(archive.getTop(), "c");
    EXPECT_TRUE(c.addChildInstance(b, "i"));
    // Since b lies inside a, an instance of a under b would contain itself without end.
    EXPECT_FALSE(b.addChildInstance(a, "up")) << "an ancestor";
    EXPECT_FALSE(b.addChildInstance(b, "self"));
    EXPECT_FALSE(c.addChildInstance(archive.getTop(), "top"));
    EXPECT_FALSE(c.addChildInstance(b, "")) << "no name";
    EXPECT_FALSE(c.addChildInstance(b, "x/y"));
    // Gives b a parent from a second archive. An instance names its source by a path within its
    // own file, so it can't point into another one.
    OArchive other(Alembic::AbcCoreOgawa::WriteArchive(), TempPath("instance_other.abc"));
    EXPECT_FALSE(OObject(other.getTop(), "o").addChildInstance(b, "foreign")) << "another archive's object";
  }
  // Both archives were closed at the end of the block above, so their files can go now.
  std::remove(TempPath("instance_other.abc").c_str());
  std::remove(path.c_str());
}

// Our reader knows an instance only by its own object, in the exact form,
// wherever its source lies; everything else reads as the plain object it is.
TEST(AbcArchiveReader, OnlyAnObjectInTheInstanceFormWithAUsableSourceIsAnInstance) {
  struct Row {
    const char* what;
    const char* source;  // the ".instanceSource" value
    bool flag;           // isInstance=1
    bool extraProperty;
    const char* expected;  // the instance's source, or "" for a plain object
  };
  // Objects are written in the order a, m, z, so for /m/i the source /z/target comes later in the
  // file and /a earlier.
  const Row rows[] = {
      {"a source later in the tree", "/z/target", true, false, "/z/target"},
      {"a source earlier in the tree", "/a", true, false, "/a"},
      {"no flag", "/z/target", false, false, ""},
      {"another property beside it", "/z/target", true, true, ""},
      {"a missing source", "/nowhere", true, false, ""},
      {"the top", "/", true, false, ""},
      {"its own parent", "/m", true, false, ""},
      {"itself", "/m/i", true, false, ""},
      {"an instance", "/a/j", true, false, ""},
  };
  for (const Row& row : rows) {
    const std::string path = TempPath("instance_form.abc");
    {
      OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
      OObject a(archive.getTop(), "a");
      MetaData flag;
      flag.set("isInstance", "1");
      // Instances are spelt out here as a flag and a property because addChildInstance takes an
      // object, not a path, and refuses the top, an ancestor and the object itself, so it couldn't
      // write several of these rows. This one is valid in each row and also serves as the source
      // that is itself an instance.
      OObject j(a, "j", flag);  // an instance of /z/target
      OStringProperty(j.getProperties(), ".instanceSource").set("/z/target");
      OObject m(archive.getTop(), "m");
      OObject i(m, "i", row.flag ? flag : MetaData());
      OStringProperty(i.getProperties(), ".instanceSource").set(row.source);
      if (row.extraProperty) OBoolProperty(i.getProperties(), "more").set(true);
      OObject z(archive.getTop(), "z");
      OObject target(z, "target");
      OBoolProperty(target.getProperties(), "here").set(true);
    }
    const abcdump::ArchiveData data = ReadBack(path);
    const abcdump::ObjectNode& i = data.top.children.at(1).children.at(0);
    EXPECT_EQ(i.instanceOf, row.expected) << row.what;
    // The valid instance beside it has to be recognised whatever the row did to /m/i.
    EXPECT_EQ(data.top.children.at(0).children.at(0).instanceOf, "/z/target") << row.what;
    std::remove(path.c_str());
  }
}

// Archives written before instances had objects of their own referenced the
// prototype's object group a second time: read as a plain copy, as other
// readers read it.
TEST(AbcArchiveReader, AGroupReferencedTwiceReadsAsAPlainCopy) {
  abcdump::ArchiveData data;
  std::string error;
  ASSERT_TRUE(abcdump::ReadArchiveFile(std::string(VORLANE_TEST_DATA_DIR) + "/export/shared_group_layout.abc", {}, data, error))
      << error;
  const std::string dump = abcdump::DumpArchive(data, {false});
  EXPECT_EQ(dump.find("instance-of"), std::string::npos) << dump;
  const std::size_t ghost = dump.find("object \"/RhinoScene/Ghost/mesh\" meta=\"schema=AbcGeom_PolyMesh_v1;");
  // The name is cut off after "proto_", so the search doesn't depend on what follows it.
  const std::size_t proto = dump.find("object \"/RhinoScene/__TMN_Prototypes/proto_");
  ASSERT_NE(ghost, std::string::npos) << dump;
  ASSERT_NE(proto, std::string::npos) << dump;
  // Both places hold the mesh's properties, the same values.
  const auto geometryAt = [&dump](std::size_t at) {
    const std::size_t begin = dump.find('\n', at) + 1;
    return dump.substr(begin, dump.find("object ", begin) - begin);
  };
  // Without this, two empty texts would pass the comparison below.
  EXPECT_NE(geometryAt(ghost).find("array \"P\""), std::string::npos);
  EXPECT_EQ(geometryAt(ghost), geometryAt(proto));
}

// Every archive carries its library's version in its archive info, unless
// its creator gave one.
TEST(OgawaWriter, TheArchiveInfoNamesTheLibraryVersion) {
  const std::string path = TempPath("info.abc");
  // The second round writes over the first one's file. The application entry is given both times
  // and has to survive beside either version.
  for (const bool given : {false, true}) {
    {
      MetaData md;
      md.set("_ai_Application", "Tests");
      if (given) md.set("_ai_AlembicVersion", "Alembic 1.7.0");
      OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path, md);
    }
    const abcdump::ArchiveData data = ReadBack(path);
    EXPECT_EQ(data.top.meta.at("_ai_AlembicVersion"), given ? "Alembic 1.7.0" : "Alembic 1.8.8");
    EXPECT_EQ(data.top.meta.at("_ai_Application"), "Tests");
  }
  std::remove(path.c_str());
}

// ".animChans" lists exactly the channels that leave their first value by
// more than the tolerance; a transform with none gets no list.
TEST(OgawaWriter, AnimatedChannelsListWhatMovesAndNothingElse) {
  struct Row {
    const char* what;
    std::vector<std::vector<double>> translations;  // one sample each (empty: matrices below)
    std::vector<M44d> matrices;
    bool repeatLast;
    std::vector<std::uint32_t> expected;  // empty: no ".animChans"
  };
  // Channels of a matrix are its 16 elements counted row by row. A turn about Z changes the
  // cosines and sines in elements 0, 1, 4 and 5; a move sits in the last row, so its y part is
  // element 3 * 4 + 1 = 13.
  M44d turned;
  turned.setAxisAngle(V3d(0, 0, 1), 0.5);
  M44d moved;
  moved.setTranslation(V3d(0, 2, 0));
  // Each sample is compared with the first, so a channel that returns to its start is still
  // listed. The tolerance is fixed from both sides: 1e-13 away counts as still and 3e-12 as moved.
  // With one sample there is nothing to compare.
  const Row rows[] = {
      {"x only", {{0, 1, 2}, {1, 1, 2}, {3, 1, 2}}, {}, false, {0}},
      {"y and z, back at the start", {{0, 0, 0}, {0, 1, 1}, {0, 0, 0}}, {}, true, {1, 2}},
      {"within the tolerance", {{5, 5, 5}, {5 + 1e-13, 5, 5 - 1e-13}}, {}, false, {}},
      {"just beyond it", {{5, 5, 5}, {5, 5 + 3e-12, 5}}, {}, false, {1}},
      {"one sample", {{7, 8, 9}}, {}, false, {}},
      {"a turn", {}, {M44d(), turned}, false, {0, 1, 4, 5}},
      {"a move by matrix", {}, {M44d(), moved, moved}, true, {13}},
  };
  for (const Row& row : rows) {
    const std::string path = TempPath("animchans.abc");
    {
      OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
      const std::uint32_t ts = archive.addTimeSampling(TimeSampling(1.0 / 24.0, 0.0));
      OXform node(archive.getTop(), "node", ts);
      for (const auto& t : row.translations) {
        XformSample sample;
        sample.setTranslation(V3d(t[0], t[1], t[2]));
        node.getSchema().set(sample);
      }
      for (const M44d& m : row.matrices) {
        XformSample sample;
        sample.setMatrix(m);
        node.getSchema().set(sample);
      }
      // Adds a sample equal to the last one, which must not change the list.
      if (row.repeatLast) node.getSchema().setFromPrevious();
    }
    const abcdump::ArchiveData data = ReadBack(path);
    const abcdump::PropertyNode* xform = FindProperty(data.top.children.at(0).properties, ".xform");
    ASSERT_NE(xform, nullptr) << row.what;
    const abcdump::PropertyNode* chans = FindProperty(*xform, ".animChans");
    // A transform in which nothing moved has to lack the property altogether, not carry an empty
    // one.
    if (row.expected.empty()) {
      EXPECT_EQ(chans, nullptr) << row.what;
      continue;
    }
    ASSERT_NE(chans, nullptr) << row.what;
    EXPECT_EQ(chans->kind, abcdump::PropertyNode::kArray) << row.what;
    EXPECT_EQ(chans->pod, 5) << row.what;
    EXPECT_EQ(chans->extent, 1) << row.what;
    EXPECT_EQ(chans->timeSampling, 1u) << row.what;
    // The list describes the whole animation, so it is stored once however many samples the
    // transform has.
    EXPECT_EQ(chans->sampleCount, 1u) << row.what;
    const std::string_view bytes = chans->Logical(0).payload;
    // Each entry takes four bytes, so the channels 1 and 2 make a payload of 8. Copying avoids
    // reading integers from a place that may not be aligned for them.
    std::vector<std::uint32_t> listed(bytes.size() / 4);
    std::memcpy(listed.data(), bytes.data(), bytes.size());
    EXPECT_EQ(listed, row.expected) << row.what;
    std::remove(path.c_str());
  }
}

// The reader refuses damaged archives with the reason, whatever the damage.
TEST(AbcArchiveReader, DamagedArchivesAreRefusedWithTheirReason) {
  const std::string path = TempPath("damaged.abc");
  {
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
    OObject node(archive.getTop(), "node");
    OScalarProperty p(node.getProperties(), "p", DataType(kFloat64POD, 2));
    const double v[2] = {1.5, 2.5};
    p.set(v);
  }
  const std::string good = ReadBytes(path);
  std::remove(path.c_str());
  // The payload of the one sample block: its digest is 16 bytes before it.
  const std::string needle(reinterpret_cast<const char*>(std::array<double, 2>{1.5, 2.5}.data()), 16);
  const std::size_t payload = good.find(needle);
  ASSERT_NE(payload, std::string::npos);
  // Overwrites as many bytes as it is given, so the length and all other offsets in the copy stay
  // as they were.
  auto with = [&good](std::size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // Bytes 8 to 15 of the header hold the offset of the root group, lowest byte first. The bytes ff
  // ff ff 0f written there in a row below thus read as 0xfffffff.
  std::uint64_t root;
  std::memcpy(&root, good.data() + 8, 8);
  // The messages are compared whole. Offsets that depend on the written file are formatted from
  // root and payload when the table is built. The "cut" row ends 4 bytes into the root group, in
  // the middle of its 8-byte child count.
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } rows[] = {
      {"unfrozen", with(5, std::string(1, '\0')), "the file was not closed cleanly (frozen byte not set)"},
      {"magic", with(0, "Ogawb"), "not an Ogawa file"},
      {"short", good.substr(0, 12), "not an Ogawa file"},
      {"root outside", with(8, std::string("\xff\xff\xff\x0f\0\0\0\0", 8)), "group offset 0xfffffff is outside the file"},
      {"cut", good.substr(0, static_cast<std::size_t>(root) + 4), "group offset " + [&] {
         char b[24];
         std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(root));
         return std::string(b);
       }() + " is outside the file"},
      {"digest", with(payload, std::string(8, '\x11')),
       "the sample at 0x" + [&] {
         char b[24];
         // The message gives the start of the sample's block, where 8 bytes of size and 16 of
         // digest come before the payload: 24 in all.
         std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(payload - 24));
         return std::string(b);
       }() + " of object /node property p does not match its digest"},
      {"root count", with(static_cast<std::size_t>(root), std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)),
       "group at " + [&] {
         char b[24];
         std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(root));
         return std::string(b);
       }() + " claims more children than the file holds"},
  };
  for (const auto& row : rows) {
    abcdump::ArchiveData data;
    std::string error;
    EXPECT_FALSE(abcdump::ReadArchive(row.bytes, {}, data, error)) << row.what;
    EXPECT_EQ(error, row.message) << row.what;
  }
  abcdump::ArchiveData data;
  std::string error;
  // The untouched bytes must still read, which shows that each refusal above came from the damage
  // alone.
  EXPECT_TRUE(abcdump::ReadArchive(good, {}, data, error)) << error;
}
