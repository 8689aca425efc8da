// Prepare and PDF export of a 1,000-row, 5-column list through the report engine, beside a
// minimal libharu program that writes the same texts with the same font at the same places.
#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../FirstCall.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

namespace {

constexpr int kRows = 1000;
constexpr int kColumns = 5;

std::string Cell(int row, int column) { return "Wiersz " + std::to_string(row) + " kolumna " + std::to_string(column); }

// Rows from memory: the benchmark measures the engine, not a database.
class MemoryCursor : public orvix::report::DataCursor {
public:
    bool Next() override { return ++row_ <= kRows; }
    bool Field(std::string_view name, orvix::Variant& value) const override {
        if (name.size() != 2 || name[0] != 'K') return false;
        value = orvix::Variant(Cell(row_, name[1] - '0'));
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

void BM_ReportPrepareAndExport(benchmark::State& state) {
    orvix::report::Template t = orvix::report::ReadTemplate(Template());
    MemoryData data;
    std::string file = "/tmp/orvix-bench-report-" + std::to_string(getpid()) + ".pdf";
    std::string error;
    for (auto _ : state)
        if (!PrepareAndExport(t, data, file, error)) state.SkipWithError(error.c_str());
    std::remove(file.c_str());
}
BENCHMARK(BM_ReportPrepareAndExport)->Unit(benchmark::kMillisecond);

void OnError(HPDF_STATUS, HPDF_STATUS, void*) {}

// The reference: the same texts, font, page size and positions, written straight with libharu.
void LibharuSameTexts(const std::string& font_file, const std::string& file) {
    const double mm = 72 / 25.4, row_h = 15, top = 297 * mm - 10 * mm, bottom = 10 * mm;
    {
        HPDF_Doc pdf = HPDF_New(OnError, nullptr);
        HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
        const char* name = HPDF_LoadTTFontFromFile(pdf, font_file.c_str(), HPDF_TRUE);
        HPDF_Font font = HPDF_GetFont(pdf, name, "CP1250");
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
}

void BM_LibharuSameTexts(benchmark::State& state) {
    std::string font_file = orvix::report::FontFileFor("Arial", false, false);
    std::string file = "/tmp/orvix-bench-haru-" + std::to_string(getpid()) + ".pdf";
    for (auto _ : state) LibharuSameTexts(font_file, file);
    std::remove(file.c_str());
}
BENCHMARK(BM_LibharuSameTexts)->Unit(benchmark::kMillisecond);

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
