// Date, dictionary and SQL literal functions of the library: calendar arithmetic, the display
// texts of the CRM's coded columns, the object-type table and literals for SQL text.
#include <algorithm>
#include <string>

#include "mail/PolishCharsets.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "service/config/StaleSQLU.h"
#include "service/config/StringReplacerUnit.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix::printouts {

namespace {

using Args = FuncArgs;
using orvix::Variant;

// ---- dates ----

// A date of exactly -1 stands for today.
TDateTime DateOrToday(const Variant& v) {
    // The comparison is exact: -1 gives today's date with no time of day, while -1.5 stays the
    // date it is. DatePart and ChangeDate read their date through here; functions that call
    // AsDouble themselves don't give -1 this meaning.
    const TDateTime date = v.AsDouble();
    return date == -1 ? Date() : date;
}

// Part 0 is the year, 1 the month, and any other number the day. Year, Month and Day in the table
// pass 0, 1 and 2, and each of them accepts -1 for today.
int DatePart(const Variant& v, int part) {
    int year = 0, month = 0, day = 0;
    DecodeDate(DateOrToday(v), year, month, day);
    return part == 0 ? year : part == 1 ? month : day;
}

// Takes the first day of the next month and steps back one day, so leap years need no rule here:
// for February 2024 it is 1 March less one day, 29 February. December is a case of its own because
// there is no month 13 to encode; it steps back from 1 January of the next year.
TDateTime LastDayOfMonth(int year, int month) {
    return month == 12 ? EncodeDate(year + 1, 1, 1) - 1 : EncodeDate(year, month + 1, 1) - 1;
}

// Days are added first, then months, then years, and the order shows at the end of a month. 30
// January 2023 moved by one day and one month becomes 31 January and then 28 February, since
// IncMonth keeps to the last day of a shorter month. Adding the month first would give 28 February
// and then 1 March.
TDateTime ChangeDate(int years, int months, int days, const Variant& date) {
    TDateTime moved = DateOrToday(date) + days;
    moved = IncMonth(moved, months);
    // Past ten thousand years every move leaves the calendar and is refused the same way; the
    // bound keeps years * 12 from overflowing.
    return IncMonth(moved, std::clamp(years, -10000, 10000) * 12);
}

// Gives the first day after the given one for which TypeOfDay is 0, so the starting day itself is
// not an answer even when it is a working day. Zero or a negative date, -1 included, starts from
// the present moment.
TDateTime DzienRoboczy(TDateTime from) {
    if (from <= 0) from = Now();
    // The time of day is dropped before the step, so Friday 14:00 starts the search at Saturday
    // 00:00 and the result is a whole date.
    TDateTime day = DateOf(from) + 1;
    while (TypeOfDay(day) != 0) day += 1;
    return day;
}

// SplitMinutes decides how many minutes make up a day; this function just prints the three parts.
// 2 days, 3 hours and 5 minutes come out as "02:03:05". The format pads each part to two digits,
// and its comma groups thousands once a part reaches 1000.
AnsiString FormatFAKTTIMER(int32_t minutes) {
    int32_t days = 0, hours = 0, mins = 0;
    SplitMinutes(minutes, days, hours, mins);
    return FormatFloat(",00:", days) + FormatFloat(",00:", hours) + FormatFloat(",00", mins);
}

// Days back to the Monday of the week (weeks run Monday to Sunday).
int DaysSinceMonday(TDateTime date) { return (DayOfWeek(date) + 5) % 7; }

// ---- dictionary texts ----

template <size_t N>
AnsiString Pick(const std::string_view (&texts)[N], int code) {
    // The negative test must come before the cast, which would turn -1 into a huge unsigned
    // number. A code outside the table gives an empty text and no error: with three texts, 2 finds
    // the last and 3 finds nothing.
    return code >= 0 && static_cast<size_t>(code) < N ? AnsiString(texts[code]) : AnsiString();
}

// In this table and those that follow, a text's position is the code stored in the column. A new
// text goes at the end, as one put in the middle would rename every code after it. Texts with
// Polish letters carry the _w suffix, which a new one of that kind needs too.
constexpr std::string_view kStatusRezerwacji[] = {"nie zatwierdzona", "zatwierdzona", "anulowana"};
// The codes don't follow the rank: 1 is high and 2 is low, with normal at 0, so sorting by code
// doesn't sort by priority.
constexpr std::string_view kPriorytetProjektu[] = {"Normalny", "Wysoki", "Niski"};
constexpr std::string_view kStatusProjektu[] = {"Aktywny", "Zawieszony", "Reaktywowany", "Zaprzestany"};
constexpr std::string_view kGrupaCenowa[] = {"Detal", "Poziom A", "Poziom B", "Poziom C", "Poziom D", "Zakup"};
constexpr std::string_view kRodzajKorespondencji[] = {"Telefon",   "List", "E-mail",     "Faks",
                                                      "Spotkanie", "SMS",  "Komunikator"};
constexpr std::string_view kKierunekKorespondencji[] = {"Wychodząca"_w, "Przychodząca"_w};
constexpr std::string_view kEkspHeadStatus[] = {"do eksportu",
                                                "eksportowanie",
                                                "zakończono (OK)"_w,
                                                "zakończono (ostrzeżenia)"_w,
                                                "zakończono (błędy)"_w,
                                                "anulowano (użytkownik)"_w,
                                                "anulowano (czas ważności)"_w};
// Codes 5 to 10 are all cancellations, 5 without a reason and the others with one, so a test for a
// cancelled row has to cover the whole range.
constexpr std::string_view kEkspDetailStatus[] = {"do eksportu",
                                                  "eksportowane",
                                                  "wyeksportowano",
                                                  "błąd"_w,
                                                  "brak danych",
                                                  "anulowano",
                                                  "anulowano - rekord zablokowany",
                                                  "anulowano - rekord w archiwum",
                                                  "anulowano - rekord usunięty"_w,
                                                  "anulowano - przeterminowane",
                                                  "anulowano - rekord już istnieje"_w};
constexpr std::string_view kTrybSerwisu[] = {"na wezwanie", "bez wezwania", "po telefonie", "nie wykonywać"_w};
// The table numbers of the replication change log (REPZMIANY.IDTABELI).
constexpr std::string_view kRepzmianyTables[] = {
    "DOKUMENTY",
    "FAKDETAIL",
    "FAKHEAD",
    "FAKWPLATY",
    "FORMPRODDETAIL",
    "GRUPYADRESATOW",
    "GRUPYETAPU",
    "GRUPYINWESTYCJI",
    "GRUPYKONTRAHENTOW",
    "GRUPYPROJEKGRKONTRAH",
    "GRUPYTOWAROWE",
    "GRUPYUZYTKOWNIKOW",
    "INWESTYCJA",
    "INWESTYCJAETAP",
    "KONTAKTY",
    "KONTRAHENT",
    "KORESPONDENCJA",
    "KORESPONDENCJADZIENNIK",
    "MATDETAIL",
    "MATHEAD",
    "MODYFIKACJE",
    "NOTATKI",
    "OPERATOR",
    "POCZTAHEAD",
    "POLADODATKOWE",
    "POWIADOMIENIA",
    "SESJE",
    "SESJELOG",
    "SLOWNIK",
    "TOWARY",
    "TYP",
    "WIADOMOSCBODY",
    "WIADOMOSCHEAD",
    "ZADANIA",
    "ZALACZNIKI",
    "ZAMCARGO",
    "ZAMDETAIL",
    "ZAMHEAD",
    "ZAMMAGAZYN",
    "ZAMPRODDETAIL",
    "ZAMPRODHEAD",
    "ZAMSERIAL",
    "REPINFO",
    "HZ",
    "HZSLOWNIK",
    "DOKUMENTOP",
    "ZADANIAOP",
    "OBDOKHEAD",
    "DOKUMENTYBLB",
    "ZALACZNIKIBLB",
    "KONFIGURACJA",
    "ZASOBY",
    "ZASOBYREZERWACJE",
    "BLOKADY",
    "SLOWNIKDETAIL",
    "URZADZENIA",
    "URZADZENIADANE",
    "PRZEGLADY",
    "INSTALACJE",
    "KONTRAHENCIINSTALACJE",
    "POWIAZANIADOK",
    "MIEJSCAINSTALACJI",
    "OPERATORZYPOWIAZANI",
    "MONITOROWANEPOLA",
    "PARAMETRY",
    "POCZTAKONF",
    "WYDRUKI",
    "WYDRUKILOG",
    "WYDRUKISEL",
    "GRUPYUPRAWNIEN",
    "REPDIALOG",
    "TOWARYOPISY",
    "ZWHARMONOGRAMY",
    "ZWLOG",
    "ZASOBYREZERWACJEDETAIL",
    "STANYMAG",
    "ADRESYEMAIL",
    "GRUPYADRESATOWEMAIL",
    "MAGHEAD",
    "MAGDETAIL",
    "EKSPKONF",
    "EKSPHEAD",
    "EKSPDETAIL",
    "TOWARYKODY",
    "REPKONFLHEAD",
    "REPKONFLDETAIL",
    "CTIKONF",
    "WALUTY",
    "KURSY",
    "KURSYWALUT",
    "KOLORY",
    "ZAMDETAILDOST",
    "QUICKSEARCH",
    "OPERATORZYPODWLADNI",
    "GRIDLAYOUT",
    "DEVICES",
    "AKCJE",
    "KATEGORIE",
    "MAPOWANIE",
    "PROFILE",
    "PROFILEAKCJE",
    "PROFILEOPERATORZY",
    "SCHEMATY",
    "WIDOKI",
    "UPRAWNIENI",
    "INWESTYCJATOWARY",
    "ZAMWPLATY",
    "TOWARYPOWIAZANE",
    "OPERATORZYPUNKTY",
    "POCZTAPRZYP",
    "KONTRAHENTTOWARY",
    "PLANY",
    "PLANY_MNOZNIKI",
    "PLANY_OKRESY",
    "PLANY_OPERATORZY",
    "PLANY_WAGI",
    "PLANY_POZYCJE",
    "INWESTYCJAETAPOP",
    "PLANY_KONTRAHENCI",
    "PLANY_TOWARY",
    "ZADANIAPRACE",
    "ZADANIATOWARY",
    "OPERATORZYOFERTY",
    "LOGOPERACJI",
    "POLACZENIA",
    "REGULY",
    "APLIKACJE",
    "KSEFKONF",
    "KSEF",
    "AIKONF",
    "AILOG",
    "AICHATHEAD",
    "AICHATDETAIL",
    "AIMEM",
    "AIKB",
    "AIKBHEAD",
    "AIKBDETAIL",
};
// Positions run from 0 for DOKUMENTY to 136 for AIKBDETAIL. The check stops the build when a name
// is lost or added by accident, but it can't notice two names that changed places. A table added
// on purpose means raising the number here as well.
static_assert(std::size(kRepzmianyTables) == 137);

// ---- object types ----

// One "KEY=value" line per field; the table form quotes the texts, the number form does not.
AnsiString DBInfoText(const TDBInfo& info, bool quoted) {
    // Just the fields passed through this helper get quotes. The ids and the WYDRUK flag are
    // written bare in both forms.
    auto text = [quoted](std::string_view value) {
        return quoted ? "\"" + AnsiString(value) + "\"" : AnsiString(value);
    };
    AnsiString out;
    auto line = [&out](std::string_view key, const AnsiString& value) {
        // Each line ends with CR LF, the last one included, so the finished text ends with a line
        // break.
        out += AnsiString(key) + "=" + value + "\r\n";
    };
    line("ID", IntToStr(info.ID));
    line("NAME", text(info.NAME));
    line("GEN", text(info.GEN));
    line("NAME2", text(info.NAME2));
    line("WYDRUK", info.WYDRUK ? "1" : "0");
    line("EVENT", text(info.EVENT));
    line("NAME3", text(info.NAME3));
    line("NAMESQL", text(info.NAMESQL));
    // A fixed value, the same for each object type: nothing in info is read for it.
    line("MOD_ID", "-1");
    line("LOK_ID", IntToStr(info.LOK_ID));
    line("SQL_ID", text(info.SQL_ID));
    line("SQL_WHERE", text(info.SQL_WHERE));
    line("SQL_ORDER", text(info.SQL_ORDER));
    return out;
}

// A known type is written into the var parameter; an unknown one leaves it as it was.
bool DBInfoInto(const TDBInfo& info, bool quoted, Variant& target) {
    // A negative ID marks a type that was not found. The false returned here becomes the script
    // function's result, so a script must test it before reading the variable, which may still
    // hold the text of an earlier call. GetDBInfoByTable asks for the quoted form, GetDBInfoById
    // for the plain one.
    if (info.ID < 0) return false;
    target = DBInfoText(info, quoted);
    return true;
}

// ---- SQL literals ----

AnsiString FloatToStrSQL(const Variant& value, int precision, double def) {
    // Currency values take a path of their own because they are held as whole ten-thousandths:
    // 10.045 is 100450, which rounds without the error a double would bring in. The default plays
    // no part on that path.
    AnsiString text;
    if (value.VarType() == varCurrency) {
        // From the amount's exact digits: 10.045 with two places is 10.05.
        text = FloatToStrF(CurrencyAmount{value.AsCurrencyScaled()}, TFloatFormat::ffFixed, 19, precision,
                           FormatSettings());
    } else {
        // Starts as the default so that the handler has nothing to do: when AsDouble throws, the
        // assignment doesn't happen. With a default of 1.5 and two places the text is then 1.50.
        double number = def;
        try {
            number = value.AsDouble();
        } catch (const Exception&) {
            // error-policy: a value that is no number writes the default, by definition of the function.
        }
        text = FloatToStrF(number, TFloatFormat::ffFixed, 18, precision);
    }
    // SQL wants a point whatever the regional settings say. The fixed format doesn't group
    // thousands, so the separator can occur just once and "1234,50" becomes "1234.50".
    return StringReplace(text, std::string(1, FormatSettings().DecimalSeparator), ".", rfReplaceAll);
}

// The format is taken by value so that an empty one can be replaced here. With it empty, 5 March
// 2024 gives '05.03.2024', quotes included, and with cast set CAST('05.03.2024' AS TIMESTAMP). A
// date of -1 is not read as today.
AnsiString DateToStrSQL(TDateTime date, AnsiString format, bool cast) {
    if (format.empty()) format = "dd.mm.yyyy";
    const AnsiString quoted = QuotedStr(FormatDateTime(format, date));
    return cast ? "CAST(" + quoted + " AS TIMESTAMP)" : quoted;
}

// No record, dataset or extra tokens: the built-in placeholders, the owner's data from the
// engine's configuration.
AnsiString StringReplacerDefault(const AnsiString& text, IParametry& parametry) {
    // The replacer is made anew for each call, so one script's replacement leaves nothing behind
    // for the next.
    TStringReplacer replacer(EmptyTokens(), DefaultTokens());
    return replacer.Replace(text, &parametry);
}

// Same layout as the database table: arguments by position in a, the result in r. Dates are
// wrapped with Variant::FromDateTime because a TDateTime is a plain floating-point number, which
// the script would otherwise receive as a number and not as a date.
const NamedFunc kDates[] = {
    {"TypeOfDay",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = int32_t{TypeOfDay(a[0].AsDouble())}; }},
    {"FormatData",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The third argument is a prefix, and it disappears together with the date: "z dnia "
         // before 5 March 2024 gives "z dnia 05.03.2024" in the format dd.mm.yyyy, while a date of
         // 0 or less gives an empty text. That lets a report leave out the whole phrase when there
         // is no date.
         const TDateTime date = a[0].AsDouble();
         r = date <= 0 ? AnsiString() : ArgText(a[2]) + FormatDateTime(ArgText(a[1]), date);
     }},
    {"FirstDayOfYear", [](TReportHelper&, script::Engine&, Args& a,
                          Variant& r) { r = Variant::FromDateTime(EncodeDate(a[0].AsInteger(), 1, 1)); }},
    {"FirstDayOfMonth",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // EncodeDate checks the parts, so a month outside 1 to 12 raises an error and doesn't
         // roll over into the next year.
         r = Variant::FromDateTime(EncodeDate(a[0].AsInteger(), a[1].AsInteger(), 1));
     }},
    {"LastDayOfYear", [](TReportHelper&, script::Engine&, Args& a,
                         Variant& r) { r = Variant::FromDateTime(EncodeDate(a[0].AsInteger(), 12, 31)); }},
    {"LastDayOfMonth",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         r = Variant::FromDateTime(LastDayOfMonth(a[0].AsInteger(), a[1].AsInteger()));
     }},
    {"Year", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = int32_t{DatePart(a[0], 0)}; }},
    {"Month", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = int32_t{DatePart(a[0], 1)}; }},
    {"Day", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = int32_t{DatePart(a[0], 2)}; }},
    {"ChangeDate",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // The script passes years, months, days and then the date, but they are applied in the
         // order days, months, years. The date goes on as a Variant so that ChangeDate can read -1
         // as today.
         r = Variant::FromDateTime(ChangeDate(a[0].AsInteger(), a[1].AsInteger(), a[2].AsInteger(), a[3]));
     }},
    {"DzienRoboczy", [](TReportHelper&, script::Engine&, Args& a,
                        Variant& r) { r = Variant::FromDateTime(DzienRoboczy(a[0].AsDouble())); }},
    {"FormatFAKTTIMER",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = FormatFAKTTIMER(a[0].AsInteger()); }},
    {"FirstDayOfWeek",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // DayOfWeek counts from Sunday as 1, so Thursday is 5 and (5 + 5) % 7 = 3 days back to
         // Monday; Sunday gives 6 and Monday 0. The time of day is kept, so a value from 14:00
         // gives Monday at 14:00.
         const TDateTime date = a[0].AsDouble();
         r = Variant::FromDateTime(date - DaysSinceMonday(date));
     }},
    {"LastDayOfWeek",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) {
         // Sunday is six days after Monday: for a Thursday 6 - 3 moves three days forward, and for
         // a Sunday 6 - 6 leaves the date alone. The time of day stays here as well, which matters
         // when the result is the upper limit of a range.
         const TDateTime date = a[0].AsDouble();
         r = Variant::FromDateTime(date + 6 - DaysSinceMonday(date));
     }},
    // Dictionary texts.
    {"FormaPlatnosci",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = PaymentFormText(a[0].AsInteger()); }},
    {"FormaTransportu",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = DeliveryMethodText(a[0].AsInteger()); }},
    {"StatusZadania",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = TaskStateText(a[0].AsInteger()); }},
    {"PriorytetZadania",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = TaskPriorityText(a[0].AsInteger()); }},
    {"StatusRezerwacji",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kStatusRezerwacji, a[0].AsInteger()); }},
    {"PriorytetProjektu",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kPriorytetProjektu, a[0].AsInteger()); }},
    {"StatusProjektu",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kStatusProjektu, a[0].AsInteger()); }},
    {"GrupaCenowa",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kGrupaCenowa, a[0].AsInteger()); }},
    {"RodzajKorespondencji",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kRodzajKorespondencji, a[0].AsInteger()); }},
    {"KierunekKorespondencji",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kKierunekKorespondencji, a[0].AsInteger()); }},
    {"EKSPHEAD_STATUS",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kEkspHeadStatus, a[0].AsInteger()); }},
    {"EKSPDETAIL_STATUS",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kEkspDetailStatus, a[0].AsInteger()); }},
    {"StatusZamowienia",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = OfferStateText(a[0].AsInteger()); }},
    {"StanZamowienia",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = ServiceOrderStateText(a[0].AsInteger()); }},
    {"TrybSerwisu",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kTrybSerwisu, a[0].AsInteger()); }},
    {"NazwaTabeliRepzmiany",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = Pick(kRepzmianyTables, a[0].AsInteger()); }},
    // Object types.
    {"GetIdTabeli",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = int32_t{GetDBInfoByTableName(ArgText(a[0])).ID}; }},
    {"GetNazwaTabeli",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = GetDBInfoByIndex(a[0].AsInteger()).NAME2; }},
    {"GetNazwaTabeliDB",
     [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = GetDBInfoByIndex(a[0].AsInteger()).NAME; }},
    {"GetDBInfoByTable", [](TReportHelper&, script::Engine&, Args& a,
                            Variant& r) { r = DBInfoInto(GetDBInfoByTableName(ArgText(a[0])), true, a[1]); }},
    {"GetDBInfoById", [](TReportHelper&, script::Engine&, Args& a,
                         Variant& r) { r = DBInfoInto(GetDBInfoByIndex(a[0].AsInteger()), false, a[1]); }},
    // SQL literals.
    {"IfNull", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = a[0].IsNull() ? a[1] : a[0]; }},
    {"QuotedStr", [](TReportHelper&, script::Engine&, Args& a, Variant& r) { r = QuotedStr(ArgText(a[0])); }},
    {"FloatToStrSQL", [](TReportHelper&, script::Engine&, Args& a,
                         Variant& r) { r = FloatToStrSQL(a[0], a[1].AsInteger(), a[2].AsDouble()); }},
    {"DateToStrSQL", [](TReportHelper&, script::Engine&, Args& a,
                        Variant& r) { r = DateToStrSQL(a[0].AsDouble(), ArgText(a[1]), a[2].AsBoolean()); }},
    {"StringReplacerDefault", [](TReportHelper& lib, script::Engine&, Args& a,
                                 Variant& r) { r = StringReplacerDefault(ArgText(a[0]), lib.Engine().Parametry()); }},
};

}  // namespace

// The span refers to the static table and copies nothing, so callers may keep it.
std::span<const NamedFunc> DateFunctions() { return kDates; }

}  // namespace orvix::printouts
