#pragma once

// Installs into the screen router the account screens that lower libraries
// open: sign-up, password recovery and the terms page.
void composeAccountScreens();
