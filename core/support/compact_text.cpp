#include "core/support/compact_text.h"

#include <bit>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace quendral {

static_assert(std::endian::native == std::endian::little, "inline texts sit in the upper bytes of the word");
static_assert(sizeof(std::uintptr_t) == 8);

namespace {
constexpr std::size_t inlineCapacity = 7;
}

struct CompactText::Block {
    std::atomic<std::uint32_t> holders;
    std::uint32_t size;

    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
};

CompactText::CompactText() noexcept : word_(1) {}

CompactText::CompactText(std::string_view text) {
    if (text.size() <= inlineCapacity) {
        word_ = (text.size() << 1) | 1;
        if (!text.empty()) std::memcpy(reinterpret_cast<char*>(&word_) + 1, text.data(), text.size());
        return;
    }
    if (text.size() > UINT32_MAX) throw std::length_error("text too long");
    void* memory = ::operator new(sizeof(Block) + text.size());
    Block* made = new (memory) Block{{1}, static_cast<std::uint32_t>(text.size())};
    std::memcpy(made->bytes(), text.data(), text.size());
    word_ = reinterpret_cast<std::uintptr_t>(made);
}

CompactText::CompactText(const std::string& text) : CompactText(std::string_view(text)) {}

CompactText::CompactText(const char* text) : CompactText(std::string_view(text)) {}

CompactText::CompactText(const CompactText& other) noexcept : word_(other.word_) {
    if (!isInline()) block()->holders.fetch_add(1, std::memory_order_relaxed);
}

CompactText::CompactText(CompactText&& other) noexcept : word_(std::exchange(other.word_, 1)) {}

CompactText& CompactText::operator=(const CompactText& other) noexcept {
    if (this != &other) {
        CompactText copy(other);
        std::swap(word_, copy.word_);
    }
    return *this;
}

CompactText& CompactText::operator=(CompactText&& other) noexcept {
    if (this != &other) {
        release();
        word_ = std::exchange(other.word_, 1);
    }
    return *this;
}

CompactText::~CompactText() { release(); }

CompactText::Block* CompactText::block() const noexcept {
    return reinterpret_cast<Block*>(word_);
}

void CompactText::release() noexcept {
    if (isInline()) return;
    Block* held = block();
    if (held->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        held->~Block();
        ::operator delete(held);
    }
    word_ = 1;
}

std::string_view CompactText::view() const noexcept {
    if (isInline()) return {reinterpret_cast<const char*>(&word_) + 1, (word_ & 0xFF) >> 1};
    Block* held = block();
    return {held->bytes(), held->size};
}

std::ostream& operator<<(std::ostream& out, const CompactText& text) {
    return out << text.view();
}

}  // namespace quendral
