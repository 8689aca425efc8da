// Picture files are outside input: any bytes given to the BMP, PNG and JPEG decoders end in a
// bitmap or an EImageError, never a read or write outside what they hold, also when a stop comes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/image/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    if (size < 1) return 0;
    // The first byte: how many looks at the stop request pass before it says stop (0: never).
    const unsigned stop_after = data[0];
    unsigned looks = 0;
    const StopCheck stop = [&] { return stop_after != 0 && ++looks >= stop_after; };
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    for (int decoder = 0; decoder < 2; ++decoder) {
        looks = 0;
        try {
            const TBitmap picture = decoder == 0 ? DecodeBmp(file, 1 << 16, stop) : DecodePicture(file, 1 << 16, stop);
            if (picture.Width() <= 0 || picture.Height() <= 0 ||
                static_cast<size_t>(picture.Width()) * static_cast<size_t>(picture.Height()) > (1 << 16))
                std::abort();
        } catch (const EImageError& e) {
            if (e.Message().empty()) std::abort();  // a failure always says why
        }
    }
    return 0;
}
