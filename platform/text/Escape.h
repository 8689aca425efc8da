// Text made safe for the languages the service writes it into, and read back: XML and HTML
// entities and character references, JSON strings, JavaScript strings, the text of HTML script
// elements, RFC 5322 quoted strings. There is one writer a language; what a caller
// escapes, leaves out or spells otherwise (the apostrophe, control bytes, the slash, the case of
// hexadecimal digits, characters above ASCII) is a rule set it passes. The entity readers differ in
// the entities they know and in whether they read the text once or replace entity by entity.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/Hex.h"

namespace orvix {

// ---- XML and HTML ----

// "&", "<", ">" and the quote always become "&amp;", "&lt;", "&gt;" and "&quot;"; TAB and LF always
// stay as they are.
struct TXmlEscapeRules {
    // The apostrophe: as it stands, "&apos;", or "&#39;" (which HTML before version 5 knows too).
    enum class Apostrophe { kKept, kNamed, kNumbered };

    Apostrophe apostrophe = Apostrophe::kKept;
    // Control bytes other than TAB, LF (and CR as a reference) are left out: XML 1.0 has no place
    // for them, so a parser would refuse the document.
    bool controls_dropped = false;
    // CR as "&#13;": a parser turns a bare CR (and CR LF) into LF, a reference reads back as written.
    bool cr_as_reference = false;
};

// HtmlEscape: the apostrophe kept, every other byte as it stands.
inline constexpr TXmlEscapeRules kHtmlEscapeRules{};
// The script functions' XMLEscape and the business registry's request values: all five entities.
inline constexpr TXmlEscapeRules kXmlEscapeRules{.apostrophe = TXmlEscapeRules::Apostrophe::kNamed};
// The HTML builder's element content: the apostrophe as "&#39;".
inline constexpr TXmlEscapeRules kHtmlContentEscapeRules{.apostrophe = TXmlEscapeRules::Apostrophe::kNumbered};
// The metadata packet of a PDF/A file: the apostrophe kept, control bytes (CR too) left out.
inline constexpr TXmlEscapeRules kXmlMetadataEscapeRules{.controls_dropped = true};
// The XML files of the data export: all five entities, CR as a reference, other controls left out.
inline constexpr TXmlEscapeRules kXmlFileEscapeRules{
    .apostrophe = TXmlEscapeRules::Apostrophe::kNamed, .controls_dropped = true, .cr_as_reference = true};

// What the rules make of one byte: nullptr when it stands as it is, "" when it is left out, else
// its entity. For writers that escape on the way while they do other work with the bytes.
constexpr const char* XmlEscapeOf(char c, const TXmlEscapeRules& rules) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            switch (rules.apostrophe) {
                case TXmlEscapeRules::Apostrophe::kNamed:
                    return "&apos;";
                case TXmlEscapeRules::Apostrophe::kNumbered:
                    return "&#39;";
                case TXmlEscapeRules::Apostrophe::kKept:
                    break;
            }
            return nullptr;
        case '\t':
        case '\n':
            return nullptr;
        case '\r':
            if (rules.cr_as_reference) return "&#13;";
            [[fallthrough]];
        default:
            return rules.controls_dropped && static_cast<unsigned char>(c) < 0x20 ? "" : nullptr;
    }
}

void AppendXmlEscaped(std::string& out, std::string_view text, const TXmlEscapeRules& rules);
std::string XmlEscaped(std::string_view text, const TXmlEscapeRules& rules);
// The text with "&", "<", ">" and the quote as entities (kHtmlEscapeRules).
std::string HtmlEscape(std::string_view text);

// ---- Entities read back ----

struct TEntity {
    std::string_view entity;  // "&lt;"
    std::string_view text;    // "<"
};

struct TEntityRules {
    // kScan: one pass from the start; at each "&" the first entity of the list that stands there
    // is read, any other "&" stays. kEachInTurn: each entity in list order is replaced everywhere
    // in the text the one before left, so an entity left out can join the letters of another.
    enum class Order { kScan, kEachInTurn };

    std::span<const TEntity> entities;
    Order order = Order::kScan;
};

// The HTML of report memos: the four markup characters and the no-break space (Windows-1250).
inline constexpr TEntity kMemoEntities[] = {
    {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", "\xA0"}};
inline constexpr TEntityRules kMemoEntityRules{.entities = kMemoEntities};
// The business registry's replies carry their result document escaped inside an element, its
// ampersands escaped twice and its CRs as references, which go.
inline constexpr TEntity kRegistryReplyEntities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&#xD;", ""}, {"&amp;amp;", "&"}};
inline constexpr TEntityRules kRegistryReplyEntityRules{.entities = kRegistryReplyEntities,
                                                        .order = TEntityRules::Order::kEachInTurn};

// The entity of the rules that stands at `at`, or nullptr. For readers that read markup of their
// own around the entities.
const TEntity* EntityAt(std::string_view text, std::size_t at, const TEntityRules& rules);
std::string DecodeEntities(std::string_view text, const TEntityRules& rules);

// ---- JSON strings ----

// The quote and the backslash always get a backslash in front; BS, TAB, LF, FF and CR become \b,
// \t, \n, \f and \r, every other control character \u00XX. No quotes are written around the text.
struct TJsonEscapeRules {
    // Characters above 126: copied (8-bit text byte for byte, UTF-16 text as UTF-8, where a lone
    // surrogate, which has no UTF-8 form, is \uXXXX), or each as \u and its UTF-16 unit, 8-bit text
    // read as Windows-1250 (a byte the code page leaves undefined keeps its value). DEL counts.
    enum class NonAscii { kCopied, kEscaped };

    bool slash_escaped = false;  // "/" as "\/", so that "</" never ends a script element
    bool lower_case_hex = false;
    NonAscii non_ascii = NonAscii::kCopied;
};

// The text builder's appends and JsonEscape: "/" and bytes above 127 copied.
inline constexpr TJsonEscapeRules kJsonEscapeRules{};
// The JSON files of the data export: the same with lower-case digits.
inline constexpr TJsonEscapeRules kJsonFileEscapeRules{.lower_case_hex = true};
// The JSON model's writer, the schema texts and the AI client's request bodies: "/" escaped too.
inline constexpr TJsonEscapeRules kJsonWriterEscapeRules{.slash_escaped = true};
// The script functions' JSONEscapeString: pure ASCII out, "/" escaped.
inline constexpr TJsonEscapeRules kJsonAsciiEscapeRules{.slash_escaped = true,
                                                        .non_ascii = TJsonEscapeRules::NonAscii::kEscaped};

constexpr bool NeedsJsonEscape(unsigned char c, const TJsonEscapeRules& rules) {
    return c < 0x20 || c == '"' || c == '\\' || (c == '/' && rules.slash_escaped) ||
           (c > 126 && rules.non_ascii == TJsonEscapeRules::NonAscii::kEscaped);
}

// Writes the escape of one 8-bit character that needs one (at most six bytes) and returns its
// length.
std::size_t PutJsonEscape(char* out, unsigned char c, const TJsonEscapeRules& rules);

// The escaped text in pieces, plain runs whole: `put(std::string_view)` takes each in turn. For
// buffers of their own (the text builder); the others append to a string.
template <class Put>
void ForEachJsonPiece(std::string_view text, const TJsonEscapeRules& rules, Put&& put) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!NeedsJsonEscape(c, rules)) continue;
        if (i > run) put(text.substr(run, i - run));
        char escape[6];
        put(std::string_view(escape, PutJsonEscape(escape, c, rules)));
        run = i + 1;
    }
    if (run < text.size()) put(text.substr(run));
}

void AppendJsonEscaped(std::string& out, std::string_view text, const TJsonEscapeRules& rules);
std::string JsonEscaped(std::string_view text, const TJsonEscapeRules& rules);
// kJsonEscapeRules; a text that needs nothing comes back as it is.
std::string JsonEscape(std::string_view text);

// JsonEscape16.h writes UTF-16 text (the JSON model's) with the same rules.

// ---- JSON strings read back ----

// What a reader of 8-bit JSON string bodies does where callers differ. \" \\ \/ \b \f \n \r \t and
// \u with four hexadecimal digits always read as JSON has them, and \' as an apostrophe, as
// JavaScript has it; a backslash at the very end is dropped.
struct TJsonUnescapeRules {
    // The body ends at the first quote without a backslash (a string inside a longer text), or
    // the whole text is the body.
    bool ends_at_quote = false;
    // Any other escape ("\x"): its letter stands, or both characters go.
    bool unknown_letter_kept = false;
    // A "\u" without four digits: '?' stands for it (and up to four characters after it go), or
    // the text is refused.
    bool bad_unit_refused = false;
    // A unit Windows-1250 lacks becomes '?'; with this set, a unit from 0x80 to 0xFF whose byte
    // the code page leaves undefined keeps that byte.
    bool undefined_bytes_kept = false;
};

// The character a one-letter escape stands for: \" \\ \/ \b \f \n \r \t as JSON has them, \' as
// JavaScript has it; -1 for any other letter ("u" included). Every JSON string reader reads these.
constexpr int JsonEscapedCharacter(char letter) {
    switch (letter) {
        case '"':
        case '\\':
        case '/':
        case '\'':
            return letter;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return -1;
    }
}

// The UTF-16 unit of the four hexadecimal digits after "\u"; false when `digits` is anything else.
constexpr bool JsonUnitOf(std::string_view digits, char16_t& unit) {
    if (digits.size() != 4) return false;
    unsigned value = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    unit = static_cast<char16_t>(value);
    return true;
}

// The AI helpers' reader of strings in JSON texts.
inline constexpr TJsonUnescapeRules kJsonStringReadRules{.ends_at_quote = true, .unknown_letter_kept = true};
// The script function JSONUnescapeString.
inline constexpr TJsonUnescapeRules kJsonUnescapeRules{.bad_unit_refused = true, .undefined_bytes_kept = true};

// Reads the body from `index`, appending its characters to `out` as Windows-1250. The index ends
// after the closing quote (or at the end of the text). Refused (false): the index is just after
// the "u" of the bad escape, for the caller's message.
bool ReadJsonString(std::string_view text, std::size_t& index, const TJsonUnescapeRules& rules, std::string& out);

// ---- JavaScript strings ----

// UTF-8 text for a JavaScript string literal in either quotes: a backslash before the backslash
// and both quotes, CR and LF as \r and \n, the slash of "</" as "\/" (no "</script" can end the
// element), and the line and paragraph separators, which end a line in older script parsers, as
// \u2028 and \u2029.
std::string JsEscaped(std::string_view utf8);

// ---- Script elements ----

// Text put inside an HTML <script> element, guarded so that nothing in it ends the element early.
struct TScriptEndRules {
    // Every "</" becomes "<\/"; else only "</script" in any letter case does.
    bool every_closing_tag = false;
    // "</SCRIPT" becomes "<\/SCRIPT" as written; else "<\/script".
    bool letters_kept = false;
    // The "<" of "<!--" as "\u003c": a JSON text, whose strings read it back.
    bool comment_opening_escaped = false;
};

// The dashboard page's scripts and the query builder's page (which keeps the letters).
inline constexpr TScriptEndRules kScriptEndRules{};
inline constexpr TScriptEndRules kScriptEndLettersKeptRules{.letters_kept = true};
// The dashboard page's JSON data: besides "</", a "<!--" inside a string would switch the HTML
// parser into its escaped state, where a later "<script" hides the element's end.
inline constexpr TScriptEndRules kScriptJsonRules{.every_closing_tag = true, .comment_opening_escaped = true};

std::string ScriptEndEscaped(std::string_view text, const TScriptEndRules& rules);

// ---- HTML character references ----

// A character reference read the way browsers read real-world HTML: "&#" with decimal or "&#x"
// with hexadecimal digits (the semicolon optional; 128 to 159 name the Windows-1252 characters),
// or one of 169 names (HTML's Latin-1 set, the Polish letters, typographic marks) followed by a
// semicolon; amp, lt, gt, quot and nbsp are read without one too.
struct THtmlReference {
    std::size_t end = 0;      // the index after the reference; 0 when none stands there
    char32_t code_point = 0;  // 0 when the reference names no character (it is read and dropped)
};

// The reference whose "&" stands at `at` in UTF-16 text.
THtmlReference ReadHtmlReference(std::u16string_view text, std::size_t at);

// ---- Quoted strings ----

// The text between double quotes, nothing escaped: a file, a tool or a value named in a message.
inline std::string DoubleQuoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

// An RFC 5322 quoted string: the text between quotes, a backslash before each quote and backslash.
void AppendQuotedString(std::string& out, std::string_view text);

// ---- Text of another party shown to people ----

// What a server sent (a reply line, a fragment of an answer) as it may stand in an error text or a
// log: every control character but the tab and the line break (LF, and CR before LF), and DEL,
// becomes "\xNN", so that nothing a server sends reaches a terminal as an escape sequence, a bell or
// a carriage return that hides what stood before it.
std::string ControlCharactersEscaped(std::string_view text);

}  // namespace orvix
