#pragma once
// The host's network options, which stand for the machine's configuration:
//   --trust-ca FILE                   PEM certificates added to the machine's trusted roots
//   --host-map NAME=127.0.0.1:PORT    connections to NAME go to a loopback port (the hosts file)
// Both may be given more than once.
#include <string>
#include <vector>

namespace vorlane::host {

// Applies and removes the network options from args; false with the reason
// for a missing or bad value.
bool TakeNetworkOptions(std::vector<std::string>& args, std::string& error);

}  // namespace vorlane::host
