// A prompt that takes the next macro word as it is, keywords included.
#include "host_test_support.h"
#include "rh_get_word.h"

namespace {

std::vector<std::wstring> g_words;
hosttest::ScriptedCommand g_rawCommand(L"GtRawWord");

class RawWordTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    g_words.clear();
    // Two prompts per run: the body logs two words, or stops at the first prompt that fails and
    // logs a marker for it.
    g_rawCommand.body = [](const CRhinoCommandContext&) {
      for (int i = 0; i < 2; ++i) {
        ON_wString word;
        if (vorlane::host::AskRawWord(L"Word", word) != CRhinoCommand::success) {
          g_words.push_back(L"<cancel>");
          return CRhinoCommand::cancel;
        }
        g_words.push_back(word.str());
      }
      return CRhinoCommand::success;
    };
  }
  void TearDown() override {
    g_rawCommand.body = nullptr;
    HostTest::TearDown();
  }
};

TEST_F(RawWordTest, EnterEscapeAndCancelAreWordsLikeAnyOther) {
  // Two runs in one macro. If Escape ended the prompt, the first run would never log _Enter. The
  // quotes make the last two words one answer.
  EXPECT_TRUE(Run(L"GtRawWord Escape _Enter GtRawWord Cancel \"two words\"").Ok());
  EXPECT_EQ(g_words, (std::vector<std::wstring>{L"Escape", L"_Enter", L"Cancel", L"two words"}));
}

TEST_F(RawWordTest, NoWordLeftCancels) {
  // Enter answers the first prompt as plain text, which leaves the second with nothing to read.
  EXPECT_FALSE(Run(L"GtRawWord Enter").Ok());
  EXPECT_EQ(g_words, (std::vector<std::wstring>{L"Enter", L"<cancel>"}));
}

}  // namespace
