// Text, number and conversion functions of the library: addresses, salutations, phone lines,
// plural forms, numbers in words, splitting, code pages, lenient number reading, bits, colours
// and comma texts. Pure functions over their arguments; the service core does the real work.

#include <memory>
#include <string>

#include "platform/image/Bitmap.h"
#include "platform/regex/RegExpr.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "service/config/StaleSQLU.h"
#include "service/config/StoredPassword.h"
#include "service/helpers/ContactCleanup.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/NumberWords.h"
#include "service/helpers/StringLists.h"
#include "service/helpers/Tokens.h"
#include "service/helpers/WebCodecs.h"

namespace orvix::printouts {

namespace {

using Args = FuncArgs;
using orvix::Variant;

// ---- texts ----

AnsiString FormatAdres(const Args& a) {
    // The street takes the house number after a blank and the flat after a slash, so "Polna", "5"
    // and "3" give "Polna 5/3". Without a house number the flat follows a blank instead: "Polna
    // 3".
    AnsiString out = Trim(ArgText(a[0]));
    const AnsiString house = Trim(ArgText(a[1]));
    const AnsiString flat = Trim(ArgText(a[2]));
    if (!house.empty()) out += " " + house;
    if (!flat.empty()) out += (house.empty() ? " " : "/") + flat;
    const AnsiString postcode = ArgText(a[3]), city = ArgText(a[4]), separator = ArgText(a[7]);
    // Postcode and city count as one part, and one of them is enough to bring it in. The separator
    // from a[7] is added together with the part it introduces, so a blank part leaves no doubled
    // separator behind.
    if (!Trim(postcode + " " + city).empty()) out = Trim(out + separator + postcode + " " + city);
    // The two further parts follow the same rule, each one skipped with its separator when it is
    // blank.
    for (size_t i : {size_t{5}, size_t{6}}) {
        const AnsiString part = ArgText(a[i]);
        if (!Trim(part).empty()) out = Trim(out + separator + part);
    }
    return out;
}

// Rows: case 0 and 1; columns: man (1), woman (0), other.
AnsiString Salutation(const char* const (&table)[2][3], int sex, int grammatical_case) {
    // The tables have two rows, so the case is checked before it is used as an index; another
    // number gives an empty text and no error.
    if (grammatical_case < 0 || grammatical_case > 1) return {};
    // Sex 1 picks column 0 and sex 0 picks column 1, the reverse of the numbers themselves. A
    // value outside these two falls into the third column, so the index stays within the table.
    const int column = sex == 1 ? 0 : sex == 0 ? 1 : 2;
    return table[grammatical_case][column];
}

// The last cell is empty on purpose of the lookup: for case 1 with a sex other than 0 or 1 the
// function returns an empty text, where case 0 still gives "Pan/Pani".
const char* const kZwrot[2][3] = {{"Szanowny Pan", "Szanowna Pani", "Pan/Pani"},
                                  {"Szanowny Panie", "Szanowna Pani", ""}};
// Row 1 is not the same grammatical form as in kZwrot: there it is the form of address ("Panie"),
// here the form after a verb or preposition ("Pana"). The case number therefore has a meaning only
// together with its table.
const char* const kPanPani[2][3] = {{"Pan", "Pani", "Pan/Pani"}, {"Pana", "Pani", "Pana/Pani"}};

// '?' cannot stand for a character that failed in any code page we convert, so a decoding
// that adds question marks lost something.
size_t QuestionMarks(std::u16string_view text) {
    size_t n = 0;
    for (char16_t ch : text) n += ch == u'?';
    return n;
}

// Converts by way of UTF-16 and answers whether nothing was lost on either side. The target is
// filled on failure as well, so a caller has to look at the result and not at whether the text is
// empty.
bool ConvertCodePage(int from, int to, const std::string& source, std::string& target) {
    if (source.empty()) {
        target.clear();
        return true;
    }
    WideString wide;
    bool ok = DecodeCodePage(source, from, wide);
    if (ok) {
        // Question marks already in the source are legitimate, so the counts before and after
        // decoding are compared: "a?b" has one and must still have one. UTF-8 input is validated
        // directly instead of being counted.
        size_t marks = 0;
        for (char ch : source) marks += ch == '?';
        ok = from == kCodePageUtf8 ? IsValidUtf8(source) : QuestionMarks(wide) == marks;
    }
    // Encoding twice shows whether the target page lacks a character: replacing leaves something
    // in its place, dropping leaves nothing, so the lengths differ. An "aż" sent to a page without
    // "ż" gives "a?" and "a", two bytes against one, and the conversion fails.
    std::string replaced, dropped;
    ok = ok && EncodeCodePage(wide, to, Unmappable::kReplace, replaced) &&
         EncodeCodePage(wide, to, Unmappable::kDrop, dropped) && replaced.size() == dropped.size();
    // On failure the target has one question mark for each source byte, not for each character, so
    // a two-byte UTF-8 letter counts twice.
    target = ok ? replaced : std::string(source.size(), '?');
    return ok;
}

// Comma and dot both become the current decimal separator, so "2,5" and "2.5" read alike under
// either setting. A dot or comma for thousands is not understood: "1.234,5" ends up with two
// separators and returns the default.
double StrToFloatLenient(const AnsiString& text, double def) {
    const char separator = FormatSettings().DecimalSeparator;
    AnsiString s = Trim(StringReplace(text, ",", std::string(1, separator), rfReplaceAll));
    s = StringReplace(s, ".", std::string(1, separator), rfReplaceAll);
    // Blanks and the non-breaking space (0xA0 in Windows-1250) are dropped wherever they stand, so
    // grouped digits such as "1 234,5" read as 1234.5.
    AnsiString digits;
    for (char ch : s)
        if (ch != ' ' && ch != '\xA0') digits += ch;
    double value = 0;
    return TryStrToFloat(digits, value) ? value : def;
}

// Filters a typed key in place: the argument itself is rewritten and there is no result. A key
// that is refused becomes the character zero, the usual way in VCL key events to swallow it, and a
// value that is not a string is left alone.
void KeyPress(Variant& key, std::string_view allowed) {
    if (!key.IsString()) return;
    const AnsiString text = key.AsString();
    char ch = text.empty() ? '\0' : text[0];
    // Backspace has to pass, or the user could not delete in the field. Zero is excluded before
    // the search, so an empty key is never looked up among the allowed characters.
    const bool kept =
        ch == '\b' || (ch >= '0' && ch <= '9') || (ch != '\0' && allowed.find(ch) != std::string_view::npos);
    key = std::string(1, kept ? ch : '\0');
}

int32_t Channel(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// Adds delta to each colour channel, negative values darkening. Each sum is held within 0 to 255,
// so no channel spills into its neighbour: 0x0010F0 with delta 32 gives red 255, green 0x30 and
// blue 0x20, that is 0x2030FF.
int32_t Jasnosc(int32_t color, int32_t delta) {
    // A system colour is turned into its real RGB value first, because its number holds no
    // channels to add to. This happens for delta 0 too, so the result may differ from the argument
    // even then.
    const uint32_t rgb = ColorToRGB(color);
    if (delta == 0) return static_cast<int32_t>(rgb);
    const int32_t r = Channel(static_cast<int32_t>(rgb & 0xFF) + delta);
    const int32_t g = Channel(static_cast<int32_t>((rgb >> 8) & 0xFF) + delta);
    const int32_t b = Channel(static_cast<int32_t>((rgb >> 16) & 0xFF) + delta);
    return r | (g << 8) | (b << 16);
}

// The comma-text items, split as TStringList.CommaText reads them.
TStringList CommaItems(const AnsiString& text) {
    TStringList list;
    list.SetCommaText(text);
    return list;
}

// The result is all or nothing: "1,2,3" gives an array of three integers, while one item that is
// not an integer, as in "1,x,3", makes the whole result Null. Scripts have to test for Null before
// asking for bounds.
Variant VarArrayFromCommaText(const AnsiString& text) {
    if (Trim(text).empty()) return Variant::Null();
    const TStringList items = CommaItems(text);
    if (items.Count() == 0) return Variant::Null();
    std::vector<Variant> values;
    for (int i = 0; i < items.Count(); ++i) {
        int32_t value = 0;
        if (!TryStrToInt(items[i], value)) return Variant::Null();
        values.emplace_back(value);
    }
    return Variant::ArrayOf(std::move(values));
}

// Dimensions count from 1, and a value that is not an array or a dimension out of range raises
// EVariantError. For two rows of three items the high bound is 1 in dimension 1 and 2 in dimension
// 2.
int32_t ArrayBound(const Variant& v, int dimension, bool high) {
    if (!v.IsArray() || dimension < 1 || dimension > v.ArrayDimCount()) throw EVariantError("Invalid argument");
    // Dimension n is the length of the arrays n - 1 levels down (the rows are of one length).
    const Variant* level = &v;
    // Goes down through the first element of each level. An empty level has no first element, so
    // the pointer becomes null and the loop ends there.
    for (int d = 1; d < dimension && level; ++d) level = level->ArrayCount() > 0 ? &(*level)[0] : nullptr;
    const int count = level && level->IsArray() ? level->ArrayCount() : 0;
    // An empty dimension has the bounds 0 and -1, so a script loop from low to high does not run
    // at all.
    return high ? count - 1 : 0;
}

// Compares whole items without regard to case, so "ab" is found in "AB,cd" but not in "abc,cd". A
// blank value is never found, even when the list holds an empty item.
bool ValueExistsInCommaText(const AnsiString& text, const AnsiString& value) {
    if (Trim(text).empty() || Trim(value).empty()) return false;
    const TStringList items = CommaItems(text);
    for (int i = 0; i < items.Count(); ++i)
        if (AnsiSameText(items[i], value)) return true;
    return false;
}

// Red is the lowest byte: RGB(1, 2, 3) is 1 + 512 + 196608 = 197121. The sum is made in unsigned
// arithmetic, where a large argument wraps instead of overflowing a signed integer.
int32_t RGB(int32_t red, int32_t green, int32_t blue) {
    return static_cast<int32_t>(static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u +
                                static_cast<uint32_t>(blue) * 65536u);
}

// HTML writes red first while the colour number keeps it in the lowest byte, so the bytes are
// taken from low to high: 0x0000FF becomes "#FF0000".
AnsiString ColorToHTML(int32_t color) {
    const uint32_t rgb = ColorToRGB(color);
    return "#" + IntToHex(static_cast<int32_t>(rgb & 0xFF), 2) + IntToHex(static_cast<int32_t>((rgb >> 8) & 0xFF), 2) +
           IntToHex(static_cast<int32_t>((rgb >> 16) & 0xFF), 2);
}

// Each row pairs a script name with a body that reads its arguments from a and puts the result in
// r. The arguments are a mutable reference, and rows that assign to a[i], such as FetchStr,
// Convert or the key filters, hand a second value back to the script that way.
const NamedFunc kText[] = {
    {"FormatAdres", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = FormatAdres(a); }},
    {"FormatZwrotGrzecznosciowy", [](TReportHelper&, script::Engine&, Args& a,
                                     Variant& r) { r = Salutation(kZwrot, a[0].AsInteger(), a[1].AsInteger()); }},
    {"FormatPanPani", [](TReportHelper&, script::Engine&, Args& a,
                         Variant& r) { r = Salutation(kPanPani, a[0].AsInteger(), a[1].AsInteger()); }},
    {"FormatTelefon",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         r = FormatPhoneLine(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), ArgText(a[3]), ArgText(a[4]), ArgText(a[5]));
     }},
    {"ConcatString", [](TReportHelper&, script::Engine&, Args& a,
                        Variant& r) { r = JoinNonEmpty(ArgText(a[0]), ArgText(a[1]), ArgText(a[2])); }},
    {"QuoteStringIfNotEmpty",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The text between the two affixes is tested trimmed but inserted as it came, so its own
         // blanks survive; a blank text suppresses the affixes too.
         r = Trim(ArgText(a[1])).empty() ? AnsiString() : ArgText(a[0]) + ArgText(a[1]) + ArgText(a[2]);
     }},
    {"Odmien",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         r = PluralForm(a[0].AsInteger(), ArgText(a[1]), ArgText(a[2]), ArgText(a[3]), a[4].AsBoolean());
     }},
    {"StrReplace",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         r = StringReplace(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), rfReplaceAll | rfIgnoreCase);
     }},
    {"FetchStr",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The helper works on a local copy, which is then written back to the argument, so a
         // script can call again with the same variable to go on through the text.
         AnsiString rest = ArgText(a[0]);
         r = ExtractToken(rest, ArgText(a[1]));
         a[0] = rest;
     }},
    {"FetchWords",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         AnsiString rest = ArgText(a[0]);
         r = TakeChunk(rest, a[1].AsInteger(), ArgText(a[2]));
         a[0] = rest;
     }},
    {"RozmiarStr", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = FormatByteSize(a[0].AsDouble()); }},
    {"UproscNumerGSM",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         AnsiString number = ArgText(a[0]);
         r = NormalizePhone9(number, ArgText(a[1]));
         a[0] = number;
     }},
    {"RegExValid",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // An empty pattern counts as valid without reaching the regex engine; RegExMatch likewise
         // answers true for it, whatever the text.
         const AnsiString pattern = ArgText(a[0]);
         r = pattern.empty() || TRegExpr(pattern).Valid();
     }},
    {"RegExMatch",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         const AnsiString pattern = ArgText(a[0]);
         r = pattern.empty() || TRegExpr(pattern).Search(ArgText(a[1]));
     }},
    {"StrUtf8Decode",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Variant::FromWide(Utf8ToWide(ArgText(a[0]))); }},
    {"Utf8Decode",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Variant::FromWide(Utf8ToWide(ArgText(a[0]))); }},
    {"Utf8Encode", [](TReportHelper&, script::Engine&, Args& a,
                      Variant& r) { r = a[0].IsNull() ? AnsiString() : WideToUtf8(a[0].AsWideString()); }},
    {"Convert",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         std::string target;
         r = ConvertCodePage(a[0].AsInteger(), a[1].AsInteger(), ArgText(a[2]), target);
         // Written whatever the result is: after a failed conversion the script finds question
         // marks here and not its previous value.
         a[3] = target;
     }},
    {"EncodeBase64", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Base64Encode(ArgText(a[0])); }},
    {"DecodeBase64", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Base64Decode(ArgText(a[0])); }},
    {"XMLEncodeEntities",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // Escaped as UTF-8: the five characters are ASCII, so every other character passes unchanged.
         r = Variant::FromWide(Utf8ToWide(XMLEscape(WideToUtf8(a[0].AsWideString()))));
     }},
    {"WideChr",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The number is cut to 16 bits and makes one UTF-16 unit, so a code point above 0xFFFF
         // needs two calls, one for each surrogate.
         r = Variant::FromWide(WideString(1, static_cast<char16_t>(a[0].AsInteger() & 0xFFFF)));
     }},
    {"HexToIntDef",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The "$" prefix makes the integer parser read hexadecimal, so "FF" gives 255. The text
         // goes in without a prefix of its own, and one that does not parse gives a[1].
         int32_t value = 0;
         r = TryStrToInt("$" + ArgText(a[0]), value) ? value : a[1].AsInteger();
     }},
    {"IntToHex",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = IntToHex(a[0].AsInteger(), a[1].AsInteger()); }},
    // Numbers.
    {"StrToIntDef",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // Blanks are removed anywhere in the text, so "1 000" reads as 1000. Unlike the float
         // version this drops the plain blank alone, not the non-breaking one.
         AnsiString digits;
         for (char ch : ArgText(a[0]))
             if (ch != ' ') digits += ch;
         r = StrToIntDef(digits, a[1].AsInteger());
     }},
    {"StrToFloatDef", [](TReportHelper&, script::Engine&, Args& a,
                         Variant& r) { r = StrToFloatLenient(ArgText(a[0]), a[1].AsDouble()); }},
    {"DecRound", [](TReportHelper&, script::Engine&, Args& a,
                    Variant& r) { r = RoundToDecimals(a[1].AsInteger(), a[0].AsDouble()); }},
    {"DecimalSeparator",
     [](TReportHelper&, script::Engine&, Args&, Variant& r) { r = std::string(1, FormatSettings().DecimalSeparator); }},
    {"IntKeyPress", [](TReportHelper&, script::Engine&, Args& a, Variant&) { KeyPress(a[0], "%&"); }},
    {"FloatKeyPress", [](TReportHelper&, script::Engine&, Args& a, Variant&) { KeyPress(a[0], "%&,-."); }},
    {"LiczbaSlownie",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = NumberToWordsPL(a[0].AsInteger()); }},
    {"KwotaSlownie",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // A currency value is passed on as its scaled integer, so the amount in words does not
         // depend on how a double rounds its fractions. Other types go through double.
         r = a[0].VarType() == varCurrency ? AmountToWordsPLN(CurrencyAmount{a[0].AsCurrencyScaled()}, a[2].AsInteger())
                                           : AmountToWordsPLN(a[0].AsDouble(), a[2].AsInteger());
     }},
    {"LiczbaSlownieEn",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = NumberToWordsEN(a[0].AsInteger()); }},
    {"KwotaSlownieEn",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         r = a[0].VarType() == varCurrency ? AmountToWordsEUR(CurrencyAmount{a[0].AsCurrencyScaled()}, a[2].AsInteger())
                                           : AmountToWordsEUR(a[0].AsDouble(), a[2].AsInteger());
     }},
    {"UstawBitWInt", [](TReportHelper&, script::Engine&, Args& a,
                        Variant& r) { r = SetBitInInt(a[0].AsInteger() & 0xFF, a[1].AsInteger(), a[2].AsBoolean()); }},
    {"UstawionyBitWInt", [](TReportHelper&, script::Engine&, Args& a,
                            Variant& r) { r = IsBitSetInInt(a[0].AsInteger() & 0xFF, a[1].AsInteger()); }},
    {"RGB", [](TReportHelper&, script::Engine&, Args& a,
               Variant& r) { r = RGB(a[0].AsInteger(), a[1].AsInteger(), a[2].AsInteger()); }},
    {"GetRValue", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = a[0].AsInteger() & 0xFF; }},
    {"GetGValue", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = (a[0].AsInteger() >> 8) & 0xFF; }},
    {"GetBValue", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = (a[0].AsInteger() >> 16) & 0xFF; }},
    {"Jasnosc",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Jasnosc(a[0].AsInteger(), a[1].AsInteger()); }},
    {"ColorToHTML", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ColorToHTML(a[0].AsInteger()); }},
    // Lists in texts and variant arrays.
    {"VarArrayFromCommaText",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = VarArrayFromCommaText(ArgText(a[0])); }},
    {"VarArrayDimCount",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = int32_t{a[0].ArrayDimCount()}; }},
    {"VarArrayHighBound",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ArrayBound(a[0], a[1].AsInteger(), true); }},
    {"VarArrayLowBound",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ArrayBound(a[0], a[1].AsInteger(), false); }},
    {"ValueExistsInCommaText", [](TReportHelper&, script::Engine&, Args& a,
                                  Variant& r) { r = ValueExistsInCommaText(ArgText(a[0]), ArgText(a[1])); }},
};

}  // namespace

// The span looks into a static table, so callers may keep it for the life of the program.
std::span<const NamedFunc> TextFunctions() { return kText; }

}  // namespace orvix::printouts
