#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

// One release offered by the update feed.
struct UpdateRelease {
    std::string version;  // dotted numbers, "1.2.0"
    std::string title;    // the item's title, may be empty
    std::string url;      // where the file is
    std::uint64_t length = 0;
    std::string sha256;   // 64 lower-case hexadecimal characters

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

// A feed that is not an update feed.
class UpdateFeedError : public std::runtime_error {
public:
    enum class Kind { notXML, notAFeed, noUsableRelease };

    UpdateFeedError(Kind kind, const std::string& detail);

    Kind kind;
};

// The release feed: an RSS 2.0 document whose items are releases, each with
// its version and SHA-256 in the namespace below and its file as the
// enclosure:
//
//   <rss version="2.0" xmlns:quendral="urn:app.quendral.mac:updates">
//     <channel>
//       <title>Quendral</title>
//       <item>
//         <title>Quendral 1.2.0</title>
//         <quendral:version>1.2.0</quendral:version>
//         <quendral:sha256>9f86d08188…</quendral:sha256>
//         <enclosure url="https://example.org/Quendral-1.2.0.tar.gz" length="5123456"
//                    type="application/octet-stream"/>
//       </item>
//     </channel>
//   </rss>
namespace UpdateFeed {

inline constexpr std::string_view namespaceURI = "urn:app.quendral.mac:updates";
// No release is this large; a length above it is a broken item.
inline constexpr std::uint64_t maxReleaseLength = std::uint64_t{2} << 30;

// The usable releases of a feed, in its order. Items that lack a version, a
// file, a positive length or a digest are passed over; a feed whose items
// are all of that kind, that is not RSS or not XML throws UpdateFeedError.
// A feed without items has no release.
std::vector<UpdateRelease> parse(std::string_view xml);

// The numbers of a version ("1.10.2" -> 1, 10, 2); nothing for anything but
// one to four dot-separated numbers.
std::optional<std::vector<std::uint32_t>> versionNumbers(std::string_view version);

// Negative, zero or positive as a is older than, the same as, or newer than
// b; missing trailing numbers count as 0 ("1.2" == "1.2.0"). Both must be
// versions.
int compareVersions(std::string_view a, std::string_view b);

// The newest of the releases; the first of equal ones.
std::optional<UpdateRelease> newest(const std::vector<UpdateRelease>& releases);

}  // namespace UpdateFeed

}  // namespace quendral
