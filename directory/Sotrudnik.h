#pragma once

#include <QWidget>

// The employee directory window (to be built).
class TForm5 : public QWidget {
    Q_OBJECT
public:
    explicit TForm5(QWidget* owner = nullptr);
};
