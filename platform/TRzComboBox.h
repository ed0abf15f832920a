#pragma once

#include <QComboBox>

#include <functional>

// A drop-down list the operator cannot type into. OnDropDown runs, through the guard, each time
// the list is about to open and before it is shown.
class TRzComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TRzComboBox(QWidget* parent = nullptr);

    std::function<void()> OnDropDown;

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }

    void showPopup() override;
};
