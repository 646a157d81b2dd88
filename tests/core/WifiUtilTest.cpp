#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <list>

#include "core/QNWifiUtil.h"
#include "tests/core/CoreTestEnv.h"

class WifiUtil : public CoreTest {};

TEST_F(WifiUtil, NetworkKindOnlyCmccWebIgnoresLetterCase) {
    const std::pair<const char*, int> cases[] = {
        {"", 0},          {"CMCC", 1},       {"cmcc", 0},          {"CMCC-WEB", 1},   {"cmcc-web", 1},
        {"Cmcc-Web", 1},  {"CMCC-WEB5", 0},  {"ChinaNet", 2},      {"chinanet", 0},   {"ChinaNet-5G", 0},
        {"QuorelWiFi", 3}, {"QuorelWiFi-2", 0}, {"quorelwifi", 0}, {"Starbucks", 0},
    };
    for (const auto& [ssid, kind] : cases) EXPECT_EQ(QNWifiUtil::netSSIDTypeOf(ssid), kind) << ssid;

    const std::pair<const char*, const char*> names[] = {
        {"", "UNKNOW"}, {"CMCC-WEB", "CMCC"}, {"ChinaNet", "ChinaNet"}, {"QuorelWiFi", "QuorelWiFi"}};
    for (const auto& [ssid, name] : names) {
        onWifi(ssid);
        EXPECT_EQ(QNWifiUtil::getNetSSIDName(), name) << ssid;
    }
}

// A hand-made interface list, as getifaddrs hands one out.
class FakeInterfaces {
public:
    FakeInterfaces& add(const char* name, int family, const char* address, unsigned flags = IFF_UP) {
        storage_.emplace_back();
        Entry& e = storage_.back();
        e.name = name;
        e.ifa.ifa_name = e.name.data();
        e.ifa.ifa_flags = flags;
        if (family == AF_INET) {
            e.v4.sin_family = AF_INET;
            inet_pton(AF_INET, address, &e.v4.sin_addr);
            e.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&e.v4);
        } else if (family == AF_INET6) {
            e.v6.sin6_family = AF_INET6;
            inet_pton(AF_INET6, address, &e.v6.sin6_addr);
            e.ifa.ifa_addr = reinterpret_cast<sockaddr*>(&e.v6);
        }
        if (storage_.size() > 1) std::prev(storage_.end(), 2)->ifa.ifa_next = &e.ifa;
        return *this;
    }
    const ifaddrs* list() const { return storage_.empty() ? nullptr : &storage_.front().ifa; }

private:
    struct Entry {
        ifaddrs ifa{};
        std::string name;
        sockaddr_in v4{};
        sockaddr_in6 v6{};
    };
    std::list<Entry> storage_;
};

TEST_F(WifiUtil, InterfaceAddressIsTheFirstIpv4OfTheNamedInterface) {
    FakeInterfaces ifs;
    ifs.add("lo", AF_INET, "127.0.0.1", IFF_UP | IFF_LOOPBACK)
        .add("en0", AF_INET6, "fe80::1")
        .add("en0", 0, nullptr)  // no address at all
        .add("wlan0", AF_INET, "192.0.2.20")
        .add("en0", AF_INET, "192.0.2.10")
        .add("en0", AF_INET, "192.0.2.11")
        .add("pdp_ip0", AF_INET6, "2001:db8::1");
    const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
        {{"en0"}, "192.0.2.10"},
        {{"wlan0", "en0"}, "192.0.2.20"},
        {{"eth9", "en0"}, "192.0.2.10"},
        {{"pdp_ip0"}, std::nullopt},  // IPv6 only
        {{"lo"}, std::nullopt},       // loopback never
        {{}, std::nullopt},
    };
    for (const auto& [names, address] : cases)
        EXPECT_EQ(QNWifiUtil::ipv4OfInterfaces(ifs.list(), names), address) << (names.empty() ? "" : names[0]);
}

TEST_F(WifiUtil, WifiAddressComesFromTheNetworkEnvironmentFirst) {
    onWifi("CMCC", "aa:bb:cc:dd:ee:ff", "10.9.8.7");
    EXPECT_EQ(QNWifiUtil::localWiFiIPAddress(), "10.9.8.7");
}
