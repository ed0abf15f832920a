#pragma once

#include <mysql.h>

// Logs `mysql` in as the plain test server's administrator: over the server's own socket on
// Linux; over loopback TCP on Windows, which has no Unix socket (the Windows test run grants root
// at 127.0.0.1 too). False on failure, with the error on the handle.
bool AdminLogin(MYSQL* mysql, const char* password, unsigned long flags);
