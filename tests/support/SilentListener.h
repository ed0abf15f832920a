#pragma once

// A loopback port whose listener takes connections (the kernel completes them) and never says a
// word: a peer that stalls the client's handshake.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // 0 when no listener could be set up.
    unsigned Port() const { return port; }
    // True when a connection waits in the listener's backlog.
    bool Reached() const;

private:
    bool socketsStarted;
    int fd = -1;
    unsigned port = 0;
};
