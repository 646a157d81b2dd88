#pragma once

// Installs the account screens and the share sheet into QNScreenRouter:
// the sign-in screen, the Mine tab, sign-up, password recovery and the
// terms page, and the share sheet opened by the tab
// controller, whose chosen target is shared through the sharing client and
// reported back to the tab controller.
void composeAccountScreens();

// Registers the sharing client at launch: the application key, then the
// WeChat, QQ and Sina Weibo handlers.
void registerSharingClient();
