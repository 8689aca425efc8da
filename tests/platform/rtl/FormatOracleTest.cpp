// Formatting, parsing and Variant conversions compared with Free Pascal in Delphi mode,
// both sides set to the Polish settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "tests/platform/rtl/FpcOracle.h"

using namespace orvix;
using orvix::test::PascalDouble;
using orvix::test::PascalString;

namespace {

struct OracleCase {
    std::string name;
    std::string pascal;                 // a string expression for fpc
    std::function<std::string()> ours;  // our result
    // Where fpc departs from Delphi's documented behaviour, the text Delphi gives.
    std::optional<std::string> delphi = {};
};

std::string Guard(const std::function<std::string()>& f) {
    try {
        return f();
    } catch (const Exception& e) {
        return std::string("ERR ") + e.ClassName();
    }
}

void CompareWithOracle(const std::vector<OracleCase>& cases, const std::string& setup = "") {
    std::vector<std::string> expressions;
    for (const auto& c : cases) expressions.push_back(c.pascal);
    std::vector<std::string> results;
    std::string error;
    ASSERT_TRUE(test::RunFpcOracle(expressions, results, error, setup)) << error;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name + "   pascal: " + c.pascal);
        std::string expected = c.delphi ? *c.delphi : results[i];
        EXPECT_EQ(Win1250ToUtf8(Guard(c.ours)), Win1250ToUtf8(expected)) << "fpc gave: " << Win1250ToUtf8(results[i]);
    }
}

const TFormatSettings kPolish = TFormatSettings::Polish();

}  // namespace

TEST(FpcOracle, FormatFloatPatterns) {
    const char* patterns[] = {
        "0.00",
        "#,##0.00",
        "0",
        "#",
        "#.##",
        "0.###",
        "00000",
        "#,##0",
        "0.00 kB",
        "0 B",
        "#,##0.00;(#,##0.00);zero",
        "0.00;-0.00;\"nic\"",
        "'Nr' 0",
        "0.0E+00",
        "0.00E-0",
        "000.0",
        "#0.0#",
        "",
        "0.00 MB/s",
        "#,##0.000",
    };
    const double values[] = {
        0,      1,      -1,  0.5,           1.005,  2.675, 0.125, 1234567.891, -1234.5, 1e-7, 123456789012.0,
        0.0049, -0.004, 1.5, 1536.0 / 1024, 99.995, -0.5,  2.5,   1e15,        42.42};
    // fpc shows the separator and both optional decimals of a non-zero value that rounds to
    // zero (",00" for "#.##"), unlike an exact zero; Delphi leaves optional digits out.
    const std::map<std::pair<std::string, double>, std::string> kDelphi = {
        {{"#.##", 1e-7}, ""},     {{"#.##", 0.0049}, ""},     {{"#.##", -0.004}, "-"},     {{"0.###", 1e-7}, "0"},
        {{"#0.0#", 1e-7}, "0,0"}, {{"#0.0#", 0.0049}, "0,0"}, {{"#0.0#", -0.004}, "-0,0"},
    };
    std::vector<OracleCase> cases;
    for (const char* pattern : patterns)
        for (double value : values) {
            auto delphi = kDelphi.find({pattern, value});
            cases.push_back({std::string("FormatFloat '") + pattern + "' " + std::to_string(value),
                             "FormatFloat(" + PascalString(pattern) + ", " + PascalDouble(value) + ", fs)",
                             [=] { return FormatFloat(pattern, value, kPolish); },
                             delphi == kDelphi.end() ? std::nullopt : std::optional(delphi->second)});
        }
    CompareWithOracle(cases);
}

TEST(FpcOracle, FloatToStrGeneralFormat) {
    const double values[] = {0,
                             1,
                             -1,
                             0.1,
                             1.0 / 3,
                             2.0 / 3,
                             1e15,
                             1e16,
                             123456789012345.0,
                             1234567890123456.0,
                             1e-5,
                             1e-6,
                             0.00012345,
                             1.5e20,
                             -2.5e-10,
                             100,
                             12.5,
                             3.14159265358979,
                             0.1 + 0.2,
                             1e100,
                             5e-324,
                             1.7976931348623157e308,
                             999999999999999.9,
                             0.000099999999999999};
    std::vector<OracleCase> cases;
    for (double value : values) {
        cases.push_back({"FloatToStr " + std::to_string(value), "FloatToStr(" + PascalDouble(value) + ", fs)",
                         [=] { return FloatToStr(value, kPolish); }});
        if (std::fabs(value) >= 1e14) continue;  // see FloatToStrFFixedTurnsScientificBeyondPrecision
        cases.push_back({"FloatToStrF fixed 2", "FloatToStrF(" + PascalDouble(value) + ", ffFixed, 15, 2, fs)",
                         [=] { return FloatToStrF(value, TFloatFormat::ffFixed, 15, 2, kPolish); }});
        cases.push_back({"FloatToStrF number 2", "FloatToStrF(" + PascalDouble(value) + ", ffNumber, 15, 2, fs)",
                         [=] { return FloatToStrF(value, TFloatFormat::ffNumber, 15, 2, kPolish); }});
    }
    CompareWithOracle(cases);
}

// Delphi switches ffFixed and ffNumber to scientific notation when the integer part has more
// digits than the precision; fpc writes all the digits.
TEST(FloatFormat, FloatToStrFFixedTurnsScientificBeyondPrecision) {
    struct Case {
        double value;
        TFloatFormat format;
        int precision;
        const char* text;
    };
    const Case kCases[] = {
        {1e15, TFloatFormat::ffFixed, 15, "1E15"},
        {1234567890123456.0, TFloatFormat::ffNumber, 15, "1,23456789012346E15"},
        {999999999999999.0, TFloatFormat::ffNumber, 15,
         "999\xA0"
         "999\xA0"
         "999\xA0"
         "999\xA0"
         "999,00"},
        {123456.0, TFloatFormat::ffFixed, 4, "1,235E5"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, 2, kPolish), c.text);
    }
}

TEST(FpcOracle, FormatDateTimePatterns) {
    const char* patterns[] = {
        "yyyy.mm.dd hh:nn:ss",
        "yyyy/mm/dd hh:nn:ss",
        "hh:nn:ss.zzz",
        "dd-MM-yyyy hh:mm:ss:zzz",
        "yyyymmddhhnn",
        "yyyymmdd.hhnnsszzz.",
        "dd.MM.yyyy HH:nn:ss",
        "hh:nn dd.mm.yyyy",
        "yyyy-mm-dd hh:nn:ss (dddd)",
        "d m yy h n s z",
        "ddd dd mmm mmmm",
        "c",
        "ddddd",
        "dddddd",
        "t",
        "tt",
        "hh:mm",
        "h:mm am/pm",
        "hh:nn a/p",
        "yy",
        "\"rok\" yyyy",
        "yyyy-mm-dd",
        "yyyymmdd_hhnn",
        "hh:nn",
        "mm/dd",
        "hh\"h\"mm",
        "hh nn mm",
        "yyyy-mm-dd\"T\"hh:nn:ss",
    };
    struct Moment {
        int y, mo, d, h, mi, s, ms;
    };
    const Moment moments[] = {{2024, 3, 5, 7, 8, 9, 10},   {2024, 12, 31, 23, 59, 59, 999}, {2000, 1, 1, 0, 0, 0, 0},
                              {1899, 12, 30, 12, 0, 0, 0}, {2026, 10, 1, 13, 5, 0, 0},      {1999, 7, 4, 0, 30, 0, 5}};
    std::vector<OracleCase> cases;
    for (const char* pattern : patterns)
        for (const auto& m : moments) {
            TDateTime dt = EncodeDateTime(m.y, m.mo, m.d, m.h, m.mi, m.s, m.ms);
            cases.push_back({std::string("FormatDateTime '") + pattern + "'",
                             "FormatDateTime(" + PascalString(pattern) + ", " + PascalDouble(dt) + ", fs)",
                             [=] { return FormatDateTime(pattern, dt, kPolish); }});
        }
    for (const auto& m : moments) {
        TDateTime dt = EncodeDateTime(m.y, m.mo, m.d, m.h, m.mi, m.s, m.ms);
        cases.push_back({"DateTimeToStr", "DateTimeToStr(" + PascalDouble(dt) + ", fs)",
                         [=] { return DateTimeToStr(dt, kPolish); }});
        cases.push_back(
            {"DateToStr", "DateToStr(" + PascalDouble(dt) + ", fs)", [=] { return DateToStr(dt, kPolish); }});
        cases.push_back(
            {"TimeToStr", "TimeToStr(" + PascalDouble(dt) + ", fs)", [=] { return TimeToStr(dt, kPolish); }});
    }
    CompareWithOracle(cases);
}

TEST(FpcOracle, TextToNumberAndDate) {
    const char* floats[] = {"1,5",      "  2,25 ", "1.5", "1e3", "-0,5",
                            ",5",       "5,",      "abc", "",    "1 000",
                            "+3,25E-2", "1,5e",    "--1", "0",   "12345678901234567890"};
    const char* ints[] = {"12",          " 12",  "12 ",  "-0",   "$1F",       "0x1F",  "2147483647", "2147483648",
                          "-2147483648", "+5",   "",     "1,0",  "$FFFFFFFF", "abc",   "-",          "x1F",
                          "X1F",         "0X1f", "-x1F", " x10", "+X10",      "-0x10", "xFFFFFFFF",  "x",
                          "0x",          "$",    "xG",   "x 1",  "0x-1",      "00x1"};
    const char* dates[] = {"05.03.2024",      "5.3.2024",   "31.02.2024", "05.03.24",   "05.03.2024 07:08:09",
                           "05.03.2024 7:08", "2024-03-05", "07:08:09",   "29.02.2023", "01.01.0001"};
    std::vector<OracleCase> cases;
    for (const char* text : floats)
        cases.push_back({std::string("StrToFloat '") + text + "'",
                         "FloatToStr(StrToFloat(" + PascalString(text) + ", fs), fs)",
                         [=] { return FloatToStr(StrToFloat(text, kPolish), kPolish); }});
    for (const char* text : ints) {
        // fpc takes 2147483648 as the bit pattern of a Longint; Delphi refuses it.
        auto delphi =
            std::string(text) == "2147483648" ? std::optional<std::string>("ERR EConvertError") : std::nullopt;
        cases.push_back({std::string("StrToInt '") + text + "'", "IntToStr(StrToInt(" + PascalString(text) + "))",
                         [=] { return IntToStr(StrToInt(text)); }, delphi});
    }
    for (const char* text : ints) {
        auto delphi = std::string(text) == "2147483648" ? std::optional<std::string>("-7") : std::nullopt;
        cases.push_back({std::string("StrToIntDef '") + text + "'",
                         "IntToStr(StrToIntDef(" + PascalString(text) + ", -7))",
                         [=] { return IntToStr(StrToIntDef(text, -7)); }, delphi});
        cases.push_back({std::string("StrToInt64 '") + text + "'", "IntToStr(StrToInt64(" + PascalString(text) + "))",
                         [=] { return IntToStr(StrToInt64(text)); }});
    }
    for (const char* text : dates)
        cases.push_back({std::string("StrToDateTime '") + text + "'",
                         "FormatDateTime('yyyy-mm-dd hh:nn:ss', StrToDateTime(" + PascalString(text) + ", fs))", [=] {
                             TDateTime v = 0;
                             if (!TryStrToDateTime(text, v, kPolish)) throw EConvertError("bad");
                             return FormatDateTime("yyyy-mm-dd hh:nn:ss", v, kPolish);
                         }});
    CompareWithOracle(cases);
}

TEST(FpcOracle, IntToHexOfIntegerAndInt64) {
    const int32_t integers[] = {0, 1, 255, -1, -255, INT32_MAX, INT32_MIN};
    const int64_t int64s[] = {0, 255, -1, -255, INT64_MAX, INT64_MIN, int64_t(1) << 40};
    const int digits[] = {0, 1, 4, 8, 12, 20, 32};
    std::vector<OracleCase> cases;
    for (int32_t value : integers)
        for (int d : digits)
            cases.push_back({"IntToHex Integer " + std::to_string(value) + " " + std::to_string(d),
                             "IntToHex(Integer(" + std::to_string(value) + "), " + std::to_string(d) + ")",
                             [=] { return IntToHex(value, d); }});
    for (int64_t value : int64s)
        for (int d : digits)
            cases.push_back({"IntToHex Int64 " + std::to_string(value) + " " + std::to_string(d),
                             "IntToHex(Int64(" + std::to_string(value) + "), " + std::to_string(d) + ")",
                             [=] { return IntToHex(value, d); }});
    CompareWithOracle(cases);
}

TEST(FpcOracle, VariantConversionsAndComparison) {
    // Each case assigns v (and w) in Pascal and in C++, then reads a result.
    struct VCase {
        const char* name;
        const char* pascal;
        std::function<std::string()> ours;
    };
    const VCase kCases[] = {
        {"double 2.5 to integer (half to even)", "v := 2.5; Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant(2.5).AsInteger()); }},
        {"double 3.5 to integer", "v := 3.5; Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant(3.5).AsInteger()); }},
        {"double -2.5 to integer", "v := -2.5; Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant(-2.5).AsInteger()); }},
        {"double 2.51 to integer", "v := 2.51; Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant(2.51).AsInteger()); }},
        {"true to integer", "v := True; Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant(true).AsInteger()); }},
        {"text to integer", "v := '12'; Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant("12").AsInteger()); }},
        {"text with decimal comma to double", "v := '2,5'; Result := FloatToStr(Double(v))",
         [] { return FloatToStr(Variant("2,5").AsDouble()); }},
        {"double to text", "v := 1.5; Result := VarToStr(v)", [] { return VarToStr(Variant(1.5)); }},
        {"boolean to text", "v := True; Result := VarToStr(v)", [] { return VarToStr(Variant(true)); }},
        {"null to text with VarToStr", "v := Null; Result := VarToStr(v)", [] { return VarToStr(Variant::Null()); }},
        {"empty to text", "v := Unassigned; Result := VarToStr(v)", [] { return VarToStr(Variant()); }},
        {"empty to integer", "v := Unassigned; Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant().AsInteger()); }},
        {"integer to text", "v := -42; Result := VarToStr(v)", [] { return VarToStr(Variant(int32_t{-42})); }},
        {"text compares with number numerically", "v := '10'; w := 9; Result := BoolToStr(v > w, True)",
         [] { return BoolToStr(VarCompare(Variant("10"), Variant(int32_t{9})) > 0, true); }},
        {"text True to boolean", "v := 'true'; Result := BoolToStr(Boolean(v), True)",
         [] { return BoolToStr(Variant("true").AsBoolean(), true); }},
        // A Currency is ten-thousandths in 64 bits: exact, and rounded half to even.
        {"currency to text", "v := StrToCurr('1234,5678'); Result := VarToStr(v)",
         [] { return VarToStr(Variant::FromCurrencyScaled(12345678)); }},
        {"negative currency to text", "v := StrToCurr('-0,0001'); Result := VarToStr(v)",
         [] { return VarToStr(Variant::FromCurrencyScaled(-1)); }},
        {"currency 2.5 to integer", "v := StrToCurr('2,5'); Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant::FromCurrencyScaled(25000).AsInteger()); }},
        {"currency -3.5 to integer", "v := StrToCurr('-3,5'); Result := IntToStr(Integer(v))",
         [] { return IntToStr(Variant::FromCurrencyScaled(-35000).AsInteger()); }},
        {"currency to double", "v := StrToCurr('10,0005'); Result := FloatToStr(Double(v))",
         [] { return FloatToStr(Variant::FromCurrencyScaled(100005).AsDouble()); }},
        {"double 0.00025 to currency", "v := VarAsType(D($3F30624DD2F1A9FC), varCurrency); Result := VarToStr(v)",
         [] { return VarToStr(Variant::FromCurrency(0.00025)); }},
        {"double 0.00035 to currency", "v := VarAsType(0.00035, varCurrency); Result := VarToStr(v)",
         [] { return VarToStr(Variant::FromCurrency(0.00035)); }},
        {"text with five decimals to currency", "v := '1,23455'; Result := CurrToStr(Currency(v))",
         [] { return VarToStr(Variant::FromCurrencyScaled(Variant("1,23455").AsCurrencyScaled())); }},
        {"text with an exponent to currency", "v := '1,5E-4'; Result := CurrToStr(Currency(v))",
         [] { return VarToStr(Variant::FromCurrencyScaled(Variant("1,5E-4").AsCurrencyScaled())); }},
        {"currencies compare exactly",
         "v := StrToCurr('0,0001'); w := StrToCurr('0,0002'); Result := BoolToStr(v < w, True)",
         [] {
             return BoolToStr(VarCompare(Variant::FromCurrencyScaled(1), Variant::FromCurrencyScaled(2)) < 0, true);
         }},
    };
    std::vector<std::string> with_prologue;
    for (const auto& c : kCases) {
        std::string body = c.pascal;
        auto at = body.rfind("Result := ");
        with_prologue.push_back(body.substr(0, at) + '\x01' + body.substr(at + 10));
    }
    std::vector<std::string> results;
    std::string error;
    ASSERT_TRUE(test::RunFpcOracle(with_prologue, results, error)) << error;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        std::string ours = Guard(kCases[i].ours);
        std::string theirs = results[i];
        // Error classes differ between the two libraries; that a conversion fails is what counts.
        if (ours.rfind("ERR", 0) == 0 && theirs.rfind("ERR", 0) == 0) continue;
        EXPECT_EQ(ours, theirs);
    }
}

TEST(Variant, DelphiRulesWithoutOracle) {
    // Delphi's VarToStr gives a Currency through CurrToStr, every digit of it; Free Pascal's through
    // FloatToStr, 15 of them.
    EXPECT_EQ("922337203685477,5807", VarToStr(Variant::FromCurrencyScaled(INT64_MAX)));
    EXPECT_THROW(Variant::FromCurrency(1e15), EVariantError);
    EXPECT_THROW(Variant::Null().AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(Variant("abc").AsInteger(), EVariantTypeCastError);
    EXPECT_THROW(Variant::Null().AsString(), EVariantTypeCastError);
    EXPECT_EQ(Variant("2,5").AsInteger(), 2);  // read with the decimal comma, then half to even
    EXPECT_TRUE(VarEquals(Variant::Null(), Variant::Null()));
    EXPECT_FALSE(VarEquals(Variant::Null(), Variant(int32_t{0})));
    Variant arr = Variant::ArrayOf({Variant(int32_t{1}), Variant("x")});
    Variant copy = arr;
    copy[0] = Variant(int32_t{5});
    EXPECT_EQ(arr[0].AsInteger(), 1);  // arrays copy by value
    EXPECT_EQ(copy.ArrayCount(), 2);
    EXPECT_THROW(arr[2], EVariantError);
}

TEST(FpcOracle, FormatWithArrayOfConst) {
    struct Arg {
        std::string pascal;
        Variant ours;
    };
    auto I = [](int32_t v) { return Arg{std::to_string(v), Variant(v)}; };
    auto L = [](int64_t v) { return Arg{"Int64(" + std::to_string(v) + ")", Variant(v)}; };
    auto F = [](double v) { return Arg{PascalDouble(v), Variant(v)}; };
    auto S = [](std::string v) { return Arg{PascalString(v), Variant(v)}; };
    struct Case {
        std::string format;
        std::vector<Arg> args;
        // fpc writes 17 significant digits where Delphi's default precision is 15, and it
        // prints an unknown specifier as nothing where Delphi raises.
        std::optional<std::string> delphi = {};
    };
    const std::vector<Case> table = {
        {"%d", {I(42)}},
        {"%d|%5d|%-5d|%.4d|%5.3d", {I(-7), I(42), I(42), I(-42), I(7)}},
        {"%u %u", {I(-1), I(12)}},
        {"%d %d", {L(5000000000), L(-9223372036854775807)}},
        {"%x %X %.4x %x %x", {I(255), I(48879), I(10), I(-1), L(-1)}},
        {"%s|%10s|%-10s|%.2s|", {S("ab"), S("abc"), S("abc"), S("abcdef")}},
        {"%s", {S(std::string("zażółć"_w))}},
        {"%f %.2f %.0f %5.1f %-8.3f|", {F(3.14159), F(2.675), F(2.5), F(-0.05), F(1.0 / 3)}},
        {"%.2f %f", {F(1e15), F(-1234567.125)}},
        {"%n %.1n %.0n", {F(1234567.891), F(-9876.54), F(999.5)}},
        {"%m %.0m %m", {F(1234.5), F(-7), F(0)}},
        {"%.3e %.2e|%10.2e|", {F(-0.000123456), F(5), F(1234.5)}},
        {"%e %E", {F(1234.5), F(0)}, "1,23450000000000E+003 0,00000000000000E+000"},
        {"%g %g %g %.3g %g", {F(1.5), F(1e20), F(0.0001), F(3.14159), F(-1.0 / 1048576)}},
        {"%g", {F(123456789012345678.0)}, "1,23456789012346E17"},
        {"%%|%1:s %0:s %s", {S("a"), S("b")}},
        {"%*d|%-*d|%.*f", {I(5), I(3), I(4), I(2), I(3), F(2.0 / 3)}},
        {"%3:d %d", {I(1), I(2), I(3), I(4), I(5)}},
        {"no args", {}},
        // Mismatches and missing arguments are errors in both.
        {"%d", {F(1.5)}},
        {"%f", {I(1)}},
        {"%s", {I(1)}},
        {"%d %d", {I(1)}},
        {"%k", {I(1)}, "ERR EConvertError"},
        {"%5", {I(1)}},
    };
    std::vector<OracleCase> cases;
    for (const auto& c : table) {
        std::string list;
        std::vector<Variant> values;
        for (const auto& a : c.args) {
            list += (list.empty() ? "" : ", ") + a.pascal;
            values.push_back(a.ours);
        }
        cases.push_back({"Format " + c.format, "Format(" + PascalString(c.format) + ", [" + list + "], fs)",
                         [=] { return Format(c.format, values, kPolish); }, c.delphi});
    }
    CompareWithOracle(cases,
                      "  fs.CurrencyString := 'z'#179; fs.CurrencyFormat := 3; fs.NegCurrFormat := 8;"
                      " fs.CurrencyDecimals := 2;\n");
}

// A Currency is formatted from its exact digits in every function that formats one, and read
// exactly from a text: 10.045 to two places is 10,05 where the double nearest to it gives 10,04.
TEST(FpcOracle, CurrencyFromItsExactDigits) {
    const int64_t amounts[] = {100450, 26750,         120750,  -50,  0,     1,  12345000, -11150,
                               999950, 1234567895678, -420000, 5000, 79999, 45, -25,      10005};
    // The amount as a Pascal literal: its exact digits, which Currency() reads exactly.
    auto literal = [](int64_t scaled) {
        const uint64_t magnitude = scaled < 0 ? 0 - uint64_t(scaled) : uint64_t(scaled);
        std::string fraction = std::to_string(magnitude % 10000);
        fraction.insert(0, 4 - fraction.size(), '0');
        return std::string("Currency(") + (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction +
               ")";
    };
    const char* formats[] = {"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"};
    const char* patterns[] = {"0.00", "#,##0.00", "0", "0.0###", "#,##0.00;(#,##0.00);zero", "0.000E+00", "#.##"};
    std::vector<OracleCase> cases;
    for (int64_t scaled : amounts) {
        const CurrencyAmount c{scaled};
        const std::string p = literal(scaled);
        for (int format = 0; format < 5; ++format)
            for (int digits = 1; digits <= 4; ++digits) {
                // fpc writes a mantissa of 17 digits for CurrToStrF's ffExponent.
                if (format == 1 && digits < 2) continue;
                cases.push_back({std::string("CurrToStrF ") + formats[format] + " " + std::to_string(digits),
                                 "CurrToStrF(" + p + ", " + formats[format] + ", " + std::to_string(digits) + ", fs)",
                                 [=] { return CurrToStrF(c, TFloatFormat(format), digits, kPolish); }});
            }
        for (const char* pattern : patterns) {
            // As in FormatFloatPatterns: fpc shows ",00" for "#.##" of an amount that rounds to zero.
            std::optional<std::string> delphi;
            if (std::string_view(pattern) == "#.##" && scaled != 0 && scaled > -50 && scaled < 50)
                delphi = scaled < 0 ? "-" : "";
            cases.push_back({std::string("FormatCurr ") + pattern,
                             "FormatCurr(" + PascalString(pattern) + ", " + p + ", fs)",
                             [=] { return FormatCurr(pattern, c, kPolish); }, delphi});
        }
        cases.push_back({"FloatToStrF fixed 2", "FloatToStrF(" + p + ", ffFixed, 15, 2, fs)",
                         [=] { return FloatToStrF(c, TFloatFormat::ffFixed, 15, 2, kPolish); }});
        cases.push_back({"FloatToStrF number 1", "FloatToStrF(" + p + ", ffNumber, 15, 1, fs)",
                         [=] { return FloatToStrF(c, TFloatFormat::ffNumber, 15, 1, kPolish); }});
        cases.push_back({"FloatToStr", "FloatToStr(" + p + ", fs)", [=] { return FloatToStr(c, kPolish); }});
        const std::vector<Variant> args(4, Variant::FromCurrencyScaled(scaled));
        cases.push_back({"Format", "Format('%.2f|%n|%m|%.0f', [" + p + ", " + p + ", " + p + ", " + p + "], fs)",
                         [=] { return Format("%.2f|%n|%m|%.0f", args, kPolish); }});
    }
    const char* texts[] = {"12,345", "-0,5", "1,00005", "1,00015", "  7  ", "1e3",       "922337203685477,5807",
                           "abc",    "",     "1.5",     "1e20",    "+3,25", "0,00004999"};
    for (const char* text : texts)
        cases.push_back({std::string("StrToCurr ") + text, "CurrToStr(StrToCurr(" + PascalString(text) + ", fs), fs)",
                         [=] { return CurrencyToText(StrToCurr(text, kPolish).scaled, ','); }});
    CompareWithOracle(cases,
                      "  fs.CurrencyString := 'z'#179; fs.CurrencyFormat := 3; fs.NegCurrFormat := 8;"
                      " fs.CurrencyDecimals := 2;\n");
}
