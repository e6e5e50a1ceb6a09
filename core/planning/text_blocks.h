#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quendral {

// Room for many small texts in blocks that never move: a kept text stays
// where it is as more are kept, and the texts of a large tree lie side by
// side rather than in an allocation each. The blocks grow with the use,
// from 4 KiB to 1 MiB, so that small plans stay small.
class TextBlocks {
public:
    // Room for `size` bytes, after the room given before where it fits.
    char* take(std::size_t size) {
        if (size > free_) addBlock(size);
        char* room = next_;
        next_ += size;
        free_ -= size;
        return room;
    }

private:
    void addBlock(std::size_t size);

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t free_ = 0;
};

}  // namespace quendral
