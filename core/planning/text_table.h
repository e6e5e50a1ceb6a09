#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quendral {

using TextID = std::uint32_t;
inline constexpr TextID noText = std::numeric_limits<TextID>::max();

// The texts of one plan, each kept once in canonical (NFC) form, so that
// canonically equivalent texts share one id and compare as integers.
class TextTable {
public:
    TextTable();
    // Room for this many texts, so that large trees are entered without rehashing.
    void reserve(std::size_t count);

    TextID id(std::string_view text);
    // noText for an absent text.
    TextID idOrNone(const std::optional<std::string>& text) { return text ? id(*text) : noText; }
    // The id of a text already in canonical form.
    TextID idOfCanonical(std::string canonical);
    const std::string& text(TextID id) const { return *texts_[id]; }
    static constexpr TextID empty = 0;

    TextID titleKey(TextID title);

    // Whether a text of the table and a text from outside are canonically
    // equal; an absent text equals only noText.
    bool equals(TextID id, std::string_view text) const;
    bool equalsOrAbsent(TextID id, const std::optional<std::string>& text) const {
        return text ? id != noText && equals(id, *text) : id == noText;
    }

    // Stands for the key `first + separator + second` made by plain
    // concatenation: two such keys are equal exactly when their texts are,
    // also when a part holds the separator itself.
    std::uint64_t pairKey(TextID first, char separator, TextID second);
    // The same for a text already made: split at its first separator.
    std::uint64_t pairKey(std::string_view literal, char separator);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, TextID, Hash, std::equal_to<>> ids_;
    std::vector<const std::string*> texts_;
    std::vector<TextID> titleKeys_;  // by title id, filled on demand
};

}  // namespace quendral
