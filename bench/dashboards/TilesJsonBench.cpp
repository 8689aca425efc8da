// Validate and WriteJson of a dashboard of TILES tiles of every kind in turn (chart, list, table,
// text, stacked, heatmap, pivot, calendar, timeline, links, gauge, map with layers, markers and
// shapes, form with fields, HTML, image of a plain URL, file already read), each with a
// representative set of options, and a notice per round of kinds, beside RapidJSON writing an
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

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

using namespace orvix;
using namespace orvix::dashboards;

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the fraction of a millisecond, which a cast to whole milliseconds would drop.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the vector by value, so sorting leaves the caller's order alone. An even count gives the
// mean of the two middle values: 1, 2, 3, 10 gives 2.5. The vector must hold at least one value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Must match the switch in AddTileOf: remainders 0 to 5 and 7 to 15 have cases of their own, and 6
// falls to the default, the pivot.
constexpr int kKinds = 16;

// Adds tile number i, its kind chosen by i % kKinds. For 1000 tiles that is 62 full rounds and 8
// tiles more, so kinds 0 to 7 occur 63 times and the others 62. Each cast must name the class that
// belongs to the kind created beside it, since static_cast does not check. Texts with characters
// outside ASCII carry the _wa suffix; plain ASCII ones do not need it here.
void AddTileOf(TDashboard& d, int i) {
    const std::string n = IntToStr(i);
    switch (i % kKinds) {
        case 0: {
            auto* c = static_cast<TDashboardChart*>(d.AddTile(kTileChart, "Sprzedaż "_wa + n, "q", 6));
            c->category = "MIESIAC";
            c->AddSeries("NETTO", "Netto");
            c->AddSeries("MARZA", "");
            c->AddSeries("PROC", "Marża %"_wa);
            // The setters below find a series by its column name, so the names must repeat those
            // given to AddSeries above.
            c->SetSeriesFormat("NETTO", 1);
            c->SetSeriesColor("NETTO", 6);
            c->SetSeriesKind("PROC", 1);
            c->SetSeriesAxis("PROC", 1);
            // The goal depends on i, so charts differ in more than their titles: tile 16 gets
            // 1016.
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
            // AddField returns the new field, which lets an option be set in the same statement;
            // the pointer is kept only where several options follow.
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
            // The quotes inside the text have to be escaped in JSON, so this value exercises the
            // escaping and not just plain copying.
            t->row_detail = "<b>{NUMER}</b> \"{UWAGI}\"";
            break;
        }
        case 3:
            // The line break at the end is another character that JSON must escape.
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
        case 7: {
            auto* c = static_cast<TDashboardCalendar*>(d.AddTile(kTileCalendar, "Zadania " + n, "q", 8));
            c->start_column = "OD";
            c->end_column = "DO";
            c->text_column = "TEMAT";
            c->sub_column = "KLIENT";
            c->group_column = "KTO";
            c->done_column = "ZROBIONE";
            c->SetView(2);
            c->AddView(16, "Robocze");
            c->AddView(1, "");
            c->SetHours(7, 19);
            c->SetDayWidth(160);
            c->search = true;
            c->AddIcon("PRIORYTET", "flag", Variant(1), "Pilne", 5);
            c->SetColorColumn("STAN");
            c->AddColorRule("=", 2, 3, "Zrobione");
            // The call returns the action object, and SetOpen then gives it its address.
            c->SetOnSlotClick()->SetOpen("https://crm/zadanie/nowe");
            break;
        }
        case 8: {
            auto* t = static_cast<TDashboardTimeline*>(d.AddTile(kTileTimeline, "Projekty " + n, "q", 12));
            t->start_column = "OD";
            t->end_column = "DO";
            t->text_column = "NAZWA";
            t->group_column = "ZESPOL";
            t->progress_column = "POSTEP";
            t->milestone_column = "KAMIEN";
            t->SetScale(2);
            t->range_key = "okres";
            t->AddIcon("RYZYKO", "alert", Variant(std::string("wysokie")), "Ryzyko", 4);
            break;
        }
        case 9: {
            auto* l = static_cast<TDashboardLinks*>(d.AddLinks("Na skróty "_wa + n, 4));
            l->SetStyle(1);
            l->AddLink("Nowe zadanie", "add")->SetOpen("https://crm/zadanie/nowe");
            l->AddLink("Klienci", "users")->SetOpen("https://crm/klienci", "m/klienci");
            // Quotes again, this time in a caption, so escaping is needed in short texts as well
            // as in the long templates.
            l->AddLink("Raport \"dzienny\"", "doc")->SetTip("Raport za dziś"_wa);
            break;
        }
        case 10: {
            auto* g = static_cast<TDashboardGauge*>(d.AddTile(kTileGauge, "Realizacja " + n, "q", 3));
            g->value_column = "WYKONANIE";
            g->maximum = Variant(100);
            g->goal = Variant(std::string("PLAN"));
            g->SetFormat(4);
            g->sub = "planu";
            g->SetShape(1);
            g->SetDecimals(1, 0);
            g->AddColorRule("<", 50, 5, "słabo"_wa);
            g->SetColorElse(3, "dobrze");
            break;
        }
        case 11: {
            auto* m = static_cast<TDashboardMap*>(d.AddMap("Flota " + n, "q", 12));
            m->look->SetMarker(4, 1.5);
            m->look->SetColor(1);
            m->look->tooltip = "{NAZWA}";
            m->look->popup_html = "<b>{NAZWA}</b>";
            m->center_given = true;
            m->center_lat = 52.2297;
            m->center_lng = 21.0122;
            m->zoom = 11;
            m->missing_note = "Brak pozycji: {NAZWA}";
            // The marker and the zone go to the map's fixed layer, while the routes below go to a
            // layer added with source "q", so both ways of filling a map are covered.
            auto* office = m->FixedLayer()->AddMarker(52.1, 21.0, "Biuro");
            office->SetMarker(1, 1);
            office->SetColor(3);
            office->SetValue("status", Variant(std::string("OK")));
            // Shape kind 1 is given by a position and the number 500. Kinds 2 and 3 below pass
            // zeros there and get their geometry from AddPoint, two points for the route and three
            // for the area.
            auto* zone = m->FixedLayer()->AddShape(1, 52.2, 21.1, 500, "Strefa");
            zone->SetColor(4);
            zone->SetFill(0.1);
            auto* layer = m->AddLayer("Trasy", "q");
            layer->lat_column = "LAT";
            layer->lng_column = "LNG";
            layer->id_column = "ID";
            layer->refresh = 60;
            layer->SetLiveUrl("https://gps/live", 0);
            layer->SetOnClick()->SetFilterFrom("auto", "ID");
            auto* route = layer->AddShape(2, 0, 0, 0, "Kurs");
            route->AddPoint(52.1, 21.0);
            route->AddPoint(52.15, 21.05);
            // Values such as 12.5 here and 52.2297 above are fractions, whose text form is easier
            // to get different from RapidJSON's than that of whole numbers.
            route->SetValue("km", Variant(12.5));
            auto* area = layer->AddShape(3, 0, 0, 0, "Obszar");
            area->AddPoint(52.0, 20.9);
            area->AddPoint(52.3, 20.9);
            area->AddPoint(52.3, 21.2);
            break;
        }
        case 12: {
            auto* f = static_cast<TDashboardForm*>(d.AddForm("Zgłoszenie "_wa + n, 6));
            f->save_script = "begin Zapisz; end.";
            f->submit_caption = "Wyślij"_wa;
            f->submit_icon = "send";
            f->confirm_title = "Potwierdź"_wa;
            f->confirm_text = "Zapisać zgłoszenie?"_wa;
            f->refresh_on_save = "zad, kli";
            // The field pointer is kept because several options are set one after another; fields
            // with a single option are chained instead.
            auto* temat = f->AddField("temat", "Temat", 0);
            temat->required = true;
            temat->SetTextLength(3, 80);
            temat->placeholder = "Krótko"_wa;
            temat->half = true;
            auto* kwota = f->AddField("kwota", "Kwota", 3);
            kwota->SetMin(0);
            kwota->SetMax(10000.5);
            f->AddField("termin", "Termin", 4)->SetNotPast(true);
            auto* typ = f->AddField("typ", "Typ", 6);
            typ->AddOption("Serwis", Variant(1));
            typ->AddOption("Inny", Variant(0));
            f->AddField("opis", "Opis", 1)->SetTextLength(5, 0);
            break;
        }
        case 13:
            d.AddHtml("<div class=\"k\"><b>{KLIENT}</b> – {KWOTA} zł</div>\n"_wa + n, 6, "q");
            break;
        case 14:
            d.AddImage("https://crm/logo.png", 3, "Logo " + n, "Nasze logo");
            break;
        case 15: {
            // A file tile reads its document once; later outputs write what it read, as these do.
            auto* f = static_cast<TDashboardFile*>(d.AddFile("dokument:" + n, 4, "Umowa " + n));
            // The fields below are filled by hand in place of a real read, so no document has to
            // exist for the key passed to AddFile.
            f->loaded = true;
            f->kind = "file";
            f->name = "umowa_" + n + ".pdf";
            f->mime = "application/pdf";
            f->size = 48213 + i;
            f->date = "2025-03-10 09:00";
            f->link = "1/" + n + "?action=open";
            // The notice is added besides the file tile and is not counted in TILES: 1000 tiles
            // bring 62 notices.
            auto* notice = d.AddNotice("Przerwa serwisowa w sobotę od 22:00 ("_wa + n + ")");
            notice->title = "Uwaga";
            notice->SetIcon("wrench", 1);
            notice->SetColor(5);
            notice->SetRemember(1);
            break;
        }
        // Reached only for remainder 6, as the other remainders below kKinds have their own cases.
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
    // The tiles that show data name this one source, which has a fixed row instead of SQL, so the
    // program needs no database.
    d.AddSourceFixed("q")->AddRow(Variant(1), "a");
    for (int i = 0; i < tiles; ++i) AddTileOf(d, i);

    std::string ours;
    // An untimed first pass in the same order as in the rounds. Its text is what RapidJSON parses,
    // so both writers start from the same definition.
    ValidateDashboard(d);
    ours = WriteDefinitionJson(d);
    rapidjson::Document doc;
    doc.Parse(ours.data(), ours.size());
    // Without a valid DOM there is nothing to compare with, so the program stops before any timing
    // and reports the offset of the error.
    if (doc.HasParseError()) {
        std::fprintf(stderr, "the definition does not parse at %zu\n", doc.GetErrorOffset());
        return 1;
    }
    std::string theirs;
    std::vector<double> ours_ms, validate_ms, theirs_ms;
    for (int round = 0; round < rounds; ++round) {
        // Both times count from this one start: validate_ms ends after the validation and ours_ms
        // after the writing, so the first is a part of the second and the two must not be added.
        auto start = Clock::now();
        ValidateDashboard(d);
        const auto validated = Clock::now();
        ours = WriteDefinitionJson(d);
        ours_ms.push_back(Ms(Clock::now() - start));
        validate_ms.push_back(Ms(validated - start));

        start = Clock::now();
        // The buffer is created anew in each round, so its growth is timed and no memory is
        // carried over from the round before.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        // Accept walks the DOM and sends each value to the writer. Members keep the order in which
        // they were parsed, which is what makes a byte comparison possible.
        doc.Accept(writer);
        // Copying into a std::string is inside the timing, so both sides are measured up to a
        // finished string.
        theirs.assign(buffer.GetString(), buffer.GetSize());
        theirs_ms.push_back(Ms(Clock::now() - start));
    }
    // Medians are used so that a single slow round does not shift the result.
    const double o = Median(ours_ms), t = Median(theirs_ms);
    // The comparison uses the outputs of the last round. A difference is only printed; the exit
    // code stays 0, so a script has to read the text.
    std::printf("%d tiles, %zu bytes of JSON (RapidJSON's output %s), medians of %d rounds:\n", tiles, ours.size(),
                ours == theirs ? "byte-identical" : "DIFFERS", rounds);
    std::printf("  Validate + WriteDefinitionJson   %8.2f ms   (Validate alone %.2f ms)\n", o, Median(validate_ms));
    std::printf("  RapidJSON Writer from its DOM    %8.2f ms\n", t);
    // The numerator includes the validation, for which RapidJSON does no matching work; the first
    // line of the results shows that share.
    std::printf("  ratio ours / RapidJSON = %.2f (goal <= 2)\n", o / t);
    return 0;
}
