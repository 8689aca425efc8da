// A file embedded in the program at build time (cmake/EmbedAssets.cmake): its name and its bytes as an
// ordered list of chunks, concatenated without separators.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orvix {

struct EmbeddedAsset {
    std::string_view name;
    const std::string_view* chunks;
    std::size_t count;

    std::span<const std::string_view> Chunks() const { return {chunks, count}; }
    std::size_t Size() const {
        std::size_t size = 0;
        for (std::string_view chunk : Chunks()) size += chunk.size();
        return size;
    }
    void AppendTo(std::string& out) const {
        for (std::string_view chunk : Chunks()) out.append(chunk);
    }
    std::string Text() const {
        std::string out;
        out.reserve(Size());
        AppendTo(out);
        return out;
    }
};

// The files of a table joined in their order.
inline std::string JoinAssets(std::span<const EmbeddedAsset> assets) {
    std::size_t size = 0;
    for (const EmbeddedAsset& asset : assets) size += asset.Size();
    std::string out;
    out.reserve(size);
    for (const EmbeddedAsset& asset : assets) asset.AppendTo(out);
    return out;
}

namespace dashboards {
using ::orvix::EmbeddedAsset;
}

}  // namespace orvix
