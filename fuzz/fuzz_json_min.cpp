// libFuzzer target: the JSON text readers of the AI exchange. The input is
// searched with each reader under a few keys (the sanitizers catch a read
// outside the text); every object text the array reader returns is a piece of
// the input; and the input itself, escaped and wrapped as a string member,
// reads back equal through the string reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "speedcurve/JsonMin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const std::string_view key : {"a", "text", "variants", ""}) {
    std::string value;
    JsonFindString(input, key, value);
    bool flag = false;
    JsonFindBool(input, key, flag);
    std::vector<std::string> objects;
    if (!JsonFindObjectArray(input, key, objects) && !objects.empty()) std::abort();
    for (const std::string& object : objects)
      if (object.size() < 2 || object.front() != '{' || object.back() != '}' || input.find(object) == std::string::npos)
        std::abort();
  }
  // The key occurs nowhere before the value, so the escaped text is what is read.
  const std::string wrapped = "{\"\x01key\":\"" + EscapeJsonText(input) + "\"}";
  std::string back;
  if (!JsonFindString(wrapped, "\x01key", back) || back != input) std::abort();
  return 0;
}
