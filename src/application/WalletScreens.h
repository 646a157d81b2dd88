#pragma once

// Installs into the screen router the coupon screen, the package screen
// with its purchased-package list, and the tab bar's scan of coupon codes.
void composeWalletScreens();
