#pragma once
// A loopback HTTPS server standing for the maker's server at its built-in
// address, a settings object of the test's own, and a scratch profile folder
// for the settings file and the protection key.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "loopback_server.h"
#include "net/NetworkSettings.h"
#include "platform/win/win_test_support.h"

class NetServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_authority = new vorlane::test::TestCertificateAuthority;
    std::vector<std::string> names = vorlane::test::TestHostNames();
    names.push_back("localhost");
    names.push_back("127.0.0.1");
    s_certificate = new vorlane::test::TestCertificate(s_authority->Issue(names));
  }
  static void TearDownTestSuite() {
    delete s_certificate;
    delete s_authority;
  }
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", m_profile.Path().c_str(), 1);
    m_server = std::make_unique<vorlane::test::LoopbackServer>(s_certificate);
    m_network = std::make_unique<vorlane::test::ScopedTestNetwork>(*s_authority, vorlane::test::TestHostNames(),
                                                                   m_server->Port());
  }
  void TearDown() override {
    m_network.reset();
    m_server.reset();
  }
  // The settings as the plug-in has them after loading.
  void Load() {
    std::lock_guard<std::mutex> lock(m_settings.Mutex());
    m_settings.Load();
  }
  std::filesystem::path SettingsFile() const { return m_profile.Path() / "Tamsorin" / "network_settings.ini"; }
  std::string SettingsText() const { return vorlane::win::test::ReadBytes(SettingsFile()); }

  static vorlane::test::TestCertificateAuthority* s_authority;
  static vorlane::test::TestCertificate* s_certificate;
  vorlane::win::test::EnvironmentGuard m_env{{"XDG_CONFIG_HOME", "TMN_UPDATE_MANIFEST_URL"}};
  vorlane::win::test::ScratchFolder m_profile;
  std::unique_ptr<vorlane::test::LoopbackServer> m_server;
  std::unique_ptr<vorlane::test::ScopedTestNetwork> m_network;
  NetworkSettings m_settings;
};

inline vorlane::test::TestCertificateAuthority* NetServerTest::s_authority = nullptr;
inline vorlane::test::TestCertificate* NetServerTest::s_certificate = nullptr;
