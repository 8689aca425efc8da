// RFC 2047 encoded words ("=?charset?encoding?text?=") in header fields: finding the next one and
// the bytes of its text, and writing text as words. The header decoders put words and the text
// between them together and apply the charsets themselves; what a word must look like and how its
// text is read are the rules each decoder passes.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/Base64.h"
#include "platform/text/QuotedPrintable.h"

namespace orvix {

struct TEncodedWordRules {
    // kStrict: "=?" charset "?" one encoding letter "?" text "?=", the letter one of `encodings`.
    // kLoose: "=?" charset "?" text "?=", the text starting with a letter and "?" when it names its
    // encoding, any letter but those of `encodings` (and none) reading as "Q"; a text that starts
    // with "=" (the first "?=" then comes too early) ends at the next "?=" after that.
    enum class Syntax { kStrict, kLoose };

    Syntax syntax = Syntax::kStrict;
    // The letters read: "B"/"b" Base64, "Q"/"q" quoted-printable, "U"/"u" one uuencoded line,
    // "8" the text as it stands.
    std::string_view encodings = "BbQq";
    // After an "=?" that starts no word, search on after it; else there are no more words.
    bool search_on = true;
    TBase64Rules base64;
    TQuotedPrintableRules q = kQuotedPrintableWordRules;
};

// The service's header decoder: loose words, Base64 and uuencoded text, any other
// letter "Q"; a broken word ends the search.
inline constexpr TEncodedWordRules kEncodedWordLooseRules{.syntax = TEncodedWordRules::Syntax::kLoose,
                                                          .encodings = "BbUu",
                                                          .search_on = false,
                                                          .base64 = kBase64WordRules,
                                                          .q = kQuotedPrintableWordRules};
// The wide header decoder, inside one blank-free run of the header: strict words, 8-bit text too;
// a broken word ends the run's search.
inline constexpr TEncodedWordRules kEncodedWordTokenRules{
    .encodings = "BbQq8", .search_on = false, .base64 = kBase64WordGroupRules, .q = kQuotedPrintableWordBlankRules};
// The AI mailbox: strict words, "B" and "Q" only, broken ones passed over.
inline constexpr TEncodedWordRules kEncodedWordForgivingRules{.base64 = kBase64PiecesRules,
                                                              .q = kQuotedPrintableForgivingWordRules};

struct TEncodedWord {
    std::size_t start = 0;     // of its "=?"
    std::size_t end = 0;       // after its "?="
    std::string_view charset;  // as written, a "*" language included
    char encoding = 0;         // the letter, 0 for a loose word without one
    std::string_view text;     // still encoded
};

// The first word at or after `from`; false when there is none (views into `header`).
bool FindEncodedWord(std::string_view header, std::size_t from, const TEncodedWordRules& rules, TEncodedWord& word);
// The bytes of the word's text; the charset is not applied.
std::string DecodeEncodedWordText(const TEncodedWord& word, const TEncodedWordRules& rules);

// Bytes in `charset` as "B" words of at most 75 characters, folded with CR LF and a blank. With
// `whole_utf8_characters` (a UTF-8 charset) no character is split between two words. The first
// word starts at `first_column` of its line (the header's name before it): it is made short
// enough for that line to stay within 76 characters, unless too little room is left for any
// word (the caller folds before it then).
std::string EncodeWords(std::string_view bytes, std::string_view charset, bool whole_utf8_characters,
                        std::size_t first_column = 0);

}  // namespace orvix
