#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/QNCommon.h"
#include "platform/services/Analytics.h"
#include "platform/store/AppPaths.h"

// An application home of the test's own under the temporary folder, for
// tests that reach code which logs or stores without setting a home first.
// Gone, with what was logged into it, when the object goes.
class TempHome {
public:
    TempHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qn-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a temporary home";
            return;
        }
        path_ = pattern;
        platform::AppPaths::setHome(path_);
    }
    ~TempHome() {
        QNCommon::flushLog();
        platform::Analytics::shared().waitForWrites();
        platform::AppPaths::setHome("");
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
