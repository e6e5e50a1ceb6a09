/*
 * Builds, reads and encodes the native host manifest. quendral fills it in for this program, and
 * fromJson requires all five keys. encoded writes toJson with sorted keys, pretty printing and a
 * final newline, so an unchanged manifest always gives the same bytes for comparison.
 */
#include "core/bridge/native_host_manifest.h"

#include "core/model/bridge.h"

namespace quendral {

// lexically_normal drops "." and ".." parts. The only allowed origin is the extension's
// chrome-extension URL with a trailing slash.
NativeHostManifest NativeHostManifest::quendral(const std::filesystem::path& hostExecutable) {
    return NativeHostManifest{
        std::string(Bridge::nativeHostName),
        "Quendral bookmark sync",
        // Browsers on Linux start only a host named by an absolute path.
        std::filesystem::absolute(hostExecutable).lexically_normal().string(),
        "stdio",
        {"chrome-extension://" + std::string(Bridge::extensionID) + "/"},
    };
}

NativeHostManifest NativeHostManifest::fromJson(const json::Value& value) {
    json::expectObject(value, "native host manifest");
    NativeHostManifest manifest{json::requiredString(value, "name"), json::requiredString(value, "description"),
                                json::requiredString(value, "path"), json::requiredString(value, "type"), {}};
    // Each origin must be a string.
    for (const json::Value& origin : json::requiredArray(value, "allowed_origins")) {
        manifest.allowedOrigins.push_back(json::asString(origin, "allowed origin"));
    }
    return manifest;
}

json::Ordered NativeHostManifest::toJson() const {
    return json::Ordered{{"name", name},
                         {"description", description},
                         {"path", path},
                         {"type", type},
                         {"allowed_origins", allowedOrigins}};
}

std::string NativeHostManifest::encoded() const {
    return json::write(toJson(), {.sortedKeys = true, .pretty = true}) + "\n";
}

}  // namespace quendral
