// The serial-number index against a std::unordered_map doing the same
// operations: in small tables runs form, wrap past the table's end and lose
// entries from their middle, and the table grows on the way, so that an
// entry an erase leaves unreachable or a stale one left behind shows up.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "rh_serial_index.h"

namespace {

struct Value {
  int n = 0;
};

void ExpectSame(const CRhinoSerialIndex<Value>& index, const std::unordered_map<unsigned int, Value*>& reference,
                const std::vector<unsigned int>& keys, int step) {
  ASSERT_EQ(index.Size(), reference.size()) << "step " << step;
  for (unsigned int key : keys) {
    const auto it = reference.find(key);
    ASSERT_EQ(index.Find(key), it == reference.end() ? nullptr : it->second) << "key " << key << ", step " << step;
  }
}

TEST(SerialIndex, AgreesWithAMapThroughInsertsErasesAndGrowth) {
  // Patterned keys, and some near 2^32 and 0 at the ends of the number range.
  std::vector<unsigned int> keys;
  for (unsigned int k = 0; k < 24; ++k)
    for (unsigned int m : {0u, 16u, 64u, 1024u}) keys.push_back(k % 5 + 13 + m * k);
  for (unsigned int k = 0; k < 8; ++k) keys.push_back(0xFFFFFFF0u + k);
  keys.push_back(0);
  std::vector<Value> values(keys.size());
  std::mt19937 random(7);
  CRhinoSerialIndex<Value> index;
  std::unordered_map<unsigned int, Value*> reference;
  for (int step = 0; step < 4000; ++step) {
    const size_t at = random() % keys.size();
    const unsigned int key = keys[at];
    // More erases than inserts in the second half, so the table empties again.
    if (random() % 100 < (step < 2000 ? 65u : 35u)) {
      Value* value = &values[(at + (size_t)step) % values.size()];
      index.Set(key, value);
      reference[key] = value;
    } else {
      index.Erase(key);
      reference.erase(key);
    }
    ExpectSame(index, reference, keys, step);
  }
  index.Clear();
  reference.clear();
  ExpectSame(index, reference, keys, -1);
  index.Set(keys[3], &values[0]);
  EXPECT_EQ(index.Find(keys[3]), &values[0]);
}

// Versions made and dropped in sequence, as a playback pass does: the index
// holds exactly the live window.
TEST(SerialIndex, SlidingWindowOfSequentialNumbers) {
  std::vector<Value> values(64);
  CRhinoSerialIndex<Value> index;
  for (unsigned int sn = 1; sn <= 5000; ++sn) {
    index.Set(sn, &values[sn % 64]);
    if (sn > 40) index.Erase(sn - 40);
  }
  EXPECT_EQ(index.Size(), 40u);
  for (unsigned int sn = 4900; sn <= 5010; ++sn)
    EXPECT_EQ(index.Find(sn), sn > 4960 && sn <= 5000 ? &values[sn % 64] : nullptr) << sn;
}

}  // namespace
