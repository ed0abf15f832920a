#include "data/SecretWipe.h"

#include <string.h> // explicit_bzero: a store the compiler may not drop

void WipeSecret(QByteArray& bytes) {
    if (bytes.isDetached())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void WipeSecret(QString& text) {
    if (text.isDetached())
        explicit_bzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void WipeSecret(char* text) {
    if (text)
        explicit_bzero(text, strlen(text));
}
