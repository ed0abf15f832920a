/*
 * Paints line edits and non-editable combo boxes as flat framed boxes and hands the rest of the
 * drawing to the base style. Polishing a widget turns on hover, so that entering and leaving
 * repaint it with the state from which DrawFlatBox picks the frame's thickness. Line edits reach
 * that function through drawPrimitive and combo boxes through drawComplexControl. The metrics and
 * sub-control rectangles reserve the thicker frame in both states, so contents stay in place when
 * it changes.
 */
#include "platform/FlatFrameStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace {

constexpr int FrameWidth = 2; // room for the bold frame
constexpr int ArrowWidth = 16;

// Subclasses count too. A null widget gives false, so a draw or metric call made without a widget
// falls through to the base style.
bool IsFlat(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget);
}

void DrawFlatBox(QPainter* painter, const QRect& rect, const QStyleOption& option) {
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hot = enabled && (option.state & (QStyle::State_HasFocus | QStyle::State_MouseOver));
    const int line = hot ? 2 : 1;
    // The system colours themselves: a disabled box keeps its frame and shows the button face.
    painter->fillRect(
        rect, option.palette.brush(QPalette::Normal, enabled ? QPalette::Base : QPalette::Button));
    const QColor shadow = option.palette.color(QPalette::Normal, QPalette::Dark);
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), line), shadow);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: with top 0, height 20
    // and a line of 2, bottom is 19 and rows 18 and 19 are filled. The right edge works the same
    // way.
    painter->fillRect(QRect(rect.left(), rect.bottom() - line + 1, rect.width(), line), shadow);
    painter->fillRect(QRect(rect.left(), rect.top(), line, rect.height()), shadow);
    painter->fillRect(QRect(rect.right() - line + 1, rect.top(), line, rect.height()), shadow);
}

} // namespace

FlatFrameStyle::FlatFrameStyle(QStyle* base) : QProxyStyle(base) {}

FlatFrameStyle* FlatFrameStyle::Shared() {
    // The pointer clears itself when the application object deletes the style, so a later call
    // builds a new one instead of returning a dangling pointer.
    static QPointer<FlatFrameStyle> shared;
    if (!shared) {
        shared = new FlatFrameStyle;
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

void FlatFrameStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // Hot-tracking needs a repaint when the pointer enters or leaves.
    if (IsFlat(widget))
        widget->setAttribute(Qt::WA_Hover);
}

void FlatFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelLineEdit && IsFlat(widget)) {
        DrawFlatBox(painter, option->rect, *option);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FlatFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // An editable combo box keeps the base drawing; subControlRect makes the same test, so drawing
    // and layout agree.
    if (control != CC_ComboBox || !combo || combo->editable || !IsFlat(widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    DrawFlatBox(painter, combo->rect, *combo);
    // Copies just the plain option part, which carries the state, palette and direction the arrow
    // is drawn with.
    QStyleOption arrow = *combo;
    arrow.rect = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
    painter->fillRect(arrow.rect, combo->palette.brush(QPalette::Button));
    proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
}

QRect FlatFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                     SubControl subControl, const QWidget* widget) const {
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control == CC_ComboBox && combo && !combo->editable && IsFlat(widget)) {
        // For a box of 100 by 20 at the origin, inner spans x 2 to 97 and y 2 to 17, the arrow x
        // 82 to 97 and the text x 3 to 80. visualRect mirrors arrow and text in right-to-left
        // layouts.
        const QRect inner = combo->rect.adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth);
        const QRect arrow(inner.right() - ArrowWidth + 1, inner.top(), ArrowWidth, inner.height());
        switch (subControl) {
        case SC_ComboBoxFrame:
            return combo->rect;
        case SC_ComboBoxArrow:
            return visualRect(combo->direction, combo->rect, arrow);
        case SC_ComboBoxEditField:
            return visualRect(combo->direction, combo->rect,
                              inner.adjusted(1, 0, -ArrowWidth - 1, 0));
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

int FlatFrameStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    if ((metric == PM_DefaultFrameWidth || metric == PM_ComboBoxFrameWidth) && IsFlat(widget))
        return FrameWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int FlatFrameStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
    // These two hints apply to whatever widget uses the style, without the IsFlat test; a delay of
    // 0 masks a typed character at once.
    switch (hint) {
    case SH_LineEdit_PasswordCharacter:
        return '*';
    case SH_LineEdit_PasswordMaskDelay:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
