// The resources compiled into the plug-in are found by id in its module.
#include <gtest/gtest.h>

#include <string_view>

#include "resources/EmbeddedResources.h"
#include "win_ui.h"

namespace {

// Registers the embedded resources and checks that the ordinary Win32 calls then find the dialog
// template and the icon in the returned module by number. The template's bytes are parsed, and its
// style, size, font and control order compared.
TEST(EmbeddedResourcesTest, PanelTemplateAndIconAreThere) {
  const HMODULE module = vorlane::plugin::RegisterEmbeddedResources();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(vorlane::plugin::RegisterEmbeddedResources(), module);

  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(2000), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
  vorlane::win::DialogTemplate t;
  std::wstring error;
  ASSERT_TRUE(vorlane::win::ParseDialogTemplate(std::string_view(text, SizeofResource(module, found)), t, error))
      << vorlane::win::ToUtf8(error);
  EXPECT_EQ(t.style, 0x44000048u);
  EXPECT_EQ(t.rect.right, 800);
  EXPECT_EQ(t.rect.bottom, 700);
  EXPECT_EQ(t.pointSize, 9);
  EXPECT_EQ(t.faceName, L"MS Shell Dlg 2");
  std::vector<int> ids;
  for (const auto& item : t.items) ids.push_back(item.id);
  // The vectors compare in order, so the template must list 3076 and 3077 before 3073.
  EXPECT_EQ(ids, (std::vector<int>{3076, 3077, 3073, 3074, 3075}));

  const HICON icon = LoadIconW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(100));
  ASSERT_NE(icon, nullptr);
  DestroyIcon(icon);
  // An id with no icon must give null, so the lookup above succeeds by its number.
  EXPECT_EQ(LoadIconW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(101)), nullptr);
}

}  // namespace
