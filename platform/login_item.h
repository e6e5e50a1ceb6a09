#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quendral {

// A failed registration or unregistration of the login item; what() is the
// sentence for the user.
class LoginItemError : public std::runtime_error {
public:
    enum class Kind { applicationNotFound, registerFailed, unregisterFailed };

    LoginItemError(Kind kind, std::filesystem::path file, int code);

    Kind kind;
    std::filesystem::path file;
    int code;  // errno, 0 when none applies
};

// Whether the application opens when the user logs in. Injected so that
// tests decide what the system answers.
class LoginItem {
public:
    enum class Status {
        notRegistered,     // does not open at login
        enabled,           // opens at login
        requiresApproval,  // registered, waiting for the user to allow it
        notFound,          // the application cannot be named to the system
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Both throw LoginItemError; after either, status() tells what holds.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

}  // namespace quendral
