/*
 * Turns a SyncReference into its raw text, "safari" or "profile:" plus the id, and back; JSON
 * carries the same string. Equality and hashing are defined on the kind and the id.
 */
#include "core/model/sync_reference.h"

#include "core/support/json_reader.h"
#include "core/support/json_writer.h"
#include "core/support/text_key.h"

namespace quendral {
namespace {

constexpr std::string_view safariRaw = "safari";
constexpr std::string_view profilePrefix = "profile:";

}  // namespace

std::optional<SyncReference> SyncReference::fromRawValue(std::string_view text) {
    if (text == safariRaw) return safari();
    // The prefix is case-sensitive, and "profile:" with nothing after it is refused; "profile:abc"
    // gives id "abc".
    if (!text.starts_with(profilePrefix) || text.size() <= profilePrefix.size()) return std::nullopt;
    return profile(std::string(text.substr(profilePrefix.size())));
}

std::string SyncReference::rawValue() const {
    if (kind_ == Kind::safari) return std::string(safariRaw);
    return std::string(profilePrefix) + id_;
}

std::optional<std::string> SyncReference::profileID() const {
    if (kind_ == Kind::safari) return std::nullopt;
    return id_;
}

bool operator==(const SyncReference& a, const SyncReference& b) {
    // Safari references have empty ids, so any two are equal; profile ids are compared
    // canonically, not byte for byte.
    return a.kind_ == b.kind_ && text::canonicallyEqual(a.id_, b.id_);
}

json::Ordered SyncReference::toJson() const { return rawValue(); }

SyncReference SyncReference::fromJson(const json::Value& value) {
    std::string raw = json::asString(value, "reference");
    auto reference = fromRawValue(raw);
    // A JSON string that is neither form fails, with the raw text quoted in the message.
    if (!reference) {
        throw json::JsonReadError(json::JsonReadError::Kind::invalidValue,
                                  "reference: not a reference: \"" + raw + "\"");
    }
    return *reference;
}

}  // namespace quendral

std::size_t std::hash<quendral::SyncReference>::operator()(
    const quendral::SyncReference& reference) const noexcept {
    // The raw value includes both kind and id, so it is what gets hashed.
    return quendral::CanonicalHash{}(reference.rawValue());
}
