// ON_ClassArray: elements constructed in place, copies independent.
#include <gtest/gtest.h>

#include <string>

#include "on_array.h"

namespace {

// Counts how an element came to be, so a test sees which constructor ran.
struct Probe {
  // Copying and assigning carry over value but not made, so the tag always tells how this very
  // element was built.
  Probe() : made(L"default") {}
  Probe(const Probe& other) : made(L"copy"), value(other.value) {}
  Probe& operator=(const Probe& other) {
    made = L"assigned";
    value = other.value;
    return *this;
  }
  std::wstring made;
  int value = 5;
};

}  // namespace

TEST(ClassArray, GrowsWithDefaultConstructedElements) {
  ON_ClassArray<Probe> a;
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.First(), nullptr);
  a.AppendNew().value = 9;
  EXPECT_EQ(a[0].made, L"default");
  // Growing from one to three keeps the 9 already stored and gives the new elements the default 5.
  a.SetCount(3);
  ASSERT_EQ(a.Count(), 3);
  EXPECT_EQ(a[0].value, 9);
  EXPECT_EQ(a[2].value, 5);
  EXPECT_EQ(a.At(3), nullptr);
  EXPECT_EQ(a.At(-1), nullptr);
  a.Remove(0);
  // An index past the end changes nothing, so of three elements two remain.
  a.Remove(7);
  EXPECT_EQ(a.Count(), 2);
  Probe front;
  front.value = 1;
  a.Insert(0, front);
  a.Insert(9, front);  // past the end: ignored
  ASSERT_EQ(a.Count(), 3);
  EXPECT_EQ(a[0].value, 1);
  // A negative count empties the array.
  a.SetCount(-4);
  EXPECT_EQ(a.Count(), 0);
}

TEST(ClassArray, ACopyIsIndependentOfItsSource) {
  ON_ClassArray<Probe> source;
  for (int i = 0; i < 4; ++i) source.AppendNew().value = i;
  ON_ClassArray<Probe> copy(source);
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy[3].made, L"copy");
  copy[1].value = 100;
  copy.Remove(0);
  EXPECT_EQ(source.Count(), 4);
  EXPECT_EQ(source[1].value, 1);
  ON_ClassArray<Probe> assigned;
  assigned = source;
  // The assigned array took its elements before this write, so its third value stays 2 while the
  // source's becomes -1.
  source[2].value = -1;
  EXPECT_EQ(assigned[2].value, 2);
  EXPECT_EQ(assigned.Last()->value, 3);
}
