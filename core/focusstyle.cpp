#include "focusstyle.h"

#include "core/palette.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

namespace {

// What a control is filled with, for the ring's colour.
enum class Fill { Button, Base, Window };

// A control the ring is drawn for: it has the focus and no sheet draws it.
bool takesRing(const QStyleOption* option, const QWidget* widget)
{
    return option && (option->state & QStyle::State_HasFocus)
        && (option->state & QStyle::State_Enabled) && !Palette::sheetDrawsFocus(widget);
}

// A line inside a box or spin box is a part of it: the box shows the focus.
bool isPartOfBox(const QWidget* widget)
{
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    return qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent);
}

void drawRing(QPainter* painter, const QRect& rect, const QPalette& palette, Fill fill)
{
    QColor surface;
    switch (fill) {
    case Fill::Button:
        surface = palette.color(QPalette::Button);
        break;
    case Fill::Base:
        surface = palette.color(QPalette::Base);
        break;
    case Fill::Window:
        surface = palette.color(QPalette::Window);
        break;
    }
    // Fusion edges its controls with the window colour darkened, a default
    // button with the highlight darkened: the ring reads against both.
    const QColor highlight = palette.color(QPalette::Highlight);
    const Palette::FocusRing ring = Palette::focusRing(
        {surface}, {palette.color(QPalette::Window).darker(140), highlight, highlight.darker(125)});
    const int w = ring.width;
    if (rect.width() <= 2 * w || rect.height() <= 2 * w)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), w), ring.color);
    painter->fillRect(QRect(rect.left(), rect.bottom() - w + 1, rect.width(), w), ring.color);
    painter->fillRect(QRect(rect.left(), rect.top() + w, w, rect.height() - 2 * w), ring.color);
    painter->fillRect(QRect(rect.right() - w + 1, rect.top() + w, w, rect.height() - 2 * w),
                      ring.color);
    painter->restore();
}

template <typename Option>
Option withoutFocus(const Option& option)
{
    Option copy(option);
    copy.state &= ~QStyle::State_HasFocus;
    return copy;
}

// A control that takes the ring: `draw` paints it from its option with the
// focus taken out (Fusion's faint frame), then the ring goes over it. False
// when the option is no `Option` or the control takes no ring, for the
// caller to draw it as Fusion does.
template <typename Option, typename Draw>
bool drawnWithRing(const QStyleOption* option, const QWidget* widget, QPainter* painter, Fill fill,
                   Draw draw)
{
    const auto* typed = qstyleoption_cast<const Option*>(option);
    if (!typed || !takesRing(option, widget))
        return false;
    const Option unfocused = withoutFocus(*typed);
    draw(&unfocused);
    drawRing(painter, option->rect, option->palette, fill);
    return true;
}

} // namespace

FocusStyle::FocusStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void FocusStyle::install()
{
    if (qobject_cast<FocusStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new FocusStyle);
}

int FocusStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                            const QWidget* widget) const
{
    // A view's or editor's frame is two pixels, so that the ring shows whole
    // outside its viewport (Fusion's one pixel would carry only half).
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractScrollArea*>(widget))
        return std::max(2, QProxyStyle::pixelMetric(metric, option, widget));
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    const auto draw = [&](const QStyleOption* o) {
        QProxyStyle::drawPrimitive(element, o, painter, widget);
    };
    switch (element) {
    case PE_PanelLineEdit:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame
            && frame->lineWidth > 0 && !isPartOfBox(widget)
            && drawnWithRing<QStyleOptionFrame>(option, widget, painter, Fill::Base, draw))
            return;
        break;
    case PE_Frame:
        // An item view's or an editor's frame: the frame of the focused area.
        if (qobject_cast<const QAbstractScrollArea*>(widget) && takesRing(option, widget)) {
            draw(option);
            drawRing(painter, option->rect, option->palette, Fill::Base);
            return;
        }
        break;
    default:
        break;
    }
    draw(option);
}

void FocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    const auto draw = [&](const QStyleOption* o) {
        QProxyStyle::drawControl(element, o, painter, widget);
    };
    switch (element) {
    case CE_PushButton:
        if (drawnWithRing<QStyleOptionButton>(option, widget, painter, Fill::Button, draw))
            return;
        break;
    case CE_CheckBox:
    case CE_RadioButton:
        if (drawnWithRing<QStyleOptionButton>(option, widget, painter, Fill::Window, draw))
            return;
        break;
    case CE_TabBarTab:
        if (drawnWithRing<QStyleOptionTab>(option, widget, painter, Fill::Window, draw))
            return;
        break;
    default:
        break;
    }
    draw(option);
}

void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const
{
    const auto draw = [&](const QStyleOptionComplex* o) {
        QProxyStyle::drawComplexControl(control, o, painter, widget);
    };
    switch (control) {
    case CC_ToolButton:
        if (drawnWithRing<QStyleOptionToolButton>(option, widget, painter, Fill::Button, draw))
            return;
        break;
    case CC_ComboBox:
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option); box
            && drawnWithRing<QStyleOptionComboBox>(option, widget, painter,
                                                   box->editable ? Fill::Base : Fill::Button, draw))
            return;
        break;
    case CC_SpinBox:
        if (drawnWithRing<QStyleOptionSpinBox>(option, widget, painter, Fill::Base, draw))
            return;
        break;
    default:
        break;
    }
    draw(option);
}
