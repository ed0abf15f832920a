#pragma once

#include <QLineEdit>

class QLabel;

// A one-line edit box with its caption label above it, the label following the box.
class TLabeledEdit : public QLineEdit {
    Q_OBJECT
public:
    TLabeledEdit(const QString& caption, QWidget* parent);

    QLabel* EditLabel() const { return label; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceLabel();

    QLabel* label;
};
