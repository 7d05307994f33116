// The debug log file: its switch character and how a line is appended.
// (The switches' reading rules are tested with the switchboard, in common/.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/win/win_test_support.h"

#include "animation/DebugSwitches.h"
#include "win_api.h"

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
