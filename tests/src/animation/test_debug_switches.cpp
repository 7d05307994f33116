// Environment switches: the reading rule (the readers cache it once).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/win/win_test_support.h"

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

TEST(DebugSwitches, LogFileIsNeverALinkOrAFifoAndStartsPrivate) {
  vorlane::win::test::ScratchFolder scratch;
  const std::filesystem::path log = scratch.Path() / "debug.log";
  ASSERT_TRUE(AppendToDebugLog(log.string(), "one\n"));
  ASSERT_TRUE(AppendToDebugLog(log.string(), "two\n"));
  EXPECT_EQ(vorlane::win::test::ReadBytes(log), "\xEF\xBB\xBFone\ntwo\n");
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A link planted at the log's name leaves its target alone.
  const std::filesystem::path victim = scratch.Path() / "victim";
  vorlane::win::test::WriteBytes(victim, "keep");
  const std::filesystem::path planted = scratch.Path() / "planted.log";
  std::filesystem::create_symlink(victim, planted);
  EXPECT_FALSE(AppendToDebugLog(planted.string(), "x"));
  EXPECT_EQ(vorlane::win::test::ReadBytes(victim), "keep");

  // A FIFO is refused at once instead of blocking the caller.
  const std::filesystem::path fifo = scratch.Path() / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(AppendToDebugLog(fifo.string(), "x"));
}
