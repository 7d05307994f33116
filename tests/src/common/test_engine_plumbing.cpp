// The two shapes the engines share: a service slot with its default, and
// per-document state.
#include <gtest/gtest.h>

#include "common/PerDocumentState.h"
#include "common/ServiceSlot.h"
#include "rh_doc.h"

namespace {

// Usable as it is, not abstract, so the slot can offer a plain Greeter answering 0 as its default.
struct Greeter {
  virtual ~Greeter() = default;
  virtual int Answer() { return 0; }
};

struct Loud : Greeter {
  explicit Loud(int value) : value(value) {}
  int Answer() override { return value; }
  int value;
};

TEST(ServiceSlot, TheDefaultAnswersUntilAServiceIsRegisteredAndAfterItGoes) {
  // Registered reports null while nothing is registered, whereas Get still returns an object to
  // call.
  EXPECT_EQ(ServiceSlot<Greeter>::Registered(), nullptr);
  EXPECT_EQ(ServiceSlot<Greeter>::Get().Answer(), 0);
  Loud outer(1), inner(2);
  {
    // The scope registers its service when built and puts the previous one back when destroyed, so
    // nested scopes unwind from the inside out.
    ScopedService<Greeter> a(outer);
    EXPECT_EQ(ServiceSlot<Greeter>::Get().Answer(), 1);
    {
      ScopedService<Greeter> b(inner);
      EXPECT_EQ(ServiceSlot<Greeter>::Get().Answer(), 2);
    }
    EXPECT_EQ(ServiceSlot<Greeter>::Get().Answer(), 1);  // the one before comes back
  }
  EXPECT_EQ(ServiceSlot<Greeter>::Get().Answer(), 0);
  ServiceSlot<Greeter>::Register(&outer);
  EXPECT_EQ(ServiceSlot<Greeter>::Get().Answer(), 1);
  // Registering null brings the default back, and the slot no longer points to outer when that
  // local object ends.
  ServiceSlot<Greeter>::Register(nullptr);
  EXPECT_EQ(ServiceSlot<Greeter>::Get().Answer(), 0);
}

struct Flags {
  bool on = false;
};

TEST(PerDocumentState, QueriesCreateNothingEditsDoAndClearEndsOneDocument) {
  CRhinoDoc first, second;
  PerDocumentState<Flags> states;
  EXPECT_EQ(states.Find(first), nullptr);
  EXPECT_FALSE(states.Has(first));
  states.GetOrCreate(first).on = true;
  ASSERT_NE(states.Find(first), nullptr);
  EXPECT_TRUE(states.Find(first)->on);
  EXPECT_FALSE(states.Has(second));
  // Replace creates the state where a document has none, as for second, and overwrites it where
  // one exists, as for first.
  states.Replace(second, Flags{true});
  states.Replace(first, Flags{});
  EXPECT_FALSE(states.Find(first)->on);
  EXPECT_TRUE(states.Find(second)->on);
  states.Clear(first);
  EXPECT_FALSE(states.Has(first));
  EXPECT_TRUE(states.Has(second));
  EXPECT_FALSE(states.GetOrCreate(first).on);  // a fresh state after a clear
}

}  // namespace
