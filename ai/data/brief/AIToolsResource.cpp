// The resource availability tool: capacity, reserved and free amounts in the worst moment of a
// window, computed per resource by the database's SP_MAX_REZERWACJA, under the operator's rights.
#include "ai/data/SQLPrivileges.h"
#include "ai/data/brief/AIToolsBrief.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/helpers/IsoDateTime.h"

namespace orvix {

namespace {

// Answers whether resources can be booked for a time window and returns one JSON entry per
// matching resource. The constructor registers the tool with its description, and DefineArgs
// declares the arguments that Execute later reads by the same names. Execute checks the arguments
// first, then builds the operator's context and checks the right, and opens a transaction only
// after that. A single query lists the resources and calls the stored procedure for each, and the
// loop turns the amounts into a state word. Failures come back as false with a message in error.
// The result layout spelled out in this description has to match the fields that Execute writes.
AnsiString ResourceDescription() {
    return AnsiString(
               "Sprawdza, czy zasoby (sale, samochody, sprzęt, osoby) są wolne w podanym terminie OD-DO - czy można je "
               "zarezerwować, co jest wolne, co zajęte, czy nowa rezerwacja będzie kolidować. Liczy dokładnie tak jak "
               "program przy zatwierdzaniu rezerwacji: najgorszy moment w przedziale, liczą się rezerwacje nie "
               "zatwierdzone i zatwierdzone (anulowane nie), także archiwalne; rezerwacje stykające się końcami nie "
               "kolidują. Bez resource_ids sprawdza wszystkie zasoby widoczne dla operatora (bez archiwalnych) - ID "
               "zasobów znajdziesz widokiem \"zasoby\" (data_query_view). state: \"free\" = wolny, "
               "\"conflict_unapproved\" = koliduje tylko z rezerwacjami jeszcze nie zatwierdzonymi (da się "
               "zarezerwować, ale ktoś wstępnie zajął termin), \"busy\" = zajęty przez zatwierdzone rezerwacje, "
               "\"over_capacity\" = żądana ilość większa niż pojemność zasobu. Narzędzie nie podaje, czyje to "
               "rezerwacje - szczegóły (kto, kiedy, dla kogo) odczytaj widokiem \"zasobyrezerwacjedetail\". Niczego "
               "nie rezerwuje."_w) +
           "\r\n" +
           "Wynik: {string from, string to, int quantity, [{int id, string name, string type, bool person, int "
           "capacity, int reservedApproved, int reservedTotal, int freeApproved, int freeTotal, string state}] "
           "resources}";
}

}  // namespace

// The context factory is held in a member and Execute calls it through that member, so the source
// of the operator's rights can be replaced without touching the query code.
TAIToolResourceCheckAvailability::TAIToolResourceCheckAvailability() : context_factory_(UtworzKontekstOperatora) {
    Init("resource_check_availability", "Sprawdź dostępność zasobów"_wa, ResourceDescription(), 1,
         ArgsClassOf<TAIToolResourceCheckAvailabilityArgs>(), nullptr, false, kRequiresOperator, false);
}

// The defaults given here, 1 for quantity and false for free_only, are repeated as fallbacks where
// Execute reads the arguments. Change both places together, or the schema will promise something
// the code does not do.
void TAIToolResourceCheckAvailability::DefineArgs(TJSONSchema& schema) {
    schema.SetAdditionalProperties(false);
    schema.AddString("from",
                     "Początek sprawdzanego terminu, format \"RRRR-MM-DD GG:MM\" (sama data \"RRRR-MM-DD\" = północ "
                     "tego dnia)."_wa,
                     true);
    schema.AddString("to",
                     "Koniec sprawdzanego terminu, format \"RRRR-MM-DD GG:MM\" - musi być później niż początek. Cały "
                     "dzień 21.10.2026 to od \"2026-10-21 00:00\" do \"2026-10-22 00:00\"."_wa,
                     true);
    schema.AddArray("resource_ids",
                    "ID zasobów do sprawdzenia (widok \"zasoby\"). Pominięte = wszystkie zasoby widoczne dla "
                    "operatora, bez archiwalnych."_wa,
                    jspInteger);
    schema.AddInteger("quantity",
                      "Ile sztuk zasobu ma być wolnych naraz (domyślnie 1). Prawie każdy zasób ma pojemność 1."_wa,
                      false, 1);
    schema.AddBoolean("free_only",
                      "true = zwróć tylko zasoby wolne (state \"free\"), np. na pytanie \"która sala jest wolna\"."_wa,
                      false, false);
}

bool TAIToolResourceCheckAvailability::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    const AnsiString from_text = Trim(args.GetValue("from")), to_text = Trim(args.GetValue("to"));
    TDateTime from = 0, to = 0;
    if (!TryParseIsoDateTime(from_text, from)) {
        error = "Niepoprawny początek terminu \""_wa + from_text + "\" - wymagany format \"RRRR-MM-DD GG:MM\".";
        return false;
    }
    if (!TryParseIsoDateTime(to_text, to)) {
        error = "Niepoprawny koniec terminu \"" + to_text + "\" - wymagany format \"RRRR-MM-DD GG:MM\".";
        return false;
    }
    // Equal ends are refused as well, so a window of zero length never reaches the procedure.
    if (!(to > from)) {
        error = AnsiString("Koniec terminu musi być późniejszy niż początek."_w);
        return false;
    }
    // Zero has to be refused because the state tests below use "less than": with quantity 0, a
    // resource with nothing free would pass 0 < 0 as false and be reported as free.
    const int32_t quantity = args.GetValueInt("quantity", 1);
    if (quantity <= 0) {
        error = AnsiString("Ilość (quantity) musi być większa od zera."_w);
        return false;
    }
    IKontekstOperatoraPtr context;
    try {
        context = context_factory_(IdOperatora());
    } catch (const std::exception& e) {
        error = "Nie udało się sprawdzić dostępności zasobów: "_wa + ExceptionText(e);
        return false;
    }
    // The area number 57 is used again for the row rule in the query, so the right to the register
    // and the visible rows are decided for the same area.
    if (!SQLPrivileges::MaUprawnienieDoObszaru(57, *context, 0)) {
        error = AnsiString("Brak uprawnienia do rejestru zasobów i rezerwacji."_w);
        return false;
    }
    // Only numbers reach the SQL: every id is read as an integer and written back as digits.
    AnsiString ids;
    // Text that is not a number becomes 0 and is skipped like any id below 1. For example "5",
    // "x", "-2", "8" gives the list "5,8".
    for (int i = 0; i < args.GetArrayCount("resource_ids"); ++i) {
        const int32_t id = StrToIntDef(Trim(args.GetArrayStringItem("resource_ids", i)), 0);
        if (id <= 0) continue;
        if (!ids.empty()) ids += ",";
        ids += IntToStr(id);
    }
    // Declared outside the try block so that the handler can still reach it and roll back.
    std::unique_ptr<db::Transaction> transaction;
    try {
        // The returned condition is written for alias "Z", which must stay the alias of ZASOBY in
        // the query below.
        const AnsiString rule = SQLPrivileges::Where(57, *context, "Z", 0);
        db::Database* database = IBThreadDB_Get();
        // Thrown inside the try block, so a missing connection ends as an ordinary error text; the
        // transaction pointer is still null at that point.
        if (database == nullptr) throw Exception("brak połączenia z bazą w tym kontekście."_wa);
        transaction = IBGetTransaction(database, true, true);
        // The procedure takes Z.ID and so runs for each resource row. LEFT JOIN with ON 1 = 1
        // keeps a resource in the list even when the procedure returns no row for it. Deleted and
        // archived resources are filtered out even if their ids were asked for by name.
        db::Statement q(
            *database, *transaction,
            " SELECT    Z.ID, Z.NAZWA, S1.NAZWA TYP, Z.OSOBA, Z.ILOSC,    P.OREZERWACJAZATWIERDZONA, "
            "P.OREZERWACJACALKOWITA,    P.ODOSTEPNEZATWIERDZONE, P.ODOSTEPNECALKOWITE  FROM ZASOBY Z  LEFT "
            "JOIN SLOWNIK S1 ON S1.ID = Z.IDTYPU  LEFT JOIN SP_MAX_REZERWACJA(Z.ID, -1, :DATAOD, :DATADO) P "
            "ON 1 = 1  WHERE Z.USUNIETY = 0 AND Z.ARC = 0    AND " +
                rule + (ids.empty() ? AnsiString() : " AND Z.ID IN (" + ids + ")") + " ORDER BY Z.NAZWA");
        q.ParamByName("DATAOD").SetDateTime(from);
        q.ParamByName("DATADO").SetDateTime(to);
        q.ExecQuery();
        // The window is echoed from the parsed values, not from the input text, so the caller can
        // see how its dates were understood.
        result.SetParam("from", std::string_view(FormatDateTime("yyyy-mm-dd hh:nn", from)));
        result.SetParam("to", std::string_view(FormatDateTime("yyyy-mm-dd hh:nn", to)));
        result.SetParam("quantity", quantity);
        // Added before the loop, so a query without matches still yields an empty list.
        TlkJSONlist* resources = result.AddArrayField("resources");
        const bool free_only = args.GetValueBool("free_only", false);
        for (; !q.Eof(); q.Next()) {
            const int64_t capacity = BriefInt(q, "ILOSC");
            const int64_t free_approved = BriefInt(q, "ODOSTEPNEZATWIERDZONE");
            const int64_t free_total = BriefInt(q, "ODOSTEPNECALKOWITE");
            // The order of the tests decides the answer. Capacity comes first, so a request for 2
            // of a resource with capacity 1 is over_capacity whatever is booked. With capacity 3,
            // 1 approved and 2 unapproved reservations, 2 are free against approved ones and 0
            // against all, so a request for 2 gives conflict_unapproved.
            const char* state = capacity < quantity        ? "over_capacity"
                                : free_approved < quantity ? "busy"
                                : free_total < quantity    ? "conflict_unapproved"
                                                           : "free";
            // The filter works on the computed state, so it also drops conflict_unapproved, which
            // could still be booked.
            if (free_only && std::string_view(state) != "free") continue;
            auto o = TlkJSONobject::NewObject();
            BriefSetInt(*o, "id", BriefInt(q, "ID"));
            BriefSetString(*o, "name", BriefStr(q, "NAZWA"));
            BriefSetString(*o, "type", BriefStr(q, "TYP"));
            o->AddBool(u"person", BriefInt(q, "OSOBA") != 0);
            BriefSetInt(*o, "capacity", capacity);
            BriefSetInt(*o, "reservedApproved", BriefInt(q, "OREZERWACJAZATWIERDZONA"));
            BriefSetInt(*o, "reservedTotal", BriefInt(q, "OREZERWACJACALKOWITA"));
            BriefSetInt(*o, "freeApproved", free_approved);
            BriefSetInt(*o, "freeTotal", free_total);
            BriefSetString(*o, "state", state);
            resources->AddObject(std::move(o));
        }
        q.Close();
        transaction->Commit();
        return true;
    } catch (const std::exception& e) {
        // The failure may have come before the transaction was created or after it ended, so both
        // are checked before rolling back.
        if (transaction && transaction->Active()) transaction->Rollback();
        error = "Nie udało się sprawdzić dostępności zasobów: "_wa + ExceptionText(e);
        return false;
    }
}

}  // namespace orvix
