#include <gtest/gtest.h>

#include "core/QNLoginInstance.h"
#include "tests/core/CoreTestEnv.h"

class LoginInstance : public ::testing::Test {
protected:
    void SetUp() override { resetProcessState(); }
    void TearDown() override { resetProcessState(); }
};

TEST_F(LoginInstance, FirstHandedBackModelIsKeptAndSharedByWriters) {
    auto a = QNLoginInstance::getUserInfo();
    auto b = QNLoginInstance::getUserInfo();
    EXPECT_NE(a, b);  // nothing stored yet: a fresh model each time
    EXPECT_EQ(a->userName(), std::nullopt);
    EXPECT_EQ(a->logoutUrl(), std::nullopt);

    a->setUserName("13800000000");
    b->setUserName("lost");  // never handed back
    QNLoginInstance::setUserInfo(a);
    QNLoginInstance::setUserInfo(b);
    EXPECT_EQ(QNLoginInstance::getUserInfo(), a);

    // A writer changes the shared model in place; readers see it at once.
    QNLoginInstance::getUserInfo()->setLogoutUrl("http://portal/logout");
    auto seen = QNLoginInstance::getUserInfo();
    EXPECT_EQ(seen->userName(), "13800000000");
    EXPECT_EQ(seen->logoutUrl(), "http://portal/logout");
}
