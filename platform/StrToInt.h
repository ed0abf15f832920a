#pragma once

#include <QString>

#include <cstdint>

// Strict conversion of a whole text to a 32-bit integer: leading spaces, an optional sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow.
// Hexadecimal takes any 32-bit pattern ("$FFFFFFFF" is -1); decimal must lie in the signed range.
// Raises EConvertError "'<text>' is not a valid integer value" otherwise.
std::int32_t StrToInt(const QString& text);
