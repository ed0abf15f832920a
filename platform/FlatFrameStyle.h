#pragma once

#include <QProxyStyle>

// The flat look of the edit boxes and the drop-down list: a one-pixel frame in the button-shadow
// colour, two pixels while focused or under the mouse, the window colour inside when enabled and
// the button face when disabled; '*' as the password character. Other widgets keep the base look.
class FlatFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit FlatFrameStyle(QStyle* base = nullptr); // takes ownership of base
    // One instance for the edit boxes, owned by the application object.
    static FlatFrameStyle* Shared();

    void polish(QWidget* widget) override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
