#pragma once

#include <stdexcept>
#include <string>

// Every failure of the server or of the connection. The message is UTF-8.
class EMyError : public std::runtime_error {
public:
    EMyError(int errorCode, const std::string& message)
        : std::runtime_error(message), ErrorCode(errorCode) {}

    // The server's error number, or the client's (2003: the server could not be reached).
    int ErrorCode;
};
