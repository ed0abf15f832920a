/*
 * Draws message box icons as vector shapes, so they stay sharp at whatever size is asked for.
 * MessageBoxIcon wraps an engine in a QIcon; Qt then calls the engine either to paint straight
 * onto a painter or to fill a pixmap, and both ways end in Draw, which scales the shapes to the
 * given area.
 */
#include "platform/MessageBoxIcons.h"

#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

void Draw(QPainter& painter, const QRectF& area, QMessageBox::Icon icon) {
    const qreal size = qMin(area.width(), area.height());
    // The disc takes 94% of the shorter side, leaving room for the outline: in a 32-pixel area it
    // is 30.08 wide with 0.96 free on each side, and the 1-pixel pen reaches 0.5 beyond its edge.
    const QRectF disc(area.center() - QPointF(size, size) * 0.47, QSizeF(size, size) * 0.94);
    const QColor face =
        icon == QMessageBox::Critical ? QColor(0xd1, 0x34, 0x38) : QColor(0x1f, 0x6f, 0xc5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(face.darker(130), size / 32));
    painter.setBrush(face);
    painter.drawEllipse(disc);

    const QPointF c = disc.center();
    const qreal u = disc.width() / 16; // the glyphs are laid out on a 16-unit disc
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    switch (icon) {
    case QMessageBox::Critical: {
        QPen cross(Qt::white, 2.2 * u, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(cross);
        painter.drawLine(c + QPointF(-4, -4) * u, c + QPointF(4, 4) * u);
        painter.drawLine(c + QPointF(4, -4) * u, c + QPointF(-4, 4) * u);
        break;
    }
    case QMessageBox::Information:
        painter.drawEllipse(c + QPointF(0, -4.6) * u, 1.3 * u, 1.3 * u);
        painter.drawRoundedRect(QRectF(c + QPointF(-1.2, -1.8) * u, QSizeF(2.4, 7.6) * u), 0.4 * u,
                                0.4 * u);
        break;
    case QMessageBox::Question: {
        QPainterPath hook;
        hook.moveTo(c + QPointF(-3.2, -2.6) * u);
        hook.cubicTo(c + QPointF(-3.2, -7.2) * u, c + QPointF(3.6, -7.2) * u,
                     c + QPointF(3.4, -3.0) * u);
        hook.cubicTo(c + QPointF(3.2, -0.6) * u, c + QPointF(0, -0.6) * u, c + QPointF(0, 2.0) * u);
        painter.setPen(QPen(Qt::white, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The hook is an open curve to be stroked; with the white brush still set, drawPath would
        // fill its inside as well.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(hook);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(c + QPointF(0, 5.0) * u, 1.3 * u, 1.3 * u);
        break;
    }
    default:
        break;
    }
    painter.restore();
}

class ShapeIconEngine : public QIconEngine {
public:
    explicit ShapeIconEngine(QMessageBox::Icon icon) : icon(icon) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        Draw(*painter, rect, icon);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels already; `scale` is the ratio the pixmap is shown at.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so the area around the disc must be cleared
        // first.
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            Draw(painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())), icon);
        }
        // Set once the painter has ended: with a ratio of 2 set earlier, a 64-pixel pixmap would
        // measure 32 units to the painter, and the icon drawn for 64 would be cut off.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QIconEngine* clone() const override { return new ShapeIconEngine(icon); }

private:
    QMessageBox::Icon icon;
};

} // namespace

QIcon MessageBoxIcon(QMessageBox::Icon icon) {
    if (icon == QMessageBox::NoIcon)
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new ShapeIconEngine(icon));
}
