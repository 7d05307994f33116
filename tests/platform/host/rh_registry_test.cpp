// The command and plug-in registries follow the objects' lifetimes.
#include <dlfcn.h>
#include "host_test_support.h"

namespace {

// It has static storage, so its address lies inside the loaded binary, where dladdr can place it;
// an address on the stack or heap belongs to no library.
hosttest::ScriptedCommand g_staticCommand(L"RtStatic");

TEST(CommandTable, StaticCommandKnowsTheLibraryItLivesIn) {
  Dl_info info{};
  // dladdr returns 0 when it fails, and dli_fbase is then not filled in, so the test stops here.
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(&g_staticCommand), &info), 0);
  EXPECT_EQ(g_staticCommand.ModuleHandle(), info.dli_fbase);
  EXPECT_NE(g_staticCommand.ModuleHandle(), nullptr);
}

TEST(CommandTable, FindsByEnglishNameWithoutPrefixesOrCaseAndForgetsDestroyedCommands) {
  CRhinoCommandTable& table = CRhinoCommandTable::Instance();
  // Kept outside the block so that the lookup by id can be tried after the command is gone.
  ON_UUID id;
  {
    hosttest::ScriptedCommand command(L"RtTemporary");
    id = command.CommandUUID();
    for (const wchar_t* name : {L"RtTemporary", L"rttemporary", L"_-RtTemporary", L"-_RTTEMPORARY"})
      EXPECT_EQ(table.FindByEnglishName(name), &command) << ON_wString(name).ToUtf8();
    // Neither a shortened nor a lengthened name matches, and a name that is empty once its
    // prefixes are removed finds nothing.
    for (const wchar_t* name : {L"RtTemp", L"RtTemporaryX", L"", L"_-"})
      EXPECT_EQ(table.FindByEnglishName(name), nullptr) << ON_wString(name).ToUtf8();
    EXPECT_EQ(table.FindByUuid(id), &command);
  }
  EXPECT_EQ(table.FindByEnglishName(L"RtTemporary"), nullptr);
  EXPECT_EQ(table.FindByUuid(id), nullptr);
}

// The instances share one name and the nil id, so the test tells them apart by address alone.
struct TestPlugIn : CRhinoPlugIn {
  const wchar_t* PlugInName() const override { return L"Test"; }
  const wchar_t* PlugInVersion() const override { return L"1"; }
  ON_UUID PlugInID() const override { return ON_nil_uuid; }
};

TEST(PlugInRegistry, ListsLivePlugInsInConstructionOrder) {
  // Other plug-ins may already be alive, so the test counts from here and compares only the list's
  // tail.
  const size_t before = CRhinoPlugIn::LivePlugIns().size();
  auto first = std::make_unique<TestPlugIn>();
  TestPlugIn second;
  auto third = std::make_unique<TestPlugIn>();
  const auto& live = CRhinoPlugIn::LivePlugIns();
  ASSERT_EQ(live.size(), before + 3);
  EXPECT_EQ(std::vector<CRhinoPlugIn*>(live.end() - 3, live.end()),
            (std::vector<CRhinoPlugIn*>{first.get(), &second, third.get()}));
  first.reset();
  EXPECT_EQ(std::vector<CRhinoPlugIn*>(live.end() - 2, live.end()), (std::vector<CRhinoPlugIn*>{&second, third.get()}));
}

}  // namespace
