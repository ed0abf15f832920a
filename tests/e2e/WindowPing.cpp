/*
 * Times a window's answers to _NET_WM_PING on a background thread that starts with the object. Run
 * sends one numbered question at a time, waits for the matching reply on the root window, records
 * the trip and pauses before the next. The thread alone writes `trips`, without a lock, so the
 * results are read only after Stop has joined it.
 */
#include "WindowPing.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Pause = std::chrono::milliseconds(100); // between an answer and the next question

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
    const auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// `thread` is declared last in the class, so `stop` and `trips` are already initialised when Run
// starts using them.
WindowPing::WindowPing(const QString& window) : thread([this, id = window.toUInt()] { Run(id); }) {}

WindowPing::~WindowPing() {
    Stop();
}

// A second call, such as the destructor's, finds nothing to join and returns the same list. The
// flag is not read while a question is pending, so the join can take up to Unanswered ms.
std::vector<int> WindowPing::Stop() {
    stop = true;
    if (thread.joinable())
        thread.join();
    return trips;
}

void WindowPing::Run(unsigned window) {
    int screenNumber = 0;
    const auto x = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>(
        xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
    if (xcb_connection_has_error(x.get()))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    const xcb_atom_t protocols = Atom(x.get(), "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(x.get(), "_NET_WM_PING");
    // The window answers by sending the question back to the root window, to those who listen
    // to its structure's changes (Qt's choice of mask, with the window manager's redirect).
    const uint32_t listen = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), root, XCB_CW_EVENT_MASK, &listen);

    for (uint32_t serial = 1; !stop; ++serial) {
        xcb_client_message_event_t question{};
        question.response_type = XCB_CLIENT_MESSAGE;
        question.format = 32;
        question.window = window;
        question.type = protocols;
        question.data.data32[0] = ping;
        question.data.data32[1] = serial; // stands for the timestamp, which comes back as sent
        question.data.data32[2] = window;
        xcb_send_event(x.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&question));
        // Without the flush the question could sit in xcb's buffer while the clock runs.
        xcb_flush(x.get());
        const Clock::time_point asked = Clock::now();
        const Clock::time_point deadline = asked + std::chrono::milliseconds(Unanswered);
        bool answered = false;
        while (!answered && Clock::now() < deadline && !xcb_connection_has_error(x.get())) {
            pollfd fd{xcb_get_file_descriptor(x.get()), POLLIN, 0};
            poll(&fd, 1, 10);
            while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
                // The top bit marks an event made by a send request, as the answer is: 0x80 | 33
                // masks to 33, XCB_CLIENT_MESSAGE.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                    // The serial rejects late answers: if question 3 timed out, its reply arriving
                    // during question 4 does not count.
                    answered = answered || (message->window == root && message->type == protocols &&
                                            message->data.data32[0] == ping &&
                                            message->data.data32[1] == serial);
                }
                std::free(event);
            }
        }
        trips.push_back(answered ? int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           Clock::now() - asked)
                                           .count())
                                 : Unanswered);
        // Sleeps in 10 ms slices so that Stop need not wait out the whole pause.
        for (const Clock::time_point next = Clock::now() + Pause; !stop && Clock::now() < next;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
