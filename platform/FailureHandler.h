#pragma once

#include <QString>

#include <exception>

// The application title: caption of the default failure box.
inline constexpr const char* ApplicationTitle = "Orvalin_registrator";

// Appends "." when the message's last character has a code greater than that of ".".
QString FailureBoxText(const QString& message);

// The default failure handler: shows the failure (UTF-8 what()) in an error box, nothing for
// EAbort, and returns so the program goes on.
void HandleFailure(std::exception_ptr failure) noexcept;
