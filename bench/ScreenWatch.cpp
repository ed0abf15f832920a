/*
 * Sends synthetic pointer and keyboard input to the X server and notes when anything is drawn on
 * the screen. Open makes two connections: the caller's thread sends input on one, and once the
 * watching thread runs it alone reads damage events from the other. The threads share the atomics
 * and, under damagesLock_, the list of change times. Click empties that list and returns the
 * moment from which FirstDamageSince can search it. The destructor joins the thread before the
 * connections close.
 */
#include "bench/ScreenWatch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <time.h>

// One connection per thread: Xlib is then used without its locks.
struct ScreenWatch::Displays {
    Display* input = nullptr;
    Display* damage = nullptr;
    int damageEvent = 0;
    ~Displays() {
        if (input)
            XCloseDisplay(input);
        if (damage)
            XCloseDisplay(damage);
    }
};

std::unique_ptr<ScreenWatch> ScreenWatch::Open() {
    std::unique_ptr<ScreenWatch> watch(new ScreenWatch);
    watch->x_ = std::make_unique<Displays>();
    Displays& x = *watch->x_;
    x.input = XOpenDisplay(nullptr);
    x.damage = XOpenDisplay(nullptr);
    int event, error, major, minor;
    int damageError;
    if (!x.input || !x.damage || !XTestQueryExtension(x.input, &event, &error, &major, &minor) ||
        !XDamageQueryExtension(x.damage, &x.damageEvent, &damageError))
        return nullptr;
    // Raw rectangles: one event for every drawing, none merged into a region kept by the server.
    XDamageCreate(x.damage, DefaultRootWindow(x.damage), XDamageReportRawRectangles);
    // Waits until the server has handled the request, and ends this thread's use of the connection
    // before the watcher takes it over.
    XSync(x.damage, False);
    watch->watcher_ = std::thread([w = watch.get()] { w->Watch(); });
    return watch;
}

ScreenWatch::~ScreenWatch() {
    stop_ = true;
    if (watcher_.joinable())
        watcher_.join();
}

void ScreenWatch::Watch() {
    Display* d = x_->damage;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    while (!stop_) {
        // XPending comes first because events Xlib has already read into its queue would not wake
        // poll. The 20 ms limit lets the loop notice stop_ on a still screen.
        if (!XPending(d))
            poll(&fd, 1, 20);
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == x_->damageEvent + XDamageNotify) {
                const Clock::time_point now = Clock::now();
                lastDamage_ = now.time_since_epoch().count();
                const std::lock_guard hold(damagesLock_);
                // Equal times are kept once; the list stays in ascending order, which lower_bound
                // in FirstDamageSince relies on.
                if (damages_.empty() || damages_.back() != now)
                    damages_.push_back(now);
            }
        }
        // This clock measures the calling thread, so the watcher must publish its own figure.
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        watcherCpuNs_ = cpu.tv_sec * 1'000'000'000LL + cpu.tv_nsec;
    }
}

void ScreenWatch::MovePointer(QPoint global) {
    XTestFakeMotionEvent(x_->input, -1, global.x(), global.y(), CurrentTime);
    XSync(x_->input, False);
}

ScreenWatch::Clock::time_point ScreenWatch::Click() {
    {
        // Only the list is emptied: LastDamage can still return a time before this click.
        const std::lock_guard hold(damagesLock_);
        damages_.clear();
    }
    const Clock::time_point sent = Clock::now();
    XTestFakeButtonEvent(x_->input, 1, True, CurrentTime);
    XFlush(x_->input);
    XTestFakeButtonEvent(x_->input, 1, False, CurrentTime);
    XFlush(x_->input);
    return sent;
}

void ScreenWatch::PressReturn() {
    const KeyCode code = XKeysymToKeycode(x_->input, XK_Return);
    XTestFakeKeyEvent(x_->input, code, True, CurrentTime);
    XTestFakeKeyEvent(x_->input, code, False, CurrentTime);
    XFlush(x_->input);
}

ScreenWatch::Clock::time_point ScreenWatch::FirstDamageSince(Clock::time_point since) const {
    const std::lock_guard hold(damagesLock_);
    const auto at = std::lower_bound(damages_.begin(), damages_.end(), since);
    return at == damages_.end() ? Clock::time_point{} : *at;
}

ScreenWatch::Clock::time_point ScreenWatch::LastDamage() const {
    return Clock::time_point(Clock::duration(lastDamage_.load()));
}

double ScreenWatch::WatcherCpuMs() const {
    return static_cast<double>(watcherCpuNs_.load()) / 1e6;
}
