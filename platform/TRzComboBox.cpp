#include "TRzComboBox.h"

#include "Guard.h"

TRzComboBox::TRzComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void TRzComboBox::showPopup() {
    if (OnDropDown)
        Guarded(OnDropDown)();
    QComboBox::showPopup();
}
