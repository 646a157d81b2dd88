#pragma once

#include <string>
#include <vector>

namespace platform {

// The host's IPv4 addresses through the system resolver (getaddrinfo,
// AF_INET), dotted-decimal, in the resolver's order without repeats. A dotted
// address comes back as it is. Empty when the name does not resolve or has
// no IPv4 address. Blocks for as long as the lookup takes.
std::vector<std::string> resolveIPv4(const std::string& host);

}  // namespace platform
