#pragma once

#include <atomic>
#include <thread>

#include "FrontEnd.h"
#include "platform/loop/MainLoop.h"

// The terminal the program runs on, when it runs on one.
namespace terminal {

// Keys come one by one and unechoed, Ctrl-C among them, so that the front
// end alone draws the terminal. The terminal's settings come back at
// restore() and when a signal ends the program.
bool enterRawMode(int fd);
void restore();
// Stops the program as a shell's Ctrl-Z does: the terminal is left as it
// was before, and taken again (the screen drawn anew) when it continues.
void suspend();
// Columns and rows, from the terminal itself; 80 x 24 when it cannot say.
FrontEnd::Size size(int fd);
// Reads the keys of standard input until stop is set (and stopReading
// called) and hands them to the front end on the loop; the end of the input
// quits the loop.
std::thread readKeys(FrontEnd& front, platform::MainLoop& loop, std::atomic<bool>& stop);
// Wakes the reader, which sleeps until a key comes, to look at stop.
void stopReading();

}  // namespace terminal
