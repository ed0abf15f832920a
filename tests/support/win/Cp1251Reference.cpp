#include "tests/support/Cp1251Reference.h"

#include <windows.h>

std::optional<QByteArray> ReferenceCp1251(const QString& text) {
    if (text.isEmpty())
        return QByteArray();
    // No best fit: a character CP1251 lacks is reported, not replaced by a look-alike.
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int units = static_cast<int>(text.size());
    QByteArray out(text.size() * 2, '\0');
    BOOL replaced = FALSE;
    const int written = WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide, units, out.data(),
                                            static_cast<int>(out.size()), nullptr, &replaced);
    if (written != units || replaced)
        return std::nullopt;
    out.truncate(written);
    return out;
}
