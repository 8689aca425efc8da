// Texts for the tests of the UTF-8 readers: each odd sequence (overlong, broken, four-byte, stray
// bytes, one with a letter after its lead) at every offset of an eight-byte block, with text after
// it, beside plain two- and three-byte characters.
#pragma once

#include <string>
#include <vector>

namespace orvix::testing {

inline std::vector<std::string> TextsAroundOddUtf8() {
    const std::string kOdd[] = {"\xC5\x82",
                                "\xE2\x82\xAC",
                                "\xC1\x81",
                                "\xE0\x80\x80",
                                "\xE0\x81\x81",
                                "\xE0\x85\x82",
                                "\xE0\x9F\xBF",
                                "\xED\xA0\x80",
                                "\xF0\x9F\x98\x80",
                                "\xC5",
                                "\xE2\x82",
                                "\xC5"
                                "A",  // a lead byte before a letter
                                "\x80",
                                "\xBF\xBF",
                                "\xB1\xB1",
                                "\xFF",
                                "\xF8\x88\x80\x80\x80",
                                "\xE2\x28\xA1"};
    std::vector<std::string> texts;
    for (const std::string& odd : kOdd)
        for (size_t before = 0; before <= 9; ++before)
            for (const std::string& after : {std::string(), std::string("z"), std::string(9, 'q') + "\xC3\xB3"})
                texts.push_back(std::string(before, 'a') + odd + after);
    return texts;
}

}  // namespace orvix::testing
