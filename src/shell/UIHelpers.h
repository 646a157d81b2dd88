#pragma once

#include <string>

// One-button alerts with nobody listening for the answer.
class UIHelpers {
public:
    static void showAlertWithTitleMsgButtonTitle(const std::string& title, const std::string& msg, const std::string& buttonTitle);
    // The button reads the localized "OK" (empty when there is none).
    static void showAlertWithTitleMsg(const std::string& title, const std::string& msg);
    static void showAlertWithTitle(const std::string& title);
};
