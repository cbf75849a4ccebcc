/*
 * Grows the caller's string to twice its size or enough for the request, opens its whole capacity,
 * and re-points the writer.
 */
#include "reporter/delivery/disasm/line_text.h"

namespace rudevudid::delivery {

void LineText::Grow(std::size_t count) {
    std::size_t size = Size();
    out_.resize(std::max(out_.size() * 2, size + count));
    out_.resize(out_.capacity());
    begin_ = out_.data();
    cursor_ = begin_ + size;
    end_ = begin_ + out_.size();
}

}  // namespace rudevudid::delivery
