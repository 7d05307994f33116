#pragma once
// A document with framed boxes for the mechanism engine's tests, the JX
// part written and read through buffers, and the command line's lines.
#include <string>
#include <vector>

#include "mechanisms/JXConstraints.h"
#include "mechanisms/JXGeometry.h"
#include "mechanisms/JXTopology.h"
#include "src/constraints/constraint_test_support.h"

class JXTest : public ConstraintTest {
 protected:
  void SetUp() override {
    ConstraintTest::SetUp();
    RhinoApp().SetCommandLineSink([this](const std::wstring& line) { printed += line; });
  }
  void TearDown() override {
    JXConstraints::ClearDocument(*doc);
    ConstraintTest::TearDown();
  }

  std::vector<unsigned char> WriteJX() {
    ON_Write3dmBufferArchive archive(0, 0, 70, 0);
    EXPECT_TRUE(JXConstraints::Write(*doc, archive));
    return archive.ReleaseBuffer();
  }
  bool ReadJX(const std::vector<unsigned char>& bytes) {
    ON_Read3dmBufferArchive archive(bytes.size(), bytes.data(), false, 70, 0);
    return JXConstraints::Read(*doc, archive);
  }
  JXConstraintState& State() { return JXConstraints::GetOrCreateState(*doc); }

  // Adds a pin and expects it to succeed.
  void Pin(const ON_UUID& a, const ON_UUID& b, const ON_UUID& marker) {
    ON_wString error;
    ASSERT_TRUE(JXConstraints::AddPin(*doc, a, b, marker, error)) << static_cast<const wchar_t*>(error);
  }
  void Fix(const ON_UUID& id) {
    ON_wString error;
    ASSERT_TRUE(JXConstraints::AddFixed(*doc, id, error)) << static_cast<const wchar_t*>(error);
  }

  std::wstring printed;
};

inline const ON_3dVector kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// A pin record between two ids, usable unless a body is nil or both equal.
inline JXPinConstraint TestPin(const ON_UUID& id, const ON_UUID& a, const ON_UUID& b) {
  JXPinConstraint pin;
  pin.id = id;
  pin.bodyA = a;
  pin.bodyB = b;
  return pin;
}
