#pragma once

#include <QLabel>

// A caption that keeps its size fitted to its text and font.
class TRzLabel : public QLabel {
    Q_OBJECT
public:
    explicit TRzLabel(const QString& caption = {}, QWidget* parent = nullptr);

    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;
};
