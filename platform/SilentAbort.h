#pragma once

#include <exception>

// Ends a user action without a message and without a log line.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Abbruch"; }
};
