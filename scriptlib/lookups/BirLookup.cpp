/*
 * Looks up a Polish business entity by NIP, REGON or KRS number in the BIR1 registry service and
 * puts its data into a name=value list. PobierzDaneZBIR makes three SOAP requests in a fixed
 * order: the login yields a session id, the search needs that id and yields the REGON and entity
 * type, and these choose the detailed report. A BirSession carries the id and cookies from one
 * request to the next. Replies are searched as text for tags rather than parsed as XML. The search
 * fills the list first and the report then mostly completes it.
 */
#include "scriptlib/lookups/BirLookup.h"

#include "platform/net/Http.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "scriptlib/http/ScriptHttp.h"
#include "service/helpers/WebCodecs.h"

namespace orvix::printouts {

namespace {

ProcessSetting<BirSettings> g_bir_settings;

constexpr const char* kSoap = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kAddressing = "http://www.w3.org/2005/08/addressing";

std::string BirAction(std::string_view operation) {
    return std::string(kBirNamespace) + "/IUslugaBIRzewnPubl/" + std::string(operation);
}

// Header and body are inserted as they stand, so values in them must have gone through BirValue.
// The dat prefix is declared on request only; the search body uses it.
std::string BirEnvelope(bool with_data_contract, const std::string& header, const std::string& body) {
    std::string envelope =
        std::string("<soap:Envelope xmlns:soap=\"") + kSoap + "\" xmlns:ns=\"" + std::string(kBirNamespace) + "\"";
    if (with_data_contract) envelope += " xmlns:dat=\"" + std::string(kBirNamespace) + "/DataContract\"";
    return envelope + "><soap:Header xmlns:wsa=\"" + kAddressing + "\">" + header + "</soap:Header><soap:Body>" + body +
           "</soap:Body></soap:Envelope>";
}

std::string BirTo(const std::string& endpoint) { return "<wsa:To>" + endpoint + "</wsa:To>"; }
std::string ActionTag(std::string_view operation) { return "<wsa:Action>" + BirAction(operation) + "</wsa:Action>"; }

// Inserted values are escaped, so that no number or key can change the envelope.
Utf8String BirValue(std::string_view text) { return Win1250ToUtf8(XMLEscape(text)); }

// The state of one lookup; sid stays empty until the login has succeeded.
struct BirSession {
    std::string endpoint;
    net::HttpCookieJar cookies;
    AnsiString sid;
};

// On failure the reply keeps the text of the request before, so the result must be checked before
// the reply is read.
bool BirPost(BirSession& session, const std::string& envelope, std::string& reply, AnsiString& error) {
    ScriptHttpCall call;
    call.url = session.endpoint;
    call.method = "POST";
    call.body = envelope;
    call.content_type = "application/soap+xml; charset=UTF-8";
    call.accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    call.user_agent = "Apache-HttpClient/4.1.1 (java 1.5)";
    call.accept_encoding = "gzip,deflate";
    call.cookies = &session.cookies;
    call.custom_headers = "Connection: Keep-Alive";
    // CR LF starts a second header line, since custom_headers is split at line breaks. The login
    // goes out without a sid.
    if (!session.sid.empty()) call.custom_headers += "\r\nsid: " + session.sid;
    net::HttpResponse response;
    if (!ScriptHttp(std::move(call), response, error)) return false;
    reply = std::move(response.body);
    return true;
}

AnsiString BirReplaced(AnsiString text, std::string_view from, std::string_view to) {
    return StringReplace(text, from, to, rfReplaceAll);
}

// The reply as Windows-1250 text with the escaped inner document opened up.
AnsiString BirDecoded(const Utf8String& reply) {
    return DecodeEntities(Utf8ToWin1250(reply), kRegistryReplyEntityRules);
}

// The position just after the opening tag <name> (or <name ...>) from `from`; npos when none.
size_t BirOpeningTag(const AnsiString& text, std::string_view name, size_t from = 0) {
    const std::string open = "<" + std::string(name);
    for (size_t at = text.find(open, from); at != AnsiString::npos; at = text.find(open, at + 1)) {
        const size_t after = at + open.size();
        if (after >= text.size()) return AnsiString::npos;
        // The character after the name decides. For "Nip", "<Nip>" and "<Nip id=...>" match, while
        // "<NipX>" is passed over because it merely begins with the same letters; "<Nip/>" does
        // not match either.
        const char next = text[after];
        if (next == '>') return after + 1;
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n') {
            const size_t close = text.find('>', after);
            return close == AnsiString::npos ? close : close + 1;
        }
    }
    return AnsiString::npos;
}

// Returns the trimmed text between the first opening tag of that name and the next closing one. A
// missing, an unclosed and a blank element all come back empty, so callers cannot tell them apart.
AnsiString BirElement(const AnsiString& text, std::string_view name) {
    const size_t start = BirOpeningTag(text, name);
    if (start == AnsiString::npos) return {};
    const size_t end = text.find("</" + std::string(name) + ">", start);
    if (end == AnsiString::npos) return {};
    return Trim(text.substr(start, end - start));
}

int BirCount(const AnsiString& text, std::string_view name) {
    int count = 0;
    // Each search starts just after the tag found last, so no tag is counted twice; closing tags
    // are not needed for the count.
    for (size_t at = BirOpeningTag(text, name); at != AnsiString::npos; at = BirOpeningTag(text, name, at)) ++count;
    return count;
}

// Tabs to blanks, then each pair of blanks to one in one pass.
AnsiString BirCleanName(AnsiString name) {
    for (char& ch : name)
        if (ch == '\t') ch = ' ';
    // A single pass does not collapse longer runs: four blanks come out as two.
    return BirReplaced(name, "  ", " ");
}

// Fills up to 14 characters with zeros on the right: "123456785" becomes "12345678500000". A
// number already that long is unchanged, so padding twice does no harm. An empty one would become
// 14 zeros, so callers test for empty first.
AnsiString BirPadRegon(AnsiString regon) {
    if (regon.size() < 14) regon.append(14 - regon.size(), '0');
    return regon;
}

// Lets the search's value win: the report supplies only what the search left empty.
void BirSetIfEmpty(TStringList& list, std::string_view name, const AnsiString& value) {
    if (list.Values(name).empty()) list.SetValue(name, value);
}

// The silo matters for type "F" alone; an unknown type falls through to the last name, and an
// unknown silo of "F" to the last one in its block.
const char* BirReportName(const AnsiString& type, const AnsiString& silo) {
    if (type == "F") {
        if (silo == "1") return "PublDaneRaportDzialalnoscFizycznejCeidg";
        if (silo == "2") return "PublDaneRaportDzialalnoscFizycznejRolnicza";
        if (silo == "3") return "PublDaneRaportDzialalnoscFizycznejPozostala";
        if (silo == "4") return "PublDaneRaportDzialalnoscFizycznejWKrupgn";
        return "PublDaneRaportFizycznaOsoba";
    }
    if (type == "LF") return "PublDaneRaportLokalneFizycznej";
    if (type == "P") return "PublDaneRaportPrawna";
    if (type == "LP") return "PublDaneRaportDzialalnosciLokalnejPrawnej";
    return "PublDaneRaportTypJednostki";
}

void FillFromSearch(TStringList& list, const AnsiString& d, int kind, const AnsiString& number) {
    list.SetValue("PELNANAZWA", BirCleanName(BirElement(d, "Nazwa")));
    AnsiString nip = BirElement(d, "Nip");
    // When the reply omits the number that was searched by, the one the caller gave stands in; the
    // REGON below is treated the same way.
    if (nip.empty() && kind == 0) nip = number;
    list.SetValue("NIP", nip);
    AnsiString regon = BirElement(d, "Regon");
    if (regon.empty() && kind == 1) regon = number;
    // An empty REGON must stay empty, because the caller takes it as the sign that no report can
    // be requested.
    list.SetValue("REGON", regon.empty() ? regon : BirPadRegon(regon));
    list.SetValue("WOJEWÓDZTWO"_w, BirElement(d, "Wojewodztwo"));
    list.SetValue("POWIAT", BirElement(d, "Powiat"));
    list.SetValue("GMINA", BirElement(d, "Gmina"));
    list.SetValue("MIASTO", BirElement(d, "Miejscowosc"));
    list.SetValue("KODPOCZTOWY", BirElement(d, "KodPocztowy"));
    list.SetValue("ADRES", BirElement(d, "Ulica"));
    list.SetValue("ADRESDOM", BirElement(d, "NrNieruchomosci"));
    list.SetValue("ADRESLOK", BirElement(d, "NrLokalu"));
    list.SetValue("TYP", BirElement(d, "Typ"));
    list.SetValue("SILOSID", BirElement(d, "SilosID"));
}

// Expects the tags with their report prefixes already removed, and must run after FillFromSearch,
// whose values BirSetIfEmpty looks for.
void FillFromReport(TStringList& list, const AnsiString& r, int kind, const AnsiString& number) {
    // Trim removes the joining blank when either name is missing, so a report without a person
    // gives an empty text.
    const AnsiString person = Trim(BirElement(r, "imie1") + " " + BirElement(r, "nazwisko"));
    const AnsiString name = BirCleanName(BirElement(r, "nazwa"));
    BirSetIfEmpty(list, "PELNANAZWA", name.empty() ? person : name);
    BirSetIfEmpty(list, "NIP", BirElement(r, "nip"));
    BirSetIfEmpty(list, "WOJEWÓDZTWO"_w, BirElement(r, "adSiedzWojewodztwo_Nazwa"));
    BirSetIfEmpty(list, "MIASTO", BirElement(r, "adSiedzMiejscowosc_Nazwa"));
    BirSetIfEmpty(list, "KODPOCZTOWY", BirElement(r, "adSiedzKodPocztowy"));
    const AnsiString code = list.Values("KODPOCZTOWY");
    // "00950" becomes "00-950". A code that already has its hyphen is six characters long and is
    // left alone, whether it came from the search or the report.
    if (code.size() == 5) list.SetValue("KODPOCZTOWY", code.substr(0, 2) + "-" + code.substr(2, 3));
    BirSetIfEmpty(list, "ADRES", BirElement(r, "adSiedzUlica_Nazwa"));
    BirSetIfEmpty(list, "ADRESDOM", BirElement(r, "adSiedzNumerNieruchomosci"));
    BirSetIfEmpty(list, "ADRESLOK", BirElement(r, "adSiedzNumerLokalu"));
    AnsiString krs = BirElement(r, "numerWrejestrzeEwidencji");
    if (krs.empty() && kind == 2) krs = number;
    list.SetValue("KRS", krs);
    list.SetValue("KONTAKT", person);
    const AnsiString regon14 = BirElement(r, "regon14");
    list.SetValue("REGON14", regon14);
    const AnsiString regon9 = BirElement(r, "regon9");
    // The first nine characters of the long number stand in for a missing short one:
    // "12345678500000" gives "123456785". An empty regon14 gives an empty result.
    list.SetValue("REGON9", regon9.empty() ? AnsiString(regon14.substr(0, 9)) : regon9);
    list.SetValue("EMAIL", LowerCase(BirElement(r, "adresEmail")));
    list.SetValue("FAX", BirElement(r, "numerFaksu"));
    list.SetValue("TELEFON", Trim(BirElement(r, "numerTelefonu") + " " + BirElement(r, "numerWewnetrznyTelefonu")));
    list.SetValue("WWW", LowerCase(BirElement(r, "adresStronyinternetowej")));
    list.SetValue("KRAJ", BirElement(r, "adSiedzKraj_Nazwa"));
    list.SetValue("ROZPOCZECIE", BirElement(r, "dataRozpoczeciaDzialalnosci"));
    list.SetValue("ZAKONCZENIE", BirElement(r, "dataZakonczeniaDzialalnosci"));
    list.SetValue("PODSTFORMAPRAWNA", BirElement(r, "podstawowaFormaPrawna_Nazwa"));
    list.SetValue("SZCZEGFORMAPRAWNA", BirElement(r, "szczegolnaFormaPrawna_Nazwa"));
}

}  // namespace

void SetBirSettings(const BirSettings& settings) { g_bir_settings.Set(settings); }

BirSettings GetBirSettings() { return g_bir_settings.Get(); }

// The argument checks come first, so a wrong kind, an empty number or a bad key costs no request.
// The list is untouched until the search has found an entity; if the report fails after that, the
// call returns False with the search's values left in the list.
bool PobierzDaneZBIR(const AnsiString& number, const AnsiString& key, TStringList& list, AnsiString& error, int kind,
                     int pause_ms, const BirPause& pause) {
    error.clear();
    static const char* const kKinds[] = {"NIP", "REGON", "KRS"};
    if (kind < 0 || kind > 2) {
        error = std::string("Nieprawidłowy ("_w) + std::to_string(kind) + ") typ numeru (0 - NIP, 1 - REGON, 2 - KRS)!";
        return false;
    }
    const AnsiString searched = Trim(number);
    if (searched.empty()) {
        error = std::string("Brak numeru ") + kKinds[kind] + "!";
        return false;
    }
    if (Trim(key).empty()) {
        error = std::string("Brak klucza do usługi BIR1!"_w);
        return false;
    }
    // The length is that of the key as given, surrounding blanks included, because it is sent
    // untrimmed.
    if (key.size() != 20) {
        error = std::string("Nieprawidłowy klucz do usługi BIR1!"_w);
        return false;
    }
    BirSession session;
    // Read once, so the address posted to and the wsa:To header agree in all three requests even
    // if the setting changes meanwhile.
    session.endpoint = GetBirSettings().endpoint;
    const std::string to = BirTo(BirValue(session.endpoint));

    std::string reply;
    AnsiString http_error;
    const std::string login =
        BirEnvelope(false, to + ActionTag("Zaloguj"),
                    "<ns:Zaloguj><ns:pKluczUzytkownika>" + BirValue(key) + "</ns:pKluczUzytkownika></ns:Zaloguj>");
    const AnsiString login_failed(std::string_view("W czasie logowania wystąpił błąd!"_w));
    if (!BirPost(session, login, reply, http_error)) {
        error = login_failed + "\r\n\r\n" + http_error;
        return false;
    }
    const AnsiString sid = BirElement(Utf8ToWin1250(reply), "ZalogujResult");
    // The id goes out as a header line of its own: a line break in it would add lines of the
    // server's choosing to every later request.
    const AnsiString trimmed = Trim(sid);
    // A reply without ZalogujResult gives an empty id, which the length test turns down as well.
    if (sid.size() != 20 || !net::HttpHeaderTextAllowed(trimmed)) {
        error = login_failed;
        return false;
    }
    session.sid = trimmed;

    static const char* const kSearchTags[] = {"dat:Nip", "dat:Regon", "dat:Krs"};
    const std::string tag = kSearchTags[kind];
    const std::string search =
        BirEnvelope(true, to + ActionTag("DaneSzukajPodmioty"),
                    "<ns:DaneSzukajPodmioty><ns:pParametryWyszukiwania><" + tag + ">" + BirValue(number) + "</" + tag +
                        "></ns:pParametryWyszukiwania></ns:DaneSzukajPodmioty>");
    const bool searched_ok = BirPost(session, search, reply, http_error);
    // The pause comes before the outcome is examined, so a failed search waits too; without a
    // callback there is no wait.
    if (pause) pause(pause_ms);
    if (!searched_ok) {
        error = std::string("W czasie pobierania raportu wystąpił błąd!"_w) + "\r\n\r\n" + http_error;
        return false;
    }
    AnsiString result = BirElement(BirDecoded(reply), "DaneSzukajPodmiotyResult");
    // With several entities found, only the first is kept, wrapped in its tag again so that the
    // next line reads both cases alike.
    if (BirCount(result, "dane") > 1) result = "<dane>" + BirElement(result, "dane") + "</dane>";
    const AnsiString data = BirElement(result, "dane");
    if (data.empty()) {
        error = std::string("W czasie pobierania raportu wystąpił błąd (brak danych) !"_w);
        return false;
    }
    // The service can answer with an error inside the data element; a code of "4" gives a text
    // starting with "[4] ".
    const AnsiString code = BirElement(data, "ErrorCode");
    if (!code.empty()) {
        error = "[" + code + "] " + BirElement(data, "ErrorMessagePl");
        return false;
    }
    FillFromSearch(list, data, kind, searched);
    const AnsiString regon = list.Values("REGON");
    // The report is requested by REGON, so the lookup ends here without one: False, with no error
    // text and the search's values in the list.
    if (regon.empty()) return false;

    const std::string report = BirEnvelope(false, ActionTag("DanePobierzPelnyRaport") + to,
                                           "<ns:DanePobierzPelnyRaport><ns:pRegon>" + BirValue(BirPadRegon(regon)) +
                                               "</ns:pRegon><ns:pNazwaRaportu>" +
                                               BirValue(BirReportName(list.Values("TYP"), list.Values("SILOSID"))) +
                                               "</ns:pNazwaRaportu></ns:DanePobierzPelnyRaport>");
    const bool reported = BirPost(session, report, reply, http_error);
    if (pause) pause(pause_ms);
    const AnsiString report_failed(std::string_view("W czasie pobierania raportu szczegółowego wystąpił błąd!"_w));
    if (!reported) {
        error = report_failed + "\r\n\r\n" + http_error;
        return false;
    }
    AnsiString full = BirElement(BirDecoded(reply), "DanePobierzPelnyRaportResult");
    // Report types prefix their field names differently; with the prefix removed, "<praw_regon14>"
    // reads as "<regon14>" and FillFromReport needs one set of names. Closing tags are changed
    // too, since BirElement looks for the matching one.
    for (const char* prefix : {"praw_", "fizC_", "fizP_", "fiz_"}) {
        full = BirReplaced(full, "<" + std::string(prefix), "<");
        full = BirReplaced(full, "</" + std::string(prefix), "</");
    }
    if (full.empty()) {
        error = report_failed;
        return false;
    }
    FillFromReport(list, full, kind, searched);
    return true;
}

}  // namespace orvix::printouts
