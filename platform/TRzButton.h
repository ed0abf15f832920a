#pragma once

#include <QPushButton>

// A push button whose caption wraps at spaces when it does not fit on one line, centred both ways.
// Never a default button: Enter does not press it, Space does.
class TRzButton : public QPushButton {
    Q_OBJECT
public:
    explicit TRzButton(const QString& caption = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
