#pragma once

#include <QByteArray>
#include <QString>

// Overwrites a secret's bytes where this program owns them, so that they do not linger in freed
// memory, then empties it. A text still shared with another holder (a box's own text) is only
// let go: overwriting it would first make a copy.
void WipeSecret(QByteArray& bytes);
void WipeSecret(QString& text);
void WipeSecret(char* text); // NUL-terminated; null is allowed
