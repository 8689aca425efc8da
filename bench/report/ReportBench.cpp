// Prepare and PDF export through the report engine, each beside a minimal libharu program that
// writes the same texts with the same font at the same places:
// - a 1,000-row, 5-column list;
// - a 1,000-row list whose description memo stretches its band (word wrap, the objects below
//   shifting, bands split over pages) with two aggregates in the summary. Its reference wraps the
//   same texts with libharu's own measuring.
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../FirstCall.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/rtl/Win1250.h"

namespace {

using orvix::operator""_w;

constexpr int kRows = 1000;
constexpr int kColumns = 5;

std::string Cell(int row, int column) { return "Wiersz " + std::to_string(row) + " kolumna " + std::to_string(column); }

// A description of 5 to 64 words: most rows take a few lines, some many.
std::string Description(int row) {
    std::string s;
    int words = 5 + (row * 37) % 60;
    for (int w = 0; w < words; ++w) s += (w ? " " : "") + std::string("opis") + std::to_string((row + w) % 97);
    return s;
}
double Amount(int row) { return (row * 53) % 1000 + 0.25 * (row % 4); }

// Rows from memory: the benchmark measures the engine, not a database.
class MemoryCursor : public orvix::report::DataCursor {
public:
    bool Next() override { return ++row_ <= kRows; }
    bool Field(std::string_view name, orvix::Variant& value) const override {
        if (name == "OPIS")
            value = orvix::Variant(Description(row_));
        else if (name == "KWOTA")
            value = orvix::Variant(Amount(row_));
        else if (name == "NAZWA")
            value = orvix::Variant("Klient " + std::to_string(row_));
        else if (name.size() == 2 && name[0] == 'K')
            value = orvix::Variant(Cell(row_, name[1] - '0'));
        else
            return false;
        return true;
    }

private:
    int row_ = 0;
};
class MemoryData : public orvix::report::DataProvider {
public:
    std::unique_ptr<orvix::report::DataCursor> Open(const orvix::report::DataSet&,
                                                    const orvix::report::DataCursor*) override {
        return std::make_unique<MemoryCursor>();
    }
};

std::string Template() {
    std::string xml = R"(<TfrxReport ScriptText.Text="begin end."><TfrxDataPage Name="D">
      <TfrxIBXQuery Name="Q1" UserName="Q" SQL.Text="SELECT"/></TfrxDataPage>
      <TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
      <TfrxMasterData Name="M" Height="20" Top="10" DataSetName="Q">)";
    for (int c = 0; c < kColumns; ++c)
        xml += R"(<TfrxMemoView Name="C)" + std::to_string(c) + R"(" Left=")" + std::to_string(c * 140) +
               R"(" Top="0" Width="140" Height="20" Font.Name="Arial" Font.Height="-11" Text="[Q.&#34;K)" +
               std::to_string(c) + R"(&#34;]"/>)";
    return xml + "</TfrxMasterData></TfrxReportPage></TfrxReport>";
}

// The stretching list: the description grows, the line under it follows, the band may split.
const char* const kStretchTemplate = R"(<TfrxReport ScriptText.Text="begin end."><TfrxDataPage Name="D">
  <TfrxIBXQuery Name="Q1" UserName="Q" SQL.Text="SELECT"/></TfrxDataPage>
  <TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
  <TfrxMasterData Name="M" Height="26" Top="10" DataSetName="Q" Stretched="True" AllowSplit="True">
    <TfrxMemoView Name="N" Width="150" Height="20" Font.Name="Arial" Font.Height="-11" Text="[Q.&#34;NAZWA&#34;]"/>
    <TfrxMemoView Name="O" Left="150" Width="400" Height="20" Font.Name="Arial" Font.Height="-11" StretchMode="smActualHeight" Text="[Q.&#34;OPIS&#34;]"/>
    <TfrxMemoView Name="K" Left="560" Width="150" Height="20" Font.Name="Arial" Font.Height="-11" HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="0.00" Text="[Q.&#34;KWOTA&#34;]"/>
    <TfrxLineView Name="L" Top="24" Width="710" Frame.Typ="4"/>
  </TfrxMasterData>
  <TfrxReportSummary Name="S" Height="20" Top="60">
    <TfrxMemoView Name="R" Width="700" Height="20" Font.Name="Arial" Font.Height="-11" Text="Razem [FormatFloat('0.00', SUM(&#60;Q.&#34;KWOTA&#34;&#62;, M))], średnio [FormatFloat('0.00', AVG(&#60;Q.&#34;KWOTA&#34;&#62;, M))]"/>
  </TfrxReportSummary>
  </TfrxReportPage></TfrxReport>)";

// One report: prepared from the template and written as PDF. False (with the error) when the
// report does not prepare.
bool PrepareAndExport(const orvix::report::Template& t, MemoryData& data, const std::string& file, std::string& error) {
    orvix::report::Report report(&data);
    if (!report.Prepare(t)) {
        error = report.ErrorText();
        return false;
    }
    orvix::report::PdfOptions opt;
    opt.embed_fonts = true;
    orvix::report::WritePdf(report.Prepared(), opt, file);
    return true;
}

void Run(benchmark::State& state, const std::string& xml) {
    orvix::report::Template t = orvix::report::ReadTemplate(xml);
    MemoryData data;
    std::string file = "/tmp/orvix-bench-report-" + std::to_string(getpid()) + ".pdf";
    std::string error;
    for (auto _ : state)
        if (!PrepareAndExport(t, data, file, error)) state.SkipWithError(error.c_str());
    std::remove(file.c_str());
}

void BM_ReportPrepareAndExport(benchmark::State& state) { Run(state, Template()); }
BENCHMARK(BM_ReportPrepareAndExport)->Unit(benchmark::kMillisecond);

void BM_ReportStretchingMemo(benchmark::State& state) { Run(state, kStretchTemplate); }
BENCHMARK(BM_ReportStretchingMemo)->Unit(benchmark::kMillisecond);

void OnError(HPDF_STATUS, HPDF_STATUS, void*) {}

// A compressed document with the font the engine stands in for Arial, embedded, as the
// engine's writer makes it.
HPDF_Doc NewDoc(const std::string& font_file, HPDF_Font& font) {
    HPDF_Doc pdf = HPDF_New(OnError, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    const char* name = HPDF_LoadTTFontFromFile(pdf, font_file.c_str(), HPDF_TRUE);
    font = HPDF_GetFont(pdf, name, "CP1250");
    return pdf;
}

// The reference: the same texts, font, page size and positions, written straight with libharu.
void LibharuSameTexts(const std::string& font_file, const std::string& file) {
    const double mm = 72 / 25.4, row_h = 15, top = 297 * mm - 10 * mm, bottom = 10 * mm;
    HPDF_Font font = nullptr;
    HPDF_Doc pdf = NewDoc(font_file, font);
    HPDF_Page page = nullptr;
    double y = 0;
    for (int r = 1; r <= kRows; ++r) {
        if (!page || y - row_h < bottom) {
            page = HPDF_AddPage(pdf);
            HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
            y = top;
        }
        for (int c = 0; c < kColumns; ++c) {
            std::string text = Cell(r, c);
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, 8.25f);
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(10 * mm + c * 105 + 1.5), static_cast<HPDF_REAL>(y - 9),
                              text.c_str());
            HPDF_Page_EndText(page);
        }
        y -= row_h;
    }
    HPDF_SaveToFile(pdf, file.c_str());
    HPDF_Free(pdf);
}

void BM_LibharuSameTexts(benchmark::State& state) {
    std::string font_file = orvix::report::FontFileFor("Arial", false, false);
    std::string file = "/tmp/orvix-bench-haru-" + std::to_string(getpid()) + ".pdf";
    for (auto _ : state) LibharuSameTexts(font_file, file);
    std::remove(file.c_str());
}
BENCHMARK(BM_LibharuSameTexts)->Unit(benchmark::kMillisecond);

// The stretching list's reference: each description wrapped with libharu's measuring into the
// memo's width, the name, amount and rule beside and under it, rows running on to new pages;
// the totals at the end.
void BM_LibharuStretchingTexts(benchmark::State& state) {
    std::string font_file = orvix::report::FontFileFor("Arial", false, false);
    std::string file = "/tmp/orvix-bench-haru-stretch-" + std::to_string(getpid()) + ".pdf";
    const double mm = 72 / 25.4, top = 297 * mm - 10 * mm, bottom = 10 * mm, left = 10 * mm;
    const float size = 8.25f;
    const double line_h = 11.2, width = 400 * 0.75 - 3;
    for (auto _ : state) {
        HPDF_Font font = nullptr;
        HPDF_Doc pdf = NewDoc(font_file, font);
        HPDF_Page page = nullptr;
        double y = 0, sum = 0;
        auto new_page = [&] {
            page = HPDF_AddPage(pdf);
            HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
            y = top;
        };
        auto text = [&](double x, const std::string& s) {
            HPDF_Page_BeginText(page);
            HPDF_Page_SetFontAndSize(page, font, size);
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y - 9), s.c_str());
            HPDF_Page_EndText(page);
        };
        new_page();
        for (int r = 1; r <= kRows; ++r) {
            std::string rest = Description(r);
            char amount[32];
            snprintf(amount, sizeof amount, "%.2f", Amount(r));
            sum += Amount(r);
            if (y - 2 * line_h < bottom) new_page();
            text(left + 1.5, "Klient " + std::to_string(r));
            text(left + 420 + 100, amount);
            while (!rest.empty()) {
                if (y - line_h < bottom) new_page();
                HPDF_REAL real = 0;
                HPDF_UINT fit = HPDF_Font_MeasureText(font, reinterpret_cast<const HPDF_BYTE*>(rest.data()),
                                                      static_cast<HPDF_UINT>(rest.size()),
                                                      static_cast<HPDF_REAL>(width), size, 0, 0, HPDF_TRUE, &real);
                if (fit == 0) fit = static_cast<HPDF_UINT>(rest.size());
                text(left + 114, rest.substr(0, fit));
                rest.erase(0, fit);
                y -= line_h;
            }
            HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(y - 2));
            HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(left + 532), static_cast<HPDF_REAL>(y - 2));
            HPDF_Page_Stroke(page);
            y -= 6;
        }
        char total[64];
        snprintf(total, sizeof total, std::string("Razem %.2f, średnio %.2f"_w).c_str(), sum, sum / kRows);
        text(left + 1.5, total);
        HPDF_SaveToFile(pdf, file.c_str());
        HPDF_Free(pdf);
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_LibharuStretchingTexts)->Unit(benchmark::kMillisecond);

// --first=ours|reference: the first report of a fresh process, timed alone (bench/pairs.py).
// The template is read before the clock starts; a minimal libharu program knows its font file,
// so the reference's lookup is before the clock too.
[[gnu::noinline]] bool FirstReport(const orvix::report::Template& t, MemoryData& data, const std::string& file,
                                   std::string& error) {
    return PrepareAndExport(t, data, file, error);
}

[[gnu::noinline]] bool FirstLibharu(const std::string& font_file, const std::string& file) {
    LibharuSameTexts(font_file, file);
    return true;
}

int RunFirst(std::string_view side) {
    std::string file = "/tmp/orvix-bench-first-" + std::to_string(getpid()) + ".pdf";
    bool ok = true;
    if (side == "ours") {
        orvix::report::Template t = orvix::report::ReadTemplate(Template());
        MemoryData data;
        std::string error;
        ok = orvix::bench::TimeFirstCall([&] { return FirstReport(t, data, file, error); });
        if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    } else {
        std::string font_file = orvix::report::FontFileFor("Arial", false, false);
        orvix::bench::TimeFirstCall([&] { return FirstLibharu(font_file, file); });
    }
    std::remove(file.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "--first=", 8) == 0) return RunFirst(argv[1] + 8);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
