/*
 * Collects text in a string whose size is the capacity, while used_ marks where the real text
 * ends. Appends make room through Ensure, write at used_ and move it on. The JSON methods pass
 * their pieces to Append, so escapes grow the buffer in the same way. There is no lock, so threads
 * must not share a builder without one of their own.
 */
#include "service/helpers/TextBuilder.h"

#include <algorithm>
#include <cstring>

#include "platform/text/Escape.h"

namespace orvix {

namespace {

constexpr std::size_t kMinCapacity = 16;

}  // namespace

TAITextBuilder::TAITextBuilder(int initial_capacity)
    : buffer_(
          std::max<std::size_t>(initial_capacity > 0 ? static_cast<std::size_t>(initial_capacity) : 0, kMinCapacity),
          '\0') {}

void TAITextBuilder::Grow(std::size_t needed) {
    // After GetText on an empty builder the size is 0, and doubling 0 would never end; hence the
    // minimum. From 16, a need of 40 gives 64.
    std::size_t capacity = std::max(buffer_.size(), kMinCapacity);
    while (capacity < needed) capacity *= 2;
    buffer_.resize(capacity);
}

void TAITextBuilder::AppendBuffer(std::string_view text, int first_position, int count) {
    if (count < 1 || first_position < 1) return;
    std::size_t from = static_cast<std::size_t>(first_position - 1);
    // Position 3 and count 10 in "abcdef" give from = 2 and n = 4, so "cdef" is copied.
    if (from >= text.size()) return;
    // Never reads past the text, whatever count the caller passed.
    std::size_t n = std::min(static_cast<std::size_t>(count), text.size() - from);
    Ensure(n);
    std::memcpy(buffer_.data() + used_, text.data() + from, n);
    used_ += n;
}

void TAITextBuilder::Append(std::string_view text) {
    if (text.empty()) return;
    Ensure(text.size());
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void TAITextBuilder::AppendChar(char byte) {
    Ensure(1);
    buffer_[used_++] = byte;
}

void TAITextBuilder::AppendInt(int64_t value, int min_width) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    // Work on the unsigned magnitude so the most negative value needs no special case.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Digits come out last first and are written backwards below; the do loop still gives "0" for
    // zero.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The width counts digits without the sign: -7 with width 3 becomes "-007".
    int width = std::min(min_width, 20);
    if (value == INT64_MIN) width = 0;
    Ensure(static_cast<std::size_t>(1 + std::max(width, n)));
    if (negative) buffer_[used_++] = '-';
    for (int pad = n; pad < width; ++pad) buffer_[used_++] = '0';
    while (n > 0) buffer_[used_++] = digits[--n];
}

void TAITextBuilder::AppendJsonEscaped(std::string_view text) {
    // Room for the text as it is; each escape asks for its few extra bytes.
    Ensure(text.size());
    ForEachJsonPiece(text, kJsonEscapeRules, [this](std::string_view piece) { Append(piece); });
}

void TAITextBuilder::AppendJsonString(std::string_view text) {
    AppendChar('"');
    AppendJsonEscaped(text);
    AppendChar('"');
}

std::string TAITextBuilder::GetText() {
    // Capacity drops to the used length here, so the next append has to grow the buffer.
    buffer_.resize(used_);
    return buffer_;
}

}  // namespace orvix
