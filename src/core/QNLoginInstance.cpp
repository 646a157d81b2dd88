/*
 * Shares one login model across threads with two levels of locking: a mutex for the process-wide
 * pointer and one inside each model for its fields. A writer takes the model from getUserInfo,
 * changes it in place and hands it back with setUserInfo, which has an effect only while none is
 * stored.
 */
#include "core/QNLoginInstance.h"

namespace {

std::mutex& holderMutex() {
    static std::mutex mu;
    return mu;
}

// Gives out the pointer itself by reference, so a caller must hold holderMutex() for as long as it
// uses it.
std::shared_ptr<UserInfoModel>& stored() {
    static std::shared_ptr<UserInfoModel> model;
    return model;
}

}  // namespace

// The lock covers a single field: a name and a password read in two calls may come from different
// writes.
std::optional<std::string> UserInfoModel::userName() const {
    std::lock_guard lock(mu_);
    return userName_;
}

void UserInfoModel::setUserName(std::optional<std::string> value) {
    std::lock_guard lock(mu_);
    userName_ = std::move(value);
}

std::optional<std::string> UserInfoModel::userPwd() const {
    std::lock_guard lock(mu_);
    return userPwd_;
}

void UserInfoModel::setUserPwd(std::optional<std::string> value) {
    std::lock_guard lock(mu_);
    userPwd_ = std::move(value);
}

std::optional<std::string> UserInfoModel::loginUrl() const {
    std::lock_guard lock(mu_);
    return loginUrl_;
}

void UserInfoModel::setLoginUrl(std::optional<std::string> value) {
    std::lock_guard lock(mu_);
    loginUrl_ = std::move(value);
}

std::optional<std::string> UserInfoModel::logoutUrl() const {
    std::lock_guard lock(mu_);
    return logoutUrl_;
}

void UserInfoModel::setLogoutUrl(std::optional<std::string> value) {
    std::lock_guard lock(mu_);
    logoutUrl_ = std::move(value);
}

std::shared_ptr<UserInfoModel> QNLoginInstance::getUserInfo() {
    std::lock_guard lock(holderMutex());
    if (stored()) return stored();
    return std::make_shared<UserInfoModel>();
}

void QNLoginInstance::setUserInfo(std::shared_ptr<UserInfoModel> model) {
    std::lock_guard lock(holderMutex());
    // A null model is ignored, so it cannot take the place of the first real one.
    if (!stored() && model) stored() = std::move(model);
}

void QNLoginInstance::resetForTests() {
    std::lock_guard lock(holderMutex());
    stored().reset();
}
