#include "platform/text/Escape.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Hex.h"
#include "platform/text/JsonEscape16.h"

namespace orvix {

// ---- XML and HTML ----

void AppendXmlEscaped(std::string& out, std::string_view text, const TXmlEscapeRules& rules) {
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        if (const char* entity = XmlEscapeOf(*p, rules)) {
            out.append(run, p);
            out += entity;
            run = p + 1;
        }
    }
    out.append(run, end);
}

std::string XmlEscaped(std::string_view text, const TXmlEscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendXmlEscaped(out, text, rules);
    return out;
}

std::string HtmlEscape(std::string_view text) { return XmlEscaped(text, kHtmlEscapeRules); }

// ---- Entities read back ----

const TEntity* EntityAt(std::string_view text, std::size_t at, const TEntityRules& rules) {
    for (const TEntity& entity : rules.entities)
        if (text.substr(at, entity.entity.size()) == entity.entity) return &entity;
    return nullptr;
}

namespace {

std::string ReplacedEverywhere(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out.append(with);
    }
    out.append(text, from);
    return out;
}

}  // namespace

std::string DecodeEntities(std::string_view text, const TEntityRules& rules) {
    if (rules.order == TEntityRules::Order::kEachInTurn) {
        std::string out(text);
        for (const TEntity& entity : rules.entities) out = ReplacedEverywhere(out, entity.entity, entity.text);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text, i, amp - i);
        if (const TEntity* entity = EntityAt(text, amp, rules)) {
            out += entity->text;
            i = amp + entity->entity.size();
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    if (i < text.size()) out.append(text, i);
    return out;
}

// ---- JSON strings ----

namespace {

// The UTF-16 unit a Windows-1250 byte stands for; the five bytes without a character keep their
// value (U+0081 ...), as the Windows conversion gives them.
char16_t Win1250Unit(unsigned char byte) {
    const char32_t cp = CodePointFromWin1250(byte);
    return static_cast<char16_t>(cp == 0 && byte != 0 ? byte : cp);
}

}  // namespace

std::size_t PutJsonEscape(char* out, unsigned char c, const TJsonEscapeRules& rules) {
    using namespace escape_detail;
    const char* digits = rules.lower_case_hex ? kHexDigitsLower : kHexDigits;
    if (c > 126) return static_cast<std::size_t>(PutUnitEscape(out, Win1250Unit(c), digits) - out);
    const char* codes = rules.slash_escaped ? kJsonSlashCodes.code : kJsonCodes.code;
    return static_cast<std::size_t>(PutAscii(out, c, codes, digits) - out);
}

void AppendJsonEscaped(std::string& out, std::string_view text, const TJsonEscapeRules& rules) {
    ForEachJsonPiece(text, rules, [&out](std::string_view piece) { out += piece; });
}

std::string JsonEscaped(std::string_view text, const TJsonEscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + 16);
    AppendJsonEscaped(out, text, rules);
    return out;
}

std::string JsonEscape(std::string_view text) {
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return NeedsJsonEscape(static_cast<unsigned char>(c), kJsonEscapeRules); }))
        return std::string(text);
    return JsonEscaped(text, kJsonEscapeRules);
}

// ---- JSON strings read back ----

bool ReadJsonString(std::string_view text, std::size_t& index, const TJsonUnescapeRules& rules, std::string& out) {
    std::size_t i = index;
    const std::size_t n = text.size();
    while (i < n) {
        // Plain runs go in whole: most strings have no escape at all.
        std::size_t run = i;
        while (run < n && text[run] != '\\' && !(rules.ends_at_quote && text[run] == '"')) ++run;
        out.append(text, i, run - i);
        i = run;
        if (i >= n || text[i] != '\\') break;  // the closing quote
        if (++i >= n) break;                   // a lone backslash at the end
        const char letter = text[i++];
        if (const int character = JsonEscapedCharacter(letter); character >= 0) {
            out += static_cast<char>(character);
        } else if (letter == 'u') {
            char16_t unit = 0;
            const bool valid = JsonUnitOf(text.substr(i, 4), unit);
            if (!valid && rules.bad_unit_refused) {
                index = i;
                return false;
            }
            i = std::min(i + 4, n);
            int byte = valid ? Win1250ByteOf(unit) : -1;
            if (byte < 0 && valid && rules.undefined_bytes_kept && unit >= 0x80 && unit <= 0xFF &&
                CodePointFromWin1250(static_cast<unsigned char>(unit)) == 0)
                byte = unit;
            out += byte >= 0 ? static_cast<char>(byte) : '?';
        } else if (rules.unknown_letter_kept) {
            out += letter;
        }
    }
    if (rules.ends_at_quote && i < n) ++i;  // the closing quote
    index = i;
    return true;
}

// ---- JavaScript strings ----

std::string JsEscaped(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '/':
                out += i > 0 && utf8[i - 1] == '<' ? "\\/" : "/";
                break;
            default:
                // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
                if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < utf8.size() &&
                    static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                     static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
                    out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    i += 2;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// ---- Script elements ----

std::string ScriptEndEscaped(std::string_view text, const TScriptEndRules& rules) {
    constexpr std::string_view kScript = "script";
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '<') {
            out += c;
        } else if (rules.comment_opening_escaped && text.substr(i, 4) == "<!--") {
            out += "\\u003c";
        } else if (i + 1 < text.size() && text[i + 1] == '/' &&
                   (rules.every_closing_tag || AsciiSameText(text.substr(i + 2, kScript.size()), kScript))) {
            out += "<\\/";
            ++i;
            if (!rules.every_closing_tag) {
                if (rules.letters_kept)
                    out.append(text, i + 1, kScript.size());
                else
                    out += kScript;
                i += kScript.size();
            }
        } else {
            out += c;
        }
    }
    return out;
}

// ---- HTML character references ----

namespace {

struct HtmlEntity {
    std::u16string_view name;
    char32_t code_point;
};

constexpr HtmlEntity kHtmlEntities[] = {
    {u"quot", 34},     {u"amp", 38},      {u"apos", 39},     {u"lt", 60},       {u"gt", 62},       {u"nbsp", 160},
    {u"iexcl", 161},   {u"cent", 162},    {u"pound", 163},   {u"curren", 164},  {u"yen", 165},     {u"brvbar", 166},
    {u"sect", 167},    {u"uml", 168},     {u"copy", 169},    {u"ordf", 170},    {u"laquo", 171},   {u"not", 172},
    {u"shy", 173},     {u"reg", 174},     {u"macr", 175},    {u"deg", 176},     {u"plusmn", 177},  {u"sup2", 178},
    {u"sup3", 179},    {u"acute", 180},   {u"micro", 181},   {u"para", 182},    {u"middot", 183},  {u"cedil", 184},
    {u"sup1", 185},    {u"ordm", 186},    {u"raquo", 187},   {u"frac14", 188},  {u"frac12", 189},  {u"frac34", 190},
    {u"iquest", 191},  {u"Agrave", 192},  {u"Aacute", 193},  {u"Acirc", 194},   {u"Atilde", 195},  {u"Auml", 196},
    {u"Aring", 197},   {u"AElig", 198},   {u"Ccedil", 199},  {u"Egrave", 200},  {u"Eacute", 201},  {u"Ecirc", 202},
    {u"Euml", 203},    {u"Igrave", 204},  {u"Iacute", 205},  {u"Icirc", 206},   {u"Iuml", 207},    {u"ETH", 208},
    {u"Ntilde", 209},  {u"Ograve", 210},  {u"Oacute", 211},  {u"Ocirc", 212},   {u"Otilde", 213},  {u"Ouml", 214},
    {u"times", 215},   {u"Oslash", 216},  {u"Ugrave", 217},  {u"Uacute", 218},  {u"Ucirc", 219},   {u"Uuml", 220},
    {u"Yacute", 221},  {u"THORN", 222},   {u"szlig", 223},   {u"agrave", 224},  {u"aacute", 225},  {u"acirc", 226},
    {u"atilde", 227},  {u"auml", 228},    {u"aring", 229},   {u"aelig", 230},   {u"ccedil", 231},  {u"egrave", 232},
    {u"eacute", 233},  {u"ecirc", 234},   {u"euml", 235},    {u"igrave", 236},  {u"iacute", 237},  {u"icirc", 238},
    {u"iuml", 239},    {u"eth", 240},     {u"ntilde", 241},  {u"ograve", 242},  {u"oacute", 243},  {u"ocirc", 244},
    {u"otilde", 245},  {u"ouml", 246},    {u"divide", 247},  {u"oslash", 248},  {u"ugrave", 249},  {u"uacute", 250},
    {u"ucirc", 251},   {u"uuml", 252},    {u"yacute", 253},  {u"thorn", 254},   {u"yuml", 255},    {u"Aogon", 260},
    {u"aogon", 261},   {u"Cacute", 262},  {u"cacute", 263},  {u"Ccaron", 268},  {u"ccaron", 269},  {u"Eogon", 280},
    {u"eogon", 281},   {u"Lstrok", 321},  {u"lstrok", 322},  {u"Nacute", 323},  {u"nacute", 324},  {u"OElig", 338},
    {u"oelig", 339},   {u"Sacute", 346},  {u"sacute", 347},  {u"Scaron", 352},  {u"scaron", 353},  {u"Yuml", 376},
    {u"Zacute", 377},  {u"zacute", 378},  {u"Zdot", 379},    {u"zdot", 380},    {u"Zcaron", 381},  {u"zcaron", 382},
    {u"fnof", 402},    {u"circ", 710},    {u"tilde", 732},   {u"ensp", 8194},   {u"emsp", 8195},   {u"thinsp", 8201},
    {u"zwnj", 8204},   {u"zwj", 8205},    {u"lrm", 8206},    {u"rlm", 8207},    {u"ndash", 8211},  {u"mdash", 8212},
    {u"lsquo", 8216},  {u"rsquo", 8217},  {u"sbquo", 8218},  {u"ldquo", 8220},  {u"rdquo", 8221},  {u"bdquo", 8222},
    {u"dagger", 8224}, {u"Dagger", 8225}, {u"bull", 8226},   {u"hellip", 8230}, {u"permil", 8240}, {u"prime", 8242},
    {u"Prime", 8243},  {u"lsaquo", 8249}, {u"rsaquo", 8250}, {u"oline", 8254},  {u"frasl", 8260},  {u"euro", 8364},
    {u"trade", 8482},  {u"larr", 8592},   {u"uarr", 8593},   {u"rarr", 8594},   {u"darr", 8595},   {u"harr", 8596},
    {u"minus", 8722},  {u"infin", 8734},  {u"asymp", 8776},  {u"ne", 8800},     {u"le", 8804},     {u"ge", 8805},
    {u"check", 10003},
};
static_assert(std::size(kHtmlEntities) == 169);

// Numeric references 128..159 name Windows-1252 characters in real-world HTML; 0 = unchanged.
constexpr char16_t kWin1252C1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

THtmlReference ReadHtmlReference(std::u16string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == u'#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
        if (hex) ++i;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i];
            const int digit = c > 0x7F          ? -1
                              : hex             ? HexDigitValue(static_cast<char>(c))
                              : IsAsciiDigit(c) ? c - u'0'
                                                : -1;
            if (digit < 0) break;
            if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            ++digits;
        }
        if (digits == 0) return {};
        if (i < text.size() && text[i] == u';') ++i;
        if (value >= 128 && value <= 159 && kWin1252C1[value - 128] != 0) value = kWin1252C1[value - 128];
        const bool character = value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        return {i, character ? value : 0};
    }
    std::size_t name_end = i;
    while (name_end < text.size() && name_end - i < 12 && IsAsciiAlphanumeric(text[name_end])) ++name_end;
    const std::u16string_view name = text.substr(i, name_end - i);
    const bool semicolon = name_end < text.size() && text[name_end] == u';';
    for (const HtmlEntity& entity : kHtmlEntities) {
        if (entity.name != name) continue;
        if (semicolon) return {name_end + 1, entity.code_point};
        if (name == u"amp" || name == u"lt" || name == u"gt" || name == u"quot" || name == u"nbsp")
            return {name_end, entity.code_point};
        break;
    }
    return {};
}

// ---- Quoted strings ----

void AppendQuotedString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

std::string ControlCharactersEscaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool shown = (byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\n' ||
                           (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (shown) {
            out.push_back(text[i]);
        } else {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

}  // namespace orvix
