// The host programs these tests start load the real plug-in, which keeps its
// settings in the user's application-data folder. Each test process gets a
// folder of its own, so tests running side by side never share (or touch the
// developer's) settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class PrivateConfigFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("vorlane-host-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

 private:
  std::filesystem::path m_folder;
};

[[maybe_unused]] ::testing::Environment* const g_privateConfig = ::testing::AddGlobalTestEnvironment(new PrivateConfigFolder);

}  // namespace
