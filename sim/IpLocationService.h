/*
 * Couples an HTTP peer with the two names it answers and a fault table shared with it.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "sim/HttpPeer.h"

namespace sim {

// The outside service that tells the device's province and city from its
// public address: GET "/iplookup/iplookup.php?format=json".
class IpLocationService {
public:
    static constexpr const char* kPath = "/iplookup/iplookup.php";

    explicit IpLocationService(std::shared_ptr<PeerContext> context);

    bool start(const std::string& address);
    void stop() { peer_.stop(); }
    std::string url() const { return peer_.baseUrl(); }

    void setLocation(std::string province, std::string city);
    void fault(const std::string& path, Fault f) { faults_->set(path, std::move(f)); }
    void clearFaults() { faults_->clear(); }

private:
    void handle(const httplib::Request& req, httplib::Response& res);

    // Must stay declared before peer_: members are initialized in this order, and the constructor
    // hands the table to peer_.
    std::shared_ptr<FaultTable> faults_ = std::make_shared<FaultTable>();
    mutable std::mutex mu_;
    std::string province_ = "浙江";
    std::string city_ = "杭州";
    // Declared last and so destroyed first, while the mutex and names its handler reads still
    // exist.
    HttpPeer peer_;
};

}  // namespace sim
