#include "Unit1.h"

#include "RandomSource.h"
#include "StrToInt.h"
#include "TRzEdit.h"

#include <cmath>

void TForm1::RzButton3Click() {
    RzEdit4->clear();
    RandomSource::Randomize(RandomSource::HighResolutionCounter());
    const std::int32_t length = StrToInt(RzEdit5->text());

    // Built whole and shown once: a long password must not redraw the box letter by letter.
    QString password;
    if (length > 0)
        password.reserve(length);
    for (std::int32_t i = 0; i < length; ++i) {
        const int base = RandomSource::RandomBit() == 1 ? 'A' : 'a';
        const double r = RandomSource::RandomFraction();
        password.append(QChar(static_cast<char16_t>(std::floor(base + 25 * r + 0.5))));
    }
    RzEdit4->setText(password);
}
