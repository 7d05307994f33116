// What the commands act on: an object and its proxy are one target.
#include <gtest/gtest.h>

#include <memory>

#include "keyframe_commands/CommandTargets.h"
#include "rhinoSdk.h"

namespace {

using vorlane::commands::ClipTypeLabelHiddenKey;
using vorlane::commands::ClipTypeLabelKey;
using vorlane::commands::ResolveProxySource;

// Each test starts from an empty document. AddPoint writes the proxy link as the point's only user
// string, and a null argument writes no string at all, so the null row below tests a missing link
// rather than an empty one.
class CommandTargetsTest : public ::testing::Test {
 protected:
  void SetUp() override { doc = std::make_unique<CRhinoDoc>(); }
  ON_UUID AddPoint(const wchar_t* proxyOf = nullptr) {
    ON_3dmObjectAttributes a;
    if (proxyOf) a.SetUserString(L"Tamsorin.ProxySourceId", proxyOf);
    return doc->AddPointObject(ON_3dPoint(1, 2, 3), &a)->Id();
  }
  std::unique_ptr<CRhinoDoc> doc;
};

TEST_F(CommandTargetsTest, AProxyResolvesToALiveSourceOnly) {
  const ON_UUID source = AddPoint();
  // The blanks and the tab around the id make this row pass only if the link is trimmed before it
  // is parsed.
  const ON_wString sourceText = L"  " + ON_UuidToString(source) + L"\t";
  const ON_UUID gone = AddPoint();
  const ON_wString goneText = ON_UuidToString(gone);
  // The id text was taken first, so the link stays well formed while the object it names is no
  // longer live.
  ASSERT_TRUE(doc->DeleteObject(CRhinoObjRef(gone)));

  struct Case {
    const wchar_t* link;
    bool resolvesToSource;
  } cases[] = {
      {sourceText.Array(), true},  // trimmed before parsing
      {nullptr, false},
      {L"", false},
      {L"not an id", false},
      {L"00000000-0000-0000-0000-000000000000", false},
      {goneText.Array(), false},               // a deleted source
      {L"6a1e8b5c-0d3f-4a47-9a2b-3c4d5e6f7081", false},  // names nothing in the document
  };
  for (const Case& c : cases) {
    const ON_UUID proxy = AddPoint(c.link);
    const CRhinoObject* object = doc->LookupObject(proxy);
    ASSERT_NE(object, nullptr);
    // A link that leads nowhere yields the proxy's own id, not a nil one: the object then stands
    // as its own target.
    EXPECT_EQ(ResolveProxySource(*doc, *object), c.resolvesToSource ? source : proxy)
        << (c.link ? ON_wString(c.link).ToUtf8() : std::string("(none)"));
  }
}

TEST(ClipTypeLabelKeys, CarryTheClipIdInTextForm) {
  const ON_UUID clip = ON_UuidFromString(L"6A1E8B5C-0D3F-4A47-9A2B-3C4D5E6F7081");
  // The expected key is built from ON_UuidToString, so its letter case follows that function and
  // not the capitals of the parsed text.
  EXPECT_EQ(ClipTypeLabelKey(clip), L"Tamsorin.ClipTypeLabel." + ON_UuidToString(clip));
  EXPECT_EQ(ClipTypeLabelHiddenKey(clip), L"Tamsorin.ClipTypeLabelHidden." + ON_UuidToString(clip));
}

}  // namespace
