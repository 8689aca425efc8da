// Base64 (the RFC 4648 alphabet) of mail bodies, encoded words and the script functions. There is
// one way to write it; the readers differ in what they forgive of damaged text (junk, line breaks,
// missing or misplaced padding, short groups), so each one passes its rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvix {

struct TBase64Rules {
    // A character outside the alphabet (line breaks and blanks included): passed over, or read as
    // the digit 0.
    enum class Foreign { kSkipped, kZero };
    // "=": ends the data, or ends a group and the data goes on (pieces encoded one after another).
    enum class Padding { kEndsText, kEndsGroup };
    // A last group of two or three characters: gives its one or two bytes, or only when "=" ends it.
    enum class ShortGroup { kRead, kReadWhenPadded };

    Foreign foreign = Foreign::kSkipped;
    // Groups are four characters as they stand in the text, a foreign one read as zero, and a last
    // group of fewer is not read; "=" is padding in a group's last two places only, elsewhere a
    // foreign character. Otherwise groups are made of the alphabet's characters as they come.
    bool groups_as_written = false;
    Padding padding = Padding::kEndsText;
    ShortGroup short_group = ShortGroup::kRead;
    bool ends_at_zero_byte = false;  // the bytes end before the first zero byte
};

// The MIME reader's bodies: junk passed over, "=" ends the data, a short last group read.
inline constexpr TBase64Rules kBase64BodyRules{};
// The encoded words of the header decoders: as bodies, but a short last group only after "=",
// and the text ends at a zero byte.
inline constexpr TBase64Rules kBase64WordRules{.short_group = TBase64Rules::ShortGroup::kReadWhenPadded,
                                               .ends_at_zero_byte = true};
// The encoded words of the wide header decoder: whole groups as written, junk read as zero, the
// data ends at a padded group.
inline constexpr TBase64Rules kBase64WordGroupRules{.foreign = TBase64Rules::Foreign::kZero, .groups_as_written = true};
// The AI mailbox's bodies and words: junk passed over, each "=" closes its group and the data goes
// on, so pieces encoded one after another read whole.
inline constexpr TBase64Rules kBase64PiecesRules{.padding = TBase64Rules::Padding::kEndsGroup};
// The script functions: whole groups as written, junk read as zero, a padded group ends itself only.
inline constexpr TBase64Rules kBase64ScriptRules{
    .foreign = TBase64Rules::Foreign::kZero, .groups_as_written = true, .padding = TBase64Rules::Padding::kEndsGroup};

// On one line, padded with "=".
std::string EncodeBase64(std::string_view bytes);
// In lines of 76 characters, as MIME bodies carry it.
void AppendBase64(std::string_view bytes, std::vector<std::string>& lines);

std::string DecodeBase64(std::string_view text, const TBase64Rules& rules);

// One uuencoded line (a length character, then six bits a character), as the "U" encoded words
// of old mailers carry it; nothing for a character outside its alphabet.
std::string DecodeUuencodedLine(std::string_view text);

}  // namespace orvix
