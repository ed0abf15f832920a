#pragma once

#include <QPointer>

class QWidget;

// While it lives, a shown widget keeps showing the picture it had when this was made, and a click
// on it reaches nothing: what the widget drops and rebuilds meanwhile (a view whose rows are read
// again) is never seen half-done. Only the picture is held, never the data behind it. The
// widget's accessible interface may report itself busy meanwhile: it is told when that changes.
class StillPicture {
public:
    explicit StillPicture(QWidget* widget);
    ~StillPicture();
    StillPicture(const StillPicture&) = delete;
    StillPicture& operator=(const StillPicture&) = delete;

    static constexpr const char* CoverName = "StillPicture";

private:
    QPointer<QWidget> cover_;
};
