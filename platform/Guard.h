#pragma once

#include "FailureHandler.h"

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
