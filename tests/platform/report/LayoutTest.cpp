// How the engine lays bands out, read from the prepared pages themselves: page rules, keeping
// bands together, details, the host's dataset, subreport and child limits; and the pieces under
// it (aggregate calls, memo runs and lines, bar code encodings).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/report/Barcode.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/report/TextLayout.h"
#include "platform/rtl/Win1250.h"

using namespace orvix::report;
using orvix::operator""_w;

namespace {

using Record = std::map<std::string, orvix::Variant>;

// A cursor over rows in memory that starts before the first row. Next must have returned true
// before Field is called, because Field indexes the rows without a check of its own.
class RowsCursor : public DataCursor {
public:
    explicit RowsCursor(std::vector<Record> rows) : rows_(std::move(rows)) {}
    // The size is cast to int because at_ starts at -1, and an unsigned comparison would turn a
    // negative position into a huge one. With no rows the first call gives 0 < 0 and ends at once.
    bool Next() override { return ++at_ < static_cast<int>(rows_.size()); }
    bool Field(std::string_view name, orvix::Variant& value) const override {
        // The map is keyed by std::string and has no lookup by string_view, so the name is copied.
        // The match is exact, case included.
        auto it = rows_[at_].find(std::string(name));
        // A column the row lacks returns false and leaves value untouched; a column holding Null
        // is found and returns true.
        if (it == rows_[at_].end()) return false;
        value = it->second;
        return true;
    }

private:
    std::vector<Record> rows_;
    // Index of the current row, -1 until the first Next.
    int at_ = -1;
};

// Datasets in memory by their SQL text ("A", "B", ...); a detail's rows are those whose MASTER
// field equals the master row's ID.
class MemoryData : public DataProvider {
public:
    // Rows by the SQL text of the dataset. Tests fill this before they prepare a report.
    std::map<std::string, std::vector<Record>> tables;
    std::unique_ptr<DataCursor> Open(const DataSet& ds, const DataCursor* master) override {
        // A copy, so that filtering below leaves the table whole for the next master row. An SQL
        // text with no table gives an empty list.
        std::vector<Record> rows = tables[ds.sql];
        if (master) {
            // The master cursor must stand on a row here: its current ID decides which detail rows
            // are opened. For ID 3, the rows with MASTER 3 remain, in their table order.
            orvix::Variant id;
            master->Field("ID", id);
            std::vector<Record> mine;
            for (auto& r : rows)
                if (r["MASTER"].AsInteger() == id.AsInteger()) mine.push_back(r);
            rows = mine;
        }
        return std::make_unique<RowsCursor>(rows);
    }
};

// Rows with a single column ID, counting from 1 to count.
std::vector<Record> Numbered(int count) {
    std::vector<Record> rows;
    for (int i = 1; i <= count; ++i) rows.push_back({{"ID", orvix::Variant(int32_t{i})}});
    return rows;
}

// A page with the given bands; datasets A and B.
std::string PageDoc(const std::string& bands, const std::string& page_attrs = "", const std::string& more_pages = "") {
    // Bands refer to a dataset by its UserName, and its SQL text picks the table in MemoryData.
    // The margins leave 277 mm of height, about 1047 px, which is the figure the page-break tests
    // are built around.
    return R"(<TfrxReport ScriptText.Text="begin end."><TfrxDataPage Name="D">
      <TfrxIBXQuery Name="QA" UserName="A" SQL.Text="A"/><TfrxIBXQuery Name="QB" UserName="B" SQL.Text="B"/>
      </TfrxDataPage><TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10"
      TopMargin="10" BottomMargin="10" )" +
           page_attrs + ">" + bands + "</TfrxReportPage>" + more_pages + "</TfrxReport>";
}

std::string Memo(const std::string& name, const std::string& text, const std::string& attrs = "") {
    // The text goes into the attribute as it stands, so callers write quotes as &#34;. Width and
    // Height are already set, and attrs must not repeat them, since XML allows an attribute once
    // per element.
    return R"(<TfrxMemoView Name=")" + name + R"(" Width="300" Height="18" Text=")" + text + "\" " + attrs + "/>";
}

// A printed text with its page, counted from 0, and its distance from the page's top in points.
struct Placed {
    int page;
    double y;
    std::string text;
};

// Flattens the pages in printing order. Items without text are skipped, so a memo whose value came
// out empty does not appear in the lists the tests compare.
std::vector<Placed> Items(const Report& report) {
    std::vector<Placed> out;
    for (size_t p = 0; p < report.Prepared().pages.size(); ++p)
        for (const auto& it : report.Prepared().pages[p].items)
            if (!it.text.empty()) out.push_back({static_cast<int>(p), it.y, it.text});
    return out;
}

// Returns the first match, or null. For a text printed on several pages, such as a reprinted
// header, that is its first page. The pointer is into the given vector, which must outlive it.
const Placed* Find(const std::vector<Placed>& items, const std::string& text) {
    for (const auto& i : items)
        if (i.text == text) return &i;
    return nullptr;
}

// Prepare runs a template against data_ and returns its texts. It keeps the report in report_, so
// a test can also look at pages, errors and items after the call.
class Layout : public ::testing::Test {
protected:
    std::vector<Placed> Prepare(const std::string& xml) {
        Template t = ReadTemplate(xml);
        EXPECT_TRUE(t.errors.empty()) << t.errors[0];
        // Replaces the previous report, so references taken from its pages do not survive another
        // call. The returned texts are copies and do.
        report_ = std::make_unique<Report>(&data_);
        EXPECT_TRUE(report_->Prepare(t)) << report_->ErrorText();
        return Items(*report_);
    }
    // Declared before report_, which holds its address, so that it is destroyed after it.
    MemoryData data_;
    std::unique_ptr<Report> report_;
};

TEST_F(Layout, MasterRowsWithoutDetailsAreLeftOutUnlessTheBandSaysOtherwise) {
    // Three masters, of which number 2 has no detail row.
    data_.tables["A"] = Numbered(3);
    data_.tables["B"] = {{{"MASTER", orvix::Variant(int32_t{1})}, {"N", orvix::Variant("1a")}},
                         {{"MASTER", orvix::Variant(int32_t{3})}, {"N", orvix::Variant("3a")}}};
    for (bool print_empty : {false, true}) {
        SCOPED_TRACE(print_empty);
        std::string xml = PageDoc(
            std::string(R"(<TfrxMasterData Name="M" Height="20" Top="10" DataSetName="A" PrintIfDetailEmpty=")") +
            (print_empty ? "True" : "False") + R"(">)" + Memo("MA", "Master [A.&#34;ID&#34;] [Line#]") +
            R"(</TfrxMasterData><TfrxDetailData Name="DD" Height="20" Top="50" DataSetName="B">)" +
            Memo("DB", "Detail [B.&#34;N&#34;]") + "</TfrxDetailData>");
        std::vector<Placed> items = Prepare(xml);
        std::vector<std::string> texts;
        for (const auto& i : items) texts.push_back(i.text);
        std::vector<std::string> expected =
            print_empty ? std::vector<std::string>{"Master 1 1", "Detail 1a", "Master 2 2", "Master 3 3", "Detail 3a"}
                        : std::vector<std::string>{"Master 1 1", "Detail 1a", "Master 3 2", "Detail 3a"};
        EXPECT_EQ(expected, texts);
    }
}

TEST_F(Layout, KeptBandsMoveToTheNextPageWithTheirChildAndHeader) {
    // Rows of 30 px, each followed by a child of 20 px: the 21st row fits at the page's foot, its
    // child does not.
    data_.tables["A"] = Numbered(30);
    struct Case {
        const char* name;
        std::string attrs;
        // Whether each row is expected on the same page as its child.
        bool child_with_row;
    };
    // A row and its child take 50 px, so twenty pairs fill 1000 of about 1047 px. Row 21 ends at
    // 1030 and fits; its child would end at 1050. The second case shows that this layout does
    // split a pair when nothing keeps it together.
    const Case kCases[] = {{"kept with its child", R"(KeepChild="True")", true}, {"not kept", "", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string xml = PageDoc(R"(<TfrxMasterData Name="M" Height="30" Top="10" DataSetName="A" Child="C" )" +
                                  c.attrs + ">" + Memo("MA", "Row [A.&#34;ID&#34;]") +
                                  R"(</TfrxMasterData><TfrxChild Name="C" Height="20" Top="60">)" +
                                  Memo("MC", "Child [A.&#34;ID&#34;]") + "</TfrxChild>");
        std::vector<Placed> items = Prepare(xml);
        bool all_together = true;
        for (int i = 1; i <= 30; ++i) {
            const Placed* row = Find(items, "Row " + std::to_string(i));
            const Placed* child = Find(items, "Child " + std::to_string(i));
            ASSERT_TRUE(row && child) << i;
            // One separated pair makes this false for good.
            all_together = all_together && row->page == child->page;
        }
        EXPECT_EQ(c.child_with_row, all_together);
    }
}

TEST_F(Layout, AGroupKeptTogetherButTallerThanAPageRunsOnOverPages) {
    // 60 rows of one group after a few of another: the long group moves to a page of its own
    // once (under the list's header, reprinted), then runs on, its own header reprinted too.
    data_.tables["A"].clear();
    // Rows 1 to 5 form the short group and 6 to 65 the long one. The long group's rows need 1200
    // px, more than a page has.
    for (int i = 1; i <= 65; ++i)
        data_.tables["A"].push_back(
            {{"ID", orvix::Variant(int32_t{i})}, {"G", orvix::Variant(std::string(i <= 5 ? "krotka" : "dluga"))}});
    std::vector<Placed> items = Prepare(PageDoc(
        R"(<TfrxHeader Name="H" Height="20" Top="5" ReprintOnNewPage="True">)" + Memo("HM", "Lista") + "</TfrxHeader>" +
        R"(<TfrxGroupHeader Name="GH" Height="20" Top="10" Condition="A.&#34;G&#34;" KeepTogether="True" ReprintOnNewPage="True">)" +
        Memo("GM", "Grupa [A.&#34;G&#34;]") +
        R"(</TfrxGroupHeader><TfrxMasterData Name="M" Height="20" Top="40" DataSetName="A">)" +
        Memo("MA", "Row [A.&#34;ID&#34;]") + "</TfrxMasterData>"));
    // Page one holds the list header, a group header and five rows, 140 px. Page two has two
    // headers of 20 px and room for fifty rows, 6 to 55. The last ten go to page three.
    EXPECT_EQ(3u, report_->Prepared().pages.size());
    // A group too tall to be kept together is not reported as an error.
    EXPECT_TRUE(report_->Errors().empty()) << report_->ErrorText();
    // Starts at 7 because row 6 opens the long group, and its move to a new page is checked on its
    // own below.
    for (int i = 7; i <= 65; ++i) {  // every row below the one before it, or at the top of a new page
        const Placed* a = Find(items, "Row " + std::to_string(i - 1));
        const Placed* b = Find(items, "Row " + std::to_string(i));
        ASSERT_TRUE(a && b);
        // Rows are 20 px, or 15 pt, apart; 14 leaves a point for rounding while still catching
        // rows drawn over one another.
        EXPECT_TRUE(b->page > a->page || b->y > a->y + 14) << i;
    }
    EXPECT_EQ(0, Find(items, "Row 5")->page);
    EXPECT_EQ(1, Find(items, "Row 6")->page);
    EXPECT_EQ(2, Find(items, "Row 65")->page);
    // Find gives just the first match, so the reprinted headers are counted here.
    int headers = 0, lists = 0;
    for (const auto& i : items) {
        headers += i.text == "Grupa dluga";
        lists += i.text == "Lista";
    }
    // The long group's header stands on pages two and three, the list's header on all three.
    EXPECT_EQ(2, headers);
    EXPECT_EQ(3, lists);
}

TEST_F(Layout, HeaderKeptWithItsFirstRowAndPageHeaderLeftOffTheFirstPage) {
    // 51 rows of 20 px take 1020 of about 1047 px. The 27 px left hold the second list's header
    // but not its first row as well.
    data_.tables["A"] = Numbered(51);
    data_.tables["B"] = Numbered(3);
    // The first list nearly fills the page: the second list's header would stand alone at its foot.
    std::string xml = PageDoc(
        R"(<TfrxPageHeader Name="PH" Height="20" Top="5" PrintOnFirstPage="False">)" + Memo("PHM", "Header [Page#]") +
        R"(</TfrxPageHeader><TfrxMasterData Name="M" Height="20" Top="30" DataSetName="A">)" +
        Memo("MA", "A[A.&#34;ID&#34;]") + R"(</TfrxMasterData><TfrxHeader Name="H2" Height="20" Top="60">)" +
        Memo("HM", "List B") +
        R"(</TfrxHeader><TfrxMasterData Name="M2" Height="20" Top="90" DataSetName="B" KeepHeader="True">)" +
        Memo("MB", "B[B.&#34;ID&#34;]") + "</TfrxMasterData>");
    std::vector<Placed> items = Prepare(xml);
    // Page# counts from 1, so "Header 1" would be the first page's header, which PrintOnFirstPage
    // switches off.
    EXPECT_EQ(nullptr, Find(items, "Header 1"));
    ASSERT_NE(nullptr, Find(items, "Header 2"));
    const Placed* header = Find(items, "List B");
    const Placed* first = Find(items, "B1");
    ASSERT_TRUE(header && first);
    EXPECT_EQ(header->page, first->page);
    // The second page, as pages are counted from 0 here.
    EXPECT_EQ(1, header->page);
    EXPECT_EQ(0, Find(items, "A51")->page);
    // Proves that KeepHeader moved the header and not a lack of room: below row 51, 15 pt high,
    // another 15 pt still end above the bottom margin. With the row at about 778.4 pt that is
    // 808.4 against 813.5.
    EXPECT_LT(Find(items, "A51")->y + 15 + 15, 841.89 - 10 * 72 / 25.4) << "the header alone would have fit";
}

TEST_F(Layout, DataBandStartingNewPagesAndTheHostsDataset) {
    std::vector<Record> rows;
    for (int i = 1; i <= 3; ++i) rows.push_back({{"NAZWA", orvix::Variant("Poz " + std::to_string(i))}});
    Template t = ReadTemplate(
        PageDoc(R"(<TfrxMasterData Name="M" Height="20" Top="10" DataSetName="UserDataSet1" StartNewPage="True">)" +
                Memo("MA", "[UserDataSet1.&#34;NAZWA&#34;] / [Page#]") + "</TfrxMasterData>"));
    Report report(&data_);
    // The host passes a function that makes a new cursor, so an opening starts before the first
    // row. The lambda refers to rows, which must live until Prepare is done.
    report.SetDataSet("UserDataSet1", [&] { return std::make_unique<RowsCursor>(rows); });
    ASSERT_TRUE(report.Prepare(t)) << report.ErrorText();
    std::vector<Placed> items = Items(report);
    ASSERT_EQ(3u, items.size());
    for (int i = 0; i < 3; ++i) {
        // Row i is on page i, so StartNewPage puts no blank page before the first row. The Page#
        // in the text is one higher than this index.
        EXPECT_EQ(i, items[i].page);
        EXPECT_EQ("Poz " + std::to_string(i + 1) + " / " + std::to_string(i + 1), items[i].text);
    }
    // Without the host's dataset the template names an unknown one.
    Report without(&data_);
    // The same template fails once the host does not supply the dataset, and the error names it.
    EXPECT_FALSE(without.Prepare(t));
    EXPECT_NE(std::string::npos, without.ErrorText().find("UserDataSet1")) << without.ErrorText();
}

TEST_F(Layout, SubreportsAndChildrenThatNameThemselvesEndWithAnEntry) {
    data_.tables["A"] = Numbered(1);
    // Page P2 holds a subreport that prints P2 again, which would never end without a depth limit.
    std::string self = PageDoc(
        R"(<TfrxReportTitle Name="T" Height="20" Top="10">)" + Memo("M1", "Sam") +
            R"(<TfrxSubreport Name="S" Top="0" Width="100" Height="20" Page="P2"/></TfrxReportTitle>)",
        "",
        R"(<TfrxReportPage Name="P2"><TfrxMasterData Name="M2" Height="20" Top="10" RowCount="1">)" +
            Memo("M2M", "W srodku") +
            R"(<TfrxSubreport Name="S2" Top="0" Width="100" Height="20" Page="P2"/></TfrxMasterData></TfrxReportPage>)");
    // Band C is its own child, the same endless loop through bands instead of pages.
    std::string child =
        PageDoc(R"(<TfrxMasterData Name="M" Height="20" Top="10" DataSetName="A" Child="C">)" + Memo("MA", "Row") +
                R"(</TfrxMasterData><TfrxChild Name="C" Height="20" Top="40" Child="C">)" + Memo("MC", "Child") +
                "</TfrxChild>");
    struct Case {
        const char* name;
        std::string xml;
        const char* error;
    };
    // The expected messages differ by one ending, so neither case can pass on the other's message.
    const Case kCases[] = {{"subreport of its own page", self, "jest zagnieżdżony zbyt głęboko"},
                           {"child of itself", child, "jest zagnieżdżone zbyt głęboko"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Report report(&data_);
        // Reaching the limit is not fatal: Prepare still succeeds, and the entry is left in the
        // error text.
        EXPECT_TRUE(report.Prepare(ReadTemplate(c.xml))) << report.ErrorText();
        // The source has the message in UTF-8 while the report gives its errors in Windows-1250,
        // so it is converted before the search.
        EXPECT_NE(std::string::npos, report.ErrorText().find(orvix::Utf8ToWin1250(c.error))) << report.ErrorText();
        // The nesting has to be cut off before it fills page after page.
        EXPECT_LE(report.Prepared().pages.size(), 2u);
    }
}

TEST_F(Layout, VariablesOfTheTemplateAndTheHost) {
    data_.tables["A"] = Numbered(2);
    // Values are expressions and not plain text: "2 * 21" prints 42, and a string needs its own
    // quotes. Petla refers to itself and Zla is no valid expression; neither is used by the memo,
    // and the template must still print.
    std::string xml = R"(<TfrxReport ScriptText.Text="begin end."><Variables><item Name=" Kategoria"/>
        <item Name="Pusta" Value=""/><item Name="Liczba" Value="2 * 21"/><item Name="Tekst" Value="'Ala' + ' ' + 'ma'"/>
        <item Name="Pole" Value="&lt;A.&#34;ID&#34;&gt; * 10"/><item Name="Petla" Value="&lt;Petla&gt; + 1"/>
        <item Name="Zla" Value="+"/></Variables><TfrxDataPage Name="D"><TfrxIBXQuery Name="QA" UserName="A" SQL.Text="A"/>
        </TfrxDataPage><TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="20" Top="10" DataSetName="A">)" +
                      Memo("X", "[Liczba]|[Tekst]|[Pole]|[&lt;Pusta&gt;]|[&lt;Gospodarz&gt;]") +
                      "</TfrxMasterData></TfrxReportPage></TfrxReport>";
    Template t = ReadTemplate(xml);
    Report report(&data_);
    report.SetVariable("Gospodarz", orvix::Variant("host"));
    ASSERT_TRUE(report.Prepare(t)) << report.ErrorText();
    std::vector<Placed> items = Items(report);
    ASSERT_EQ(2u, items.size());
    // The empty variable prints as nothing between two bars. Pole is worked out again for each
    // row, so it gives 10 and then 20.
    EXPECT_EQ("42|Ala ma|10||host", items[0].text);
    EXPECT_EQ("42|Ala ma|20||host", items[1].text);
    // A variable that names itself, or one that does not compile, fails where it is used.
    for (const char* name : {"Petla", "Zla"}) {
        SCOPED_TRACE(name);
        std::string bad = xml;
        // Puts the broken variable in place of the eight characters of "[Liczba]" in the memo. The
        // brackets keep the search from hitting the variable's own definition.
        bad.replace(bad.find("[Liczba]"), 8, std::string("[") + name + "]");
        Report r2(&data_);
        r2.SetVariable("Gospodarz", orvix::Variant("host"));
        EXPECT_FALSE(r2.Prepare(ReadTemplate(bad)));
        EXPECT_NE(std::string::npos, r2.ErrorText().find(name)) << r2.ErrorText();
    }
}

// Memos that only show a field read it past the script; the values are those the script would
// give, and a hook watching the script still sees every read and can stop the printout.
TEST_F(Layout, FieldMemosAndAHookWatchingTheScript) {
    data_.tables["A"].clear();
    // N is Null in the even rows, to show that a Null field prints as empty text. One column has a
    // space in its name, and the memo writes the dataset as both "a" and "A".
    for (int i = 1; i <= 30; ++i)
        data_.tables["A"].push_back({{"ID", orvix::Variant(int32_t{i})},
                                     {"KWOTA NETTO", orvix::Variant(i * 0.5)},
                                     {"N", i % 2 ? orvix::Variant("tekst") : orvix::Variant::Null()}});
    std::string xml =
        PageDoc(R"(<TfrxMasterData Name="M" Height="20" Top="10" DataSetName="A">)" +
                Memo("X", "[a.&#34;ID&#34;]|[A.&#34;KWOTA NETTO&#34;]|[&lt;A.&#34;N&#34;&gt;]|[A.&#34;ID&#34; + 1]") +
                "</TfrxMasterData>");
    std::vector<Placed> items = Prepare(xml);
    ASSERT_EQ(30u, items.size());
    // Numbers print with a decimal comma and without trailing zeros: 0.5 is "0,5" and the next
    // row's 1.0 is "1".
    EXPECT_EQ("1|0,5|tekst|2", items[0].text);
    EXPECT_EQ("2|1||3", items[1].text);
    EXPECT_EQ("30|15||31", items[29].text);

    Template t = ReadTemplate(xml);
    Report watched(&data_);
    int lines = 0;
    // The hook is called while the script runs. Stopping the engine from inside it has to make
    // Prepare return false.
    watched.Engine().SetLineHook([&](orvix::script::Engine& e, int, int) {
        if (++lines == 10) e.Stop();
    });
    EXPECT_FALSE(watched.Prepare(t));
    // Rows one and two use calls 1 to 8. The tenth is the second expression of row three, and no
    // further call may follow it.
    EXPECT_EQ(10, lines);  // four expressions a row: the third row stops
    // The two finished rows stay in the prepared pages after the stop; the interrupted third
    // leaves no text.
    EXPECT_EQ(2u, Items(watched).size());
}

TEST_F(Layout, RepeatedValuesAreSuppressed) {
    data_.tables["A"].clear();
    // The last A follows a B, so it must print again: a value is suppressed when it equals the one
    // just before it, not when it was seen earlier.
    for (const char* v : {"A", "A", "B", "B", "A"}) data_.tables["A"].push_back({{"V", orvix::Variant(v)}});
    std::vector<Placed> items =
        Prepare(PageDoc(R"(<TfrxMasterData Name="M" Height="20" Top="10" DataSetName="A">)" +
                        Memo("MA", "[A.&#34;V&#34;]", R"(SuppressRepeated="True")") +
                        Memo("MB", "[A.&#34;V&#34;][Line#]", R"(Left="320")") + "</TfrxMasterData>"));
    std::vector<std::string> texts;
    for (const auto& i : items) texts.push_back(i.text);
    // A suppressed memo has no text and drops out of Items. The second memo prints in every row
    // with its line number, which shows where the gaps are: A2 and B4 have no value before them.
    EXPECT_EQ((std::vector<std::string>{"A", "A1", "A2", "B", "B3", "B4", "A", "A5"}), texts);
}

TEST_F(Layout, ItemsOfAnObjectShareALookAHighlightedRowDoesNotChange) {
    data_.tables["A"] = Numbered(6);
    // The result is not used, because the test needs the prepared items themselves and not their
    // texts.
    Prepare(PageDoc(R"(<TfrxMasterData Name="M" Height="20" Top="10" DataSetName="A">)" +
                    Memo("K", "[A.&#34;ID&#34;]",
                         R"(Font.Color="32768" Highlight.Condition="&#60;A.&#34;ID&#34;&#62; = 3" )"
                         R"(Highlight.Font.Color="255" Highlight.Color="65535")") +
                    Memo("L", "Stały", R"(Left="320")") + "</TfrxMasterData>"));
    const auto& items = report_->Prepared().pages.at(0).items;
    // Six rows of two memos, K and then L, so row r has items 2r and 2r + 1.
    ASSERT_EQ(12u, items.size());
    for (size_t row = 0; row < 6; ++row) {
        SCOPED_TRACE(row + 1);
        const PreparedItem& k = items[2 * row];
        const PreparedItem& l = items[2 * row + 1];
        EXPECT_EQ("K", k.Look().name);
        EXPECT_EQ("L", l.Look().name);
        // Index 2 is the row with ID 3, the one that meets the highlight's condition.
        EXPECT_EQ(row == 2 ? 0xFFu : 32768u, k.Look().font.color);
        // -1 stands for no fill.
        EXPECT_EQ(row == 2 ? 0xFFFF : -1, k.Look().fill_color);
        // The plain rows share the first row's look, before the highlighted row and after it;
        // the highlighted one has its own.
        EXPECT_EQ(row != 2, &k.Look() == &items[0].Look());
        // L has no highlight, so it shares one look through all six rows, the highlighted one
        // included. Comparing addresses shows that the look is shared and not merely equal.
        EXPECT_EQ(&l.Look(), &items[1].Look());
    }

    // A copy that changes its look leaves the item it was copied from as it was.
    PreparedItem copy = items[0];
    // The copy begins with the look it shares with the plain rows. Writing through MutableLook
    // must separate it first, or the colour would change in items 0 and 2 too.
    copy.MutableLook().font.color = 0x123456;
    EXPECT_EQ(32768u, items[0].Look().font.color);
    EXPECT_EQ(32768u, items[2].Look().font.color);
}

// A plain memo whose text stays one line keeps no lines of its own; the others keep theirs.
TEST_F(Layout, OnlyPlainOneLineMemosGoWithoutLines) {
    struct Case {
        const char* name;
        std::string attrs, text;
        size_t lines;
        // Whether the item is expected to keep no lines and be drawn from its text alone.
        bool one_line;
    } cases[] = {
        {"short", "", "Krótki tekst", 1, true},
        {"empty", "", "", 1, true},
        {"a line break", "", "Pierwsza&#13;&#10;Druga", 2, false},
        {"wider than the memo", R"(Width="60")", "Słowo słowo słowo słowo słowo", 5, false},
        {"wider but not wrapped", R"(Width="60" WordWrap="False")", "Słowo słowo słowo słowo słowo", 1, true},
        {"HTML", R"(AllowHTMLTags="True")", "Jest &lt;b&gt;gruby&lt;/b&gt;", 1, false},
        {"the page total, wrapped", R"(Width="60")", "Strona [Page#] z [TotalPages#]", 2, false},
        {"the page total on one line", "", "Strona [Page#] z [TotalPages#]", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that test wrapping bring their own Width. The others get 300, added just when none
        // is given so that the attribute does not appear twice.
        std::string attrs = c.attrs.find("Width") == std::string::npos ? c.attrs + R"( Width="300")" : c.attrs;
        Prepare(PageDoc(R"(<TfrxReportTitle Name="T" Height="60" Top="10"><TfrxMemoView Name="M" Height="80" Text=")" +
                        c.text + "\" " + attrs + "/></TfrxReportTitle>"));
        const PreparedItem& it = report_->Prepared().pages.at(0).items.at(0);
        // LineCount reports 1 for a plain one-line memo even though its list of lines is empty, so
        // code that needs the number of lines must not use lines.size().
        EXPECT_EQ(c.lines, it.LineCount());
        EXPECT_EQ(c.one_line, it.one_line);
        EXPECT_EQ(c.one_line ? 0 : c.lines, it.lines.size());
        // The page total was filled in after the lines were laid out: they hold the number.
        std::string joined = c.one_line ? it.text : "";
        // For a one-line memo the list is empty and joined stays the item's text; for the others
        // it is put together from what the lines hold.
        for (const auto& line : it.lines)
            for (const auto& run : line.runs) joined += run.text;
        if (std::string_view(c.text).find("TotalPages") != std::string_view::npos) {
            EXPECT_EQ("Strona 1 z 1", it.text);
            EXPECT_EQ(std::string::npos, joined.find('\x01')) << joined;  // no placeholder left
            // The start and the end are compared and not the whole text, because the space at a
            // line break need not be kept in the runs.
            EXPECT_TRUE(joined.starts_with("Strona 1") && joined.ends_with("1")) << joined;
        }
    }
}

TEST(ReportAggregates, CallsFoundInExpressions) {
    // Names that count as bands. An argument is taken for a band when it is in this list.
    const std::vector<std::string> bands = {"MasterData1", "DetailData1"};
    struct Case {
        const char* expr;
        std::vector<std::string> found;  // function|expression|band|flags
    };
    // COUNT(DetailData1) has the band as its first argument, so its expression is empty. Min(1, 2)
    // is ordinary arithmetic, as its second argument is no band. Calls inside a string or on an
    // object do not count, and an unclosed call gives no entry instead of an error. The brackets
    // inside the AVG argument must not end it early.
    const Case kCases[] = {
        {R"(SUM(<Q."KWOTA">, MasterData1))", {"SUM|<Q.\"KWOTA\">|MasterData1|0"}},
        {R"(FormatFloat('0.00', SUM(<Q."KWOTA">, MasterData1, 3)) + ' / ' + IntToStr(COUNT(DetailData1)))",
         {"SUM|<Q.\"KWOTA\">|MasterData1|3", "COUNT||DetailData1|0"}},
        {"AVG(<Q.\"A\"> * (1 + <Q.\"B\">))", {"AVG|<Q.\"A\"> * (1 + <Q.\"B\">)||0"}},
        {"COUNT()", {"COUNT|||0"}},
        {"Min(1, 2) + Max(<Q.\"A\">, 3)", {}},
        {"MIN(<Q.\"A\">, MasterData1, 2)", {"MIN|<Q.\"A\">|MasterData1|2"}},
        {"'SUM(x)' + Obj.Sum(1)", {}},
        {"SUM(", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expr);
        std::vector<std::string> found;
        for (const auto& a : FindAggregates(c.expr, bands))
            found.push_back(a.function + "|" + a.expression + "|" + a.band + "|" + std::to_string(a.flags));
        // Compares the whole list, so an extra aggregate or another order fails as well.
        EXPECT_EQ(c.found, found);
    }
}

// A Currency field's display format works from its exact digits, so a half cent rounds up; a
// Double's from the double, whose 10.045 lies below the half.
TEST(ReportText, CurrencyFieldsFormatFromTheirExactDigits) {
    struct Case {
        orvix::Variant value;
        const char* format;
        const char* text;
    };
    // Scaled values count ten-thousandths: 100450 is 10.0450, and its exact half cent rounds up to
    // 10,05, while the double 10.045 gives 10,04. In the "%m" case the text is Windows-1250 and
    // split into pieces, because a hex escape takes in every hex digit after it: "\xA0234" would
    // be read as one character.
    const Case kCases[] = {
        {orvix::Variant::FromCurrencyScaled(100450), "%2.2n", "10,05"},
        {orvix::Variant::FromCurrencyScaled(120750), "#,##0.00", "12,08"},
        {orvix::Variant::FromCurrencyScaled(-26750), "0.00;(0.00)", "(2,68)"},
        {orvix::Variant::FromCurrencyScaled(12345678950), "%m",
         "1\xA0"
         "234\xA0"
         "567,90 z\xB3"},
        {orvix::Variant(10.045), "%2.2n", "10,04"},
        {orvix::Variant(12.075), "#,##0.00", "12,07"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, DisplayText(c.value, DisplayKind::Numeric, c.format, ""));
    }
}

TEST(ReportText, HtmlTagsMakeRunsOfTheirLook) {
    Font base;
    std::vector<TextRun> runs =
        ParseRuns("a<b>b<i>c</i></b><u>d</u>x<sub>2</sub><sup>3</sup><font color=\"#FF0000\">r</font>&lt;&amp;<br><q>",
                  base, true);
    std::vector<std::string> got;
    // Writes a run as text:styles and script:colour, with script -1 for a subscript and 1 for a
    // superscript. "c:bi0:0" is a bold italic c on the base line in colour 0.
    for (const auto& r : runs)
        got.push_back(r.text + ":" + (r.font.bold ? "b" : "") + (r.font.italic ? "i" : "") +
                      (r.font.underline ? "u" : "") + std::to_string(r.script) + ":" + std::to_string(r.font.color));
    // The HTML colour #FF0000 becomes 255, as red moves to the low byte. In the last run the
    // entities are decoded, <br> is a line feed and the unknown <q> stays as text; they form one
    // run because their look is the same.
    const std::vector<std::string> expected = {"a:0:0",  "b:b0:0", "c:bi0:0", "d:u0:0",     "x:0:0",
                                               "2:-1:0", "3:1:0",  "r:0:255", "<&\n<q>:0:0"};
    EXPECT_EQ(expected, got);
    // Without the option the tags are text.
    ASSERT_EQ(1u, ParseRuns("<b>x</b>", base, false).size());
    EXPECT_EQ("<b>x</b>", ParseRuns("<b>x</b>", base, false)[0].text);
}

TEST(ReportText, LinesBreakAtWordsAndCutWordsLongerThanALine) {
    Font f;
    std::vector<TextRun> runs = ParseRuns("jeden dwa trzy\r\ncztery " + std::string(60, 'x'), f, false);
    // The width is measured from the text itself, so the test does not depend on the font's
    // metrics: "jeden dwa" fits with a point to spare.
    double width = TextWidth(runs[0], "jeden dwa", 0) + 1;
    std::vector<TextLine> lines = BreakLines(runs, width, 0, true);
    std::vector<std::string> texts;
    // The text has one font throughout, so the first run of a line holds its whole text. A line
    // without runs counts as empty.
    for (const auto& l : lines) texts.push_back(l.runs.empty() ? "" : l.runs[0].text);
    // Three lines of words and at least two pieces of the long word. An ASSERT, since the lines
    // are indexed below.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ("jeden dwa", texts[0]);
    EXPECT_EQ("trzy", texts[1]);
    // Marks the line that ends at the text's own break, as opposed to one ended by wrapping.
    EXPECT_TRUE(lines[1].paragraph_end);
    EXPECT_EQ("cztery", texts[2]);
    std::string joined;
    for (size_t i = 3; i < texts.size(); ++i) {
        // Each piece of the cut word must fit the width; the small allowance is for floating-point
        // sums.
        EXPECT_LE(LineWidth(lines[i], 0), width + 0.01);
        joined += texts[i];
    }
    // Joined again the pieces give all 60 letters, so cutting neither loses nor repeats one.
    EXPECT_EQ(std::string(60, 'x'), joined);
    // Without word wrap only the text's own line breaks count.
    EXPECT_EQ(2u, BreakLines(runs, width, 0, false).size());
}

TEST(ReportBarcodes, CheckDigitsAndTheDataEachCodeRefuses) {
    struct Case {
        BarcodeType type;
        const char* data;
        bool checksum;
        bool ok;
        const char* text;  // the line under the bars, or part of the error
        size_t modules;    // total width in modules (narrow = 1, wide = 2), 0: not checked
    };
    // EAN-13 weights its digits 1 and 3 in turn: 590123412345 sums to 83, so the check digit is 7.
    // The full 13 digits are accepted when the last agrees and refused when it is 0. For 1234 in
    // Interleaved 2 of 5 the check digit is 8; that makes five digits, and since they are coded in
    // pairs a zero is put in front: 012348.
    const Case kCases[] = {
        {BarcodeType::EAN13, "590123412345", false, true, "5901234123457", 95},
        {BarcodeType::EAN13, "5901234123457", false, true, "5901234123457", 95},
        {BarcodeType::EAN13, "5901234123450", false, false, "kontrolna", 0},
        {BarcodeType::EAN13, "59012", false, false, "12 lub 13", 0},
        {BarcodeType::EAN8, "9638507", false, true, "96385074", 67},
        {BarcodeType::UPCA, "03600029145", false, true, "036000291452", 95},
        {BarcodeType::Code128, "123456", false, true, "123456", 11 * 5 + 13},  // set C: pairs
        {BarcodeType::Code128, "AB", false, true, "AB", 11 * 4 + 13},
        {BarcodeType::Code128C, "123", false, false, "parzystej", 0},
        {BarcodeType::Code39, "ab-1", false, true, "AB-1", 0},
        {BarcodeType::Code39, "A_B", false, false, "_", 0},
        {BarcodeType::Interleaved2of5, "1234", true, true, "012348", 0},
        {BarcodeType::Interleaved2of5, "12a", false, false, "cyfr", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.data);
        EncodedBarcode out;
        std::string error;
        // The 2 is the width of a wide element in narrow ones. An ASSERT, because a wrong outcome
        // would leave nothing useful in out or error.
        ASSERT_EQ(c.ok, EncodeBarcode(c.type, c.data, c.checksum, 2, out, error)) << error;
        if (!c.ok) {
            // Refusals are recognised by a part of their message, converted because the errors are
            // in Windows-1250.
            EXPECT_NE(std::string::npos, error.find(orvix::Utf8ToWin1250(c.text))) << error;
            continue;
        }
        EXPECT_EQ(c.text, out.text);
        // The elements are the widths of bars and spaces in turn. A code that begins and ends with
        // a bar therefore has an odd number of them.
        EXPECT_EQ(1u, out.elements.size() % 2) << "bars at both ends";
        // EAN-13 is 3 + 42 + 5 + 42 + 3 = 95 modules. Code 128 takes 11 for a symbol and 13 for
        // the stop: "123456" has a start, three pairs and a check symbol, 11 * 5 + 13 = 68.
        if (c.modules) {
            double total = 0;
            for (float e : out.elements) total += e;
            EXPECT_DOUBLE_EQ(static_cast<double>(c.modules), total);
        }
    }
}

}  // namespace
