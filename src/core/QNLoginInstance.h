#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Credentials and portal addresses of the last portal or account login.
// Written on the main thread and read from probe threads as well, so every
// field sits behind the model's own lock and accessors hand out copies.
class UserInfoModel {
public:
    std::optional<std::string> userName() const;
    void setUserName(std::optional<std::string> value);
    std::optional<std::string> userPwd() const;
    void setUserPwd(std::optional<std::string> value);
    std::optional<std::string> loginUrl() const;
    void setLoginUrl(std::optional<std::string> value);
    std::optional<std::string> logoutUrl() const;
    void setLogoutUrl(std::optional<std::string> value);

private:
    mutable std::mutex mu_;
    std::optional<std::string> userName_;
    std::optional<std::string> userPwd_;
    std::optional<std::string> loginUrl_;
    std::optional<std::string> logoutUrl_;
};

// Holder of the one login model of the process. The first model handed back
// with setUserInfo is kept for good; writers change that shared model in
// place, so every reader sees the latest values.
class QNLoginInstance {
public:
    // The stored model; while none is stored, a fresh empty model that is
    // not kept (a writer must hand it back with setUserInfo).
    static std::shared_ptr<UserInfoModel> getUserInfo();
    // Keeps the model only while none is stored; later calls change nothing.
    static void setUserInfo(std::shared_ptr<UserInfoModel> model);

    // Tests only: forget the stored model, as a new process would.
    static void resetForTests();
};
