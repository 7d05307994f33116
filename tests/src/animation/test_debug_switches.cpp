// Environment switches: the reading rule (the readers cache it once).
#include <gtest/gtest.h>

#include "animation/DebugSwitches.h"
#include "win_api.h"

TEST(DebugSwitches, ReadingRule) {
  struct Row {
    const wchar_t* value;  // null: unset
    bool defaultOn;
    bool expected;
  };
  const Row rows[] = {
      {L"yes", false, true},  {L"True", false, true},  {L"1", false, true},   {L"no", false, false},
      {L"0", false, false},   {L"", false, false},     {nullptr, false, false},
      {L"1234567890123456", false, false},  // 16 characters count as absent
      {nullptr, true, true},  {L"false", true, false}, {L"2", true, true},    {L"N", true, false},
      {L"0000000000000000", true, true},
  };
  for (const Row& row : rows) {
    SetEnvironmentVariableW(L"TMN_TEST_SWITCH", row.value);
    EXPECT_EQ(row.expected, ReadEnvironmentSwitch(L"TMN_TEST_SWITCH", row.defaultOn)) << (row.value ? row.value : L"(unset)");
  }
  SetEnvironmentVariableW(L"TMN_TEST_SWITCH", nullptr);
}

TEST(DebugSwitches, SwitchCharacter) {
  EXPECT_TRUE(IsSwitchCharacter(L"1"));
  EXPECT_TRUE(IsSwitchCharacter(L"t"));
  EXPECT_TRUE(IsSwitchCharacter(L"11"));
  EXPECT_FALSE(IsSwitchCharacter(L""));
  EXPECT_FALSE(IsSwitchCharacter(nullptr));
  EXPECT_FALSE(IsSwitchCharacter(L"/tmp/x.log"));
}
