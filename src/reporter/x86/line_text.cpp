/*
 * Makes room for `count` more characters, at least doubling capacity when it must reallocate, then
 * re-points begin_, cursor_ and end_ into the buffer.
 */
#include "reporter/x86/line_text.h"

namespace rudevudid::delivery {

void LineText::Grow(std::size_t count) {
    std::size_t size = Size();
    if (size + count > out_.capacity()) {
        out_.reserve(std::max(size + count, out_.capacity() * 2));
    }
    out_.resize(out_.capacity());
    begin_ = out_.data();
    cursor_ = begin_ + size;
    end_ = begin_ + out_.size();
}

}  // namespace rudevudid::delivery
