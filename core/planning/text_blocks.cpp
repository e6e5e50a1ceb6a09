#include "core/planning/text_blocks.h"

#include <algorithm>

namespace quendral {

void TextBlocks::addBlock(std::size_t size) {
    std::size_t grown = std::size_t{4096} << std::min<std::size_t>(blocks_.size(), 8);
    std::size_t blockSize = std::max(grown, size);
    // Not zeroed: every byte is written before it is read.
    blocks_.push_back(std::unique_ptr<char[]>(new char[blockSize]));
    next_ = blocks_.back().get();
    free_ = blockSize;
}

}  // namespace quendral
