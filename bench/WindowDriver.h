#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class TForm1;
class TForm5;
struct BenchSetup;

class ScreenWatch;

// Lets every message box be drawn for real and answers it with Return (its default button, OK)
// through the X server once the screen has shown it; keeps the error boxes, so a failed action
// shows in the report.
class BoxAnswerer {
public:
    explicit BoxAnswerer(ScreenWatch& screen);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    QStringList TakeErrors(); // texts of the error boxes since the last call
    bool ErrorsPending() const { return !errors.isEmpty(); }
    int Shown() const { return shown; }

private:
    QStringList errors;
    int shown = 0;
};

// Whether the live BoxAnswerer holds an error box not yet taken: an action that failed so has
// ended.
bool ErrorBoxPending();

// A main window (Form1) with the connection boxes filled in, shown and painted.
std::unique_ptr<TForm1> NewMainWindow(const BenchSetup& setup);

// Lets the window system deliver what is pending (show, expose, paint).
void Settle();

// Presses "+" and, once the directory's grid has been painted for the first time, runs `whileOpen`
// on the open directory and closes it. Returns the milliseconds from the press to the end of that
// first paint. The closed directory is destroyed before returning.
double PressPlusUntilPainted(TForm1& form, const std::function<void(TForm5&)>& whileOpen);

class QWidget;
class ScreenWatch;

// How long the screen must stay unchanged for an action to count as shown.
inline constexpr int SettleMs = 100;

// Waits until the screen has not changed for SettleMs (at most `limitMs`).
void WaitQuiet(ScreenWatch& watch, int limitMs = 10'000);

// What one click on the screen cost.
struct OnScreen {
    double ms = 0;       // from the press to the last change of the screen
    double cpuMs = 0;    // the process's CPU over the same span and the settle interval after it
    double firstMs = -1; // from the press to the first change with `firstShown` holding; -1: none
};

// Moves the pointer to `local` in `target` and waits for a quiet screen (untimed), clicks, and
// waits until `shown` holds (or an error box was answered), no wait of the program runs, the wait
// cursor is gone and the screen has stayed unchanged for SettleMs. `after` then runs (untimed),
// inside whatever loop the click opened, for example to close a window it opened. `firstShown`,
// when given, names the widget that shows the result's first rows once it holds some (a list
// that grows while it streams): the first screenful's time is the first change of the screen
// from the start of that widget's first paint with rows.
OnScreen ClickUntilSettled(ScreenWatch& watch, QWidget* target, QPoint local,
                           const std::function<bool()>& shown,
                           const std::function<void()>& after = {},
                           const std::function<QWidget*()>& firstShown = {});
