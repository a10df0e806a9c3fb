#pragma once

#include <QProxyStyle>

// Fusion, with the focus shown as the style sheets show it: wherever the
// style draws a control's focus (a button, a field, a check box, an item
// view's frame, a tab bar's current tab) it draws a ring inside the control
// in the colour Palette::focusRing picks for the control's palette, in place
// of Fusion's faint frame. Where a sheet rule draws the control's focus the
// sheet's ring stands alone.
class FocusStyle : public QProxyStyle
{
    Q_OBJECT

public:
    FocusStyle();

    // Makes it the application's style (once; later calls do nothing).
    static void install();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};
