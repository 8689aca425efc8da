#include "mail/PolishCharsets.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/EncodedWord.h"
#include "platform/text/Escape.h"
#include "platform/text/QuotedPrintable.h"
#include "service/helpers/Holidays.h"

namespace orvix {

namespace {

bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out.append(with);
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

struct Charset {
    std::string_view name;
    int code_page;
};

// Windows-1250, ISO-8859-2 and UTF-8 first, then the Windows code-page identifiers in their
// published order; for a name listed twice the first row wins.
constexpr Charset kCharsets[] = {
    {"WINDOWS-1250", 1250},
    {"ISO-8859-2", 28592},
    {"UTF-8", 65001},
    {"IBM037", 37},
    {"IBM437", 437},
    {"IBM500", 500},
    {"ASMO-708", 708},
    {"DOS-720", 720},
    {"IBM737", 737},
    {"IBM775", 775},
    {"IBM850", 850},
    {"IBM852", 852},
    {"IBM855", 855},
    {"IBM857", 857},
    {"IBM00858", 858},
    {"IBM860", 860},
    {"IBM861", 861},
    {"DOS-862", 862},
    {"IBM863", 863},
    {"IBM864", 864},
    {"IBM865", 865},
    {"CP866", 866},
    {"IBM869", 869},
    {"IBM870", 870},
    {"WINDOWS-874", 874},
    {"CP875", 875},
    {"SHIFT_JIS", 932},
    {"GB2312", 936},
    {"KS_C_5601-1987", 949},
    {"BIG5", 950},
    {"IBM1026", 1026},
    {"IBM01047", 1047},
    {"IBM01140", 1140},
    {"IBM01141", 1141},
    {"IBM01142", 1142},
    {"IBM01143", 1143},
    {"IBM01144", 1144},
    {"IBM01145", 1145},
    {"IBM01146", 1146},
    {"IBM01147", 1147},
    {"IBM01148", 1148},
    {"IBM01149", 1149},
    {"UTF-16", 1200},
    {"UNICODEFFFE", 1201},
    {"WINDOWS-1251", 1251},
    {"WINDOWS-1252", 1252},
    {"WINDOWS-1253", 1253},
    {"WINDOWS-1254", 1254},
    {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256},
    {"WINDOWS-1257", 1257},
    {"WINDOWS-1258", 1258},
    {"JOHAB", 1361},
    {"MACINTOSH", 10000},
    {"X-MAC-JAPANESE", 10001},
    {"X-MAC-CHINESETRAD", 10002},
    {"X-MAC-KOREAN", 10003},
    {"X-MAC-ARABIC", 10004},
    {"X-MAC-HEBREW", 10005},
    {"X-MAC-GREEK", 10006},
    {"X-MAC-CYRILLIC", 10007},
    {"X-MAC-CHINESESIMP", 10008},
    {"X-MAC-ROMANIAN", 10010},
    {"X-MAC-UKRAINIAN", 10017},
    {"X-MAC-THAI", 10021},
    {"X-MAC-CE", 10029},
    {"X-MAC-ICELANDIC", 10079},
    {"X-MAC-TURKISH", 10081},
    {"X-MAC-CROATIAN", 10082},
    {"UTF-32", 12000},
    {"UTF-32BE", 12001},
    {"X-CHINESE_CNS", 20000},
    {"X-CP20001", 20001},
    {"X_CHINESE-ETEN", 20002},
    {"X-CP20003", 20003},
    {"X-CP20004", 20004},
    {"X-CP20005", 20005},
    {"X-IA5", 20105},
    {"X-IA5-GERMAN", 20106},
    {"X-IA5-SWEDISH", 20107},
    {"X-IA5-NORWEGIAN", 20108},
    {"US-ASCII", 20127},
    {"X-CP20261", 20261},
    {"X-CP20269", 20269},
    {"IBM273", 20273},
    {"IBM277", 20277},
    {"IBM278", 20278},
    {"IBM280", 20280},
    {"IBM284", 20284},
    {"IBM285", 20285},
    {"IBM290", 20290},
    {"IBM297", 20297},
    {"IBM420", 20420},
    {"IBM423", 20423},
    {"IBM424", 20424},
    {"X-EBCDIC-KOREANEXTENDED", 20833},
    {"IBM-THAI", 20838},
    {"KOI8-R", 20866},
    {"IBM871", 20871},
    {"IBM880", 20880},
    {"IBM905", 20905},
    {"IBM00924", 20924},
    {"EUC-JP", 20932},
    {"X-CP20936", 20936},
    {"X-CP20949", 20949},
    {"CP1025", 21025},
    {"KOI8-U", 21866},
    {"ISO-8859-1", 28591},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
    {"X-EUROPA", 29001},
    {"ISO-8859-8-I", 38598},
    {"ISO-2022-JP", 50220},
    {"CSISO2022JP", 50221},
    {"ISO-2022-JP", 50222},
    {"ISO-2022-KR", 50225},
    {"X-CP50227", 50227},
    {"EUC-JP", 51932},
    {"EUC-CN", 51936},
    {"EUC-KR", 51949},
    {"HZ-GB-2312", 52936},
    {"GB18030", 54936},
    {"X-ISCII-DE", 57002},
    {"X-ISCII-BE", 57003},
    {"X-ISCII-TA", 57004},
    {"X-ISCII-TE", 57005},
    {"X-ISCII-AS", 57006},
    {"X-ISCII-OR", 57007},
    {"X-ISCII-KA", 57008},
    {"X-ISCII-MA", 57009},
    {"X-ISCII-GU", 57010},
    {"X-ISCII-PA", 57011},
    {"UTF-7", 65000},
};
static_assert(std::size(kCharsets) == 140);

// The letters the repairs and the ISO-8859-2 maps know, in the order the repair applies them.
constexpr std::string_view kPolishLetters = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż"_w;
// ä Ä ö Ö ü Ü ß and the euro sign.
constexpr std::string_view kOtherLetters = "äÄöÖüÜß€"_w;

// A letter's Windows-1250 byte and its UTF-8 form.
struct Letter {
    std::string utf8;
    char win1250;
};

std::vector<Letter> LettersOf(std::string_view letters) {
    std::vector<Letter> out;
    for (const char letter : letters) out.push_back({Win1250ToUtf8(std::string_view(&letter, 1)), letter});
    return out;
}

const std::vector<Letter>& PolishLetters() {
    static const std::vector<Letter> letters = LettersOf(kPolishLetters);
    return letters;
}

const std::vector<Letter>& OtherLetters() {
    static const std::vector<Letter> letters = LettersOf(kOtherLetters);
    return letters;
}

// Windows-1250 and ISO-8859-2 put six of the Polish letters (Ą Ś Ź ą ś ź) on other bytes. The
// maps move the Polish letters only: every other byte keeps its value, except the en dash, which
// ISO-8859-2 lacks and a hyphen stands for.
struct IsoLetterMaps {
    char to_iso[256];
    char from_iso[256];
};

const IsoLetterMaps& IsoLetters() {
    static const IsoLetterMaps maps = [] {
        IsoLetterMaps m{};
        for (int b = 0; b < 256; ++b) m.to_iso[b] = m.from_iso[b] = static_cast<char>(b);
        for (const char letter : kPolishLetters) {
            std::string iso;
            EncodeCodePage(Win1250ToWide(std::string_view(&letter, 1)), kCodePageIso88592, Unmappable::kReplace, iso);
            m.to_iso[static_cast<unsigned char>(letter)] = iso.at(0);
            m.from_iso[static_cast<unsigned char>(iso.at(0))] = letter;
        }
        m.to_iso[Win1250FromCodePoint(0x2013)] = '-';
        return m;
    }();
    return maps;
}

Utf8String BytesToUtf8(std::string_view bytes, int code_page) {
    WideString wide;
    if (!DecodeCodePage(bytes, code_page, wide)) DecodeCodePage(bytes, kCodePageIso88592, wide);
    return WideToUtf8(wide);
}

// A header starting "=_" and ending "_=" had its question marks turned into underscores.
std::string RestoreQuestionMarks(std::string_view header) {
    std::string out(header);
    if (out.size() >= 4 && out.compare(0, 2, "=_") == 0 && out.compare(out.size() - 2, 2, "_=") == 0)
        std::replace(out.begin(), out.end(), '_', '?');
    return out;
}

}  // namespace

std::string Cp1250ToIso88592(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = IsoLetters().to_iso[static_cast<unsigned char>(c)];
    return out;
}

std::string Iso88592ToCp1250(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = IsoLetters().from_iso[static_cast<unsigned char>(c)];
    return out;
}

int CodePageOfCharset(std::string_view name) {
    std::string key;
    for (char c : name)
        if (c != '\'' && c != '"' && c != ' ' && c != '\t' && c != '-') key.push_back(c);
    key = UpperCase(key);
    std::string_view trimmed = key;
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= ' ') trimmed.remove_suffix(1);
    if (trimmed.empty()) return -1;
    for (const auto& row : kCharsets) {
        std::string row_key;
        for (char c : row.name)
            if (c != '-') row_key.push_back(c);
        if (row_key == trimmed) return row.code_page;
    }
    return -1;
}

int DetectCharsetKind(std::string_view charset, std::string_view transfer_encoding, int& code_page) {
    std::string cs = UpperCase(charset);
    std::string te = UpperCase(transfer_encoding);
    code_page = CodePageOfCharset(charset);
    if (IsBlankText(cs)) return kCharsetOther;
    if (Contains(cs, "UTF-8")) return Contains(te, "8BIT") ? kCharsetUtf8EightBit : kCharsetUtf8SevenBit;
    if (Contains(cs, "ISO-8859-2")) return kCharsetIso88592;
    if (Contains(cs, "WINDOWS")) return kCharsetWindows;
    return kCharsetOther;
}

AnsiString ConvertByCharsetKind(std::string_view text, int kind) {
    switch (kind) {
        case kCharsetIso88592:
        case kCharsetOther:
            return Iso88592ToCp1250(text);
        case kCharsetUtf8SevenBit:
            return DecodeQuotedPrintablePolish(text);
        case kCharsetUtf8EightBit:
            return FixUtf8Polish(text, true);
        default:
            return std::string(text);
    }
}

Utf8String DecodeToUtf8(std::string_view text, int kind, int code_page) {
    switch (kind) {
        case kCharsetIso88592:
        case kCharsetOther:
            return BytesToUtf8(text, code_page > 0 ? code_page : kCodePageIso88592);
        case kCharsetUtf8SevenBit:
        case kCharsetUtf8EightBit:
            return std::string(text);
        default:
            return code_page > 0 ? BytesToUtf8(text, code_page) : std::string(text);
    }
}

AnsiString FixUtf8Polish(std::string_view text, bool underscores_to_blanks) {
    std::string out(text);
    for (const Letter& letter : PolishLetters()) ReplaceAll(out, letter.utf8, std::string_view(&letter.win1250, 1));
    if (underscores_to_blanks) std::replace(out.begin(), out.end(), '_', ' ');
    for (const Letter& letter : OtherLetters()) ReplaceAll(out, letter.utf8, std::string_view(&letter.win1250, 1));
    return out;
}

AnsiString DecodeQuotedPrintablePolish(std::string_view text) {
    std::string out(text);
    for (const Letter& letter : PolishLetters()) ReplaceAll(out, EscapeQuotedPrintable(letter.utf8), letter.utf8);
    ReplaceAll(out, " =\r\n", " ");
    for (const Letter& letter : OtherLetters()) {
        if (letter.utf8.size() != 2) continue;  // the euro sign has no such form here
        ReplaceAll(out, EscapeQuotedPrintable(letter.utf8), letter.utf8);
    }
    return FixUtf8Polish(out, true);
}

std::string DecodeQuotedPrintable(std::string_view text) {
    return DecodeQuotedPrintable(text, kQuotedPrintableBodyRules);
}

int EncodedWordCharsetKind(std::string_view header, int& code_page, std::string_view hint) {
    std::string h = UpperCase(header);
    code_page = -1;
    int kind = kCharsetOther;
    if (Contains(h, "=?WINDOWS-1250"))
        kind = kCharsetWindows;
    else if (Contains(h, "=?ISO-8859-2"))
        kind = kCharsetIso88592;
    else if (Contains(h, "=?UTF-8?B"))
        kind = kCharsetUtf8EightBit;
    else if (Contains(h, "=?UTF-8?Q"))
        kind = kCharsetUtf8SevenBit;
    if (kind == kCharsetOther && !hint.empty()) {
        std::string upper_hint = UpperCase(hint);
        for (const auto& row : kCharsets) {
            if (Contains(upper_hint, "=?" + std::string(row.name) + "?")) {
                code_page = row.code_page;
                break;
            }
        }
    }
    return kind;
}

std::string DecodeEncodedWords(std::string_view header) {
    std::size_t b = 0, e = header.size();
    while (b < e && (header[b] == ' ' || header[b] == '\t')) ++b;
    while (e > b && header[e - 1] == ' ') --e;
    std::string text(header.substr(b, e - b));
    constexpr auto npos = std::string::npos;
    std::size_t search_from = 0;
    std::size_t previous_word_end = npos;  // where the last decoded word's bytes end
    TEncodedWord word;
    while (FindEncodedWord(text, search_from, kEncodedWordLooseRules, word)) {
        const std::string decoded = DecodeEncodedWordText(word, kEncodedWordLooseRules);
        const std::size_t start = word.start;
        // Blanks between two encoded words are folding, not text; decoded bytes are never
        // searched again, so a decoded "=?" stays as it is.
        std::size_t replace_from = start;
        if (previous_word_end != npos && previous_word_end <= start &&
            IsBlankText(std::string_view(text).substr(previous_word_end, start - previous_word_end)))
            replace_from = previous_word_end;
        text.replace(replace_from, word.end - replace_from, decoded);
        search_from = replace_from + decoded.size();
        previous_word_end = search_from;
    }
    return text;
}

AnsiString DecodeMailHeader(std::string_view header) {
    if (IsBlankText(header)) return {};
    std::string h = RestoreQuestionMarks(header);
    std::string result;
    if (Contains(h, "=?")) {
        int code_page = -1;
        int kind = EncodedWordCharsetKind(h, code_page, {});
        result = DecodeEncodedWords(h);
        if (kind == kCharsetUtf8SevenBit) kind = kCharsetUtf8EightBit;
        if (kind == kCharsetIso88592 || kind == kCharsetUtf8EightBit) result = ConvertByCharsetKind(result, kind);
    } else {
        result = Iso88592ToCp1250(h);
    }
    std::replace(result.begin(), result.end(), '?', '_');
    return result;
}

Utf8String DecodeHeaderText(std::string_view header, std::string_view raw_header_hint) {
    if (IsBlankText(header)) return {};
    std::string h = RestoreQuestionMarks(header);
    int code_page = -1;
    int kind = EncodedWordCharsetKind(h, code_page, raw_header_hint);
    if (!Contains(h, "=?")) return Win1250ToUtf8(h);
    std::string decoded = DecodeEncodedWords(h);
    switch (kind) {
        case kCharsetOther:
            return code_page > 0 ? BytesToUtf8(decoded, code_page) : decoded;
        case kCharsetWindows:
            return Win1250ToUtf8(decoded);
        case kCharsetIso88592:
            return BytesToUtf8(decoded, kCodePageIso88592);
        default:
            return decoded;
    }
}

WideString DecodeHeaderWide(std::string_view header) {
    constexpr auto npos = std::string_view::npos;
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    WideString out;
    std::size_t plain_from = 0;  // start of the text not yet written
    std::size_t last_word_end = npos;
    std::size_t i = 0;
    while (i < header.size()) {
        while (i < header.size() && is_space(header[i])) ++i;
        std::size_t token_end = i;
        while (token_end < header.size() && !is_space(header[token_end])) ++token_end;
        // Words lie wholly inside one run of the header without blanks.
        const std::string_view token = header.substr(i, token_end - i);
        TEncodedWord word;
        for (std::size_t pos = 0; FindEncodedWord(token, pos, kEncodedWordTokenRules, word); pos = word.end) {
            const std::string bytes = DecodeEncodedWordText(word, kEncodedWordTokenRules);
            WideString text;
            int code_page = CodePageOfCharset(word.charset.substr(0, word.charset.find('*')));
            if (code_page < 0 || !DecodeCodePage(bytes, code_page, text)) {
                text.clear();  // an unknown charset: one character per byte
                for (char c : bytes) text.push_back(static_cast<unsigned char>(c));
            }
            const std::size_t word_start = i + word.start;
            // Only blanks between two encoded words: they are folding and vanish.
            bool adjacent = last_word_end != npos &&
                            std::all_of(header.begin() + static_cast<std::ptrdiff_t>(last_word_end),
                                        header.begin() + static_cast<std::ptrdiff_t>(word_start), is_space);
            if (!adjacent) out += Win1250ToWide(header.substr(plain_from, word_start - plain_from));
            out += text;
            plain_from = last_word_end = i + word.end;
        }
        i = token_end;
    }
    out += Win1250ToWide(header.substr(plain_from));
    return out;
}

std::string GetHtmlCharset(std::string_view html, std::string_view default_charset) {
    std::string packed;
    for (char c : html.substr(0, 1000)) {
        if (c == '\t' || c == ' ' || c == '\'' || c == '"' || c == '\r' || c == '\n') continue;
        packed.push_back(AsciiLower(c));
    }
    constexpr std::string_view kHttpEquiv = "<metahttp-equiv=content-typecontent=text/html;charset=";
    constexpr std::string_view kMetaCharset = "<metacharset=";
    std::size_t at = packed.find(kHttpEquiv);
    std::size_t marker = kHttpEquiv.size();
    if (at == std::string::npos) {
        at = packed.find(kMetaCharset);
        marker = kMetaCharset.size();
    }
    if (at == std::string::npos) return std::string(default_charset);
    std::string name = packed.substr(at + marker, 30);
    std::size_t gt = name.find('>');
    if (gt == std::string::npos) return {};
    name.resize(gt);
    if (std::size_t slash = name.find('/'); slash != std::string::npos) name.resize(slash);
    return name;
}

namespace {

bool IsAtomChar(unsigned char c) {
    if (c < 0x21 || c == 0x7F) return false;
    if (std::strchr("\"()<>@,;:\\/.[]", c) != nullptr) return false;
    // Polish letters of Windows-1250 are not allowed unquoted.
    static constexpr unsigned char kPolish[] = {0x8C, 0x8F, 0x9C, 0x9F, 0xA3, 0xA5, 0xAF, 0xB3, 0xB9,
                                                0xBF, 0xC6, 0xCA, 0xD1, 0xD3, 0xE6, 0xEA, 0xF1, 0xF3};
    return std::find(std::begin(kPolish), std::end(kPolish), c) == std::end(kPolish);
}

bool IsLabelChar(unsigned char c) { return IsAsciiAlphanumeric(c); }

}  // namespace

bool IsValidEmail(std::string_view text) {
    if (text.empty() || Contains(text, "..") || Contains(text, "@.")) return false;
    int state = 0;
    int labels = 1;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // No control character anywhere, not even quoted: an address must not carry a line break
        // into a header or an SMTP command.
        if (c < 0x20 || c == 0x7F) return false;
        switch (state) {
            case 0:
                if (IsAtomChar(c))
                    state = 1;
                else if (c == '"')
                    state = 2;
                else
                    return false;
                break;
            case 1:
                if (c == '@')
                    state = 6;
                else if (c == '.')
                    state = 5;
                else if (IsAtomChar(c))
                    state = 1;
                else
                    return false;
                break;
            case 2:
                if (c == '\\')
                    state = 3;
                else if (c == '"')
                    state = 4;
                break;
            case 3:
                state = 2;
                break;
            case 4:
                if (c == '@')
                    state = 6;
                else if (c == '.')
                    state = 5;
                else
                    return false;
                break;
            case 5:
                if (c == '@')
                    state = 6;
                else if (IsAtomChar(c))
                    state = 1;
                else if (c == '"')
                    state = 2;
                else
                    return false;
                break;
            case 6:
                if (c == '.' || IsLabelChar(c))
                    state = 7;
                else
                    return false;
                break;
            case 7:
                if (c == '.') {
                    state = 6;
                    ++labels;
                } else if (c == '-') {
                    state = 8;
                } else if (!IsLabelChar(c)) {
                    return false;
                }
                break;
            case 8:
                if (c == '.' || IsLabelChar(c))
                    state = 7;
                else if (c != '-')
                    return false;
                break;
            default:
                return false;
        }
    }
    return state == 7 && labels >= 2;
}

int TypeOfDay(TDateTime date) {
    int day = DayOfWeek(date);
    if (!HolidayName(date).empty() || day == 1) return 3;
    return day == 7 ? 1 : 0;
}

std::string WithoutControls(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
    return out;
}

namespace {

bool IsPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

}  // namespace

std::string EncodeHeaderValue(std::string_view value, std::string_view charset, std::size_t first_column) {
    std::string clean = WithoutControls(value);
    // Plain text that could be read as an encoded word is encoded too.
    if (IsPlainAscii(clean) && !Contains(clean, "=?")) return clean;
    return EncodeWords(clean, charset, CodePageOfCharset(charset) == kCodePageUtf8, first_column);
}

std::string EncodeDisplayName(std::string_view name, std::string_view charset, std::size_t first_column) {
    std::string clean = WithoutControls(name);
    if (!IsPlainAscii(clean) || Contains(clean, "=?"))
        return EncodeWords(clean, charset, CodePageOfCharset(charset) == kCodePageUtf8, first_column);
    std::string out;
    AppendQuotedString(out, clean);
    return out;
}

}  // namespace orvix
