#pragma once

struct st_mysql;
struct TlsPolicy;

// Options of every connection attempt that keep the password and the session from whoever sits
// on the network path: which authentication methods may run, and verified TLS when the site's
// policy requires it. Nothing here touches host, port, protocol or plugin folder. Part of the
// connection: only it calls this, on its own handle before connecting.
void ApplyConnectSecurity(st_mysql* handle, const TlsPolicy& policy);

// Once the login is over, connected or not: lets go of what ApplyConnectSecurity left with the
// handle that the library would not free itself. False when the library did not take it (it only
// allocates for it: out of memory).
[[nodiscard]] bool ReleaseConnectSecurity(st_mysql* handle);
