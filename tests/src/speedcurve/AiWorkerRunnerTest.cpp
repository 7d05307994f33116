// Running the AI worker: the stand-in worker started through the PowerShell
// stand-in, the runner's failure texts, the exchange files it leaves (none),
// the helpers it reads and writes files with, and the running jobs of a page.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "on_string.h"
#include "platform/win/win_test_support.h"
#include "speedcurve/AiWorkerJobs.h"
#include "speedcurve/AiWorkerRunner.h"
#include "win_error.h"
#include "win_process.h"
#include "win_text.h"

// Has to be declared at global scope: inside the unnamed namespace below it would name a different
// function with internal linkage, and the link would fail.
void SetPluginModuleFolderForTesting(const ON_wString& folder);

namespace {

using vorlane::win::test::EnvironmentGuard;
using vorlane::win::test::ReadBytes;
using vorlane::win::test::ScratchFolder;
using vorlane::win::test::WriteBytes;

// Distinctive enough to be searched for, both in the error messages and in the request that the
// worker received.
constexpr char kSecret[] = "sk-SECRET-123";

std::string Narrow(const std::wstring& text) { return vorlane::win::ToUtf8(text); }

// Gives each test a temporary folder for the exchange files and a plugin folder with a worker
// script. The script file is empty: the runner only has to find it, and what runs is the program
// registered under its name. Tests steer that program through an environment variable.
class AiRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TMPDIR", m_temp.Path().c_str(), 1);
    ::unsetenv("VORLANE_AI_WORKER_SWITCHES");
    ::unsetenv("SystemRoot");
    // The registration is by file name, so the script is recognised in whichever folder it is
    // found.
    vorlane::win::RegisterPowerShellScript(L"ai_curve_worker.ps1", VORLANE_BIN_DIR "/vorlane-ai-worker");
    std::filesystem::create_directories(m_plugin.Path() / "AI");
    WriteBytes(m_plugin.Path() / "AI" / "ai_curve_worker.ps1", "");
    SetPluginModuleFolderForTesting(ON_wString(m_plugin.Wide()));
  }
  void TearDown() override { SetPluginModuleFolderForTesting(ON_wString()); }

  std::wstring Script() const { return m_plugin.Wide() + L"\\AI\\ai_curve_worker.ps1"; }
  // The name does not begin with vl_ai_, so LeftOver does not count it, and a test can read it
  // after the run.
  std::wstring StatusPath() const { return m_temp.Wide("status.txt"); }
  // The switches stay set until they are changed, so a test that wants a normal run after a
  // failing one has to remove the variable again.
  static void Switches(const std::string& switches) { ::setenv("VORLANE_AI_WORKER_SWITCHES", switches.c_str(), 1); }

  // A request with a revision text asks for one variant, one without asks for three. The samples
  // stand for both the previous and the selected curve.
  std::string Request(const std::wstring& prompt, const std::wstring& revision = {},
                      const std::vector<AiCurveKey>& samples = {}) const {
    const AiApiSettings endpoint{L"https://api.example", L"m", ON_wString(kSecret)};
    return BuildAiRequestJson(L"", L"", L"", true, false, endpoint, prompt, revision, L"", 2.0, samples, samples,
                              revision.empty() ? 3 : 1, {}, StatusPath());
  }

  // Exchange files left in the temporary folder.
  std::vector<std::string> LeftOver() const {
    // Only names that begin with vl_ai_ are collected; rfind with position 0 looks at the start of
    // the name and nowhere else.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_temp.Path()))
      if (entry.path().filename().string().rfind("vl_ai_", 0) == 0) names.push_back(entry.path().filename().string());
    return names;
  }

  // Declared before the folders, so it is built before SetUp changes the three variables and
  // destroyed after both folders.
  EnvironmentGuard m_env{{"TMPDIR", "VORLANE_AI_WORKER_SWITCHES", "SystemRoot"}};
  ScratchFolder m_temp;
  ScratchFolder m_plugin;
};

TEST_F(AiRunnerTest, AGenerateRoundTripGivesThreeProposalsAndLeavesNoExchangeFile) {
  std::string reply;
  std::wstring error;
  ASSERT_TRUE(RunLocalAiWorker(Script(), Request(L"A gentle start, please"), 20000, reply, &error)) << error;
  std::vector<AiReplyVariant> variants;
  ASSERT_TRUE(ParseAiWorkerReply(reply, variants, error)) << error;
  ASSERT_EQ(variants.size(), 3u);
  EXPECT_EQ(variants[0].name, L"ease in");
  EXPECT_EQ(variants[1].name, L"ease in (soft)");
  EXPECT_EQ(variants[2].name, L"ease in (strong)");
  EXPECT_EQ(variants[0].keys.front().outSlope, 0.0);  // starts flat
  EXPECT_TRUE(LeftOver().empty());
  AiStatusPhase phase = AiStatusPhase::None;
  // The worker has ended by now, so polling sees the finished status file, whose last line is
  // "done".
  EXPECT_TRUE(PollAiStatusPhase(StatusPath(), phase));
  EXPECT_EQ(phase, AiStatusPhase::Done);
  EXPECT_EQ(ReadBytes(m_temp.Path() / "status.txt"), "start\nvariants\nkeys\nvalidate\ndone\n");
}

TEST_F(AiRunnerTest, UnknownWordsFallBackAndARevisionAnswersFromTheSentCurve) {
  std::string reply;
  std::wstring error;
  ASSERT_TRUE(RunLocalAiWorker(Script(), Request(L"something whimsical"), 20000, reply, &error)) << error;
  std::vector<AiReplyVariant> variants;
  ASSERT_TRUE(ParseAiWorkerReply(reply, variants, error));
  EXPECT_EQ(variants[0].name, L"ease in-out");
  EXPECT_NE(ReadBytes(m_temp.Path() / "status.txt").find("local fallback\n"), std::string::npos);

  // Two keys with a budget of 96 give 64 points, the limit for one segment; that is the 64 in the
  // analysis below.
  const std::vector<AiCurveKey> samples = ResampleCurveForPrompt({{0, 0}, {1, 1}}, 96);
  ASSERT_TRUE(RunLocalAiWorker(Script(), Request(L"gentle start", L"make it linear", samples), 20000, reply, &error));
  ASSERT_TRUE(ParseAiWorkerReply(reply, variants, error));
  // The list still held the three proposals of the first run, so the count of one also shows that
  // parsing replaces what was there.
  ASSERT_EQ(variants.size(), 1u);
  EXPECT_EQ(variants[0].name, L"Revised linear");
  EXPECT_EQ(variants[0].analysis, L"Revised from 64 sample points of the sent curve towards linear");
}

struct FailureCase {
  const char* what;
  std::string switches;
  std::wstring error;  // a regular expression
};

TEST_F(AiRunnerTest, FailuresGiveTheRunnersTextAndRemoveTheExchangeFiles) {
  // The exit code is looked at first; only a worker that ends with 0 gets as far as its reply
  // file, which may then be missing or too large. The texts are regular expressions, so brackets
  // and full stops are escaped.
  const FailureCase cases[] = {
      {"exit code", "--exit 1", L"Local AI process failed \\(code=1\\)"},
      {"high exit code", "--exit 255", L"Local AI process failed \\(code=255\\)"},
      {"exits before writing", "--no-reply", L"Failed to read output: The system cannot find the file specified\\."},
      {"reply over the limit", "--reply-size " + std::to_string(kAiMaxFileBytes + 1),
       L"Failed to read output: Invalid file size"},
  };
  for (const FailureCase& c : cases) {
    Switches(c.switches);
    // Filled beforehand, because a failed run has to leave the reply empty and not keep an old
    // one.
    std::string reply = "stale";
    std::wstring error;
    EXPECT_FALSE(RunLocalAiWorker(Script(), Request(L"ease in"), 20000, reply, &error)) << c.what;
    EXPECT_TRUE(std::regex_match(error, std::wregex(c.error))) << c.what << ": " << Narrow(error);
    EXPECT_TRUE(reply.empty()) << c.what;
    EXPECT_TRUE(LeftOver().empty()) << c.what;
  }
  // The code is printed as an unsigned number: 0xC0000005 is 3221225477, where a signed print
  // would show -1073741819.
  EXPECT_EQ(AiProcessFailedText(0xC0000005u), L"Local AI process failed (code=3221225477)");
}

TEST_F(AiRunnerTest, AHangingWorkerIsKilledAtTheLimitOfAtLeastOneSecond) {
  Switches("--hang");
  std::string reply;
  std::wstring error;
  // The call asks for a limit of 10 ms, yet a full second has to pass, because shorter limits are
  // raised to one second. The clock starts before the call, so starting the process is part of the
  // measured time.
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunLocalAiWorker(Script(), Request(L"ease in"), 10, reply, &error));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
  EXPECT_EQ(error, L"Local AI timed out");
  EXPECT_TRUE(LeftOver().empty());
}

TEST_F(AiRunnerTest, NothingStartsWithoutScriptTemporaryFolderOrPowerShell) {
  std::string reply;
  std::wstring error;
  const std::wstring missing = m_plugin.Wide() + L"\\RAZaza\\AI\\ai_curve_worker.ps1";
  // The script is checked before anything else, and the message names the path as it was passed
  // in, even when that is empty.
  EXPECT_FALSE(RunLocalAiWorker(missing, Request(L"x"), 1000, reply, &error));
  EXPECT_EQ(error, L"Missing local AI script: " + missing);
  EXPECT_FALSE(RunLocalAiWorker(L"", Request(L"x"), 1000, reply, &error));
  EXPECT_EQ(error, L"Missing local AI script: ");

  // A script nobody registered does not start.
  WriteBytes(m_plugin.Path() / "other.ps1", "");
  // The file exists, so the check for a missing script passes and the failure comes from starting
  // the process.
  EXPECT_FALSE(RunLocalAiWorker(m_plugin.Wide("other.ps1"), Request(L"x"), 1000, reply, &error));
  EXPECT_EQ(error, L"Failed to start local AI: The request is not supported.");
  EXPECT_TRUE(LeftOver().empty());

  // No PowerShell in the system folder: no fallback to a bare name.
  ::setenv("SystemRoot", m_plugin.Path().c_str(), 1);
  EXPECT_FALSE(RunLocalAiWorker(Script(), Request(L"x"), 1000, reply, &error));
  EXPECT_EQ(error, L"Failed to start local AI: The system cannot find the file specified.");
  EXPECT_TRUE(LeftOver().empty());
  ::unsetenv("SystemRoot");

  // A temporary folder that cannot take the request file.
  ::setenv("TMPDIR", (m_temp.Path() / "gone" / "deeper").c_str(), 1);
  EXPECT_FALSE(RunLocalAiWorker(Script(), Request(L"x"), 1000, reply, &error));
  EXPECT_EQ(error, L"Failed to write input: The system cannot find the path specified.");
  // The runner reports the missing folder and does not create it.
  EXPECT_FALSE(std::filesystem::exists(m_temp.Path() / "gone"));
}

TEST_F(AiRunnerTest, TheApiKeyReachesTheWorkerAndNoMessage) {
  // Both files lie in the plugin folder, apart from the exchange files, so they can be read after
  // the runs.
  const std::filesystem::path record = m_plugin.Path() / "received.json";
  const std::filesystem::path mode = m_plugin.Path() / "mode.txt";
  // Three ways to fail at different stages: a bad exit code, a missing reply, and a reply that
  // says it is not ok. Each has its own way of putting an error text together.
  for (const std::string& switches : {std::string("--exit 3"), std::string("--no-reply"),
                                      "--not-ok x --record " + record.string() + " --request-mode " + mode.string()}) {
    Switches(switches);
    std::string reply;
    std::wstring error;
    // The 10 ms count as one second here too, which is what the worker has for writing its two
    // files in the third round.
    RunLocalAiWorker(Script(), Request(L"ease in"), 10, reply, &error);
    std::vector<AiReplyVariant> variants;
    // Only the third round gets here: its run succeeds, and the error text comes out of the
    // worker's reply.
    if (error.empty()) ParseAiWorkerReply(reply, variants, error);
    EXPECT_FALSE(error.empty()) << switches;
    EXPECT_EQ(error.find(ON_wString(kSecret).Array()), std::wstring::npos) << switches;
  }
  // Without this check, a key that was never sent would also pass the search above.
  EXPECT_NE(ReadBytes(record).find(std::string("\"apiKey\":\"") + kSecret + "\""), std::string::npos);
  // 600 is read and write for the owner and nothing for the group or others, which matters because
  // the request holds the key.
  EXPECT_EQ(ReadBytes(mode), "600");  // the request file is the user's alone
}

TEST_F(AiRunnerTest, ACancelledRunKillsTheWorkerAndCleansUp) {
  Switches("--hang");
  // Declared before the future and so destroyed after it. The future of std::async waits for its
  // thread when it is destroyed, and that thread uses this object by reference.
  AiProcessControl control;
  auto run = std::async(std::launch::async, [&] {
    std::string reply;
    std::wstring error;
    const bool ok = RunLocalAiWorker(Script(), Request(L"ease in"), 60000, reply, &error, &control);
    return std::make_pair(ok, error);
  });
  // Nothing waits for the worker to start, so the cancel may arrive before there is a process to
  // kill. The control has to remember it, and the run has to end as cancelled in either case.
  control.Cancel();
  // Twenty seconds is well below the run's own limit of sixty, so a run that is ready in time was
  // ended by the cancel and not by the timeout.
  ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto [ok, error] = run.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, L"Local AI request cancelled");
  EXPECT_TRUE(LeftOver().empty());
}

// ---- discovery and names ----

TEST_F(AiRunnerTest, TheScriptIsFoundInItsThreeFoldersInOrder) {
  ScratchFolder root;
  const std::filesystem::path module = root.Path() / "plugin";
  std::filesystem::create_directories(module);
  const std::wstring folder = module.wstring();
  const std::wstring inAi = folder + L"\\AI\\ai_curve_worker.ps1";
  const std::wstring inRazaza = folder + L"\\RAZaza\\AI\\ai_curve_worker.ps1";
  const std::wstring inParent = root.Wide() + L"\\RAZaza\\AI\\ai_curve_worker.ps1";
  EXPECT_EQ(FindAiWorkerScript(folder), inRazaza);  // none: the second, reported missing
  std::filesystem::create_directories(root.Path() / "RAZaza" / "AI");
  WriteBytes(root.Path() / "RAZaza" / "AI" / "ai_curve_worker.ps1", "");
  // The folders are filled from the least to the most preferred, and each new file takes over from
  // the one before: beside the plugin folder, then RAZaza inside it, then AI.
  EXPECT_EQ(FindAiWorkerScript(folder), inParent);
  std::filesystem::create_directories(module / "RAZaza" / "AI");
  WriteBytes(module / "RAZaza" / "AI" / "ai_curve_worker.ps1", "");
  EXPECT_EQ(FindAiWorkerScript(folder), inRazaza);
  std::filesystem::create_directories(module / "AI");
  WriteBytes(module / "AI" / "ai_curve_worker.ps1", "");
  EXPECT_EQ(FindAiWorkerScript(folder), inAi);
  // A folder that already ends with a separator gets no second one; the rest of the path is joined
  // with backslashes as usual.
  EXPECT_EQ(FindAiWorkerScript(folder + L"/"), folder + L"/AI\\ai_curve_worker.ps1");
  EXPECT_EQ(GetPluginModuleFolder(), m_plugin.Wide());
}

TEST_F(AiRunnerTest, StatusPathsAreFreshNamesInTheTemporaryFolder) {
  const std::wstring a = MakeAiStatusFilePath();
  const std::wstring b = MakeAiStatusFilePath();
  // The random part is 32 upper-case hexadecimal digits, so two pages that ask at the same time
  // get different files.
  EXPECT_TRUE(std::regex_match(a, std::wregex(m_temp.Wide() + L"/vl_ai_status_[0-9A-F]{32}\\.txt"))) << Narrow(a);
  EXPECT_NE(a, b);
  EXPECT_TRUE(LeftOver().empty());  // only named
}

// ---- whole files ----

TEST_F(AiRunnerTest, WholeFilesUpToSixtyFourMebibytes) {
  const std::filesystem::path exact = m_temp.Path() / "exact";
  WriteBytes(exact, "");
  // Growing the file by resizing fills it with zero bytes, so the largest permitted size is
  // reached without building it in memory first.
  std::filesystem::resize_file(exact, kAiMaxFileBytes);
  std::string bytes;
  std::wstring error;
  ASSERT_TRUE(ReadWholeFile(exact.wstring(), bytes, &error)) << Narrow(error);
  EXPECT_EQ(bytes.size(), kAiMaxFileBytes);
  std::vector<AiReplyVariant> variants;
  // Zero bytes hold no JSON, so even a reply of the full size ends in the usual message.
  EXPECT_FALSE(ParseAiWorkerReply(bytes, variants, error));
  EXPECT_EQ(error, L"Local AI did not return variants/tmnText");
  std::filesystem::resize_file(exact, kAiMaxFileBytes + 1);
  EXPECT_FALSE(ReadWholeFile(exact.wstring(), bytes, &error));
  EXPECT_EQ(error, L"Invalid file size");
  // The buffer held the bytes of the successful read; a failure has to empty it.
  EXPECT_TRUE(bytes.empty());

  const std::wstring path = m_temp.Wide("w.bin");
  // The length is given because the text holds a zero byte, which has to survive both the writing
  // and the reading.
  ASSERT_TRUE(WriteWholeFile(path, std::string("a\0b", 3), &error));
  ASSERT_TRUE(ReadWholeFile(path, bytes, &error));
  EXPECT_EQ(bytes, std::string("a\0b", 3));
  ASSERT_TRUE(WriteWholeFile(path, "", &error));
  // An empty file is a success and not a size error, and the error pointer may be null.
  EXPECT_TRUE(ReadWholeFile(path, bytes, nullptr));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(ReadWholeFile(m_temp.Wide("missing"), bytes, &error));
  EXPECT_EQ(error, L"The system cannot find the file specified.");
  // The path is the temporary folder itself, which cannot be opened as a file for writing.
  EXPECT_FALSE(WriteWholeFile(m_temp.Wide(), "x", &error));
  EXPECT_EQ(error, L"Access is denied.");
  // A code the system has no text for still gives a message with its number.
  EXPECT_EQ(FormatWin32ErrorText(987654u), L"Error 987654");
}

// ---- the running jobs of a page ----

AiRequestJob Job(std::uint64_t id, const std::wstring& prompt) {
  AiRequestJob job;
  // A made-up handle: no window is behind it, and the tests only check that the job passes it on
  // to the posting function.
  job.pageWindow = reinterpret_cast<HWND>(0x1000);
  job.requestId = id;
  job.prompt = prompt;
  job.durationSeconds = 4.0;
  return job;
}

TEST_F(AiRunnerTest, AJobPostsItsResultOnceAndOnlyTheOwnerClaimsIt) {
  // Declared outside the block so that it outlives the jobs, whose thread sets it.
  std::promise<AiWorkerResult*> posted;
  {
    AiWorkerJobs jobs;
    // The posting function is called from the job's own thread. Returning true says the message is
    // on its way, so the result stays with the jobs object until someone claims it.
    jobs.Start(AiRequestKind::Generate, Job(7, L"overshoot"), [&](HWND window, AiWorkerResult* result) {
      EXPECT_EQ(window, reinterpret_cast<HWND>(0x1000));
      posted.set_value(result);
      return true;
    });
    auto arrived = posted.get_future();
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    AiWorkerResult* pointer = arrived.get();
    AiWorkerResult stray;
    // This result lives on the stack and was never posted. A claim has to look the pointer up
    // among the job's own results, since wrapping an unknown one in a unique_ptr would free memory
    // that is not on the heap.
    EXPECT_EQ(jobs.Claim(&stray), nullptr);
    EXPECT_EQ(jobs.Claim(nullptr), nullptr);
    std::unique_ptr<AiWorkerResult> result = jobs.Claim(pointer);
    ASSERT_NE(result, nullptr);
    // The first claim took the result out of the list and made the unique_ptr its only owner, so a
    // message that arrives twice cannot free it twice.
    EXPECT_EQ(jobs.Claim(pointer), nullptr);  // a second claim
    EXPECT_TRUE(result->ok) << Narrow(result->error);
    EXPECT_EQ(result->requestId, 7u);
    ASSERT_EQ(result->variants.size(), 3u);
    EXPECT_EQ(result->variants[0].name, L"overshoot");
  }
  EXPECT_TRUE(LeftOver().empty());
}

TEST_F(AiRunnerTest, AFailedJobCarriesTheRunnersTextAndARevisionAsksForOne) {
  Switches("--exit 9");
  // RunAiJob does the work on the calling thread and returns the result directly, so no posting or
  // claiming is involved.
  std::unique_ptr<AiWorkerResult> failed = RunAiJob(AiRequestKind::Generate, Job(1, L"ease in"));
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->error, L"Local AI process failed (code=9)");
  Switches("--not-ok busy");
  // The run itself succeeded here; the text is the one the worker put into its reply.
  EXPECT_EQ(RunAiJob(AiRequestKind::Revision, Job(2, L"ease in"))->error, L"busy");
  Switches("--reply-size 0");  // ran fine, said nothing
  EXPECT_EQ(RunAiJob(AiRequestKind::Generate, Job(2, L"ease in"))->error, L"Local AI did not return variants/tmnText");
  ::unsetenv("VORLANE_AI_WORKER_SWITCHES");
  AiRequestJob revision = Job(3, L"gentle start");
  revision.revisionText = L"hold it";
  revision.curveSamples = ResampleCurveForPrompt({{0, 0}, {1, 1}}, 96);
  std::unique_ptr<AiWorkerResult> revised = RunAiJob(AiRequestKind::Revision, revision);
  ASSERT_TRUE(revised->ok);
  // The job says nothing about a number of variants: the revision kind alone makes it one.
  ASSERT_EQ(revised->variants.size(), 1u);
  EXPECT_EQ(revised->variants[0].name, L"Revised hold");
}

TEST_F(AiRunnerTest, ClosingOrDestroyingThePageKillsTheWorkerAndDropsItsResult) {
  Switches("--hang");
  bool delivered = false;
  const auto begin = std::chrono::steady_clock::now();
  {
    AiWorkerJobs jobs;
    // The assignment is also the return value, so a posting that did happen would be noted and
    // reported as accepted.
    jobs.Start(AiRequestKind::Generate, Job(1, L"ease in"), [&](HWND, AiWorkerResult*) { return delivered = true; });
    jobs.Start(AiRequestKind::Revision, Job(2, L"ease in"), [&](HWND, AiWorkerResult*) { return delivered = true; });
    EXPECT_EQ(jobs.RunningCount(), 2);
    // Cancels without waiting; the threads are still to be joined when the block ends.
    jobs.CancelAll();
  }  // the destructor joins both threads
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  // Read only after both threads have been joined, so the plain bool needs no lock. A cancelled
  // job must not post at all, not even its error.
  EXPECT_FALSE(delivered);
  EXPECT_TRUE(LeftOver().empty());
}

TEST_F(AiRunnerTest, AResultPostedToAPageThatIsGoneIsReclaimed) {
  // Posted but never claimed (the window went away with the message queued):
  // the owner frees it when it stops; a refused post is freed by the thread.
  // The leak checker of the sanitizer build watches both.
  std::promise<void> posted;
  AiWorkerJobs jobs;
  jobs.Start(AiRequestKind::Generate, Job(1, L"linear"), [&](HWND, AiWorkerResult*) {
    posted.set_value();
    return true;
  });
  // Waits until the result is really posted. Stopping earlier could cancel the job, and the case
  // of a posted but unclaimed result would never arise.
  posted.get_future().wait();
  std::promise<void> refused;
  jobs.Start(AiRequestKind::Generate, Job(2, L"linear"), [&](HWND, AiWorkerResult*) {
    refused.set_value();
    return false;
  });
  refused.get_future().wait();
  // Has to come before the end of the test: the second promise was declared after the jobs object
  // and is destroyed before it, so its thread must have ended by then.
  jobs.StopAll();
  EXPECT_EQ(jobs.RunningCount(), 0);
  bool ran = false;
  // Runs the thread's body on the calling thread, so the flag is set by the time the call returns.
  // The result may be used only inside the posting function, because returning false has it freed
  // right after.
  RunGenerateJob(Job(3, L"linear"), [&](HWND, AiWorkerResult* result) {
    ran = true;
    EXPECT_TRUE(result->ok);
    return false;  // not handed on: the body frees it
  });
  EXPECT_TRUE(ran);
}

}  // namespace
