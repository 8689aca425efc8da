// Reading templates of the desktop report designer: the subset printouts use, and hostile input.
#include <gtest/gtest.h>

#include <string>

#include "platform/report/Template.h"
#include "platform/rtl/Win1250.h"

using namespace orvix::report;
using orvix::operator""_w;

namespace {

// Reads report templates from XML strings with ReadTemplate and checks the Template that comes
// back, both its content and its list of errors. The sample below covers the supported parts in
// one document, and the first test follows it from the report's attributes down to single views.
// Faulty input is reported in Template::errors while what could be read is still returned, so the
// tests look at both. Nested and ManyMemos generate the inputs that are too long to write out, and
// ParseDesignerNumber is also tried directly.
const char* const kSample = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.9" ScriptLanguage="PascalScript" ReportOptions.Name="Lista"
    ScriptText.Text="var Suma: Double;&#13;&#10;begin&#13;&#10;&#13;&#10;end." OnStartReport="Start">
  <Datasets><item DataSet="Q" DataSetName="Dane 1"/></Datasets>
  <Variables><item Name=" Orvix - Dane"/><item Name="Firma" Value="'ACME'"/></Variables>
  <Styles Name="S"><item Name="Naglowek" Font.Name="Times New Roman" Font.Height="-16" Font.Style="1" Frame.Typ="15"/></Styles>
  <TfrxDataPage Name="Data" Height="1000" Width="1000">
    <TfrxIBXDatabase Name="Baza"/>
    <TfrxIBXQuery Name="IBXQuery1" UserName="Dane 1" SQL.Text="SELECT * FROM T&#13;&#10;ORDER BY ID" Database="Baza"/>
  </TfrxDataPage>
  <TfrxReportPage Name="Page1" Orientation="poLandscape" PaperWidth="297" PaperHeight="210" PaperSize="9"
      LeftMargin="10,5" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Height="30,23622" Top="18,89765" Width="1046,92981">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="400" Height="18,89765" Font.Name="Arial" Font.Height="-13"
          Font.Style="3" Font.Color="255" HAlign="haCenter" VAlign="vaCenter" Frame.Typ="9" Frame.Width="2"
          Text="Zażółć gęślą jaźń [Page#]"/>
    </TfrxPageHeader>
    <TfrxGroupHeader Name="GroupHeader1" Height="20" Top="60" Width="718" Condition="Dane 1.&#34;GRUPA&#34;"/>
    <TfrxMasterData Name="MasterData1" Height="18,89765" Top="100" Width="718" DataSet="Q" DataSetName="Dane 1"
        RowCount="0" OnBeforePrint="MasterData1OnBeforePrint">
      <TfrxMemoView Name="Memo2" Left="10" Top="0" Width="100" Height="18" DisplayFormat.FormatStr="%2.2n"
          DisplayFormat.Kind="fkNumeric" Text="[Dane 1.&#34;KWOTA&#34;]" Style="Naglowek" WordWrap="False"/>
      <TfrxLineView Name="Line1" Left="0" Top="18" Width="700" Height="0" Frame.Typ="4"/>
      <TfrxShapeView Name="Shape1" Left="600" Top="0" Width="10" Height="10" Shape="skEllipse"/>
      <TfrxBarCodeView Name="BarCode1" Left="0" Top="0" Width="10" Height="10"/>
    </TfrxMasterData>
    <TfrxPageFooter Name="PageFooter1" Height="20" Top="200" Width="718"/>
  </TfrxReportPage>
  <TfrxDialogPage Name="DialogPage1"/>
</TfrxReport>)";

TEST(ReportTemplate, ReadsTheSubsetPrintoutsUse) {
    Template t = ReadTemplate(kSample);
    EXPECT_EQ("Lista", t.name);
    // The line breaks are written as character references in the sample, because an XML parser
    // turns a raw line break in an attribute into a space.
    EXPECT_EQ("var Suma: Double;\r\nbegin\r\n\r\nend.", t.script);
    EXPECT_EQ("Start", t.on_start_report);
    // The entry in Datasets and the query component both carry the name Dane 1 and come out as one
    // data set, with the SQL taken from the component.
    ASSERT_EQ(1u, t.data_sets.size());
    EXPECT_EQ("Dane 1", t.data_sets[0].name);
    EXPECT_EQ("SELECT * FROM T\r\nORDER BY ID", t.data_sets[0].sql);
    EXPECT_TRUE(t.data_sets[0].has_own_database);
    EXPECT_FALSE(t.data_sets[0].connection);  // its component names no database
    ASSERT_EQ(2u, t.variables.size());
    // The leading space belongs to the name and must not be trimmed.
    EXPECT_EQ(" Orvix - Dane", t.variables[0].name);
    // The value is kept as written, quotes included; nothing is evaluated while reading.
    EXPECT_EQ("'ACME'", t.variables[1].value);
    ASSERT_EQ(1u, t.styles.size());
    EXPECT_EQ("Times New Roman", t.styles[0].font.name);
    // Font.Style is a set of bits: 1 is bold and 2 italic, so the style's 1 is bold alone and
    // Memo1's 3 is both.
    EXPECT_TRUE(t.styles[0].font.bold);
    EXPECT_EQ(15, t.styles[0].frame.sides);

    // Only the TfrxReportPage counts as a page; the data page and the dialog page do not come out
    // here.
    ASSERT_EQ(1u, t.pages.size());
    const Page& p = t.pages[0];
    EXPECT_TRUE(p.landscape);
    EXPECT_DOUBLE_EQ(297, p.paper_width);
    EXPECT_DOUBLE_EQ(10.5, p.left_margin);  // a comma as the decimal separator
    ASSERT_EQ(4u, p.bands.size());
    EXPECT_EQ(BandKind::PageHeader, p.bands[0].kind);
    EXPECT_DOUBLE_EQ(30.23622, p.bands[0].height);
    EXPECT_EQ(BandKind::GroupHeader, p.bands[1].kind);
    EXPECT_EQ("Dane 1.\"GRUPA\"", p.bands[1].condition);
    const Band& master = p.bands[2];
    EXPECT_EQ(BandKind::MasterData, master.kind);
    // The band is tied to its data by DataSetName, Dane 1, and not by the DataSet attribute, which
    // is Q.
    EXPECT_EQ("Dane 1", master.data_set);
    EXPECT_EQ("MasterData1OnBeforePrint", master.before_print);
    ASSERT_EQ(4u, master.views.size());
    EXPECT_EQ(ViewKind::Memo, master.views[0].kind);
    EXPECT_EQ(DisplayKind::Numeric, master.views[0].display_kind);
    EXPECT_EQ("%2.2n", master.views[0].display_format);
    EXPECT_FALSE(master.views[0].word_wrap);
    EXPECT_EQ(ViewKind::Line, master.views[1].kind);
    EXPECT_EQ(ShapeKind::Ellipse, master.views[2].shape);
    // A bar code without its type is the designer's default kind.
    EXPECT_EQ(ViewKind::Barcode, master.views[3].kind);
    EXPECT_EQ(BarcodeType::Code39, master.views[3].barcode);

    const View& memo = p.bands[0].views[0];
    EXPECT_EQ("Zażółć gęślą jaźń [Page#]"_w, memo.text);
    EXPECT_TRUE(memo.font.bold);
    EXPECT_TRUE(memo.font.italic);
    EXPECT_EQ(255u, memo.font.color);
    EXPECT_EQ(HAlign::Center, memo.halign);
    EXPECT_EQ(VAlign::Center, memo.valign);
    EXPECT_EQ(9, memo.frame.sides);
    EXPECT_DOUBLE_EQ(2, memo.frame.width);

    // Unknown kinds are named, not fatal.
    ASSERT_EQ(1u, t.errors.size());
    // The entry gives the element's kind and, in parentheses, its name. Being the only entry, it
    // also shows that the data page and its components are read without complaint.
    EXPECT_NE(std::string::npos, t.errors[0].find("TfrxDialogPage (DialogPage1)"));
}

// Builds well-formed XML, so that depth is its only fault: Nested(2) gives two opened and two
// closed elements inside the root. The closing tags need no reversed order since all the elements
// have the same name.
std::string Nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return "<TfrxReport>" + open + close + "</TfrxReport>";
}

// Puts count memos, named M0, M1 and so on, into one band of one page. The document is valid, so
// only the number of objects can be refused.
std::string ManyMemos(int count) {
    std::string s = R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="10">)";
    for (int i = 0; i < count; ++i) s += R"(<TfrxMemoView Name="M)" + std::to_string(i) + R"(" Text="x"/>)";
    return s + "</TfrxMasterData></TfrxReportPage></TfrxReport>";
}

TEST(ReportTemplate, HostileInputGivesErrorsNeverACrash) {
    // The limits are set low so that short inputs can pass them.
    Limits limits;
    limits.max_objects = 100;
    limits.max_picture_bytes = 64;
    struct Case {
        const char* name;
        std::string xml;
        const char* error;  // a part of the first error entry
    };
    // Only the first error entry is compared, so an input should have one fault. 1e308 still fits
    // in a double and is refused for its size, not for overflow. The 400 letters A are valid hex
    // digits for 200 bytes, above the limit of 64, so that case fails on size and not on its
    // digits.
    const Case kCases[] = {
        {"not xml", "this is not a template", "Nieprawidłowy dokument szablonu"},
        {"empty", "", "Nieprawidłowy dokument szablonu"},
        {"another root", "<html><body/></html>", "nie jest szablonem"},
        {"deep nesting", Nested(100000), "zbyt głęboko"},
        {"huge number", R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="1e308"/></TfrxReport>)",
         "Nieprawidłowa liczba w TfrxReportPage.PaperWidth"},
        {"number that is no number",
         R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" Height="NaN"/></TfrxReportPage></TfrxReport>)",
         "Nieprawidłowa liczba w TfrxMasterData.Height"},
        {"too many objects", ManyMemos(500), "Za dużo obiektów"},
        {"picture too large",
         R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M"><TfrxPictureView Name="Pic" Picture.PropData=")" +
             std::string(400, 'A') + R"("/></TfrxMasterData></TfrxReportPage></TfrxReport>)",
         "Obraz Pic jest za du"},
        {"picture not hex",
         R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M"><TfrxPictureView Name="Pic" Picture.PropData="ZZ"/></TfrxMasterData></TfrxReportPage></TfrxReport>)",
         "nieprawidłowe dane"},
        {"unknown band",
         R"(<TfrxReport><TfrxReportPage Name="P"><TfrxCrossView Name="X"/></TfrxReportPage></TfrxReport>)",
         "TfrxCrossView (X)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Template t = ReadTemplate(c.xml, limits);
        ASSERT_FALSE(t.errors.empty());
        // The expected texts are UTF-8 in this source while the messages are in Windows-1250;
        // without the conversion the Polish letters would not match.
        EXPECT_NE(std::string::npos, t.errors[0].find(orvix::Utf8ToWin1250(c.error))) << t.errors[0];
    }
    // Objects past the limit are not read.
    Template many = ReadTemplate(ManyMemos(500), limits);
    // Reaching the limit keeps what was read before it: the page and the band take 2 of the 100
    // objects and leave 98 for memos.
    ASSERT_EQ(1u, many.pages.size());
    ASSERT_EQ(1u, many.pages[0].bands.size());
    EXPECT_EQ(98u, many.pages[0].bands[0].views.size());  // page and band count too
}

TEST(ReportTemplate, PictureDataKeepsTheImageFileAfterTheClassName) {
    // A class name, then a PNG signature and a little more.
    std::string hex =
        "0A54506E67496D616765"
        "89504E470D0A1A0A"
        "0000000D";
    Template t = ReadTemplate(
        R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M"><TfrxPictureView Name="Pic" Picture.PropData=")" +
        hex + R"("/></TfrxMasterData></TfrxReportPage></TfrxReport>)");
    // The message is evaluated only when the check fails, so errors[0] is not touched on an empty
    // list.
    ASSERT_TRUE(t.errors.empty()) << t.errors[0];
    const View& v = t.pages[0].bands[0].views[0];
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end. The last 24 hex digits make these 12 bytes, and nothing of the class name may remain
    // before them.
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0D", 12), v.picture);
}

// A number may have a comma or a point as its decimal separator, but the whole text has to be one
// finite number: a second comma, trailing letters, an empty text, inf and the overflowing 1e400
// are all refused.
TEST(ReportTemplate, DesignerNumbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case kCases[] = {{"1,5", true, 1.5},  {"18.89765", true, 18.89765}, {"-13", true, -13},
                           {"", false, 0},      {"1,2,3", false, 0},          {"inf", false, 0},
                           {"1e400", false, 0}, {"12abc", false, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(c.ok, ParseDesignerNumber(c.text, v));
        // The value is compared only after a success; what a refused text leaves in v is not laid
        // down here.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(c.value, v);
        }
    }
}

}  // namespace
