// A text asset compiled into the program: its name and its chunks, joined without separators.
#pragma once

#include <string>
#include <string_view>

namespace orvix::dashboards {

struct EmbeddedAsset {
    std::string_view name;
    const std::string_view* chunks;
    int count;

    std::string Text() const {
        std::string text;
        size_t size = 0;
        for (int i = 0; i < count; ++i) size += chunks[i].size();
        text.reserve(size);
        for (int i = 0; i < count; ++i) text += chunks[i];
        return text;
    }
};

}  // namespace orvix::dashboards
