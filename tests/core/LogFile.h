#pragma once

#include <unistd.h>

#include <string>

#include "core/QNCommon.h"
#include "platform/store/FileUtil.h"

// The diagnostic log as its writer has put it down, everything logged
// before included.
inline std::string writtenLog(const std::string& whenAbsent = "") {
    QNCommon::flushLog();
    return platform::readFile(QNCommon::logFilePath()).value_or(whenAbsent);
}

// Removes the log file once what was logged before is down.
inline void removeLogFile() {
    QNCommon::flushLog();
    ::unlink(QNCommon::logFilePath().c_str());
}
