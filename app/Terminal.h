#pragma once

#include "FrontEnd.h"

// The terminal the program runs on, when it runs on one.
namespace terminal {

// Keys come one by one and unechoed, Ctrl-C among them, so that the front
// end alone draws the terminal. The terminal's settings come back at
// restore() and when a signal ends the program.
bool enterRawMode(int fd);
void restore();
// Columns and rows, from the terminal itself; 80 x 24 when it cannot say.
FrontEnd::Size size(int fd);

}  // namespace terminal
