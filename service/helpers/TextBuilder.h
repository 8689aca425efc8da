// TAITextBuilder: the growing 8-bit text buffer through which the AI client's tools, the database
// helpers, the data-view documentation and the dashboards build their JSON and HTML text by hand,
// with appends that escape JSON strings on the way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvix {

// A growing byte buffer: appends copy into preallocated space and the capacity doubles, so a
// long JSON or HTML text costs amortised constant time per byte.
class TAITextBuilder {
public:
    explicit TAITextBuilder(int initial_capacity = 16);

    // Copies count bytes of text from the 1-based position; nothing for a count below 1.
    void AppendBuffer(std::string_view text, int first_position, int count);
    void Append(std::string_view text);
    void AppendChar(char byte);
    // "-" for a negative value, zeros up to min_width digits (at most 20), then the digits.
    void AppendInt(int64_t value, int min_width = 0);
    void AppendJsonEscaped(std::string_view text);
    void AppendJsonString(std::string_view text);
    // Cuts the buffer to the used length and returns it; later appends grow it again.
    std::string GetText();

    std::size_t Length() const { return used_; }
    std::size_t Capacity() const { return buffer_.size(); }

private:
    void Grow(std::size_t needed);
    void Ensure(std::size_t extra) {
        if (used_ + extra > buffer_.size()) Grow(used_ + extra);
    }

    std::string buffer_;  // its length is the capacity
    std::size_t used_ = 0;
};

}  // namespace orvix
