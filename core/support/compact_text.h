#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quendral {

// An immutable text in eight bytes, for texts kept by the hundred thousand
// (the remembered links): up to seven bytes inline, a longer one in a single
// block holding its length and bytes, shared by every copy. A std::string
// costs 32 bytes besides its block, and its copies each make their own.
class CompactText {
public:
    CompactText() noexcept;
    CompactText(std::string_view text);    // NOLINT: converting on purpose
    CompactText(const std::string& text);  // NOLINT
    CompactText(const char* text);         // NOLINT
    CompactText(const CompactText& other) noexcept;
    CompactText(CompactText&& other) noexcept;
    CompactText& operator=(const CompactText& other) noexcept;
    CompactText& operator=(CompactText&& other) noexcept;
    ~CompactText();

    std::string_view view() const noexcept;
    std::string str() const { return std::string(view()); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }

    // Asks for the bytes of a text held apart ahead of reading it, so that a
    // walk over many can wait for several at once; an inline text has none.
    // Two cache lines: a URL held apart mostly runs into the second.
    void prefetch() const noexcept {
        if (isInline()) return;
        __builtin_prefetch(reinterpret_cast<const void*>(word_));
        __builtin_prefetch(reinterpret_cast<const void*>(word_ + 64));
    }

    operator std::string_view() const noexcept { return view(); }  // NOLINT
    operator std::string() const { return str(); }  // NOLINT

    // Byte equality, as std::string's.
    friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.view() == b; }

private:
    struct Block;

    bool isInline() const noexcept { return (word_ & 1) != 0; }
    Block* block() const noexcept;
    void release() noexcept;

    // Inline: the lowest byte holds the length times two plus one, the next
    // seven the bytes (little-endian). Otherwise the address of the block.
    std::uintptr_t word_;
};

std::ostream& operator<<(std::ostream& out, const CompactText& text);

}  // namespace quendral
