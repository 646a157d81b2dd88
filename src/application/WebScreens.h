#pragma once

// Installs into the screen router the web page and forum screens, the bean
// purchase page, the message list and the activity screens.
void installWebScreens();
