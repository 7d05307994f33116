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

std::string TempPath(const char* name) {
  return (fs::temp_directory_path() / (std::string("vorlane_ogawa_") + std::to_string(::getpid()) + "_" + name)).string();
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

abcdump::ArchiveData ReadBack(const std::string& path) {
  abcdump::ArchiveData data;
  std::string error;
  EXPECT_TRUE(abcdump::ReadArchiveFile(path, {}, data, error)) << error;
  return data;
}

const abcdump::PropertyNode* FindProperty(const abcdump::PropertyNode& compound, const std::string& name) {
  for (const auto& p : compound.children)
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace

// The published check of the hash: the hashes of 256 keys of growing length
// and seed, hashed again, begin with these four bytes.
TEST(OgawaWriter, TheSampleDigestIsMurmurHash3x64_128) {
  unsigned char key[256], hashes[256 * 16], final[16];
  for (int i = 0; i < 256; ++i) {
    key[i] = static_cast<unsigned char>(i);
    Alembic::AbcCoreOgawa::detail::MurmurHash3_x64_128(key, i, 256 - i, hashes + i * 16);
  }
  Alembic::AbcCoreOgawa::detail::MurmurHash3_x64_128(hashes, sizeof hashes, 0, final);
  const std::uint32_t check = final[0] | final[1] << 8 | final[2] << 16 | std::uint32_t(final[3]) << 24;
  EXPECT_EQ(check, 0x6384BA69u);
}

TEST(OgawaWriter, RepeatedSamplesAreStoredOnceAndReadBackInOrder) {
  const std::string path = TempPath("repeats.abc");
  {
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
    OObject node(archive.getTop(), "node");
    const std::uint32_t ts = archive.addTimeSampling(TimeSampling(1.0 / 24.0, 0.0));
    OScalarProperty p(node.getProperties(), "p", DataType(kInt32POD, 1), MetaData(), ts);
    for (std::int32_t v : {7, 7, 8, 8, 9, 9}) p.set(&v);
  }
  const std::string bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0xFF);
  const abcdump::ArchiveData data = ReadBack(path);
  ASSERT_EQ(data.top.children.size(), 1u);
  const abcdump::PropertyNode* p = FindProperty(data.top.children[0].properties, "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->sampleCount, 6u);
  EXPECT_EQ(p->firstChanged, 2u);
  EXPECT_EQ(p->lastChanged, 4u);
  ASSERT_EQ(p->stored.size(), 4u);
  std::vector<std::int32_t> logical;
  for (std::uint64_t i = 0; i < p->sampleCount; ++i) {
    std::int32_t v;
    std::memcpy(&v, p->Logical(i).payload.data(), 4);
    logical.push_back(v);
  }
  EXPECT_EQ(logical, (std::vector<std::int32_t>{7, 7, 8, 8, 9, 9}));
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
    EXPECT_THROW(md.set("k", "a;b"), Alembic::Util::Exception);
    EXPECT_THROW(md.set("k=1", "v"), Alembic::Util::Exception);
    OStringProperty s(a.getProperties(), "s");
    EXPECT_THROW(OStringProperty(a.getProperties(), "s"), Alembic::Util::Exception);
    EXPECT_THROW(s.set(std::string("nul\0inside", 10)), Alembic::Util::Exception);
    EXPECT_THROW(s.setFromPrevious(), Alembic::Util::Exception);
    EXPECT_FALSE(a.addChildInstance(a, "self"));
    EXPECT_FALSE(a.addChildInstance(archive.getTop(), "top"));
    EXPECT_THROW(TimeSampling(TimeSamplingType(TimeSamplingType::kAcyclic), {0.0, 0.0}), Alembic::Util::Exception);
  }
  std::remove(path.c_str());
}

TEST(OgawaWriter, AnInstanceReadsAsItsTargetAndStringArraysKeepTheirStrings) {
  const std::string path = TempPath("instance.abc");
  {
    OArchive archive(Alembic::AbcCoreOgawa::WriteArchive(), path);
    MetaData md;
    md.set("kind", "proto");
    OObject prototypes(archive.getTop(), "prototypes");
    OObject proto(prototypes, "proto", md);
    OArrayProperty names(proto.getProperties(), "names", DataType(kStringPOD, 1));
    const std::string values[] = {"alpha", "", "gamma"};
    names.set(ArraySample(values, DataType(kStringPOD, 1), Dimensions(std::uint64_t(3))));
    OObject user(archive.getTop(), "user");
    EXPECT_TRUE(user.addChildInstance(proto, "mesh"));
    EXPECT_FALSE(user.addChildInstance(proto, "mesh"));
  }
  const abcdump::ArchiveData data = ReadBack(path);
  const std::string dump = abcdump::DumpArchive(data, {false});
  EXPECT_NE(dump.find("object \"/user/mesh\" meta=\"kind=proto\" instance-of \"/prototypes/proto\""), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("[0] n=3 \"alpha\", \"\", \"gamma\""), std::string::npos) << dump;
  std::remove(path.c_str());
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
  auto with = [&good](std::size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  std::uint64_t root;
  std::memcpy(&root, good.data() + 8, 8);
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
  EXPECT_TRUE(abcdump::ReadArchive(good, {}, data, error)) << error;
}
