#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Application.h"

// The application's daily reminder: scheduled, cancelled and shown here.
// Its notifications carry the marker {"Tolvane_Local_Msg": "Tolvane_Local_Msg"}
// so that they are told apart from any other.
class QNLocalNotification {
public:
    static constexpr const char* kMarker = "Tolvane_Local_Msg";

    // A reminder seconds from now, repeated every day, with the default
    // sound and the badge 1.
    static void sendMessageAfterTime(const std::string& message, int32_t seconds);
    // Cancels every scheduled reminder of ours, lowering the badge by one
    // for each while it is above 0.
    static void removeMessage();
    // Shows a received reminder as an alert and lowers the badge by one.
    static void receiveMessageDidReceiveLocalNotification(platform::ui::Application& application,
                                                          const platform::ui::LocalNotification& notification);
    static bool isOurs(const platform::ui::LocalNotification& notification);
};
