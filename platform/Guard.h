#pragma once

#include "platform/FailureHandler.h"
#include "platform/LiveWait.h"

#include <utility>

// Wraps an event handler so that no exception crosses Qt's event loop: a failure goes to the
// default failure handler and the program goes on.
template <class Handler> auto Guarded(Handler handler) {
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (...) {
            HandleFailure(std::current_exception());
        }
    };
}

// An operator's action: as Guarded, and it does not start while a server wait holds the input
// (LiveWait::Busy): input is swallowed then, but assistive technology presses buttons by calls.
template <class Handler> auto GuardedAction(Handler handler) {
    return Guarded([handler = std::move(handler)] {
        if (!LiveWait::Busy())
            handler();
    });
}
