#pragma once

// Installs into the screen router the settings screen and the screens
// around it: help pages, feedback, about, supported networks, the game
// centre and the user guide.
void composeSettingsScreens();
