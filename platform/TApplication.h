#pragma once

#include <QApplication>

// The application object. Qt's accessibility bridge hands every key press the window system
// delivers to the desktop's keystroke listeners (AT-SPI), which would hear the MySQL password as
// it is typed: a key aimed at a password box (TRzPasswordEdit), whether it reaches the box's window
// (as every key from the window system does first) or the box itself, is delivered as an event of
// the program's own making instead, which the bridge does not pass on. Its listener runs first
// here, however late accessibility was switched on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
