#include "registration/Unit1.h"

#include "platform/FailureHandler.h"
#include "platform/MessageBox.h"
#include "platform/RandomSource.h"
#include "platform/StrToInt.h"
#include "platform/TRzEdit.h"

#include <cmath>

namespace {
// Far beyond any password a person types or reads out, and the longest the bench measures the box
// filling within a second (a million letters: 0.2 to 0.7 s); unbounded, 100,000,000 letters took
// 2.2 GB and froze the window, and 2,147,483,647 could not be allocated at all.
constexpr std::int32_t MaxPasswordLength = 1'000'000;
} // namespace

void TForm1::RzButton3Click() {
    RzEdit4->clear();
    RandomSource::Randomize(RandomSource::HighResolutionCounter());
    const std::int32_t length = StrToInt(RzEdit5->text());
    if (length > MaxPasswordLength) {
        ShowMessageBox(this,
                       QStringLiteral("В поле «Символов» укажите длину пароля не больше %1.")
                           .arg(MaxPasswordLength),
                       ApplicationTitle, Mb::IconError);
        return;
    }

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
