#pragma once

#include <optional>
#include <string>

namespace platform {

// What the application may know of the device and of itself.
//
// System version, model and carrier come from the host unless the
// configuration's "device.*" texts name them (the simulated world and tests
// do); the application version and build come from the build unless
// "app.version" / "app.build" are set.
//
// The three identifiers belong to the installation: made once, at random,
// and kept in Library/identifiers.json (mode 0600) under the home.
class DeviceInfo {
public:
    static std::string systemVersion();
    static std::string model();
    // The SIM carrier's name; nothing without one.
    static std::optional<std::string> carrierName();
    static std::string appVersion();
    static std::string appBuild();

    // The identifiers of the current home's installation; follows
    // AppPaths::setHome like UserDefaults::standard().
    static const DeviceInfo& current();

    // Reads the identifiers kept in file, making and storing the missing ones.
    explicit DeviceInfo(std::string identifiersFile);

    // Shared between the maker's applications on a phone: 40 hex digits.
    const std::string& openDeviceIdentifier() const { return openId_; }
    // UUID texts in upper case, as the phone gives them.
    const std::string& advertisingIdentifier() const { return advertisingId_; }
    const std::string& vendorIdentifier() const { return vendorId_; }

private:
    std::string openId_;
    std::string advertisingId_;
    std::string vendorId_;
};

}  // namespace platform
