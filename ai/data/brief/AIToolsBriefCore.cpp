/*
 * Builds the parts of a customer brief: SQL fragments, executed statements, formatted texts and
 * the JSON nodes that hold them. A TAIBriefKontekst carries the shared state, and its SetWindows
 * has to run after Teraz and Dni are set and before WarunekOkresu reads the window bounds. Data
 * then flows from BriefOpenQuery through the null-tolerant field readers and the formatters into a
 * section made by BriefAddSection. Several formatters return an empty text for "nothing to say",
 * which BriefSetText and BriefAddAlert drop, so callers need no checks of their own. Texts stay in
 * Windows-1250 until they enter JSON, where they become wide strings.
 */
#include "ai/data/brief/AIToolsBriefCore.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "ai/data/SQLPrivileges.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/TextConversions.h"

namespace orvix {

namespace {

// Day number 2 of the date-time scale: dates below it are how the CRM stores a missing date.
constexpr TDateTime kFirstRealDay = 2;

}  // namespace

// Derives the window bounds from midnight of Teraz, so the time of day does not shift them. With
// today as day 45000 and Dni 90, the last window starts at 44910, the previous one at 44820, and
// the year-ago one runs from 44545 up to 44635.
void TAIBriefKontekst::SetWindows() {
    const TDateTime today = DateOf(Teraz);
    OstatnieOd = today - Dni;
    PoprzednieOd = today - 2.0 * Dni;
    RokTemuOd = today - Dni - 365;
    RokTemuDo = today - 365;
}

// Creates a section with all four containers, so they are present even when nothing is added
// later. Each raw pointer is taken before std::move gives the node to its parent; the returned
// parts are borrowed and usable only while the areas list keeps the section.
TAIBriefSection BriefAddSection(TlkJSONlist& areas, std::string_view code) {
    auto section = TlkJSONobject::NewObject();
    section->AddString(u"code", Win1250ToWide(code));
    TAIBriefSection parts;
    auto alerts = TlkJSONlist::NewList();
    parts.alerts = alerts.get();
    section->AddObject(u"alerts", std::move(alerts));
    auto stats = TlkJSONobject::NewObject();
    parts.stats = stats.get();
    section->AddObject(u"stats", std::move(stats));
    auto columns = TlkJSONlist::NewList();
    parts.columns = columns.get();
    section->AddObject(u"columns", std::move(columns));
    auto items = TlkJSONlist::NewList();
    parts.items = items.get();
    section->AddObject(u"items", std::move(items));
    areas.AddObject(std::move(section));
    return parts;
}

void BriefAddColumn(TlkJSONlist& columns, std::string_view code, std::string_view label, std::string_view type) {
    auto column = TlkJSONobject::NewObject();
    column->AddString(u"code", Win1250ToWide(code));
    column->AddString(u"label", Win1250ToWide(label));
    column->AddString(u"type", Win1250ToWide(type));
    columns.AddObject(std::move(column));
}

void BriefAddColumnIf(TlkJSONlist& columns, std::string_view code, std::string_view label, bool condition,
                      std::string_view type) {
    if (condition) BriefAddColumn(columns, code, label, type);
}

// A blank value adds no alert, so the result of a formatter can be passed straight in. The value
// is stored as given, without trimming.
void BriefAddAlert(TlkJSONlist& alerts, std::string_view label, std::string_view value, std::string_view level) {
    if (Trim(value).empty()) return;
    auto alert = TlkJSONobject::NewObject();
    alert->AddString(u"label", Win1250ToWide(label));
    alert->AddString(u"value", Win1250ToWide(value));
    alert->AddString(u"level", Win1250ToWide(level));
    alerts.AddObject(std::move(alert));
}

TlkJSONobject* BriefAddObject(TlkJSONobject& object, std::string_view name) {
    auto group = TlkJSONobject::NewObject();
    TlkJSONobject* raw = group.get();
    object.AddObject(Win1250ToWide(name), std::move(group));
    return raw;
}

TlkJSONobject* BriefAddStatGroup(TlkJSONobject& stats, std::string_view name) { return BriefAddObject(stats, name); }

// Skips a blank value but stores any other with its outer blanks kept; BriefSetTrimmed removes
// them, and BriefSetString writes the name even for an empty value.
void BriefSetText(TlkJSONobject& object, std::string_view name, std::string_view value) {
    if (!Trim(value).empty()) object.AddString(Win1250ToWide(name), Win1250ToWide(value));
}

void BriefSetTrimmed(TlkJSONobject& object, std::string_view name, std::string_view value) {
    const AnsiString trimmed = Trim(value);
    if (!trimmed.empty()) object.AddString(Win1250ToWide(name), Win1250ToWide(trimmed));
}

void BriefSetString(TlkJSONobject& object, std::string_view name, std::string_view value) {
    object.AddString(Win1250ToWide(name), Win1250ToWide(value));
}

void BriefSetInt(TlkJSONobject& object, std::string_view name, int64_t n) {
    object.AddInt(Win1250ToWide(name), static_cast<int32_t>(n));
}

AnsiString BriefDaysLabel(std::string_view prefix, int n) { return AnsiString(prefix) + " " + IntToStr(n) + " dni"; }

AnsiString BriefDateSQL(TDateTime d) { return "'" + FormatDateTime("yyyy-mm-dd", d) + "'"; }
AnsiString BriefTodaySQL(const TAIBriefKontekst& c) { return BriefDateSQL(DateOf(c.Teraz)); }
// The same bound as in BriefIsEmptyDate, so SQL conditions and C++ code agree on which dates count
// as missing.
AnsiString BriefEmptyDateSQL() { return BriefDateSQL(kFirstRealDay); }
AnsiString BriefDateSQLPlus(const TAIBriefKontekst& c, int days) { return BriefDateSQL(DateOf(c.Teraz) + days); }

// The windows are half-open: the start day belongs to the window, the end day does not, so 'P'
// ends exactly where 'O' begins and no row counts twice. 'O' has no upper bound and therefore
// takes in today and later dates. The 'P' and 'R' conditions come without outer parentheses, which
// matters when they are combined with OR.
AnsiString WarunekOkresu(std::string_view column, const TAIBriefKontekst& c, char letter) {
    const AnsiString col(column);
    switch (letter) {
        case 'O':
            return col + " >= " + BriefDateSQL(c.OstatnieOd);
        case 'P':
            return col + " >= " + BriefDateSQL(c.PoprzednieOd) + " AND " + col + " < " + BriefDateSQL(c.OstatnieOd);
        case 'R':
            return col + " >= " + BriefDateSQL(c.RokTemuOd) + " AND " + col + " < " + BriefDateSQL(c.RokTemuDo);
        default:
            throw Exception("WarunekOkresu: nieznany okres \"" + AnsiString(1, letter) + "\".");
    }
}

// The parentheses keep an OR inside the rule from changing the meaning of the conditions it is
// joined to with AND.
AnsiString BriefRowRule(int table, const TAIBriefKontekst& c, std::string_view alias) {
    return "(" + SQLPrivileges::Where(table, c.Op(), alias, 1) + ")";
}

TAIBriefQuery BriefOpenQuery(const TAIBriefKontekst& c, const AnsiString& sql) {
    auto query = std::make_unique<db::Statement>(*c.Baza, *c.Transakcja, sql);
    // The parameter is bound only when the text names it, in any letter case, so statements that
    // do not depend on the customer can use the same function.
    if (UpperCase(sql).find(":IDOBJ") != AnsiString::npos) query->ParamByName("IDOBJ").SetInteger(c.IdObiektu);
    query->ExecQuery();
    // The trace runs after execution, so it sees the bound parameters and is not told of a
    // statement whose execution threw.
    if (c.Slad) c.Slad(*query);
    return query;
}

int BriefAreaAvailability(int table, const IKontekstOperatora& context) {
    return SQLPrivileges::MaUprawnienieDoObszaru(table, context, 1) ? 0 : 2;
}

// Each pair is an expression and its alias: {"a.ID", "ID"} gives " SELECT a.ID AS ID". The text
// already contains SELECT, unlike the statements handed to BriefCollectItems, which must start
// after it.
AnsiString BriefSelectList(const std::vector<std::pair<AnsiString, AnsiString>>& items) {
    AnsiString sql = " SELECT ";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += items[i].first + " AS " + items[i].second;
    }
    return sql;
}

AnsiString BriefStr(const db::Statement& q, std::string_view field) { return q.FieldByName(field).AsString(); }
// NULL reads as 0 here and in BriefDbl and BriefDt; where NULL must differ from a real zero, ask
// BriefNull. A NULL date becomes 0.0, which BriefIsEmptyDate treats as missing.
int64_t BriefInt(const db::Statement& q, std::string_view field) {
    const db::Field& f = q.FieldByName(field);
    return f.IsNull() ? 0 : f.AsInt64();
}
double BriefDbl(const db::Statement& q, std::string_view field) {
    const db::Field& f = q.FieldByName(field);
    return f.IsNull() ? 0.0 : f.AsDouble();
}
TDateTime BriefDt(const db::Statement& q, std::string_view field) {
    const db::Field& f = q.FieldByName(field);
    return f.IsNull() ? 0.0 : f.AsDateTime();
}
bool BriefNull(const db::Statement& q, std::string_view field) { return q.FieldByName(field).IsNull(); }

AnsiString BriefFixed(double x) { return FormatFloat("0.00", x); }
AnsiString BriefMoney(double x) { return BriefFixed(x) + " zł"_wa; }
int64_t BriefRound(double x) { return Round(x); }

AnsiString BriefNumber(bool money, double x) { return money ? BriefMoney(x) : IntToStr(Round(x)); }

bool BriefIsEmptyDate(TDateTime d) { return d < kFirstRealDay; }

// Counts calendar days, not spans of 24 hours: each side is floored first, so 23:00 yesterday and
// 01:00 today are 1 day apart. The result is positive when a is the later day.
int BriefDaysBetween(TDateTime a, TDateTime b) {
    return static_cast<int>(std::floor(a)) - static_cast<int>(std::floor(b));
}

// A missing date gives an empty text. Otherwise the distance to now follows in brackets: with now
// on 10 May, 7 May ends in "(3 dni temu)" and 12 May in "(za 2 dni)".
AnsiString BriefDate(bool with_time, TDateTime now, TDateTime d) {
    if (BriefIsEmptyDate(d)) return {};
    AnsiString text = FormatDateTime(with_time ? "yyyy-mm-dd hh:nn" : "yyyy-mm-dd", d);
    const int k = BriefDaysBetween(now, d);
    if (k >= 1)
        text += " (" + IntToStr(k) + " dni temu)";
    else if (k < 0)
        text += " (za " + IntToStr(-k) + " dni)";
    else
        text += " (dzisiaj)";
    return text;
}

// Zero and negative counts give an empty text, which drops the entry; BriefMinutesOrZero is for
// places that must show a zero. 45 gives "45 min", 120 "2 h" and 135 "2 h 15 min".
AnsiString BriefMinutes(int64_t n) {
    if (n <= 0) return {};
    if (n < 60) return IntToStr(n) + " min";
    if (n % 60 != 0) return IntToStr(n / 60) + " h " + IntToStr(n % 60) + " min";
    return IntToStr(n / 60) + " h";
}

AnsiString BriefMinutesOrZero(int64_t n) { return n > 0 ? BriefMinutes(n) : AnsiString("0 min"); }

AnsiString BriefName(std::string_view first_name, std::string_view surname) {
    // The outer Trim removes the joining blank when one of the two names is empty.
    return Trim(Trim(first_name) + " " + Trim(surname));
}

AnsiString BriefDecode(std::string_view text, bool utf8) { return utf8 ? Utf8ToAnsiStr(text) : AnsiString(text); }

// Flattens the text to one line. The replacement of double blanks is repeated because one pass
// only shortens a run: four blanks become two, then one.
AnsiString BriefCutText(std::string_view text, int length) {
    AnsiString s = Trim(text);
    s = StringReplace(s, "\r\n", " ", rfReplaceAll);
    for (char ch : {'\r', '\n', '\t'}) std::replace(s.begin(), s.end(), ch, ' ');
    while (s.find("  ") != AnsiString::npos) s = StringReplace(s, "  ", " ", rfReplaceAll);
    s = Trim(s);
    // A length of zero or less means no limit. The cut moves back to the last blank only if that
    // lies in the second half, so one long word does not cost most of the text. The dots come on
    // top of the length.
    if (length > 0 && static_cast<size_t>(length) < s.size()) {
        AnsiString cut = s.substr(0, static_cast<size_t>(length));
        const size_t blank = cut.rfind(' ');
        // 1-based position of the blank beyond half the length.
        if (blank != AnsiString::npos && static_cast<int>(blank) + 1 > length / 2) cut.resize(blank);
        return Trim(cut) + "...";
    }
    return s;
}

AnsiString BriefLink(std::string_view label, int object_type, int64_t id) {
    AnsiString text = Trim(label);
    if (text.empty()) text = AnsiString("otwórz"_w);
    // Square brackets in the label would break the link syntax around it, so they become round
    // ones.
    std::replace(text.begin(), text.end(), '[', '(');
    std::replace(text.begin(), text.end(), ']', ')');
    return "[" + text + "](orvix://" + IntToStr(object_type) + "/" + IntToStr(id) + ")";
}

// Takes the current value first, while BriefCompareMoney takes the previous one first; BriefChange
// hides the difference. The zero checks also guard the division. 6 against 4 gives "+50%" plus the
// remark on too little data, since both are below 10; 12 against 8 gives just "+50%".
AnsiString BriefCompareCount(int64_t current, int64_t previous) {
    if (current == 0 && previous == 0) return {};
    if (previous == 0) return AnsiString("wcześniej brak zdarzeń"_w);
    const int64_t q = Round(static_cast<double>(current - previous) / static_cast<double>(previous) * 100.0);
    AnsiString text = (q > 0 ? "+" : "") + IntToStr(q) + "%";
    if (previous < 10 && current < 10)
        text += " (" + IntToStr(current) + " wobec " + IntToStr(previous) + " - za mało danych na wniosek)"_wa;
    return text;
}

AnsiString BriefCompareMoney(double previous, double current) {
    // Amounts under half a hundredth are treated as zero, as they would print as 0.00, and this
    // keeps the divisor below away from zero.
    if (std::fabs(previous) < 0.005 && std::fabs(current) < 0.005) return {};
    if (std::fabs(previous) < 0.005) return AnsiString("wcześniej brak (teraz "_w) + BriefMoney(current) + ")";
    // Dividing by the absolute value keeps the sign tied to the direction of change: from -200 to
    // -100 is +50%.
    const int64_t q = Round((current - previous) / std::fabs(previous) * 100.0);
    return (q > 0 ? "+" : "") + IntToStr(q) + "% (" + BriefMoney(current) + " wobec " + BriefMoney(previous) + ")";
}

AnsiString BriefChange(bool money, double previous, double current) {
    if (money) return BriefCompareMoney(previous, current);
    return BriefCompareCount(Round(current), Round(previous));
}

// Both change groups compare against the last period. Zero values stay visible as numbers, but a
// change between two zeros is an empty text and gets no entry.
void BriefPeriodStats(TlkJSONobject& stats, int n, const std::vector<TAIBriefMetric>& metrics) {
    TlkJSONobject* last = BriefAddStatGroup(stats, BriefDaysLabel("Ostatnie", n));
    for (const auto& m : metrics) BriefSetText(*last, m.name, BriefNumber(m.money, m.last));
    TlkJSONobject* previous = BriefAddStatGroup(stats, BriefDaysLabel("Poprzednie", n));
    for (const auto& m : metrics) BriefSetText(*previous, m.name, BriefNumber(m.money, m.previous));
    TlkJSONobject* change = BriefAddStatGroup(stats, "Zmiana wobec poprzedniego okresu");
    for (const auto& m : metrics) BriefSetText(*change, m.name, BriefChange(m.money, m.previous, m.last));
    TlkJSONobject* year = BriefAddStatGroup(stats, "Rok temu (te same " + IntToStr(n) + " dni)");
    for (const auto& m : metrics) BriefSetText(*year, m.name, BriefNumber(m.money, m.year_ago));
    TlkJSONobject* yoy = BriefAddStatGroup(stats, "Zmiana rok do roku");
    for (const auto& m : metrics) BriefSetText(*yoy, m.name, BriefChange(m.money, m.year_ago, m.last));
}

// Fills the list with open items first, then recent ones. Both statements must start with the
// column list, as "SELECT FIRST n" is put in front, and must return an ID column. Without open_sql
// all places go to recent items.
void BriefCollectItems(const TAIBriefKontekst& c, TlkJSONlist& items, const AnsiString& open_sql,
                       const TAIBriefRowToItem& row_to_item, const AnsiString& recent_sql) {
    const int l = c.Pozycje;
    int h = 0, r = l;
    if (!Trim(open_sql).empty()) {
        // With 5 places, 2 go to open items and 3 to recent ones. The split is fixed: places that
        // open items leave unused are not passed on.
        h = std::max(1, l / 2);
        r = std::max(1, l - h);
    }
    std::set<int64_t> taken;
    if (h > 0) {
        TAIBriefQuery q = BriefOpenQuery(c, "SELECT FIRST " + IntToStr(h) + " " + open_sql);
        for (; !q->Eof(); q->Next()) {
            taken.insert(BriefInt(*q, "ID"));
            items.AddObject(row_to_item(*q, c));
        }
    }
    // Asks for l rows although at most r are added: up to h of them may repeat open items, and the
    // surplus makes up for those.
    TAIBriefQuery q = BriefOpenQuery(c, "SELECT FIRST " + IntToStr(l) + " " + recent_sql);
    for (int added = 0; !q->Eof() && added < r; q->Next()) {
        // The insert both tests and records the ID, so a repeat is skipped, whether it came from
        // the open items or from this statement, and does not use up a place.
        if (!taken.insert(BriefInt(*q, "ID")).second) continue;
        items.AddObject(row_to_item(*q, c));
        ++added;
    }
}

}  // namespace orvix
