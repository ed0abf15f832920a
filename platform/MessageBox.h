#pragma once

#include <QString>

#include <functional>

class QWidget;

// Style flags and results, with the values of the desktop's standard message box.
namespace Mb {
inline constexpr unsigned Ok = 0x0;
inline constexpr unsigned OkCancel = 0x1;
inline constexpr unsigned IconError = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconInformation = 0x40;
inline constexpr unsigned SystemModal = 0x1000;

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
} // namespace Mb

// The one way the program shows a message box; waits for the answer and returns IdOk or IdCancel.
// While a server wait holds the input (LiveWait::Busy) no box opens: EAbort.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);

// Tests replace the real box with a recorder. An empty handler restores the real box.
using MessageBoxHandler =
    std::function<int(QWidget* owner, const QString& text, const QString& caption, unsigned flags)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler); // returns the previous one
