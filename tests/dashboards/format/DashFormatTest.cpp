// The table reader and the value formatting of the dashboard outputs. The number, money, duration
// and date forms live in tests/dashboards/cases/formats.json, which the page runtime's tests read too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dashboards/format/DashFormat.h"
#include "dashboards/format/DashTable.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/TextBuilder.h"
#include "tests/support/Files.h"

namespace orvix::dashboards {
namespace {

// The cases of one member of formats.json: rows of values, texts in Windows-1250.
class FormatCases {
public:
    // The file is parsed once, on the first construction, and the static root then serves all
    // instances for the rest of the run. If parsing gives nothing, the null stays, so each later
    // construction throws as well.
    explicit FormatCases(const char* member) {
        static std::unique_ptr<TlkJSONbase> root =
            TlkJSON::ParseJsonUtf8(::orvix::test::ReadFile(std::string(ORVIX_DASH_CASES) + "/formats.json"));
        if (!root) throw Exception("formats.json does not parse");
        // The member name is widened character by character, which is right for ASCII names alone.
        std::u16string name;
        for (const char* c = member; *c; ++c) name += static_cast<char16_t>(*c);
        list_ = root->Field(name);
        // An empty list is refused like a missing one: the loops over Count() would otherwise pass
        // without checking a single case.
        if (!list_ || list_->Count() == 0) throw Exception(std::string("formats.json has no ") + member);
    }
    int Count() const { return list_->Count(); }
    // Goes through VarToStr, so a numeric cell can be read as text too; the tests use that to name
    // the failing row in SCOPED_TRACE.
    std::string Text(int row, int i) const { return VarToStr(list_->Child(row)->Field(i)->Value()); }
    double Number(int row, int i) const { return list_->Child(row)->Field(i)->Value().AsDouble(); }
    // Reads the number as a double and cuts its fraction towards zero.
    int Int(int row, int i) const { return static_cast<int>(Number(row, i)); }
    bool Flag(int row, int i) const { return list_->Child(row)->Field(i)->Value().AsBoolean(); }

private:
    // Points into the static root and is not owned here.
    TlkJSONbase* list_ = nullptr;
};

// Expected and actual texts both pass through this, so a failed comparison prints UTF-8 instead of
// Windows-1250 bytes.
std::string U(const std::string& win1250) { return Win1250ToUtf8(win1250); }

TEST(DashFormat, NumbersFromTheSharedCases) {
    // A row holds the integer argument, the number and the expected text, in that order.
    const FormatCases fixed("fixed");
    for (int i = 0; i < fixed.Count(); ++i) {
        SCOPED_TRACE(fixed.Text(i, 1));
        EXPECT_EQ(U(fixed.Text(i, 2)), U(FormatFixed(fixed.Int(i, 0), fixed.Number(i, 1))));
    }
    // The four formatters that take only a number share one loop; their rows hold the number and
    // then the expected text.
    struct OneArgument {
        const char* member;
        std::string (*format)(double);
    };
    for (const OneArgument& f : {OneArgument{"auto", FormatNumberAuto}, OneArgument{"money", FormatMoneyShort},
                                 OneArgument{"axis", FormatAxisNumber}, OneArgument{"duration", FormatDuration}}) {
        const FormatCases cases(f.member);
        for (int i = 0; i < cases.Count(); ++i) {
            SCOPED_TRACE(std::string(f.member) + " " + cases.Text(i, 0));
            EXPECT_EQ(U(cases.Text(i, 1)), U(f.format(cases.Number(i, 0))));
        }
    }
    // A row holds two integers, the number and, at index 3, the expected text.
    const FormatCases decimals("decimals");
    for (int i = 0; i < decimals.Count(); ++i) {
        SCOPED_TRACE(decimals.Text(i, 2));
        EXPECT_EQ(U(decimals.Text(i, 3)),
                  U(FormatDecimals(decimals.Int(i, 0), decimals.Int(i, 1), decimals.Number(i, 2))));
    }
}

TEST(DashFormat, ValuesAndFieldsFromTheSharedCases) {
    // A row holds the raw text, two flags, an integer and the expected text, in the order of
    // FormatValueText's arguments.
    const FormatCases values("value");
    for (int i = 0; i < values.Count(); ++i) {
        SCOPED_TRACE(values.Text(i, 0) + " as " + values.Text(i, 3));
        EXPECT_EQ(U(values.Text(i, 4)),
                  U(FormatValueText(values.Text(i, 0), values.Flag(i, 1), values.Flag(i, 2), values.Int(i, 3))));
    }
    // A row holds the raw text, a flag, three integers and the expected text. The second argument
    // of FormatFieldValue is false throughout and has no place in the row, so the row's indexes
    // run one behind the arguments.
    const FormatCases fields("field");
    for (int i = 0; i < fields.Count(); ++i) {
        SCOPED_TRACE(fields.Text(i, 0));
        EXPECT_EQ(U(fields.Text(i, 5)), U(FormatFieldValue(fields.Text(i, 0), false, fields.Flag(i, 1),
                                                           fields.Int(i, 2), fields.Int(i, 3), fields.Int(i, 4))));
    }
    // The value and its unit apart; the short money form only when asked for.
    FormattedValue money = FormatValue("2500000", false, true, true, 1);
    // 2500000 is 2.5 million, written with two decimals; a non-breaking space keeps the number and
    // "mln" on one line.
    EXPECT_EQ("2,50" + std::string(1, kNbsp) + "mln", money.value);
    EXPECT_EQ("zł"_w, money.unit);
    // With false as the second argument the same amount is written in full, grouped by thousands,
    // with its unit attached.
    EXPECT_EQ("2\u00a0500\u00a0000\u00a0zł"_wa, FormatFloatAs(1, false, 2500000));
    EXPECT_EQ("12,5" + std::string(1, kNbsp) + "%", FormatFloatAs(2, false, 12.5));
    const IsoParts p = ParseIsoParts("2024-02-31T07:08:09");
    EXPECT_TRUE(p.ok);  // the day has no upper bound
    EXPECT_EQ(31, p.day);
    EXPECT_EQ(9, p.second);
    // Refused are a wrong separator, the year zero and a date without its day.
    EXPECT_FALSE(ParseIsoParts("2024/02/03").ok);
    EXPECT_FALSE(ParseIsoParts("0000-02-03").ok);
    EXPECT_FALSE(ParseIsoParts("2024-02").ok);
}

TEST(DashTable, ReaderKeepsWhatItReadAndNeverRaises) {
    TDashTable t;
    // The skipped "extra" member holds "]}" inside a string, so a reader that counted brackets
    // without tracking quotes would leave it too early. The columns also give name and type in
    // either order, with an unknown member between them.
    ASSERT_TRUE(t.LoadFromJson(
        " { \"extra\" : {\"a\":[1,{\"b\":\"]}\"}]}, \"columns\":[{\"name\":\"ID\",\"type\":\"number\"},"
        "{\"x\":[1,2],\"name\":\"Nazwa\"},{\"type\":\"date\",\"name\":\"D\"}],\"rows\":[[1,\"A\\\"b\",\"2025-01-31\"],"
        "[ 2 , null ],[true,false,\"[x]\"],[]],\"more\":\"skipped ]\"}"));
    ASSERT_EQ(3, t.ColumnCount());
    // The second column gives no type and falls back to text.
    EXPECT_EQ("text", t.ColumnType(1));
    // Column names are found regardless of case; an empty or unknown name gives -1.
    EXPECT_EQ(1, t.ColumnIndex("nazwa"));
    EXPECT_EQ(-1, t.ColumnIndex(""));
    EXPECT_EQ(-1, t.ColumnIndex("brak"));
    EXPECT_TRUE(t.IsNumberColumn(0));
    EXPECT_FALSE(t.IsNumberColumn(2));
    // An index past the last column answers false instead of failing.
    EXPECT_FALSE(t.IsNumberColumn(7));
    // The empty array at the end counts as a row, though all its cells read as null.
    ASSERT_EQ(4, t.RowCount());
    EXPECT_EQ("A\"b", t.Cell(0, 1));
    EXPECT_EQ(2.0, t.CellFloat(1, 0));
    EXPECT_TRUE(t.IsNull(1, 1));   // null
    EXPECT_TRUE(t.IsNull(1, 2));   // a short row
    EXPECT_TRUE(t.IsNull(3, 0));   // an empty row
    EXPECT_TRUE(t.IsNull(9, 0));   // no such row
    EXPECT_TRUE(t.IsNull(0, -1));  // no such column
    // JSON true and false become the texts "1" and "0".
    EXPECT_EQ("1", t.Cell(2, 0));
    EXPECT_EQ("0", t.Cell(2, 1));
    EXPECT_EQ("[x]", t.Cell(2, 2));

    // In these cases ok means that at least one column was read, not that the text is well-formed.
    // A cut text keeps what came before the cut: "[[1],[2" gives two rows. Rows are counted even
    // when the columns are unusable, as the first case shows with no columns and one row.
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        int columns, rows;
    };
    const Case kCases[] = {
        {"columns not an array", "{\"columns\":{\"name\":\"A\"},\"rows\":[[1]]}", false, 0, 1},
        {"columns a string", "{\"columns\":\"[{\",\"rows\":[]}", false, 0, 0},
        {"no closing brace", "{\"columns\":[{\"name\":\"A\"}],\"rows\":[[1],[2", true, 1, 2},
        {"cut inside a string", "{\"columns\":[{\"name\":\"A", true, 1, 0},
        {"not an object", "[1,2]", false, 0, 0},
        {"empty", "", false, 0, 0},
        {"brackets inside a skipped string", "{\"x\":[\"]]]}}\"],\"columns\":[{\"name\":\"A\"}]}", true, 1, 0},
        {"an unterminated skipped value", "{\"x\":[[[{", false, 0, 0},
        {"a lone backslash", "{\"columns\":[{\"name\":\"\\", true, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TDashTable table;
        EXPECT_EQ(c.ok, table.LoadFromJson(c.text));
        EXPECT_EQ(c.columns, table.ColumnCount());
        EXPECT_EQ(c.rows, table.RowCount());
    }
    // A second read starts afresh.
    EXPECT_FALSE(t.LoadFromJson("{}"));
    // The four rows of the first read are gone even though the second read fails.
    EXPECT_EQ(0, t.RowCount());

    // A string comes back without its quotes and a number exactly as written. Null and a missing
    // member both give an empty text, so a caller cannot tell them apart.
    EXPECT_EQ(">=", JsonFieldText("{\"op\":\">=\",\"value\":12.5 ,\"x\":null}", "op"));
    EXPECT_EQ("12.5", JsonFieldText("{\"op\":\">=\",\"value\":12.5 ,\"x\":null}", "value"));
    EXPECT_EQ("", JsonFieldText("{\"op\":\">=\",\"value\":12.5 ,\"x\":null}", "x"));
    EXPECT_EQ("", JsonFieldText("{\"op\": \">=\"}", "value"));
    EXPECT_EQ("7", JsonFieldText("{\"a\":7", "a"));
}

// Row 0 has a value in every column, with markup characters in two of them; row 1 has only a
// number and nulls. EXPECT is used because googletest's ASSERT macros need a function that returns
// void.
TDashTable Sales() {
    TDashTable t;
    EXPECT_TRUE(t.LoadFromJson(
        "{\"columns\":[{\"name\":\"KWOTA\",\"type\":\"number\"},{\"name\":\"NAZWA\",\"type\":\"text\"},"
        "{\"name\":\"DATA\",\"type\":\"date\"},{\"name\":\"HTML\",\"type\":\"text\"}],"
        "\"rows\":[[1234.5,\"<Alfa & syn>\",\"2024-03-05 14:30:00\",\"<b>x</b>\"],[-3,null,null,null]]}"));
    return t;
}

TEST(DashFormat, Templates) {
    const TDashTable t = Sales();
    // The row matters only to the single-brace form, since ExpandHtmlTemplate takes none; the
    // double-brace cases expect the values of row 0.
    struct Case {
        const char* name;
        const char* text;
        bool html;  // double and triple braces, else single braces
        bool escape;
        int row;
        std::string out;  // UTF-8
    };
    // Escaping differs between the forms. Single braces escape the template's own text as well, so
    // "<ok>" becomes "&lt;ok&gt;"; double braces copy the template's markup and escape only the
    // cell, and triple braces insert the cell raw. An unknown format such as "bad" leaves the raw
    // 1234.5, while money rounds it to 1 235. Triple braces know no format: "KWOTA:money" is
    // sought as a column name, is not found and yields nothing.
    const Case kCases[] = {
        {"single braces with a format", "Suma: {KWOTA:money} dla {NAZWA} <ok>", false, true, 0,
         "Suma: 1 235 zł dla &lt;Alfa &amp; syn&gt; &lt;ok&gt;"},
        {"single braces unescaped", "{nazwa}/{DATA:date}", false, false, 0, "<Alfa & syn>/05.03.2024"},
        {"a null cell keeps its placeholder", "{NAZWA} i {KWOTA}", false, false, 1, "{NAZWA} i -3"},
        {"an unknown column keeps its placeholder", "{BRAK} {KWOTA:bad}", false, false, 0, "{BRAK} 1234.5"},
        {"not a placeholder", "{ KWOTA } {} {KWOTA", false, false, 0, "{ KWOTA } {} {KWOTA"},
        {"double escaped, triple raw", "<p>{{NAZWA}}</p>{{{HTML}}}", true, true, 0,
         "<p>&lt;Alfa &amp; syn&gt;</p><b>x</b>"},
        {"double unescaped", "{{NAZWA}}", true, false, 0, "<Alfa & syn>"},
        {"a missing column is dropped, blanks around stay", "a {{BRAK}} b {{ KWOTA:money }}!", true, true, 0,
         "a  b 1 235 zł!"},
        {"blanks inside the braces", "[{{  NAZWA  }}]", true, false, 0, "[<Alfa & syn>]"},
        {"unbalanced braces are copied", "{{NAZWA}}} {{{NAZWA}} {{NAZWA", true, false, 0,
         "{{NAZWA}}} {{{NAZWA}} {{NAZWA"},
        {"a triple placeholder takes the whole name", "{{{KWOTA:money}}}", true, false, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TAITextBuilder b(16);
        if (c.html)
            ExpandHtmlTemplate(b, c.text, &t, c.escape);
        else
            ExpandCellTemplate(b, c.text, &t, c.escape, c.row);
        std::string out = U(b.GetText());
        // A non-breaking space takes two bytes in UTF-8, hence the length of 2. Plain spaces keep
        // the expected texts legible, so these cases do not tell which kind of space was written.
        for (size_t at; (at = out.find("\u00a0")) != std::string::npos;) out.replace(at, 2, " ");
        EXPECT_EQ(c.out, out);
    }
    // Without a table every placeholder stays (single) or goes (double).
    TAITextBuilder b(16);
    ExpandCellTemplate(b, "<{A}>", nullptr, true, 0);
    EXPECT_EQ("&lt;{A}&gt;", b.GetText());
    EXPECT_EQ("x  y", ExpandTemplate("x {{A}} y", nullptr));
    // This shortcut inserts the cell unescaped even in double braces.
    EXPECT_EQ("<Alfa & syn>", ExpandTemplate("{{NAZWA}}", &t));
}

TEST(DashFormat, ColoursAndRules) {
    // The strong column is expected when the second argument of ColorToHex is true, the text
    // column when it is false; the two differ only for neutral, ok, warn, bad and danger.
    struct Colour {
        const char* word;
        const char* strong;
        const char* text;
    };
    // Words are case-sensitive, so "OK" is unknown and gives an empty text. A decimal number keeps
    // red in its lowest byte: 255 becomes #FF0000, and 16711680, which is 0xFF0000, becomes
    // #0000FF.
    const Colour kColours[] = {
        {"accent", "#1f6fc5", "#1f6fc5"},
        {"soft", "#8a94a6", "#8a94a6"},
        {"muted", "#8a94a6", "#8a94a6"},
        {"neutral", "#b9bfca", "#5a6477"},
        {"ok", "#2e9d57", "#1c7c3a"},
        {"warn", "#e0a526", "#8a4a0a"},
        {"bad", "#d64a3f", "#b3261e"},
        {"danger", "#d64a3f", "#b3261e"},
        {"s1", "#1f6fc5", "#1f6fc5"},
        {"s6", "#7d8a1f", "#7d8a1f"},
        {"#abc", "#abc", "#abc"},
        {"16711680", "#0000FF", "#0000FF"},
        {"255", "#FF0000", "#FF0000"},
        {"OK", "", ""},
        {"s7", "", ""},
        {"-5", "", ""},
        {"", "", ""},
    };
    for (const Colour& c : kColours) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.strong, ColorToHex(c.word, true));
        EXPECT_EQ(c.text, ColorToHex(c.word, false));
    }
    // Here red is the highest byte, the reverse of the decimal form above. Malformed text gives 0,
    // the same value as black.
    EXPECT_EQ(0x1F6FC5, HexToColor("#1f6fc5"));
    EXPECT_EQ(0, HexToColor("#zz0000"));
    EXPECT_EQ(0, HexToColor("#"));

    const TDashTable t = Sales();
    const TMailRules rules = ParseMailRules(
        {"{\"op\":\"<\",\"value\":0,\"color\":\"bad\",\"label\":\"Strata\"}",
         "{\"op\":\">=\",\"column\":\"KWOTA\",\"value\":1000,\"color\":\"ok\"}",
         "{\"op\":\"<>\",\"column\":\"NAZWA\",\"value\":\"Beta\",\"color\":\"warn\"}",
         "{\"op\":\"=\",\"column\":\"BRAK\",\"value\":\"5\",\"color\":\"s2\"}", "{\"op\":\"\",\"color\":\"16711680\"}"},
        &t);
    // No rule is dropped, not even the one with an unknown column or the one with an empty
    // operator, so the indexes below match the order of the input.
    ASSERT_EQ(5u, rules.size());
    EXPECT_EQ(-1, rules[0].column);
    EXPECT_EQ(0, rules[1].column);
    EXPECT_TRUE(rules[1].numeric);
    EXPECT_FALSE(rules[2].numeric);
    EXPECT_EQ(-1, rules[3].column);  // unknown: compares the given value
    EXPECT_EQ("Strata", rules[0].label);
    struct Match {
        int row;
        double x;
        int rule;
    };
    // The first matching rule wins. In row 0 the value -1 takes rule 0, although KWOTA 1234.5
    // would satisfy rule 1 too; with 5 rule 0 fails and rule 1 matches. In row 1 KWOTA is -3, so 5
    // falls through to rule 2, where the null NAZWA counts as different from "Beta".
    const Match kMatches[] = {{0, -1, 0}, {0, 5, 1}, {1, 5, 2}, {1, -3, 0}};
    for (const Match& m : kMatches) {
        SCOPED_TRACE(m.x);
        EXPECT_EQ(m.rule, MatchMailRule(rules, &t, m.row, m.x));
    }
    // Text comparisons without a table compare the value's text; an unknown column the given value.
    const TMailRules text_rules = ParseMailRules({"{\"op\":\"=\",\"column\":\"BRAK\",\"value\":\"5\"}",
                                                  "{\"op\":\"<\",\"value\":\"x\"}", "{\"op\":\"<>\",\"value\":\"5\"}"},
                                                 &t);
    EXPECT_EQ(0, MatchMailRule(text_rules, &t, 0, 5));
    // The value 6 differs from "5", so rule 0 fails. Rule 1 does not match either, although "6"
    // sorts before "x" as text: "<" against a text that is no number fails. Rule 2 then matches.
    EXPECT_EQ(2, MatchMailRule(text_rules, &t, 0, 6));
    // With no rules the answer is -1, meaning no match.
    EXPECT_EQ(-1, MatchMailRule({}, &t, 0, 6));
}

TEST(DashFormat, LinksAndMarkdown) {
    // An empty mail text means that the target gets no link in an e-mail.
    struct Link {
        const char* target;
        const char* mail;
    };
    const Link kLinks[] = {
        {"10/12345", "orvix://10/12345"},
        {"example.com", "example.com"},
        {"#tab2", ""},
        {"goto:sprzedaz", ""},
        {"SET:a=1", ""},
        {"", ""},
        {"javascript://x", ""},
        {"JavaScript://%0aalert(1)", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"VBScript:msgbox(1)", ""},
        {"data:text/html,<b>x</b>", ""},
        {"file:c:/x.txt", ""},
        {"https://a.pl/x?y=1", "https://a.pl/x?y=1"},
        {"HTTP://A.PL", "HTTP://A.PL"},
        {"mailto:jan@a.pl", "mailto:jan@a.pl"},
        {"tel:+48123", "tel:+48123"},
        {"cid:wykres1", "cid:wykres1"},
        {"orvix://10/5", "orvix://10/5"},
        {"kontrahent", "orvix://kontrahent"},
        {"a.pl:8080", "orvix://a.pl:8080"},
    };
    for (const Link& l : kLinks) {
        SCOPED_TRACE(l.target);
        EXPECT_EQ(l.mail, ClassifyLink(l.target));
    }
    const std::string p = "<p style=\"margin:0 0 8px;\">";
    // Starts with the quote that closes href and ends with the tag's bracket, so a case puts the
    // target before it and the label after it.
    const std::string button =
        "\" style=\"display:inline-block;background:#1f6fc5;border:solid #1f6fc5;border-width:9px 18px;"
        "border-radius:6px;color:#ffffff;font-weight:bold;text-decoration:none;line-height:1.2;\">";
    struct Md {
        const char* name;
        const char* text;
        std::string html;
    };
    const Md kCases[] = {
        {"paragraphs, bold, code and lines", "**Raport** <dzienny>\r\nlinia `kod`\r\n\r\n\r\n  \n\ndrugi",
         p + "<b>Raport</b> &lt;dzienny&gt;<br>linia <code>kod</code></p>" + p + "drugi</p>"},
        {"a button and a plain link", "[[Otwórz]](10/5) i [strona](https://a.pl)",
         p + "<a href=\"orvix://10/5" + button + "Otwórz</a> i <a href=\"https://a.pl\" style=\"color:#1f6fc5;\">" +
             "strona</a></p>"},
        {"a link without an e-mail form writes its text", "[Zakładka](#t2) [x](javascript://y) [y](JavaScript:void0)",
         p + "Zakładka x y</p>"},
        {"unmatched markers stay", "**a** **b `c", p + "<b>a</b> **b `c</p>"},
        {"incomplete link syntax stays", "[a] (b) [](c) [d](e", p + "[a] (b) [](c) [d](e</p>"},
        {"a button without its closing pair is a plain link after its first bracket", "[[f](g)",
         p + "[<a href=\"orvix://g\" style=\"color:#1f6fc5;\">f</a></p>"},
    };
    for (const Md& c : kCases) {
        SCOPED_TRACE(c.name);
        TAITextBuilder b(16);
        // The converter works on Windows-1250 text, so the UTF-8 case is converted on the way in
        // and the result on the way out.
        MarkdownToMailHtml(b, Utf8ToWin1250(c.text));
        EXPECT_EQ(c.html, U(b.GetText()));
    }
}

TEST(DashFormat, ListParameters) {
    // The entries cover a plain list, a name left out of the list argument, a blank value, a list
    // split by both a line break and a comma, and an entry whose name collides with a generated
    // one.
    SqlParams params{{"ids", "4, 7"}, {"N", "x"}, {"puste", " "}, {"lista", "a\r\nb,c"}, {"ids__1", "stare"}};
    // Names match without regard to case and blanks around them in the list argument are ignored,
    // but the generated names keep the spelling used in the SQL, hence :LISTA__0. A blank list has
    // no items, so :puste stays as it is. :idsx stays too, because a name is compared whole and
    // not by its beginning.
    EXPECT_EQ(
        "WHERE K IN (:ids__0, :ids__1) AND N = ':ids' AND M = :N AND P IN (:puste) AND L IN (:LISTA__0, "
        ":LISTA__1, :LISTA__2) AND Q = \":ids\" AND :idsx = 1",
        ExpandListParams("WHERE K IN (:ids) AND N = ':ids' AND M = :N AND P IN (:puste) AND L IN (:LISTA) "
                         "AND Q = \":ids\" AND :idsx = 1",
                         params, " IDS ,puste,Lista"));
    EXPECT_EQ("4", ParamValue(params, "ids__0"));
    // The SQL still names :ids__1, so that placeholder takes "stare" and not the 7 from the list.
    EXPECT_EQ("stare", ParamValue(params, "ids__1"));  // an entry of that name stays
    EXPECT_EQ("a", ParamValue(params, "LISTA__0"));
    EXPECT_EQ("c", ParamValue(params, "LISTA__2"));
    EXPECT_EQ("", ParamValue(params, "puste__0"));

    // Two ids in the list and the name inside quotes left alone, byte for byte.
    SqlParams example{{"ids", "4, 7"}};
    // The call also appends to the parameters it is given, which the checks below rely on.
    EXPECT_EQ("WHERE K IN (:ids__0, :ids__1) AND N = ':ids'",
              ExpandListParams("WHERE K IN (:ids) AND N = ':ids'", example, "IDS"));
    // The original entry stays first and the two items follow it, trimmed, so 1 + 2 = 3. ASSERT
    // stops the test here, because the next lines index into the list.
    ASSERT_EQ(3u, example.size());
    EXPECT_EQ("ids__0", example[1].first);
    EXPECT_EQ("4", example[1].second);
    EXPECT_EQ("ids__1", example[2].first);
    EXPECT_EQ("7", example[2].second);
    // An unterminated quote is copied to the end.
    EXPECT_EQ("X ':ids", ExpandListParams("X ':ids", example, "IDS"));
}

}  // namespace
}  // namespace orvix::dashboards
