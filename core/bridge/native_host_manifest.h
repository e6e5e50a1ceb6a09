#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"

namespace quendral {

// The file through which a browser finds a native-messaging host and the
// extensions allowed to start it.
struct NativeHostManifest {
    std::string name;
    std::string description;
    std::string path;  // absolute path of the host executable
    std::string type;
    std::vector<std::string> allowedOrigins;  // "allowed_origins"

    friend bool operator==(const NativeHostManifest&, const NativeHostManifest&) = default;

    // This system's manifest for the host executable at that path (made absolute).
    static NativeHostManifest quendral(const std::filesystem::path& hostExecutable);

    // All five keys required.
    static NativeHostManifest fromJson(const json::Value& value);
    json::Ordered toJson() const;
    // Pretty-printed, keys sorted, slashes as they are: the same bytes on every
    // run, so that an unchanged manifest is recognised.
    std::string encoded() const;
};

}  // namespace quendral
