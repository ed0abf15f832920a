#include "Sotrudnik.h"

TForm5::TForm5(QWidget* owner) : QWidget(owner) {}
