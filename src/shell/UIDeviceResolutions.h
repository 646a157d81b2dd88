#pragma once

// The size class of the device's screen: 2 (up to 960 pixels high), 3 (up
// to 1136), 4 (up to 1334) or 5 on a phone; 7 on any other device (6 when
// its screen cannot tell its scale).
class UIDeviceResolutions {
public:
    static int currentResolution();
    static bool isRunningBeforeiPhone5();
    static bool isRunningOniPhone5OrAfter();
    static bool isRunningOniPhone6OrAfter();
    static bool isRunningOniPhone6Plus();
};
