/*
 * Picks the network options out of the argument list and applies each one as it is met, passing
 * everything else through in order. The caller's list is replaced only when the whole walk
 * succeeds; after an error it is unchanged, though options applied before the bad one stay
 * applied.
 */
#include "net_options.h"

#include "winhttp.h"

namespace vorlane::host {
namespace {

bool ApplyHostMap(const std::string& value, std::string& error) {
  const std::size_t equals = value.find('=');
  // The last colon starts the port, so an address may hold colons itself: in "NAME=[::1]:8080" the
  // port is "8080" and the address "[::1]", which loses its brackets below.
  const std::size_t colon = value.rfind(':');
  if (equals == std::string::npos || colon == std::string::npos || colon < equals) {
    error = "--host-map needs NAME=ADDRESS:PORT, not '" + value + "'";
    return false;
  }
  const std::string portText = value.substr(colon + 1);
  // At most five digits, so std::stoi below can neither throw nor overflow.
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) {
    error = "--host-map: bad port in '" + value + "'";
    return false;
  }
  std::string address = value.substr(equals + 1, colon - equals - 1);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  if (!vorlane::net::MapHostToLoopback(value.substr(0, equals), address, std::stoi(portText), error)) {
    error = "--host-map: " + error;
    return false;
  }
  return true;
}

}  // namespace

bool TakeNetworkOptions(std::vector<std::string>& args, std::string& error) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // With "-c --trust-ca" both words pass through, since the second is the macro's text.
    if (a != "--trust-ca" && a != "--host-map") {
      rest.push_back(a);
      // A macro's or a file's text is never taken for an option.
      if ((a == "-c" || a == "--script" || a == "--open" || a == "--save" || a == "--plugin") && i + 1 < args.size())
        rest.push_back(args[++i]);
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = "option '" + a + "' needs an argument";
      return false;
    }
    const std::string& value = args[++i];
    if (a == "--trust-ca") {
      if (!vorlane::net::TrustCertificateFile(value, error)) {
        error = "--trust-ca: " + error;
        return false;
      }
    } else if (!ApplyHostMap(value, error)) {
      return false;
    }
  }
  args = std::move(rest);
  return true;
}

}  // namespace vorlane::host
