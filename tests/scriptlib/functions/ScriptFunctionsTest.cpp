// The text, number, date, dictionary, SQL literal and JSON functions of the script function
// library, each called from a task script through the library's dispatcher over a real printout
// engine and database. Each case is a script body and the exact text it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/StaleSQLU.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/Files.h"

using namespace orvix;
using namespace orvix::printouts;

namespace {

// One row of a test table. The body is spliced into the program that Run builds, the result is
// compared with the expected text as a whole, and the name goes into the failure message, because
// the rows of a table share one assertion.
struct ScriptCase {
    const char* name;
    // Only the variables declared by Run are available, since the body starts after "begin". An
    // apostrophe inside a script literal is doubled, as in 'O''Brien'.
    const char* body;      // statements of the main block, UTF-8
    // Includes the newline that WriteLn adds. A failing script is expected as text too: a body
    // that raises gives "RUN: ", the exception class and the message, with no newline after it.
    std::string expected;  // what it writes, UTF-8
};

// Holds a script engine with the library attached. GoogleTest builds a new fixture object for each
// test, so tests do not share an engine, but all Run calls inside one test do, and objects a
// script leaves alive are still there in the next Run.
class ScriptFunctionsTest : public orvix::printouts::test::LibraryFixture {
protected:
    // The base fixture is set up first, and the library is attached to the engine before a test
    // can call Run, because Compile has to resolve the library's function names.
    void SetUp() override {
        LibraryFixture::SetUp();
        library_ = ScriptHost(engine_);
    }
    // Undoes SetUp in reverse: the library goes while the engine and the base fixture's state
    // still exist.
    void TearDown() override {
        library_.reset();
        LibraryFixture::TearDown();
    }
    // Runs the body and returns its output (UTF-8), or the compile or run error.
    std::string Run(const std::string& body_utf8) {
        // Every body gets the same declarations, and the types matter to the results. A String
        // holds Windows-1250 text, a Variant can keep wide text, and a Currency keeps exact
        // decimals. The JSON variables have the base class, so a body casts to TlkJSONlist or
        // TlkJSONobject to reach the members of those classes.
        const std::string text =
            "var s, t, d, e: String; b: Boolean; v, w: Variant; i: Integer; x: Double; k: Char; amount: Currency;\n"
            "    o, o2, o3, o4, o5, o6, o7, o8, o9: TlkJSONbase;\n"
            "begin\n" +
            body_utf8 + "\nend.";
        std::string out;
        // Output may come in several pieces, so they are appended. Each Run installs its own sink,
        // which keeps the text of one script out of the result of the next.
        engine_.SetOutput([&](std::string_view s) { out += s; });
        // The engine works on Windows-1250 text while the tables are UTF-8, so the source is
        // converted on the way in and output and messages on the way out. This is why a Polish
        // letter has length 1 inside a script. After a compile error nothing has run, so only the
        // message is returned.
        if (!engine_.Compile(Utf8ToWin1250(text))) return "COMPILE: " + Win1250ToUtf8(engine_.error().message);
        // What the script wrote before it failed stays in front of the error. A body that writes
        // "a" and then raises returns "a", a newline and then "RUN: ...", so an expected text also
        // fixes how far the script got.
        if (!engine_.Execute())
            return Win1250ToUtf8(out) + "RUN: " + engine_.error().class_name + ": " +
                   Win1250ToUtf8(engine_.error().message);
        return Win1250ToUtf8(out);
    }
    // Runs the rows in order on the one engine. A failed expectation does not stop the loop, so
    // one run reports all the rows that differ.
    void Check(std::span<const ScriptCase> cases) {
        for (const ScriptCase& c : cases) {
            // The assertion below is the same source line for each row, and this trace is what
            // tells which row failed.
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.expected, Run(c.body));
        }
    }

    script::Engine engine_;
    // Declared after the engine, so it is also destroyed before it if TearDown did not reset it.
    std::unique_ptr<TReportHelper> library_;
};

// Some text rows show a rule best by numbers. FetchWords with limit 10 on 'ala ma kota i psa' cuts
// back to the last space within the limit and gives "ala ma"; with limit 5 on 'abcdefghijkl' there
// is no space, so it cuts at exactly five. Odmien picks the form by the Polish rule: 2 and 22 take
// the second form, 12 the third, and a missing form falls back to the one given. Utf8Encode of
// 'zażółć' has 10 bytes, two plain letters and four of two bytes each.
TEST_F(ScriptFunctionsTest, TextFunctions) {
    // In the number rows, UstawBitWInt takes the bit first and the value second: bit 3 set in 0
    // gives 8, bit 0 cleared in 7 gives 6, and bit 31 gives the lowest 32-bit integer. Colours
    // keep red in the low byte, so RGB(1, 2, 3) is 1 + 2*256 + 3*65536 = 197121 and ColorToHTML
    // turns $123456 into #563412. DecRound sends a tie to the even digit, 2.5 to 2 and 3.5 to 4,
    // and a negative digit count rounds left of the point, 1234.5678 at -2 to 1200.
    const ScriptCase kCases[] = {
        {"address of postcode and city only", "WriteLn(FormatAdres('', '', '', '00-950', 'Warszawa'));",
         "00-950 Warszawa\n"},
        {"address with house and flat",
         "WriteLn(FormatAdres(' Polna ', '89', '5', '00-950', 'Warszawa', '', '', '|'));",
         "Polna 89/5|00-950 Warszawa\n"},
        {"flat without house number", "WriteLn(FormatAdres('Polna', ' ', '5'));", "Polna 5\n"},
        {"region and country", "WriteLn(FormatAdres('Polna', '1', '', '', '', 'mazowieckie', 'Polska', ', '));",
         "Polna 1, mazowieckie, Polska\n"},
        {"default separator",
         "s := FormatAdres('Polna', '1', '', '00-950', 'Warszawa'); WriteLn(s = 'Polna 1'#13#10'00-950 Warszawa');",
         "TRUE\n"},
        {"salutations",
         "WriteLn(FormatZwrotGrzecznosciowy(1, 0), '|', FormatZwrotGrzecznosciowy(0, 1), '|', "
         "FormatZwrotGrzecznosciowy(7, 0), '|', FormatZwrotGrzecznosciowy(1, 1), '|', FormatZwrotGrzecznosciowy(7, 1), "
         "'|', "
         "FormatZwrotGrzecznosciowy(1, 2), "
         "'|', FormatPanPani(1), '|', FormatPanPani(0, 1), '|', FormatPanPani(-1, 1), '|', FormatPanPani(1, 5));",
         "Szanowny Pan|Szanowna Pani|Pan/Pani|Szanowny Panie|||Pan|Pani|Pana/Pani|\n"},
        {"phone block", "WriteLn(FormatTelefon('22', '123', '456', '789', '601', '|'));",
         "tel 22 123, 456|fax 22 789|GSM 601\n"},
        {"phone without area code", "WriteLn('[', FormatTelefon('', '', '456'), ']');", "[tel  456]\n"},
        {"concatenation",
         "WriteLn(ConcatString('a', 'b', '-'), '|', ConcatString('a', '', '-'), '|', ConcatString('', 'b', '-'));",
         "a-b|a|b\n"},
        {"quote when not empty",
         "WriteLn('[', QuoteStringIfNotEmpty('(', '  ', ')'), '][', QuoteStringIfNotEmpty('(', 'x', ')'), ']');",
         "[][(x)]\n"},
        {"plural forms",
         "WriteLn(Odmien(1, 'plik', 'pliki', 'plików'), '|', Odmien(2, 'plik', 'pliki', 'plików'), '|', "
         "Odmien(5, 'plik', 'pliki', 'plików'), '|', Odmien(12, 'plik', 'pliki', 'plików'), '|', "
         "Odmien(22, 'plik', 'pliki', 'plików'), '|', Odmien(0, 'plik', 'pliki', 'plików'), '|', "
         "Odmien(22, 'plik'), '|', Odmien(3, 'a', 'b', 'c', False));",
         "1 plik|2 pliki|5 plików|12 plików|22 pliki|0 plików|22 plik|b\n"},
        {"replace ignoring case", "WriteLn(StrReplace('Ala ma ALA', 'ala', 'Ola'));", "Ola ma Ola\n"},
        {"fetch writes the rest back",
         "s := 'a,b,c'; t := FetchStr(s, ','); WriteLn(t, '|', s); s := 'abc'; t := FetchStr(s); WriteLn(t, '|', s, "
         "'|');",
         "a|b,c\nabc||\n"},
        {"fetch words writes the rest back",
         "s := 'ala ma kota i psa'; t := FetchWords(s, 10); WriteLn(t, '|', s);"
         "s := 'abcdefghijkl xyz'; t := FetchWords(s, 5); WriteLn(t, '|', s);"
         "s := 'krótki'; t := FetchWords(s, 6); WriteLn(t, '|', s, '|');",
         "ala ma|kota i psa\nabcde|fghijkl xyz\nkrótki||\n"},
        {"byte sizes",
         "WriteLn(RozmiarStr(-5), '|', RozmiarStr(1023), '|', RozmiarStr(1536), '|', RozmiarStr(2097152), '|', "
         "RozmiarStr(1073741824));",
         "0 B|1023 B|1,50 kB|2,00 MB|1,00 GB\n"},
        {"mobile numbers",
         "s := '+48 601-234-567'; b := UproscNumerGSM(s); WriteLn(b, ' ', s);"
         "s := '012 345 678'; b := UproscNumerGSM(s, '0048'); WriteLn(b, ' ', s);",
         "TRUE 48601234567\nFALSE 0048012345678\n"},
        {"regular expressions",
         "WriteLn(RegExValid(''), RegExValid('a+'), RegExValid('('), RegExValid('a{2,1}'), ' ', "
         "RegExMatch('', 'x'), RegExMatch('[', 'x'), RegExMatch('^a.b$', 'a'#10'b'), RegExMatch('^ab$', 'ab'#10), "
         "RegExMatch('AB', 'ab'), RegExMatch('(a+)+$', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab'));",
         "TRUETRUEFALSEFALSE TRUEFALSETRUEFALSEFALSEFALSE\n"},
        {"UTF-8 both ways",
         "s := Utf8Encode('zażółć'); WriteLn(Length(s), ' ', Utf8Decode(s), ' ', StrUtf8Decode(s), '|', "
         "Utf8Encode(''), '|');",
         "10 zażółć zażółć||\n"},
        {"wide characters", "WriteLn(WideChr(261), WideChr(65), WideChr($4E2D));", "ąA?\n"},
        {"code pages and back",
         "s := 'zażółć'; b := Convert(1250, 65001, s, d); WriteLn(b, ' ', Length(d), ' ', d = Utf8Encode(s));"
         "b := Convert(65001, 28592, d, e); WriteLn(b, ' ', Length(e), ' ', Ord(e[3]));"
         "b := Convert(28592, 1250, e, t); WriteLn(b, ' ', t);",
         "TRUE 10 TRUE\nTRUE 6 191\nTRUE zażółć\n"},
        {"code page failures",
         "s := 'zażółć'; b := Convert(1250, 28592, s, d); WriteLn(b, ' ', Ord(d[3]), ' ', Length(d));"
         "b := Convert(65001, 1250, #$FF#$41, d); WriteLn(b, ' ', d);"
         "b := Convert(1250, 4711, 'abc', d); WriteLn(b, ' ', d);"
         "d := 'x'; b := Convert(1250, 65001, '', d); WriteLn(b, ' [', d, ']');"
         "b := Convert(1250, 28592, 'a€b', d); WriteLn(b, ' ', d);",
         "TRUE 191 6\nFALSE ??\nFALSE ???\nTRUE []\nFALSE ???\n"},
        {"base64", "WriteLn(EncodeBase64('Ala'), ' ', DecodeBase64('QWxh', 1), ' ', EncodeBase64(''), '|');",
         "QWxh Ala |\n"},
        {"XML entities", "WriteLn(XMLEncodeEntities('<a href=\"x\">&''</a>'));",
         "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;\n"},
        {"hexadecimal",
         "WriteLn(HexToIntDef('FF', -1), ' ', HexToIntDef('xyz', -1), ' ', HexToIntDef('', -2), ' ', IntToHex(255, 4), "
         "' ', IntToHex(-1, 2));",
         "255 -1 -2 00FF FFFFFFFF\n"},
        {"integers leniently",
         "WriteLn(StrToIntDef('1 000', 0), ' ', StrToIntDef('12a', 7), ' ', StrToIntDef(' -5 ', 0));", "1000 7 -5\n"},
        {"floats with either separator",
         "WriteLn(StrToFloatDef('1 234,5', 0) = 1234.5, StrToFloatDef('1234.5', 0) = 1234.5, "
         "StrToFloatDef('1'#160'234,5', 0) = 1234.5, StrToFloatDef('1.234,5', -1) = -1, StrToFloatDef('abc', 3) = 3);",
         "TRUETRUETRUETRUETRUE\n"},
        {"decimal rounding ties to even",
         "WriteLn(DecRound(2.5, 0) = 2, DecRound(3.5, 0) = 4, DecRound(1.125, 2) = 1.12, DecRound(-1.5, 0) = -2, "
         "DecRound(1234.5678, -2) = 1200);",
         "TRUETRUETRUETRUETRUE\n"},
        {"decimal separator", "WriteLn('[', DecimalSeparator, ']');", "[,]\n"},
        // The script's own setting is the one the library's functions follow.
        {"decimal separator the script set",
         "DecimalSeparator := '.'; WriteLn('[', DecimalSeparator(), '] ', RozmiarStr(1536), ' ', "
         "StrToFloatDef('2.5', 0) = 2.5);",
         "[.] 1.50 kB TRUE\n"},
        {"key filters",
         "k := 'a'; IntKeyPress(k); Write(Ord(k), ' '); k := '5'; IntKeyPress(k); Write(Ord(k), ' ');"
         "k := '%'; IntKeyPress(k); Write(Ord(k), ' '); k := #8; IntKeyPress(k); Write(Ord(k), ' ');"
         "k := ','; IntKeyPress(k); Write(Ord(k), ' '); k := ','; FloatKeyPress(k); Write(Ord(k), ' ');"
         "k := '-'; FloatKeyPress(k); Write(Ord(k), ' '); k := 'x'; FloatKeyPress(k); WriteLn(Ord(k));",
         "0 53 37 8 0 44 45 0\n"},
        {"numbers in words",
         "WriteLn('[', LiczbaSlownie(0), '][', LiczbaSlownie(-115, 3), '][', LiczbaSlownieEn(2001), ']');",
         "[zero][minus  sto piętnaście][two thousand one]\n"},
        {"amounts in words",
         "WriteLn(KwotaSlownie(12.5), '|', KwotaSlownie(1.01), '|', KwotaSlownieEn(1.01), '|', KwotaSlownieEn(2.5, 0, "
         "1));",
         "dwanaście złotych piećdziesiąt groszy|jeden złoty jeden grosz|one euro one cent|two euros five cents\n"},
        // A Currency from its exact digits: 12.075 has 8 groszy, where the double nearest to it has 7.
        {"amounts of a Currency in words, in SQL and in JSON",
         "amount := 12.075; WriteLn(KwotaSlownie(amount), '|', KwotaSlownie(12.075), '|', KwotaSlownieEn(amount / 5), "
         "'|', FloatToStrSQL(amount, 2), '|', FloatToStrSQL(12.075, 2), '|', AddPair('', 'kwota', amount));",
         "dwanaście złotych osiem groszy|dwanaście złotych siedem groszy|two euros forty two cents|12.08|12.07|"
         "{\"kwota\": 12.075}\n"},
        {"bits",
         "WriteLn(UstawBitWInt(3, 0, True), ' ', UstawBitWInt(0, 7, False), ' ', UstawionyBitWInt(2, 4), ' ', "
         "UstawionyBitWInt(1, 4), ' ', UstawBitWInt(31, 0, True));",
         "8 6 TRUE FALSE -2147483648\n"},
        {"colours",
         "WriteLn(RGB(1, 2, 3), ' ', GetRValue($030201), GetGValue($030201), GetBValue($030201), ' ', "
         "Jasnosc($FFFFFF, 10), ' ', Jasnosc($FFFFFF, -300), ' ', Jasnosc($102030, 0), ' ', Jasnosc($102030, 16), ' ', "
         "Jasnosc(-2147483633, 0), ' ', ColorToHTML($0000FF), ' ', ColorToHTML(-2147483633), ' ', "
         "ColorToHTML($123456));",
         "197121 123 16777215 0 1056816 2109504 15790320 #FF0000 #F0F0F0 #563412\n"},
        {"comma text to an integer array",
         "v := VarArrayFromCommaText('1, \"2\" ,3'); WriteLn(VarArrayDimCount(v), ' ', VarArrayLowBound(v), ' ', "
         "VarArrayHighBound(v, 1), ' ', v[0] + v[1] + v[2]);"
         "WriteLn(VarIsNull(VarArrayFromCommaText('1,x,3')), VarIsNull(VarArrayFromCommaText('  ')), "
         "VarIsNull(VarArrayFromCommaText('1,,3')), ' ', VarArrayDimCount(5));",
         "1 0 2 6\nTRUETRUETRUE 0\n"},
        {"bound of a value that is no array", "WriteLn(VarArrayHighBound(5));", "RUN: EVariantError: Invalid argument"},
        {"value in a comma text",
         "WriteLn(ValueExistsInCommaText('a,\"B c\",d', 'b C'), ValueExistsInCommaText('a,b', ' '), "
         "ValueExistsInCommaText('', 'a'), ValueExistsInCommaText('a,b', 'c'));",
         "TRUEFALSEFALSEFALSE\n"},
    };
    Check(kCases);
}

// The UTF-8 and XML functions give and take wide text: what Windows-1250 lacks ("ж", an emoji as
// a surrogate pair) survives while the text stays a Variant, and becomes "?" in a String.
TEST_F(ScriptFunctionsTest, WideTextFunctions) {
    // Type 8 is the wide string variant. In the first row the length is 10 because "€" and "ж"
    // take one unit each, the emoji takes two as a surrogate pair, and 'zażółć' takes six. Writing
    // the value turns the whole pair into a single "?", so the same kind of text assigned to a
    // String is shorter: "€", "ж", the emoji and "ą" become four characters. Comparison happens
    // before any such loss, which is why WideChr($436) does not equal '?'.
    const ScriptCase kCases[] = {
        {"UTF-8 decoded and encoded again",
         "s := #$E2#$82#$AC#$D0#$B6#$F0#$9F#$98#$80 + Utf8Encode('zażółć'); v := Utf8Decode(s); w := StrUtf8Decode(s);"
         "WriteLn(VarType(v), ' ', Length(v), ' ', Utf8Encode(v) = s, ' ', Utf8Encode(w) = s, ' ', v = w, ' ', v);",
         "8 10 TRUE TRUE TRUE €??zażółć\n"},
        {"empty texts", "v := Utf8Decode(''); WriteLn(VarType(v), ' [', Utf8Encode(v), '][', Utf8Encode(''), ']');",
         "8 [][]\n"},
        {"Utf8Encode of Windows-1250 text", "WriteLn(Utf8Encode('żółw') = #$C5#$BC#$C3#$B3#$C5#$82'w');", "TRUE\n"},
        {"WideChr above 255",
         "v := WideChr($20AC) + WideChr($436); WriteLn(VarType(v), ' ', Length(v), ' ', "
         "Utf8Encode(v) = #$E2#$82#$AC#$D0#$B6, ' ', v);"
         "v := WideChr($D83D) + WideChr($DE00); WriteLn(Length(v), ' ', Utf8Encode(v) = #$F0#$9F#$98#$80);"
         "WriteLn(WideChr(261), WideChr(65), WideChr($4E2D), ' ', VarType(WideChr(65)));",
         "8 2 TRUE €?\n2 TRUE\nąA? 8\n"},
        {"XML entities of text Windows-1250 lacks",
         "v := XMLEncodeEntities(WideChr(60) + WideChr($436) + '&' + WideChr($D83D) + WideChr($DE00) + '''ą>\"');"
         "WriteLn(VarType(v), ' ', Utf8Encode(v) = '&lt;' + #$D0#$B6 + '&amp;' + #$F0#$9F#$98#$80 + '&apos;' + "
         "Utf8Encode('ą') + '&gt;&quot;', ' ', v);"
         "v := XMLEncodeEntities('a<ą'); WriteLn(VarType(v), ' ', v);",
         "8 TRUE &lt;?&amp;?&apos;ą&gt;&quot;\n8 a&lt;ą\n"},
        {"wide beside ansi concatenates wide",
         "v := 'ą' + WideChr($436) + 'b'; WriteLn(VarType(v), ' ', Length(v), ' ', "
         "Utf8Encode(v) = Utf8Encode('ą') + #$D0#$B6 + 'b');"
         "s := 'x'; s := s + Utf8Decode(#$D0#$B6); WriteLn(s, ' ', Length(s));",
         "8 3 TRUE\nx? 2\n"},
        {"a String variable takes the Windows-1250 form",
         "s := Utf8Decode(#$E2#$82#$AC#$D0#$B6#$F0#$9F#$98#$80 + Utf8Encode('ą')); WriteLn(s, ' ', Length(s));"
         "s := WideChr($436); WriteLn(s, ' ', Utf8Encode(s) = '?');",
         "€??ą 4\n? TRUE\n"},
        {"comparisons",
         "WriteLn(Utf8Decode(Utf8Encode('zażółć')) = 'zażółć', WideChr($436) = '?', WideChr($20AC) = '€', "
         "Utf8Decode(#$D0#$B6) = WideChr($436));",
         "TRUEFALSETRUETRUE\n"},
    };
    Check(kCases);
}

// Whatever the system separator, both spellings of a number read the same.
TEST_F(ScriptFunctionsTest, FloatsReadTheSameWithAPointSeparator) {
    // The settings are shared state outside the fixture, so a copy is kept here and put back
    // below.
    const TFormatSettings saved = FormatSettings();
    TFormatSettings point = saved;
    point.DecimalSeparator = '.';
    SetFormatSettings(point);
    // The script's output runs together without spaces: two TRUE results, the separator itself,
    // then 1536 / 1024 as "1.50 kB", and last the SQL form, which has two decimals by default. Run
    // returns script errors as text, so a failing script still reaches the line that restores the
    // settings.
    const std::string out =
        Run("WriteLn(StrToFloatDef('1 234,5', 0) = 1234.5, StrToFloatDef('1234.5', 0) = 1234.5, DecimalSeparator, "
            "RozmiarStr(1536), ' ', FloatToStrSQL(2.5));");
    // Restored before the check, because other tests expect the comma, for example "1,50 kB" for
    // the same 1536 bytes.
    SetFormatSettings(saved);
    EXPECT_EQ("TRUETRUE.1.50 kB 2.50\n", out);
}

// Wraps a date expression in a script that prints it with hours and minutes, so that a kept or
// dropped time of day is visible. ChangeDate on noon still prints 12:00, while DzienRoboczy on a
// value with 0.75 added prints 00:00.
std::string IsoDay(const char* call) {
    return std::string("WriteLn(FormatDateTime('yyyy-mm-dd hh:nn', ") + call + "));";
}

// Dates are day numbers with the time as the fraction. Day 0 is 1899-12-30, so a zero passed to
// Year, Month or Day is an ordinary date; leaving the argument out or passing -1 asks for today
// instead.
TEST_F(ScriptFunctionsTest, DateFunctions) {
    int year = 0, month = 0, day = 0;
    DecodeDate(orvix::Date(), year, month, day);
    // Taken from the C++ side, so the script's Year, Month and Day are compared with the system
    // date and not with each other.
    const std::string today = std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) + "\n";
    // The separator comes from the settings as one Windows-1250 byte, which may lie outside ASCII,
    // so it needs the same conversion as the script output. It is used for the day count of
    // FormatFAKTTIMER, which splits minutes into days, hours and minutes: 1440 * 1234 + 61 is 1234
    // days, 1 hour and 1 minute.
    const std::string thousands = Win1250ToUtf8(std::string(1, FormatSettings().ThousandSeparator));
    // ChangeDate takes years, months, days, but shifts the days first. From 2024-03-01 with -1,
    // -1, -1 it goes to 2024-02-29, then back a month and a year to 2023-01-29; shifting the days
    // last would give 2023-01-31. A day the target month lacks becomes its last day, so 31 January
    // plus a month is 29 February 2024. TypeOfDay returns 0 for a working day, 1 for a Saturday
    // and 3 for a Sunday or holiday, and the holiday wins: Saturday 2025-11-01 gives 3. Christmas
    // Eve is 0 in 2024 and 3 in 2025.
    const std::string day_cases[][2] = {
        {IsoDay("LastDayOfMonth(2024, 2)"), "2024-02-29 00:00\n"},
        {IsoDay("LastDayOfMonth(2024, 12)"), "2024-12-31 00:00\n"},
        {IsoDay("LastDayOfMonth(2023, 2)"), "2023-02-28 00:00\n"},
        {IsoDay("FirstDayOfMonth(2024, 3)"), "2024-03-01 00:00\n"},
        {IsoDay("FirstDayOfYear(2024)"), "2024-01-01 00:00\n"},
        {IsoDay("LastDayOfYear(2024)"), "2024-12-31 00:00\n"},
        {IsoDay("ChangeDate(0, 1, 0, EncodeDate(2024, 1, 31))"), "2024-02-29 00:00\n"},
        {IsoDay("ChangeDate(1, 0, 0, EncodeDate(2024, 2, 29) + 0.5)"), "2025-02-28 12:00\n"},
        {IsoDay("ChangeDate(0, 1, 1, EncodeDate(2023, 1, 31))"), "2023-03-01 00:00\n"},
        {IsoDay("ChangeDate(-1, -1, -1, EncodeDate(2024, 3, 1))"), "2023-01-29 00:00\n"},
        {IsoDay("ChangeDate(2000000000, 0, 0, 1)"), "RUN: EConvertError: Invalid argument to date encode"},
        // A Friday before an ordinary Monday, before Easter Monday, and before the May holidays.
        {IsoDay("DzienRoboczy(EncodeDate(2024, 4, 26) + 0.75)"), "2024-04-29 00:00\n"},
        {IsoDay("DzienRoboczy(EncodeDate(2024, 3, 29))"), "2024-04-02 00:00\n"},
        {IsoDay("DzienRoboczy(EncodeDate(2024, 4, 30))"), "2024-05-02 00:00\n"},
        {IsoDay("FirstDayOfWeek(EncodeDate(2024, 4, 28) + 0.5)"), "2024-04-22 12:00\n"},
        {IsoDay("FirstDayOfWeek(EncodeDate(2024, 4, 22))"), "2024-04-22 00:00\n"},
        {IsoDay("LastDayOfWeek(EncodeDate(2024, 4, 28) + 0.25)"), "2024-04-28 06:00\n"},
        {IsoDay("LastDayOfWeek(EncodeDate(2024, 4, 24))"), "2024-04-28 00:00\n"},
        {"WriteLn(Year(), ' ', Month(), ' ', Day());", today},
        {"WriteLn(Year(-1), ' ', Month(-1), ' ', Day(-1));", today},
        {"WriteLn(Year(0), ' ', Month(0), ' ', Day(0), ' ', Year(EncodeDate(2024, 5, 1) + 0.9));", "1899 12 30 2024\n"},
        {"d := DateToStr(DzienRoboczy(0)); WriteLn(StrToDate(d) > Date);", "TRUE\n"},
        {"WriteLn(TypeOfDay(EncodeDate(2024, 4, 28)), TypeOfDay(EncodeDate(2024, 4, 27)), "
         "TypeOfDay(EncodeDate(2024, 4, 29)), TypeOfDay(EncodeDate(2024, 5, 3)), TypeOfDay(EncodeDate(2024, 12, 24)), "
         "TypeOfDay(EncodeDate(2025, 12, 24)), TypeOfDay(EncodeDate(2025, 11, 1)));",
         "3103033\n"},
        {"WriteLn(FormatFAKTTIMER(1500), '|', FormatFAKTTIMER(0), '|', FormatFAKTTIMER(59), '|', "
         "FormatFAKTTIMER(1440 * 1234 + 61));",
         "01:01:00|00:00:00|00:00:59|1" + thousands + "234:01:01\n"},
        {"WriteLn('[', FormatData(0, 'yyyy'), '][', FormatData(-3, 'yyyy', 'x'), '][', "
         "FormatData(EncodeDate(2024, 5, 1), 'dd.mm.yyyy', 'dnia '), ']');",
         "[][][dnia 01.05.2024]\n"},
    };
    for (const auto& [body, expected] : day_cases) {
        // These rows have no name, so the script itself identifies the failing one.
        SCOPED_TRACE(body);
        EXPECT_EQ(expected, Run(body));
    }
}

// Each function maps a numeric code to a text and returns an empty text, not an error, for a code
// outside its list: FormaPlatnosci(9) is the last with a text and 10 is empty, and TrybSerwisu
// ends the same way after 3. Code 0 of FormaPlatnosci is empty as well. Codes are positions, so a
// table name added or lost early in the replication list changes the names found at 66, 112 and
// 136.
TEST_F(ScriptFunctionsTest, DictionaryTexts) {
    const ScriptCase kCases[] = {
        {"every dictionary at -1",
         "WriteLn('[', FormaPlatnosci(-1), FormaTransportu(-1), StatusZadania(-1), PriorytetZadania(-1), "
         "StatusRezerwacji(-1), PriorytetProjektu(-1), StatusProjektu(-1), GrupaCenowa(-1), RodzajKorespondencji(-1), "
         "KierunekKorespondencji(-1), EKSPHEAD_STATUS(-1), EKSPDETAIL_STATUS(-1), StatusZamowienia(-1), "
         "StanZamowienia(-1), TrybSerwisu(-1), NazwaTabeliRepzmiany(-1), ']');",
         "[]\n"},
        {"first and last codes",
         "WriteLn(FormaPlatnosci(0), '|', FormaPlatnosci(9), '|', FormaPlatnosci(10), '|', FormaTransportu(4), '|', "
         "StatusZadania(3), '|', PriorytetZadania(1), '|', StatusRezerwacji(2), '|', PriorytetProjektu(2), '|', "
         "StatusProjektu(3), '|', GrupaCenowa(5), '|', RodzajKorespondencji(6), '|', KierunekKorespondencji(1), '|', "
         "EKSPHEAD_STATUS(6), '|', EKSPDETAIL_STATUS(10), '|', StatusZamowienia(3), '|', StanZamowienia(4), '|', "
         "TrybSerwisu(3), '|', TrybSerwisu(4), '|');",
         "|Pobranie||Kurier - koszt odbiorcy|Odłożone|Wysoki|anulowana|Niski|Zaprzestany|Zakup|Komunikator|"
         "Przychodząca|anulowano (czas ważności)|anulowano - rekord już istnieje|Wstrzymane|Zamknięte|"
         "nie wykonywać||\n"},
        {"replication tables",
         "WriteLn(NazwaTabeliRepzmiany(0), ' ', NazwaTabeliRepzmiany(66), ' ', NazwaTabeliRepzmiany(112), ' ', "
         "NazwaTabeliRepzmiany(136), ' [', NazwaTabeliRepzmiany(137), ']');",
         "DOKUMENTY WYDRUKI PLANY_MNOZNIKI AIKBDETAIL []\n"},
    };
    Check(kCases);
}

// The table's description is read through the C++ function and used as the reference for the
// script functions, so the test does not depend on a fixed id or on fixed texts.
TEST_F(ScriptFunctionsTest, ObjectTypesAndSqlLiterals) {
    const TDBInfo info = GetDBInfoByTableName("KONTRAHENT");
    // A negative id means the table was not found. The expected texts below are built from this
    // record, so the test stops here without it.
    ASSERT_GE(info.ID, 0);
    // Builds the text the script functions put in their output parameter: one NAME=value line per
    // field in a fixed order, ended by CR LF. Text values are in double quotes when the lookup is
    // by table name and bare when it is by id; numbers are never quoted, and MOD_ID is -1 in both
    // forms. The fields are Windows-1250, so callers convert the finished text.
    auto text = [&](bool quoted) {
        auto q = [quoted](const std::string& v) { return quoted ? "\"" + v + "\"" : v; };
        return "ID=" + std::to_string(info.ID) + "\r\nNAME=" + q(info.NAME) + "\r\nGEN=" + q(info.GEN) +
               "\r\nNAME2=" + q(info.NAME2) + "\r\nWYDRUK=" + (info.WYDRUK ? "1" : "0") + "\r\nEVENT=" + q(info.EVENT) +
               "\r\nNAME3=" + q(info.NAME3) + "\r\nNAMESQL=" + q(info.NAMESQL) +
               "\r\nMOD_ID=-1\r\nLOK_ID=" + std::to_string(info.LOK_ID) + "\r\nSQL_ID=" + q(info.SQL_ID) +
               "\r\nSQL_WHERE=" + q(info.SQL_WHERE) + "\r\nSQL_ORDER=" + q(info.SQL_ORDER) + "\r\n";
    };
    const std::string id = std::to_string(info.ID);
    // The name is matched without regard to case, and an unknown table gives -1.
    EXPECT_EQ(id + " " + id + " -1\n", Run("WriteLn(GetIdTabeli('KONTRAHENT'), ' ', GetIdTabeli('kontrahent'), ' ', "
                                           "GetIdTabeli('NIEMA'));"));
    // GetNazwaTabeli returns the NAME2 text and GetNazwaTabeliDB the database name. An unknown id,
    // negative or too large, gives an empty text from either.
    EXPECT_EQ(Win1250ToUtf8(info.NAME2) + "|KONTRAHENT|||\n",
              Run("WriteLn(GetNazwaTabeli(" + id + "), '|', GetNazwaTabeliDB(" + id +
                  "), '|', GetNazwaTabeli(-7), '|', GetNazwaTabeliDB(99999), '|');"));
    // The variable holds 'x' beforehand, so the comparison also proves that the function replaced
    // its content and did not append to it.
    EXPECT_EQ("TRUE\n" + Win1250ToUtf8(text(true)) + "\n",
              Run("s := 'x'; WriteLn(GetDBInfoByTable('kontrahent', s)); WriteLn(s);"));
    EXPECT_EQ("TRUE\n" + Win1250ToUtf8(text(false)) + "\n",
              Run("s := 'x'; WriteLn(GetDBInfoById(" + id + ", s)); WriteLn(s);"));
    // A failed lookup leaves the output parameter untouched, so the script still reads 'stare'
    // after both calls.
    EXPECT_EQ("FALSE stare FALSE stare\n", Run("s := 'stare'; b := GetDBInfoByTable('NIEMA', s); Write(b, ' ', s);"
                                               "b := GetDBInfoById(-5, s); WriteLn(' ', b, ' ', s);"));

    // In FloatToStrSQL the second argument is the number of decimals and the third the value used
    // for Null or unreadable text, so 'abc', 2, 7 gives 7.00. The point is used whatever the
    // locale, and -0.004 rounds to 0.00 without a minus. IfNull replaces Null but not an empty
    // string. The last date row puts an apostrophe into the format, and it comes out doubled
    // inside the literal.
    const ScriptCase kCases[] = {
        {"if null", "WriteLn(IfNull(Null, 5), ' ', IfNull(3, 5), ' ', IfNull('', 'x'), '|');", "5 3 |\n"},
        {"quoted text", "WriteLn(QuotedStr('O''Brien'), ' ', QuotedStr(''));", "'O''Brien' ''\n"},
        {"floats for SQL",
         "WriteLn(FloatToStrSQL(1234.5678), ' ', FloatToStrSQL('abc', 2, 7), ' ', FloatToStrSQL('12,5', 1), ' ', "
         "FloatToStrSQL(Null, 3, 1.5), ' ', FloatToStrSQL(-0.004), ' ', FloatToStrSQL(1e15, 0));",
         "1234.57 7.00 12.5 1.500 0.00 1000000000000000\n"},
        {"dates for SQL",
         "x := EncodeDate(2024, 5, 1) + 0.5; WriteLn(DateToStrSQL(x)); WriteLn(DateToStrSQL(x, '', False)); "
         "WriteLn(DateToStrSQL(x, 'yyyy-mm-dd hh:nn', True)); WriteLn(DateToStrSQL(x, 'dd\"''\"mm', False));",
         "CAST('01.05.2024' AS TIMESTAMP)\n'01.05.2024'\nCAST('2024-05-01 12:00' AS TIMESTAMP)\n'01''05'\n"},
    };
    Check(kCases);
}

// Placeholders are replaced where their names are known, and an unknown one such as $NIEMA$ stays
// in the text as written. Those for the operator become empty, leaving just the bars around them.
TEST_F(ScriptFunctionsTest, TemplatePlaceholders) {
    int year = 0, month = 0, day = 0;
    DecodeDate(orvix::Date(), year, month, day);
    // Works whether or not the parameter row exists, since MATCHING picks update or insert by the
    // three key columns. The value is converted first because the database text is Windows-1250
    // here, and it has to be in place before the script asks for it.
    orvix::testing::ExecSql(DB(),
                            "UPDATE OR INSERT INTO PARAMETRY (NAME, IDOPERATORA, IDREPKOPIE, WARTINTEGER, WARTSTRING) "
                            "VALUES ('C_KNF_WLASCICIEL_NAZWA', -1, -1, NULL, '" +
                                Utf8ToWin1250("Firma Łódź") + "') MATCHING (NAME, IDOPERATORA, IDREPKOPIE)");
    // No operator is logged in the service; the owner's name comes from the configuration.
    EXPECT_EQ(std::to_string(year) + "|\t|||Firma Łódź|x$NIEMA$\n",
              Run("WriteLn(StringReplacerDefault('$YYYY$|$TAB$|$OPERATOR$|$OPER_INICJ$|$WLASC_NAZWA$|x$NIEMA$'));"));
}

// A default is used when the field is absent, null or of the wrong kind, or when the document
// cannot be parsed, and a default in the schema comes before the one passed in. A schema is
// stricter than the data: a field it does not define, or defines with another type, raises
// EJSONSchemaError even if the document holds a fitting value. JSONGetValueDouble also accepts the
// schema type integer.
TEST_F(ScriptFunctionsTest, JsonReaders) {
    // Integers are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. An array index below 0 or
    // past the end gives Null, and the count of a missing field or of one that is not an array is
    // 0. The object readers return the nested JSON and write the matching part of the schema to
    // their last argument. When unescaping, an unknown escape such as \x disappears from the
    // result.
    const ScriptCase kCases[] = {
        {"schema default wins over the given default",
         "WriteLn(JSONGetValue('a', '{\"b\":1}', '{\"properties\":{\"a\":{\"type\":\"string\",\"default\":\"S\"}}}', "
         "'D'), JSONGetValue('a', '{\"b\":1}', '', 'D'), JSONGetValue('a', 'zepsuty', '', 'D'));",
         "SDD\n"},
        {"values as text",
         "WriteLn(JSONGetValue('a', '{\"a\":\"żółw\"}'), '|', JSONGetValue('a', '{\"a\":[1,true]}'), '|', "
         "JSONGetValue('a', '{\"a\":null}', '', 'N'));",
         "żółw|[1,true]|N\n"},
        {"integers truncate",
         "WriteLn(JSONGetValueInt('n', '{\"n\":2.9}'), ' ', JSONGetValueInt('n', '{\"n\":\"t\"}', '', 5), ' ', "
         "JSONGetValueInt('n', '{}', '', 4), ' ', JSONGetValueInt('n', '{\"n\":-2.9}'));",
         "2 5 4 -2\n"},
        {"type message",
         "WriteLn(JSONGetValueInt('n', '{\"n\":1}', '{\"properties\":{\"n\":{\"type\":\"string\"}}}'));",
         "RUN: EJSONSchemaError: JSONGetValue: pole \"n\" ma typ \"string\" w schemacie, oczekiwano \"integer\"."},
        {"field missing from the schema",
         "WriteLn(JSONGetValueBool('x', '{\"x\":true}', '{\"properties\":{\"n\":{\"type\":\"boolean\"}}}'));",
         "RUN: EJSONSchemaError: JSONGetValue: pole \"x\" nie jest zdefiniowane w schemacie."},
        {"booleans and doubles",
         "WriteLn(JSONGetValueBool('b', '{\"b\":true}'), JSONGetValueBool('b', '{\"b\":1}', '', True), "
         "JSONGetValueDouble('d', '{\"d\":2.5}') = 2.5, "
         "JSONGetValueDouble('d', '{\"d\":3}', '{\"properties\":{\"d\":{\"type\":\"integer\"}}}') = 3, "
         "JSONGetValueDouble('d', '{}', '', 1.25) = 1.25);",
         "TRUETRUETRUETRUETRUE\n"},
        {"null field is absent",
         "WriteLn(JSONHasField('a', '{\"a\":null}'), JSONHasField('a', '{\"a\":0}'), JSONHasField('a', '[1]'));",
         "FALSETRUEFALSE\n"},
        {"array elements",
         "s := '{\"l\":[1.5,\"x\",true]}'; WriteLn(JSONGetValueArrayCount('l', s), ' ', "
         "JSONGetValueArray('l', s, '', 0) = 1.5, ' ', JSONGetValueArray('l', s, '', 1), ' ', "
         "JSONGetValueArray('l', s, '', 2), ' ', VarIsNull(JSONGetValueArray('l', s, '', 3)), "
         "VarIsNull(JSONGetValueArray('l', s, '', -1)), VarIsNull(JSONGetValueArray('m', s)), ' ', "
         "JSONGetValueArrayCount('m', s), JSONGetValueArrayCount('l', '{\"l\":5}'));",
         "3 TRUE x True TRUETRUETRUE 00\n"},
        {"nested objects with their schemas",
         "s := '{\"properties\":{\"o\":{\"type\":\"object\",\"properties\":{\"k\":{\"type\":\"integer\"}}},"
         "\"l\":{\"type\":\"array\",\"items\":{\"type\":\"object\"}}}}';"
         "WriteLn(JSONGetValueObject('o', '{\"o\":{\"k\":1}}', s, t)); WriteLn(t);"
         "WriteLn('[', JSONGetValueObject('o', '{\"o\":null}', '', t), ']');"
         "WriteLn(JSONGetValueArrayObject('l', '{\"l\":[{\"a\":1},{\"b\":2}]}', s, 1, t)); WriteLn(t);",
         "{\"k\":1}\n{\"type\":\"object\",\"properties\":{\"k\":{\"type\":\"integer\"}}}\n[]\n{\"b\":2}\n"
         "{\"type\":\"object\"}\n"},
        {"escapes",
         "WriteLn(JSONEscapeString('ą\"/\\'#9#10), ' ', JSONUnescapeString('\\u0105\\n\\x') = 'ą'#10, ' ', "
         "JSONUnescapeString('bez'));",
         "\\u0105\\\"\\/\\\\\\t\\n TRUE bez\n"},
        {"bad escape raises", "WriteLn(JSONUnescapeString('\\uZZZZ'));", "RUN: EConvertError: "},
        {"dates",
         "WriteLn(LkJsonDateToStr(EncodeDate(2024, 5, 1) + 0.5), ' ', LkJsonStrToDate('zle') = 0, ' ', "
         "LkJsonStrToDate('2024-05') = 0, ' ', LkJsonStrToDate('2024-05-01T12:00:00Z') = EncodeDate(2024, 5, 1) + "
         "0.5);",
         "2024-05-01T12:00:00.000Z TRUE TRUE TRUE\n"},
    };
    // Check is not used here because one kind of expected text is compared by its beginning only.
    for (const ScriptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Run once and kept, since either branch below may need the result. An expected text
        // ending in ": " stops after the exception class and matches any message; the schema
        // errors carry their full message and are compared exactly.
        const std::string out = Run(c.body);
        // A conversion error's text is the platform's; the class is what the script sees.
        if (c.expected.ends_with(": "))
            EXPECT_TRUE(out.starts_with(c.expected)) << out;
        else
            EXPECT_EQ(c.expected, out);
    }
}

// Values made by the LkJson functions belong to the script: they stay alive after it ends until it
// calls Free, and the engine's count of live objects shows it. The count is carried from one Run
// to the next, so the order of the steps matters.
TEST_F(ScriptFunctionsTest, JsonValuesAreObjectsTheScriptFrees) {
    // The name is the service's Windows-1250 text in the script and UTF-8 on the disk.
    const std::filesystem::path utf8 = dir_.path / "żółw.json";
    const std::filesystem::path ansi = dir_.path / "win1250.json";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before a script opens it.
    std::ofstream(utf8, std::ios::binary) << "{\"n\":\"zażółć\"}";
    // Same content as the other file, but the Polish letters are single Windows-1250 bytes, which
    // do not form valid UTF-8. The loader has to accept both encodings.
    std::ofstream(ansi, std::ios::binary) << "{\"n\":\"za\xBF\xF3\xB3\xE6\"}";
    const std::string files =
        "o8 := LkJsonObjectFromFile('" + utf8.string() + "'); o9 := LkJsonObjectFromFile('" + ansi.string() + "');";
    // Creates nine values, seven with the constructors and two from the files, and frees none. The
    // last line adds nothing to that number, since broken text and a missing file both give nil.
    const std::string make =
        "o := LkJsonNewObject; o2 := LkJsonNewList; o3 := LkJsonNewString('ż'); o4 := LkJsonNewInt(5);"
        "o5 := LkJsonNewDouble(2.5); o6 := LkJsonNewBool(True); o7 := LkJsonNewNull;" +
        files +
        "WriteLn(o <> nil, o2 <> nil, o3 <> nil, o4 <> nil, o5 <> nil, o6 <> nil, o7 <> nil, o8 <> nil, o9 <> nil);"
        "WriteLn(LkJsonObjectFromText('{zepsuty') = nil, LkJsonObjectFromFile('/nie/ma/pliku.json') = nil);";
    EXPECT_EQ("TRUETRUETRUETRUETRUETRUETRUETRUETRUE\nTRUETRUE\n", Run(make));
    // Nine values are still counted after the script has finished, so the end of a run does not
    // free them.
    EXPECT_EQ(9u, engine_.LiveObjects());
    // Three more values are made and freed. One is a list with an object inside, and freeing the
    // root must leave nothing of its tree in the count.
    EXPECT_EQ("", Run("o := LkJsonNewDateTime(Now); o2 := LkJsonObjectFromText('[1,{\"a\":\"ż\"}]');"
                      "o3 := LkJsonObjectFromTextAnsi('{\"a\":\"ż\"}'); o.Free; o2.Free; o3.Free;"));
    EXPECT_EQ(9u, engine_.LiveObjects());
    // Takes the creating statements up to the first WriteLn and frees each value, so nine are made
    // and nine released within one run.
    EXPECT_EQ("", Run(make.substr(0, make.find("WriteLn")) +
                      "o.Free; o2.Free; o3.Free; o4.Free; o5.Free; o6.Free; o7.Free; o8.Free; o9.Free;"));
    EXPECT_EQ(9u, engine_.LiveObjects());  // the first run's objects; the second's are gone
}

// The library's values through the members of their classes: parsed and made values added into
// one another, read by path, and refused once owned or once their tree is freed.
TEST_F(ScriptFunctionsTest, JsonValuesFromTheLibraryWorkWithTheirMembers) {
    // GetIntDef finds no 'a.x' and returns 3, and the array at a.b has two items. AddObject takes
    // over the value itself and not a copy: 8 is added to o2 after o2 was put into o, yet o's text
    // shows "l":[7,8]. The second AddObject of o3 raises because the list already owns it. Freeing
    // o also ends its child o4, and using o4 afterwards raises an exception the script can catch.
    EXPECT_EQ(
        "3 2 TRUE {\"a\":{\"b\":[1,2]},\"n\":\"zażółć\",\"l\":[7,8]}\n"
        "Wartość JSON należy już do innego obiektu.\n"
        "Wartość JSON już nie istnieje (usunięta lub zwolniona razem ze swoim obiektem).\n",
        Run("o := LkJsonObjectFromTextAnsi('{\"a\":{\"b\":[1,2]},\"n\":\"zażółć\"}'); o2 := LkJsonNewList;"
            "o3 := LkJsonNewInt(7); TlkJSONlist(o2).AddObject(o3); TlkJSONobject(o).AddObject('l', o2);"
            "TlkJSONlist(o2).AddInt(8);"
            "WriteLn(o.GetIntDef('a.x', 3), ' ', o.Field('a').Field('b').Count, ' ', o.GetStringDef('n') = 'zażółć', "
            "' ', o.AsStringAnsi);"
            "try TlkJSONlist(o2).AddObject(o3); except on E: Exception do WriteLn(E.Message); end;"
            "o4 := o.Field('a'); o.Free; try WriteLn(o4.Count); except on E: Exception do WriteLn(E.Message); end;"));
}

// Every day of 1990-2100 against an independent calendar (Easter from python3-dateutil, the fixed
// holidays, Christmas Eve from 2025), through the script functions.
TEST_F(ScriptFunctionsTest, WorkingDayCalendarAgreesWithAnIndependentOne) {
    std::string expected;
    // Without the reference output there is nothing to compare with, so the test stops and names
    // the likely cause.
    ASSERT_EQ(
        0, orvix::test::RunProgram({"/usr/bin/python3", orvix::test::SourcePath("tests/scriptlib/calendar_oracle.py"),
                                    "1990-01-01", "2100-12-31"},
                                   &expected, 120000, false))
        << "python3-dateutil missing?";
    // The range has 111 years with 27 leap years, as 2100 is not one: 111 * 365 + 27 = 40542 days,
    // one line each. This catches a reference that is cut short before it is compared.
    ASSERT_EQ(40542u, static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n')));
    // Half past noon of each day: the time of day must not change the answers.
    const std::string out =
        Run("for i := Trunc(EncodeDate(1990, 1, 1)) to Trunc(EncodeDate(2100, 12, 31)) do "
            "WriteLn(i, ' ', TypeOfDay(i + 0.5), ' ', Trunc(DzienRoboczy(i + 0.5)));");
    // Compared by hand because an assertion on the two texts would print tens of thousands of
    // lines on failure.
    if (out != expected) {
        // Becomes the length of the part both texts share, which is the position of the first
        // difference.
        size_t at = 0;
        while (at < out.size() && at < expected.size() && out[at] == expected[at]) ++at;
        // Moves back to the start of the line with the difference. Lines here are 14 bytes at
        // first, so a difference at 20 finds the newline at 13 and starts at 14; with no newline
        // before it the line starts at 0. The texts agree up to the difference, so one offset fits
        // both.
        const size_t line = expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
        FAIL() << "first difference at: " << expected.substr(line, 40) << " / " << out.substr(line, 40);
    }
}

}  // namespace
