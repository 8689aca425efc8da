// What every area of the customer brief shares: the collection context, the comparison windows
// and their SQL conditions, the section shape (alerts, statistics, columns, items), the period
// comparison, the formatting of amounts, dates, durations and texts, the Markdown record link and
// the item collector that puts open matters before recent ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ai/data/AIDataView.h"
#include "json/uLkJSON.h"
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "service/config/KontekstOperatoraU.h"

namespace orvix {

// One brief call's context, read by every collector.
struct TAIBriefKontekst {
    db::Database* Baza = nullptr;
    db::Transaction* Transakcja = nullptr;
    IKontekstOperatoraPtr Kontekst;
    int32_t IdObiektu = 0;
    int32_t Dni = 0;
    int32_t Pozycje = 0;
    int32_t Tresc = 0;
    TDateTime Teraz = 0;
    TDateTime OstatnieOd = 0;
    TDateTime PoprzednieOd = 0;
    TDateTime RokTemuOd = 0;
    TDateTime RokTemuDo = 0;
    // The views "pola_dodatkowe" reads (the process's unless a test gives its own).
    TAIDataViewRegistry* Widoki = nullptr;
    // Told of every statement the call opens (the benchmark replays them); empty in the service.
    std::function<void(const db::Statement&)> Slad;

    const IKontekstOperatora& Op() const { return *Kontekst; }
    // The window bounds from Teraz and Dni.
    void SetWindows();
};

// The four parts of a section appended by BriefAddSection; owned by the areas list.
struct TAIBriefSection {
    TlkJSONlist* alerts = nullptr;
    TlkJSONobject* stats = nullptr;
    TlkJSONlist* columns = nullptr;
    TlkJSONlist* items = nullptr;
};

using TAIBriefQuery = std::unique_ptr<db::Statement>;
using TAIBriefSelect = std::vector<std::pair<AnsiString, AnsiString>>;

inline constexpr std::string_view kBriefLinkLabel = "Gotowy link Markdown - wklej bez zmian";
// The letters of the last, previous and year-ago windows.
inline constexpr char kBriefWindows[3] = {'O', 'P', 'R'};

// JSON building (names and values are Windows-1250 texts).
TAIBriefSection BriefAddSection(TlkJSONlist& areas, std::string_view code);
void BriefAddColumn(TlkJSONlist& columns, std::string_view code, std::string_view label, std::string_view type);
void BriefAddColumnIf(TlkJSONlist& columns, std::string_view code, std::string_view label, bool condition,
                      std::string_view type);
void BriefAddAlert(TlkJSONlist& alerts, std::string_view label, std::string_view value, std::string_view level);
TlkJSONobject* BriefAddStatGroup(TlkJSONobject& stats, std::string_view name);
TlkJSONobject* BriefAddObject(TlkJSONobject& object, std::string_view name);
void BriefSetText(TlkJSONobject& object, std::string_view name, std::string_view value);
void BriefSetTrimmed(TlkJSONobject& object, std::string_view name, std::string_view value);
// Added whatever the value.
void BriefSetString(TlkJSONobject& object, std::string_view name, std::string_view value);
void BriefSetInt(TlkJSONobject& object, std::string_view name, int64_t n);
AnsiString BriefDaysLabel(std::string_view prefix, int n);

// SQL.
AnsiString BriefDateSQL(TDateTime d);
AnsiString BriefTodaySQL(const TAIBriefKontekst& c);
AnsiString BriefEmptyDateSQL();
AnsiString BriefDateSQLPlus(const TAIBriefKontekst& c, int days);
// Raises for a letter other than 'O', 'P', 'R'.
AnsiString WarunekOkresu(std::string_view column, const TAIBriefKontekst& c, char letter);
AnsiString BriefRowRule(int table, const TAIBriefKontekst& c, std::string_view alias);
TAIBriefQuery BriefOpenQuery(const TAIBriefKontekst& c, const AnsiString& sql);
int BriefAreaAvailability(int table, const IKontekstOperatora& context);
// " SELECT a AS x, b AS y" of (expression, alias) pairs.
AnsiString BriefSelectList(const std::vector<std::pair<AnsiString, AnsiString>>& items);

// Row reading: NULL reads as 0 or empty.
AnsiString BriefStr(const db::Statement& q, std::string_view field);
int64_t BriefInt(const db::Statement& q, std::string_view field);
double BriefDbl(const db::Statement& q, std::string_view field);
TDateTime BriefDt(const db::Statement& q, std::string_view field);
bool BriefNull(const db::Statement& q, std::string_view field);

// Values and texts.
AnsiString BriefMoney(double x);
AnsiString BriefNumber(bool money, double x);
bool BriefIsEmptyDate(TDateTime d);
int BriefDaysBetween(TDateTime a, TDateTime b);
AnsiString BriefDate(bool with_time, TDateTime now, TDateTime d);
AnsiString BriefMinutes(int64_t n);
AnsiString BriefMinutesOrZero(int64_t n);
AnsiString BriefName(std::string_view first_name, std::string_view surname);
AnsiString BriefDecode(std::string_view text, bool utf8);
AnsiString BriefCutText(std::string_view text, int length);
AnsiString BriefLink(std::string_view label, int object_type, int64_t id);
// "0.00" with the regional decimal separator.
AnsiString BriefFixed(double x);
// n * 100 / total brought to the nearest integer (halves to even).
int64_t BriefRound(double x);

// Comparison.
AnsiString BriefCompareCount(int64_t current, int64_t previous);
AnsiString BriefCompareMoney(double previous, double current);
AnsiString BriefChange(bool money, double previous, double current);
struct TAIBriefMetric {
    AnsiString name;
    bool money = false;
    double last = 0, previous = 0, year_ago = 0;
};
void BriefPeriodStats(TlkJSONobject& stats, int n, const std::vector<TAIBriefMetric>& metrics);

// Items: the open matters first (H of them), then the newest others, each id once.
using TAIBriefRowToItem = std::function<std::unique_ptr<TlkJSONobject>(const db::Statement&, const TAIBriefKontekst&)>;
void BriefCollectItems(const TAIBriefKontekst& c, TlkJSONlist& items, const AnsiString& open_sql,
                       const TAIBriefRowToItem& row_to_item, const AnsiString& recent_sql);

// "kontrahent": the header object of the brief; false when the customer is missing or hidden.
bool BriefHeader(const TAIBriefKontekst& c, TlkJSONobject& object);

// The collectors, each appending one section.
void BriefZamowienia(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefFaktury(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefWplaty(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefKsef(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefTowary(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefProjekty(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefSerwis(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefRezerwacje(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefPrace(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefZalaczniki(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefOsoby(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefPolaDodatkowe(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefStruktura(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefPowiazani(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefKorespondencja(const TAIBriefKontekst& c, TlkJSONlist& areas);
void BriefZadania(const TAIBriefKontekst& c, TlkJSONlist& areas);
int BriefPolaAvailability(const IKontekstOperatora& context, TAIDataViewRegistry& registry);
AnsiString BriefCutQuote(std::string_view text);

}  // namespace orvix
