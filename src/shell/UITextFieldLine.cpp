/*
 * Hooks a drawing function into the text field class, so that one install call serves fields in
 * general and no subclass is needed. The hook measures the field and leaves the stroke to a
 * general line helper.
 */
#include "shell/UITextFieldLine.h"

using namespace platform::ui;

void UITextFieldLine::install() { TextField::setDrawHook(&UITextFieldLine::drawRect); }

void UITextFieldLine::drawRect(TextField& field, GraphicsContext& ctx, Rect) {
    double w = field.bounds().width;
    draw1PxStrokeStartPointEndPointColorShadowOffsetShadowColor(ctx, {0, 20}, {w, 20}, Color::rgb(205, 205, 205), {0, 0},
                                                                Color::clear());
}

void UITextFieldLine::draw1PxStrokeStartPointEndPointColorShadowOffsetShadowColor(GraphicsContext& ctx, Point start, Point end,
                                                                                  Color color, Size shadowOffset, Color shadowColor) {
    // Saving and restoring the state keeps the cap, colour, width and shadow from affecting later
    // drawing.
    ctx.saveState();
    ctx.setLineCap(LineCap::Square);
    ctx.setStrokeColor(color);
    ctx.setLineWidth(1.0);
    ctx.moveTo({start.x + 0.5, start.y + 0.5});
    ctx.lineTo({end.x + 0.5, end.y + 0.5});
    ctx.setShadow(shadowOffset, 2.0, shadowColor);
    ctx.strokePath();
    ctx.restoreState();
}
