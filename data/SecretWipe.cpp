/*
 * Passes a secret's bytes to WipeBytes before the Qt buffer is let go.
 */
#include "data/SecretWipe.h"

#include "data/WipeBytes.h"

#include <cstring>

void WipeSecret(QByteArray& bytes) {
    if (bytes.isDetached())
        WipeBytes(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void WipeSecret(QString& text) {
    if (text.isDetached())
        WipeBytes(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void WipeSecret(char* text) {
    // Bytes beyond the first NUL are not reached.
    if (text)
        WipeBytes(text, std::strlen(text));
}
