#include "bench/WindowDriver.h"

#include "bench/BenchSetup.h"
#include "bench/Harness.h"
#include "bench/ScreenWatch.h"
#include "data/TMyConnection.h"
#include "directory/DBGridEh.h"
#include "directory/Sotrudnik.h"
#include "platform/LiveWait.h"
#include "platform/MessageBox.h"
#include "platform/TRzButton.h"
#include "platform/TRzEdit.h"
#include "registration/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace {
// Set by the constructor and cleared by the destructor of BoxAnswerer, so only one should live at
// a time.
const BoxAnswerer* answerer = nullptr;
} // namespace

bool ErrorBoxPending() {
    return answerer && answerer->ErrorsPending();
}

// The real box, as the operator meets it: drawn, then answered by a key once the screen has
// not changed for 10 ms since it showed (the time the bench takes to answer is in the figure).
BoxAnswerer::BoxAnswerer(ScreenWatch& screen) {
    answerer = this;
    SetMessageBoxHandler([this, &screen](QWidget* owner, const QString& text,
                                         const QString& caption, unsigned flags) {
        ++shown;
        if (flags & Mb::IconError)
            errors << text;
        QTimer answer;
        int looks = 0;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // A box that never gets the keyboard is answered by its button.
            if (++looks > 500) {
                answer.stop();
                box->defaultButton()->click();
                return;
            }
            if (QApplication::activeWindow() != box ||
                ScreenWatch::Clock::now() - screen.LastDamage() < std::chrono::milliseconds(10))
                return;
            answer.stop();
            screen.PressReturn();
        });
        answer.start(2);
        const MessageBoxHandler self = SetMessageBoxHandler({});
        const int answered = ShowMessageBox(owner, text, caption, flags);
        SetMessageBoxHandler(self);
        return answered;
    });
}

BoxAnswerer::~BoxAnswerer() {
    answerer = nullptr;
    // Removes the handler, which captured this object.
    SetMessageBoxHandler({});
}

// Emptying the list also makes ErrorBoxPending false again, so take old errors before timing the
// next action.
QStringList BoxAnswerer::TakeErrors() {
    return std::exchange(errors, {});
}

void Settle() {
    // Several rounds, because handling one event can post others.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // processEvents leaves deferred deletions alone, so closed windows are destroyed explicitly
    // here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<TForm1> NewMainWindow(const BenchSetup& setup) {
    auto form = std::make_unique<TForm1>();
    form->Server->setText(setup.host);
    form->DB->setText(setup.schema);
    form->RzEdit1->setText(setup.user);
    form->RzEdit2->setText(setup.password);
    form->MyConnection1->Port = setup.port;
    form->show();
    Settle();
    return form;
}

namespace {

// Watches the first paint of a directory grid's viewport; the work after it runs from a timer
// once the paint has finished and the listing, which the grid shows as it streams, is all in.
class FirstGridPaint : public QObject {
public:
    explicit FirstGridPaint(std::function<void(TForm5&)> painted) : painted(std::move(painted)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done || event->type() != QEvent::Paint)
            return false;
        auto* viewport = qobject_cast<QWidget*>(watched);
        auto* grid = viewport ? qobject_cast<TDBGridEh*>(viewport->parentWidget()) : nullptr;
        auto* form = grid ? qobject_cast<TForm5*>(grid->window()) : nullptr;
        if (!form || grid->viewport() != viewport)
            return false;
        done = true;
        QTimer::singleShot(0, form, [this, form] { WhenRead(form); });
        return false;
    }

private:
    void WhenRead(TForm5* form) {
        if (LiveWait::Busy())
            QTimer::singleShot(5, form, [this, form] { WhenRead(form); });
        else
            painted(*form);
    }

    std::function<void(TForm5&)> painted;
    bool done = false;
};

} // namespace

double PressPlusUntilPainted(TForm1& form, const std::function<void(TForm5&)>& whileOpen) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point paintedAt{};
    QPointer<TForm5> shown;
    FirstGridPaint watch([&](TForm5& directory) {
        // Noted before whileOpen runs, so that its work is not timed.
        paintedAt = Clock::now();
        shown = &directory;
        whileOpen(directory);
        directory.close();
    });
    // A directory that never paints must not hang the bench.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        // Closes only a directory that has not painted, which lets the click below return and
        // leads to the exception. One that has painted may keep whileOpen busy past the two
        // minutes.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* directory = qobject_cast<TForm5*>(window); directory && !shown)
                directory->close();
    });
    guard.start(120'000);
    qApp->installEventFilter(&watch);
    const auto pressed = Clock::now();
    // Relies on the click not returning until the directory is closed: the filter goes right after
    // it, and an unset paintedAt then means no paint happened.
    form.RzButton4->click();
    qApp->removeEventFilter(&watch);
    Settle();
    if (paintedAt == Clock::time_point{})
        throw std::runtime_error("the directory's grid was never painted");
    return std::chrono::duration<double, std::milli>(paintedAt - pressed).count();
}

namespace {

using ScreenClock = ScreenWatch::Clock;

// Tells of every paint event, before the widget paints.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void(QObject*)> painting) : painting(std::move(painting)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painting(watched);
        return false;
    }

private:
    std::function<void(QObject*)> painting;
};

double Ms(ScreenClock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

} // namespace

void WaitQuiet(ScreenWatch& watch, int limitMs) {
    const auto start = ScreenClock::now();
    while (Ms(ScreenClock::now() - start) < limitMs) {
        // Changes before the call count as happening at its start, so the wait lasts at least
        // SettleMs. A change 40 ms in moves the return to about 140 ms. Reaching the limit returns
        // without an error.
        const auto since = ScreenClock::now() - std::max(watch.LastDamage(), start);
        if (Ms(since) >= SettleMs)
            return;
        // A look every 5 ms, the loop asleep between them.
        QEventLoop pause;
        QTimer::singleShot(5, &pause, &QEventLoop::quit);
        pause.exec();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

OnScreen ClickUntilSettled(ScreenWatch& watch, QWidget* target, QPoint local,
                           const std::function<bool()>& shown, const std::function<void()>& after,
                           const std::function<QWidget*()>& firstShown) {
    watch.MovePointer(target->mapToGlobal(local));
    WaitQuiet(watch);
    OnScreen result;
    bool settled = false;
    QEventLoop loop;
    const auto look = std::chrono::milliseconds(5);
    QTimer poll;
    poll.setInterval(look);
    const auto cpuNow = [&] { return ProcessCpuMs() - watch.WatcherCpuMs(); };
    const double cpuBefore = cpuNow();
    const ScreenClock::time_point pressed = watch.Click();
    // The CPU spent up to the first look after the last change: the quiet wait is left out.
    ScreenClock::time_point seen = pressed;
    double cpuAtSeen = cpuBefore;
    // An action whose end draws nothing new ends when it is seen done; within two looks of the
    // last change, that change is its end.
    ScreenClock::time_point done{};
    // The first paint of the widget that shows the first rows, once it holds some.
    ScreenClock::time_point firstSeen{};
    FirstPaint firstPaint([&](QObject* painted) {
        if (firstSeen != ScreenClock::time_point{} || !firstShown)
            return;
        if (QWidget* rows = firstShown(); rows && painted == rows)
            firstSeen = ScreenClock::now();
    });
    if (firstShown)
        qApp->installEventFilter(&firstPaint);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const ScreenClock::time_point last = std::max(watch.LastDamage(), pressed);
        if (last != seen) {
            seen = last;
            cpuAtSeen = cpuNow();
        }
        if ((!shown() && !ErrorBoxPending()) || LiveWait::Busy() ||
            QGuiApplication::overrideCursor())
            return;
        if (done == ScreenClock::time_point{}) {
            done = ScreenClock::now();
            if (done - seen > 2 * look)
                cpuAtSeen = cpuNow();
        }
        if (Ms(ScreenClock::now() - last) < SettleMs)
            return;
        poll.stop();
        result.ms = Ms((done - last > 2 * look ? done : last) - pressed);
        result.cpuMs = cpuAtSeen - cpuBefore;
        if (firstSeen != ScreenClock::time_point{}) {
            const ScreenClock::time_point drawn = watch.FirstDamageSince(firstSeen);
            result.firstMs = Ms((drawn == ScreenClock::time_point{} ? firstSeen : drawn) - pressed);
        }
        settled = true;
        if (after)
            after();
        loop.quit();
    });
    // An action that never shows must not hang the bench.
    QTimer::singleShot(600'000, &loop, [&] {
        if (!settled)
            loop.quit();
    });
    poll.start();
    loop.exec();
    qApp->removeEventFilter(&firstPaint);
    if (!settled)
        throw std::runtime_error("the screen never settled after a click");
    Settle();
    return result;
}
