/*
 * Builds LoginItemError's message. sentence() turns the kind, file and errno into the text handed
 * to std::runtime_error, so what() is the user-facing sentence.
 */
#include "platform/login_item.h"

#include <cstring>

namespace quendral {
namespace {

std::string sentence(LoginItemError::Kind kind, const std::filesystem::path& file, int code) {
    // A code of 0 adds nothing, giving for example "Quendral couldn't write /a/b."
    std::string reason = code != 0 ? std::string(": ") + std::strerror(code) : std::string();
    switch (kind) {
        case LoginItemError::Kind::applicationNotFound:
            // This kind ignores both the file and the code.
            return "Quendral can't tell where it is installed, so it can't open at login.";
        case LoginItemError::Kind::registerFailed:
            return "Quendral couldn't write " + file.string() + reason + ".";
        case LoginItemError::Kind::unregisterFailed:
            return "Quendral couldn't remove " + file.string() + reason + ".";
    }
    // Reached only for a value outside the listed kinds, which gives an empty message.
    return {};
}

}  // namespace

LoginItemError::LoginItemError(Kind kind, std::filesystem::path file, int code)
    : std::runtime_error(sentence(kind, file, code)), kind(kind), file(std::move(file)), code(code) {}

}  // namespace quendral
