#pragma once

// The connection's socket, beyond what the client library sets. Only the access layer uses these.
namespace SocketOptions {

// Keepalive probes and a bound on unacknowledged data, so that a peer that vanished without a
// word is noticed within about `deadSeconds` even while the client waits for nothing in
// particular. Best effort: a socket that refuses an option keeps the system's setting.
void BoundSilence(int socket, int idleSeconds, int intervalSeconds, int probes, int deadSeconds);

// Ends both directions at once: a call blocked on the socket in another thread returns. Closing
// the socket afterwards resets the connection.
void ShutDown(int socket);

} // namespace SocketOptions
