#pragma once

#include <stdexcept>
#include <string>

// Every failure of the server or of the connection. The message is UTF-8.
class EMyError : public std::runtime_error {
public:
    EMyError(int errorCode, const std::string& message)
        : std::runtime_error(message), ErrorCode(errorCode) {}

    // The server's error number, or the client's (2003: the server could not be reached; 1045
    // also for a user name the client library cannot send as typed). 0: refused by this access
    // layer before anything was sent (text the connection's character set cannot hold, unknown
    // field or parameter, a closed query).
    int ErrorCode;
};
