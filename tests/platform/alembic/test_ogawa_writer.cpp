// The archive library's writer, read back by the independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    std::memcpy(&v, p->Logical(i).payload->data(), 4);
    logical.push_back(v);
  }
  EXPECT_EQ(logical, (std::vector<std::int32_t>{7, 7, 8, 8, 9, 9}));
  EXPECT_EQ(data.samplings[1].maxSamples, 6u);
  std::remove(path.c_str());
}
