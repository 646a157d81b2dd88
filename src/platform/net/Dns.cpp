/*
 * Asks the system resolver for a host's IPv4 addresses and returns them as text, treating a failed
 * lookup like a name without addresses.
 */
#include "platform/net/Dns.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

namespace platform {

std::vector<std::string> resolveIPv4(const std::string& host) {
    std::vector<std::string> out;
    if (host.empty()) return out;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address instead of one per socket type
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return out;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
        char buf[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        if (!inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) continue;
        std::string addr(buf);
        // A linear search keeps the resolver's order, which a sorted set would lose.
        if (std::find(out.begin(), out.end(), addr) == out.end()) out.push_back(std::move(addr));
    }
    // The list belongs to the resolver library and is freed once; out holds its own strings.
    freeaddrinfo(res);
    return out;
}

}  // namespace platform
