#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/store/AppPaths.h"

// Leaves a temporary folder and the default application home behind, as a
// fixture that forgets to clean up would. Its own CTest entry expects the
// test main to fail the process and name both.
TEST(TestMain, ListsWhatATestLeavesBehind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qn-forgotten-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    EXPECT_FALSE(platform::AppPaths::home().empty());
}
