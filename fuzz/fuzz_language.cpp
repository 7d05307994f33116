// libFuzzer target: the language-file reader on arbitrary bytes, installed as
// the only language of a plug-in folder. Any file must parse without a crash,
// no key or text it keeps may be longer than its bound, and every text it
// supplies for a format key must be safe to format with the arguments of the
// English format: a translation that reads other arguments would crash the
// formatter here. The parser's promise: what it read, written
// back as "[section]" and "key=text" lines, parses to the same sections.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/Localization.h"

namespace {

std::string g_pluginFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vorlane_fuzz_language_XXXXXX";
  if (!::mkdtemp(folder)) __builtin_trap();
  g_pluginFolder = folder;
  Localization probe;
  probe.Initialize(ON_wString(g_pluginFolder.c_str()));  // creates RAZaza/lang
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The parser alone: names are trimmed and never empty.
  for (const auto& [section, entries] : ParseIniText(bytes)) {
    if (section.empty()) __builtin_trap();
    for (const auto& [key, text] : entries) {
      if (key.empty() || key.size() > kMaxLanguageKeyLength) __builtin_trap();
      if (text.size() > kMaxLanguageTextLength) __builtin_trap();
      if (UnescapeLanguageText(text).size() > text.size()) __builtin_trap();
    }
  }

  // Written back and parsed again: the same sections, keys and texts.
  const IniSections sections = ParseIniText(bytes);
  std::string written;
  for (const auto& [section, entries] : sections) {
    written += "[" + ON_WideToUtf8(section) + "]\n";
    for (const auto& [key, text] : entries) written += ON_WideToUtf8(key) + "=" + ON_WideToUtf8(text) + "\n";
  }
  if (ParseIniText(written) != sections) __builtin_trap();

  // The service over the file.
  const std::string file = g_pluginFolder + "/RAZaza/lang/fuzz.ini";
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  Localization& localization = Localization::Instance();
  localization = Localization();
  localization.Initialize(ON_wString(g_pluginFolder.c_str()));
  if (localization.Languages().size() > 1) __builtin_trap();
  if (localization.Languages().empty()) return 0;
  localization.SetLanguage(localization.Languages()[0].code.Array());

  LanguageTable table;
  Localization::LoadStringTable(ON_wString(file.c_str()).Array(), table);
  for (const auto& [key, text] : table) {
    if (Tr(key.c_str(), L"default").IsEmpty()) __builtin_trap();  // the chain never yields ""
    TrFormat(key.c_str(), L"%ls: %d of %zu (%.1f%%) %S", L"name", -3, static_cast<std::size_t>(7), 42.5, "narrow");
  }
  return 0;
}
