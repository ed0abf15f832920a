#include "platform/StillPicture.h"

#include <QAccessible>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

// Lies over the whole widget, children and scroll bars included, and paints the picture.
class Cover : public QWidget {
public:
    Cover(QWidget* widget, QPixmap picture) : QWidget(widget), picture(std::move(picture)) {
        setObjectName(QLatin1String(StillPicture::CoverName));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(widget->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawPixmap(0, 0, picture); }

private:
    QPixmap picture;
};

} // namespace

namespace {

// Assistive technology asks the widget's state again (busy while covered) when told it changed.
void TellBusyChanged(QWidget* widget) {
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

StillPicture::StillPicture(QWidget* widget) {
    if (!widget->isVisible())
        return;
    auto* cover = new Cover(widget, widget->grab());
    cover->show();
    cover->raise();
    cover_ = cover;
    TellBusyChanged(widget);
}

StillPicture::~StillPicture() {
    if (!cover_)
        return;
    QWidget* widget = cover_->parentWidget();
    delete cover_;
    TellBusyChanged(widget);
}
