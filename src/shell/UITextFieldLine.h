#pragma once

#include "platform/ui/TextField.h"

// The grey line every text field of the application draws 20 points below
// its top, across its whole width.
class UITextFieldLine {
public:
    // Makes every text field draw the line (done once at start-up).
    static void install();
    static void drawRect(platform::ui::TextField& field, platform::ui::GraphicsContext& ctx, platform::ui::Rect rect);
    static void draw1PxStrokeStartPointEndPointColorShadowOffsetShadowColor(platform::ui::GraphicsContext& ctx, platform::ui::Point start,
                                                                            platform::ui::Point end, platform::ui::Color color,
                                                                            platform::ui::Size shadowOffset,
                                                                            platform::ui::Color shadowColor);
};
