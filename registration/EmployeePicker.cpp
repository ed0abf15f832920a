#include "Unit1.h"

void TForm1::RzComboBox1DropDown() {}

void FillComboFromQuery(TRzComboBox*, TIntDynVector&, TMyQuery&, const QString&, const QString&) {}
