#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TForm1;
class TForm5;
struct BenchSetup;

// Answers every message box OK and keeps the error boxes, so a failed action shows in the report.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    QStringList TakeErrors(); // texts of the error boxes since the last call
    int Shown() const { return shown; }

private:
    QStringList errors;
    int shown = 0;
};

// A main window with the connection boxes filled in, shown and painted; the program's one Form1.
std::unique_ptr<TForm1> NewMainWindow(const BenchSetup& setup);

// Lets the window system deliver what is pending (show, expose, paint).
void Settle();

// Presses "+" and, once the directory's grid has been painted for the first time, runs `whileOpen`
// on the open directory and closes it. Returns the milliseconds from the press to the end of that
// first paint. The closed directory is destroyed before returning.
double PressPlusUntilPainted(TForm1& form, const std::function<void(TForm5&)>& whileOpen);
