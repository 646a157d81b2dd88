#pragma once

// Compares the device clock with the Date header of a public web server and
// writes a line to the diagnostic log when they disagree: a wrong device
// clock is a likely cause of a signed server reply that comes back unusable.
class QNNTPUtil {
public:
    // Blocks for up to 10 s; every failure is ignored silently.
    static void checkTimeInterval();
};
