// Validate and WriteJson of a dashboard of TILES data tiles (chart, list, table, text, stacked,
// heatmap, pivot in turn, each with a representative set of options) beside RapidJSON writing an
// equal document: the same definition parsed once into its DOM (outside the timing) and written
// with rapidjson::Writer into a StringBuffer. The outputs are compared byte for byte.
//   bench_dashboard_tiles [TILES=1000] [ROUNDS=15]
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dashboards/DashboardDefU.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

using namespace orvix;
using namespace orvix::dashboards;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void AddTileOf(TDashboard& d, int i) {
    const std::string n = IntToStr(i);
    switch (i % 7) {
        case 0: {
            auto* c = static_cast<TDashboardChart*>(d.AddTile(kTileChart, "Sprzedaż "_wa + n, "q", 6));
            c->category = "MIESIAC";
            c->AddSeries("NETTO", "Netto");
            c->AddSeries("MARZA", "");
            c->AddSeries("PROC", "Marża %"_wa);
            c->SetSeriesFormat("NETTO", 1);
            c->SetSeriesColor("NETTO", 6);
            c->SetSeriesKind("PROC", 1);
            c->SetSeriesAxis("PROC", 1);
            c->SetGoal(Variant(1000 + i), "Plan");
            c->trend = true;
            c->SetValueLabels(-1);
            c->SetDecimals(2, 0);
            c->AddColorRule("<", 0, 5, "strata");
            break;
        }
        case 1: {
            auto* l = static_cast<TDashboardList*>(d.AddTile(kTileList, "Zadania " + n, "q", 4));
            l->label_column = "TEMAT";
            l->sub_column = "KLIENT";
            l->AddField("TERMIN", 5)->SetDone("ZROBIONE");
            auto* f = l->AddField("KWOTA", 1);
            f->SetFormat(1);
            f->AddColorRule(">=", 1000, 3, "duże"_wa);
            l->AddField("CZAS", 0)->SetStack("KOLEJKA, SQL, POBRANIE");
            break;
        }
        case 2: {
            auto* t = static_cast<TDashboardTable*>(d.AddTile(kTileTable, "Faktury " + n, "q", 12));
            t->AddColumn("NUMER", "")->width = 120;
            t->AddColumn("KLIENT", "Klient");
            auto* k = t->AddColumn("KWOTA", "Kwota");
            k->SetKind(1);
            k->sum = true;
            k->SetDecimals(2, -1);
            t->AddRowRule("STATUS", "=", Variant(std::string("Pilne")), 5, "pilne");
            t->freeze = 1;
            t->row_detail = "<b>{NUMER}</b> \"{UWAGI}\"";
            break;
        }
        case 3:
            d.AddText("Razem: {N} – stan na {DATA}\n"_wa + n, 6, "q");
            break;
        case 4: {
            auto* b = static_cast<TDashboardStacked*>(d.AddTile(kTileStacked, "Czas " + n, "q", 6));
            b->label_column = "ETAP";
            b->value_column = "MS";
            b->note = "średnio"_wa;
            b->SetFormat(10);
            b->range_first = Variant(0);
            b->range_last = Variant(100);
            break;
        }
        case 5: {
            auto* h = static_cast<TDashboardHeatmap*>(d.AddTile(kTileHeatmap, "Godziny " + n, "q", 12));
            h->row_column = "PRACOWNIK";
            h->column_column = "DZIEN";
            h->row_order = "Nowak, Kowalski, Wiśniewski"_wa;
            h->SetValue("GODZINY", 0);
            h->cell_caption = "{GODZINY} h";
            h->SetTotals(3);
            h->SetTotalValue("GODZINY", 4, "Średnio"_wa);
            h->AddTotalColorRule(">", 40, 4, "nadgodziny");
            h->SetNorm("NORMA", "Norma");
            break;
        }
        default: {
            auto* p = static_cast<TDashboardPivot*>(d.AddTile(kTilePivot, "Regiony " + n, "q", 12));
            p->row_column = "REGION";
            p->column_column = "MIESIAC";
            auto* v = p->AddValue("NETTO", 0, "Netto");
            v->SetFormat(1);
            v->SetShare(2);
            p->AddValue("", 1, "")->AddColorRule(">", 10, 3, "dużo"_wa);
            p->SetTotals(3);
            p->sort_by_total = -1;
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int tiles = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    TDashboard d("bench", "Pulpit");
    d.holidays_off = true;
    d.AddSourceFixed("q")->AddRow(Variant(1), "a");
    for (int i = 0; i < tiles; ++i) AddTileOf(d, i);

    std::string ours;
    ValidateDashboard(d);
    ours = WriteDefinitionJson(d);
    rapidjson::Document doc;
    doc.Parse(ours.data(), ours.size());
    if (doc.HasParseError()) {
        std::fprintf(stderr, "the definition does not parse at %zu\n", doc.GetErrorOffset());
        return 1;
    }
    std::string theirs;
    std::vector<double> ours_ms, validate_ms, theirs_ms;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        ValidateDashboard(d);
        const auto validated = Clock::now();
        ours = WriteDefinitionJson(d);
        ours_ms.push_back(Ms(Clock::now() - start));
        validate_ms.push_back(Ms(validated - start));

        start = Clock::now();
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        theirs.assign(buffer.GetString(), buffer.GetSize());
        theirs_ms.push_back(Ms(Clock::now() - start));
    }
    const double o = Median(ours_ms), t = Median(theirs_ms);
    std::printf("%d tiles, %zu bytes of JSON (RapidJSON's output %s), medians of %d rounds:\n", tiles, ours.size(),
                ours == theirs ? "byte-identical" : "DIFFERS", rounds);
    std::printf("  Validate + WriteDefinitionJson   %8.2f ms   (Validate alone %.2f ms)\n", o, Median(validate_ms));
    std::printf("  RapidJSON Writer from its DOM    %8.2f ms\n", t);
    std::printf("  ratio ours / RapidJSON = %.2f (goal <= 2)\n", o / t);
    return 0;
}
