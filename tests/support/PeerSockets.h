#pragma once

// The socket calls of the tests' wire peers, whose bodies differ between the systems. A socket is
// an int: Windows keeps its socket handles within 32 bits.

#include <QtGlobal>

#include <initializer_list>

// Winsock wants starting before the first socket and ending after the last; each peer holds one
// start of its own. Nothing to do on Linux.
bool StartSockets();
void EndSockets();

// A listener on `address` (an IPv4 loopback address in text) at `port`, or when it is 0 at a
// port the system picks, given back in `port`; -1 when none could be set up.
int ListenOn(const char* address, unsigned& port);
int AcceptOne(int listener);                            // -1 on failure
int ConnectLoopback(unsigned port);                     // to 127.0.0.1:`port`; -1 on failure
qint64 SendSome(int fd, const char* data, qint64 size); // never raises SIGPIPE
qint64 ReceiveSome(int fd, char* buffer, qint64 size);  // 0 once the peer has closed
void CloseSocket(int fd);
// Ends what `fd` sends (the peer reads the end of the stream) and keeps it open for reading.
void ShutDownSending(int fd);
// Makes closing `fd` reset the connection: it leaves no TIME_WAIT behind, which many short
// connections to one listener would otherwise pile up until a new one meets an old one's.
void ResetOnClose(int fd);

// A channel that wakes a peer's thread to stop: ends[0] reads, ends[1] writes.
bool OpenStopChannel(int ends[2]);
void RingStop(int writeEnd);

// Waits up to `timeoutMs` (-1: without end) until one of `fds` can be read, has been closed by
// its peer or failed; bit i of the answer stands for the i-th. 0 on a time-out or failure.
unsigned WaitReadable(std::initializer_list<int> fds, int timeoutMs = -1);
