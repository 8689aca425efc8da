// The tools that keep the operator's memory, browse the knowledge bases and describe the operator,
// on a real database shared by two operators with different rights.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/tools/AIToolsKb.h"
#include "ai/tools/AIToolsMem.h"
#include "ai/tools/AIToolsUser.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/ai/tools/TestTools.h"
#include "tests/support/DbTestSupport.h"

namespace orvix {
namespace {

using test::Call;
using test::Outcome;

using test::Msg;

// Operator 7 holds right 500 directly and right 501 through user group 203; operator 8 holds
// rights 0 and 502. Right ids below 0 need nothing.
const char* const kRows[] = {
    // Dictionary, permission group, operators and subordinates.
    "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (201, 'Kierownik')",
    "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (202, 'Kraków')",
    "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (203, 'Sprzedaż')",
    "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (204, 'Magazyn główny')",
    "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (205, 'Marketing, PR')",
    "INSERT INTO SLOWNIK (ID, NAZWA, USUNIETY) VALUES (206, 'Stara grupa', 1)",
    "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (207, 'Opuszczona')",
    "INSERT INTO GRUPYUPRAWNIEN (ID, NAZWA) VALUES (1, 'Handlowcy')",
    "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, LOGIN, EXXLOGIN, KOMUNIKATORID, IDSTANOWISKO, STANOWISKO, "
    "IDODDZIAL, ODDZIAL, IDGRUPYUPRAWNIEN, IDGRUPY, IDMAGAZYNU) VALUES (7, 'Jan', 'Kowalski', 'jkowalski', "
    "'FIRMA\\jk', 'jk.czat', 201, 'Kierownik działu sprzedaży', 202, 'Oddział południe', 1, 203, 204)",
    "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, LOGIN) VALUES (8, 'Anna', 'Nowak', 'anowak')",
    "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, LOGIN, USUNIETY) VALUES (9, 'Adam', 'Zieliński', 'az', 1)",
    "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, LOGIN, ARC) VALUES (10, 'Adam', 'Bąk', 'ab', 1)",
    "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 8)",
    "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 9)",
    "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 10)",
    "INSERT INTO GRUPYUZYTKOWNIKOW (ID, IDNAZWY, IDUZYTKOWNIKA) VALUES (1, 205, 7)",
    "INSERT INTO GRUPYUZYTKOWNIKOW (ID, IDNAZWY, IDUZYTKOWNIKA) VALUES (2, 203, 7)",
    "INSERT INTO GRUPYUZYTKOWNIKOW (ID, IDNAZWY, IDUZYTKOWNIKA) VALUES (3, 206, 7)",
    "INSERT INTO GRUPYUZYTKOWNIKOW (ID, IDNAZWY, IDUZYTKOWNIKA, USUNIETY) VALUES (4, 207, 7, 1)",
    // Mailboxes of operator 7: deleted, the default one, a second default, another type.
    "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, DOMYSLNEEMAIL, USUNIETY) VALUES (11, 7, 0, 'x@firma.pl', 1, 1)",
    "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, DOMYSLNEEMAIL) VALUES (12, 7, 0, 'nie@firma.pl', 0)",
    "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, DOMYSLNEEMAIL) VALUES (13, 7, 0, 'jan@firma.pl', 1)",
    "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, DOMYSLNEEMAIL) VALUES (14, 7, 0, 'drugi@firma.pl', 1)",
    "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, TYP, EMAIL, DOMYSLNEEMAIL) VALUES (10, 7, 1, 'fax@firma.pl', 1)",
    // User-defined rights.
    "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDOPERATORA) VALUES (500, 7)",
    "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDGRUPY) VALUES (501, 203)",
    "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDOPERATORA) VALUES (502, 8)",
    "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDOPERATORA) VALUES (0, 8)",
    // Knowledge bases: public, one code stored in lower case behind right 500, archived, deleted,
    // and one whose right is NULL (read as right 0).
    "INSERT INTO AIKB (ID, KOD, OPIS, IDUPRAWNIENIA) VALUES (1, 'FAQ', 'Pytania i odpowiedzi', -1)",
    "INSERT INTO AIKB (ID, KOD, OPIS, IDUPRAWNIENIA) VALUES (2, 'crm', 'Podręcznik CRM', 500)",
    "INSERT INTO AIKB (ID, KOD, OPIS, ARC, IDUPRAWNIENIA) VALUES (3, 'ARCH', 'Archiwalna', 1, -1)",
    "INSERT INTO AIKB (ID, KOD, OPIS, USUNIETY, IDUPRAWNIENIA) VALUES (4, 'DEL', 'Usunięta', 1, -1)",
    "INSERT INTO AIKB (ID, KOD, OPIS) VALUES (5, 'KADRY', 'Sprawy kadrowe')",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (11, 1, 'Faktury VAT', "
    "'Wystawianie faktur', -1)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (12, 1, 'Logowanie', 'Hasła', 501)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, USUNIETY, IDUPRAWNIENIA) VALUES (13, 1, 'Zwroty', "
    "'invoice VAT', 1, -1)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (14, 1, 'Eksport', 'Pliki JPK VAT', -1)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, IDUPRAWNIENIA) VALUES (15, 1, 'Rabaty', 502)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (21, 2, 'Kontrahenci', 'Kartoteka', -1)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (22, 2, 'Archiwum', 'Stare dane', -1)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (31, 3, 'Stare', 'invoice VAT', -1)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (41, 4, 'Usunięta', 'invoice VAT', -1)",
    "INSERT INTO AIKBHEAD (ID, IDAIKB, TEMAT, OPIS, IDUPRAWNIENIA) VALUES (51, 5, 'Urlopy', 'Wnioski', -1)",
    // Parts: chapter 11 has order numbers 2, 1, 1 on ids 7, 9, 8 and a deleted part.
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT) VALUES (7, 11, 2, 'Część C.')",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT) VALUES (9, 11, 1, 'Część B.')",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT) VALUES (8, 11, 1, 'Każda invoice ma numer.')",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT, USUNIETY) VALUES (10, 11, 0, 'Korekta usunięta.', 1)",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT) VALUES (12, 12, 1, 'Błąd 403 przy logowaniu.')",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT, USUNIETY) VALUES (14, 14, 1, 'invoice w JPK', 1)",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT) VALUES (21, 21, 1, 'NIP: invoice and VAT numbers')",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT) VALUES (31, 31, 1, 'invoice')",
    "INSERT INTO AIKBDETAIL (ID, IDAIKBHEAD, LP, CONTENT) VALUES (51, 51, 1, 'Wniosek urlopowy.')",
};

class MemKbUserToolsDb : public test::ThreadDbSuite {
protected:
    static void SetUpTestSuite() {
        EmbeddedDatabaseSuite::SetUpTestSuite();
        auto db = File().Connect();
        for (const char* sql : kRows) testing::ExecSql(*db, Msg(sql));
    }
};

// Each case is one call. The expected text is UTF-8; it is an error unless it starts with "{", and
// with whole false only its beginning is known (a message of the database or the validator,
// possibly all of it unknown).
struct Case {
    const char* what;
    TAITool* tool;
    int32_t op;
    std::string args;
    std::string text;
    bool whole = true;
};

void RunCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = Call(*c.tool, Msg(c.args), c.op);
        EXPECT_EQ(c.text.empty() || c.text.front() != '{', o.is_error);
        if (c.whole) {
            EXPECT_EQ(Msg(c.text), o.text);
        } else {
            EXPECT_EQ(Msg(c.text), o.text.substr(0, Msg(c.text).size())) << o.text;
            EXPECT_GT(o.text.size(), Msg(c.text).size()) << o.text;
        }
    }
}

// ---- memory ----

struct MemRow {
    int32_t op = 0;
    AnsiString temat;
    AnsiString content;
    int32_t usuniety = -1;
    bool dated = false;
    bool operator==(const MemRow&) const = default;
};

MemRow ReadMem(db::Database& database, int32_t id) {
    db::Transaction tr(database);
    tr.StartTransaction();
    db::Statement q(database, tr, "SELECT IDOPERATORA, TEMAT, CONTENT, USUNIETY, DATA FROM AIMEM WHERE ID = :ID");
    q.ParamByName("ID").SetInteger(id);
    q.ExecQuery();
    MemRow row;
    if (!q.Eof()) {
        row = {q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsInteger(),
               !q.Fields(4).IsNull()};
    }
    q.Close();
    tr.Commit();
    return row;
}

int32_t CreatedId(const Outcome& o) {
    EXPECT_FALSE(o.is_error) << o.text;
    auto tree = ParseAnsiJson(o.text);
    auto* result = tree ? static_cast<TlkJSONobject*>(tree.get())->FieldByName(u"result") : nullptr;
    auto* id = result ? static_cast<TlkJSONobject*>(result)->FieldByName(u"id") : nullptr;
    return id ? static_cast<int32_t>(id->Value().AsInteger()) : 0;
}

TEST(MemTexts, LabelAndContentAreTidied) {
    struct TextCase {
        const char* in;
        const char* temat;
        const char* content;
    };
    const TextCase cases[] = {
        {" stanowisko pracy \r\n", "STANOWISKO PRACY", "stanowisko pracy"},
        {"gęś_zażółć", "Gęś_ZAżółć", "gęś_zażółć"},  // a-z only
        {"a\r\n\r\n\r\n\r\nb", "A\r\n\r\n\r\n\r\nB", "a\r\n\r\nb"},
        {"a\r\n\r\n\r\n\r\n\r\n\r\n\r\nb\r\n\r\n\r\nc", "", "a\r\n\r\nb\r\n\r\nc"},
        {"a\r\n\r\nb", "", "a\r\n\r\nb"},  // one blank line stays
        {"a\n\n\n\nb", "", "a\n\n\n\nb"},  // bare line feeds are not CR LF pairs
        {" \t\r\n ", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        if (*c.temat) {
            EXPECT_EQ(Msg(c.temat), MemTematText(Msg(c.in)));
        }
        EXPECT_EQ(Msg(c.content), MemContentText(Msg(c.in)));
    }
}

TEST_F(MemKbUserToolsDb, MemoryEntriesBelongToTheirOperatorAndAreDeletedSoftly) {
    TAIToolMemCreateContent create;
    TAIToolMemUpdateContent update;
    TAIToolMemDeleteContent remove;

    const int32_t jan = CreatedId(Call(create,
                                       Msg(R"({"temat":" stanowisko pracy ","content":)"
                                           R"(" Kierownik\r\n\r\n\r\n\r\nsprzedaży \r\n"})"),
                                       7));
    ASSERT_GT(jan, 0);
    EXPECT_EQ((MemRow{7, "STANOWISKO PRACY", Msg("Kierownik\r\n\r\nsprzedaży"), 0, true}), ReadMem(DB(), jan));
    const int32_t anna = CreatedId(Call(create, R"({"temat":"jezyk","content":"Pisz po polsku."})", 8));
    ASSERT_EQ(jan + 1, anna);  // ids come from AIMEM_ID, step 1
    const MemRow anna_row{8, "JEZYK", "Pisz po polsku.", 0, true};
    EXPECT_EQ(anna_row, ReadMem(DB(), anna));

    const std::string j = std::to_string(jan), a = std::to_string(anna);
    const std::string missing = "Wpis pamięci o podanym id nie istnieje (albo został usunięty).";
    RunCases({
        {"update own entry", &update, 7, R"({"id":)" + j + R"(,"temat":"szef","content":" Dyrektor "})",
         R"({"result":{"id":)" + j + "}}"},
        {"update another operator's entry", &update, 8, R"({"id":)" + j + R"(,"temat":"x","content":"y"})", missing},
        {"update a missing id", &update, 7, R"({"id":999999,"temat":"x","content":"y"})", missing},
        {"no ids", &remove, 7, R"({"ids":[]})", "Podaj co najmniej jeden identyfikator wpisu pamięci."},
        {"only ids of 0 or less", &remove, 7, R"({"ids":[0,-3]})", R"({"result":{"items":[]}})"},
        {"another operator's entry is not deleted", &remove, 7, R"({"ids":[)" + a + "]}",
         R"({"result":{"items":[{"id":)" + a + R"(,"deleted":false}]}})"},
        {"the same id twice", &remove, 7, R"({"ids":[)" + j + ",0," + j + ",-3]}",
         R"({"result":{"items":[{"id":)" + j + R"(,"deleted":true},{"id":)" + j + R"(,"deleted":false}]}})"},
        {"update a deleted entry", &update, 7, R"({"id":)" + j + R"(,"temat":"x","content":"y"})", missing},
        {"a label too long for its column", &create, 7, R"({"temat":")" + std::string(300, 'x') + R"(","content":"c"})",
         "Nie udało się zapisać pamięci: ", false},
        {"a value that is no integer never reaches the tool", &remove, 7, R"({"ids":["x"]})", "", false},
    });
    EXPECT_EQ((MemRow{7, "SZEF", "Dyrektor", 1, true}), ReadMem(DB(), jan));
    EXPECT_EQ(anna_row, ReadMem(DB(), anna));
    EXPECT_EQ(MemRow{}, ReadMem(DB(), anna + 1));  // the failed insert left nothing
}

// No wait: a row locked by another connection fails the call at once, and a delete that fails
// midway undoes the entries it had already flagged.
TEST_F(MemKbUserToolsDb, MemoryLockConflictFailsAtOnceAndUndoesTheWholeCall) {
    TAIToolMemCreateContent create;
    const int32_t first = CreatedId(Call(create, R"({"temat":"a","content":"pierwszy"})", 8));
    const int32_t locked = CreatedId(Call(create, R"({"temat":"b","content":"drugi"})", 8));
    ASSERT_GT(first, 0);
    ASSERT_GT(locked, 0);

    auto other = File().Connect();
    db::Transaction holder(*other);
    holder.StartTransaction();
    db::Statement lock(*other, holder, "UPDATE AIMEM SET CONTENT = 'zajety' WHERE ID = " + std::to_string(locked));
    lock.ExecQuery();

    TAIToolMemUpdateContent update;
    TAIToolMemDeleteContent remove;
    const std::string f = std::to_string(first), l = std::to_string(locked);
    RunCases({
        {"update of a locked entry", &update, 8, R"({"id":)" + l + R"(,"temat":"b","content":"nowy"})",
         "Nie udało się zaktualizować pamięci: ", false},
        {"delete reaching a locked entry", &remove, 8, R"({"ids":[)" + f + "," + l + "]}",
         "Nie udało się usunąć pamięci: ", false},
    });
    holder.Rollback();
    EXPECT_EQ(0, ReadMem(DB(), first).usuniety);
    EXPECT_EQ("drugi", ReadMem(DB(), locked).content);
}

TEST_F(MemKbUserToolsDb, WithoutAThreadConnectionEveryToolFailsWithItsPrefix) {
    IBThreadDB_Unregister();
    TAIToolMemCreateContent create;
    TAIToolMemUpdateContent update;
    TAIToolMemDeleteContent remove;
    TAIToolKbListTopics list;
    TAIToolKbSearchTopics search;
    TAIToolKbReadTopics read;
    TAIToolUserGetInfo user;
    const std::string nil = "IBGetTransaction: aDatabase = nil.";
    RunCases({
        {"mem_create_content", &create, 7, R"({"temat":"a","content":"b"})", "Nie udało się zapisać pamięci: " + nil},
        {"mem_update_content", &update, 7, R"({"id":1,"temat":"a","content":"b"})",
         "Nie udało się zaktualizować pamięci: " + nil},
        {"mem_delete_content", &remove, 7, R"({"ids":[1]})", "Nie udało się usunąć pamięci: " + nil},
        {"kb_list_topics", &list, 7, R"({"kb":["FAQ"]})", "Nie udało się pobrać spisu treści: " + nil},
        {"kb_search_topics", &search, 7, R"({"query":["x"]})", "Nie udało się wyszukać rozdziałów: " + nil},
        {"kb_read_topics", &read, 7, R"({"ids":[11]})", "Nie udało się wczytać rozdziałów: " + nil},
        {"user_get_info", &user, 7, "{}", "Nie udało się pobrać informacji o operatorze: " + nil},
    });
    // The kb argument tells the model why no base is listed.
    EXPECT_NE(std::string::npos,
              list.ArgsSchema().find(Msg("Dostępne: (nie udało się wczytać listy baz wiedzy: " + nil + ")")));
    IBThreadDB_Register(&DB());
}

// ---- knowledge bases ----

// Topic entries and read chapters as the tools write them.
const std::string T11 = R"({"id":11,"kb":"FAQ","topic":"Faktury VAT","description":"Wystawianie faktur"})";
const std::string T12 = R"({"id":12,"kb":"FAQ","topic":"Logowanie","description":"Hasła"})";
const std::string T14 = R"({"id":14,"kb":"FAQ","topic":"Eksport","description":"Pliki JPK VAT"})";
const std::string T15 = R"({"id":15,"kb":"FAQ","topic":"Rabaty","description":""})";
const std::string T21 = R"({"id":21,"kb":"crm","topic":"Kontrahenci","description":"Kartoteka"})";
const std::string T22 = R"({"id":22,"kb":"crm","topic":"Archiwum","description":"Stare dane"})";
const std::string T51 = R"({"id":51,"kb":"KADRY","topic":"Urlopy","description":"Wnioski"})";
const std::string R11 = R"({"kb":"FAQ","topic":"Faktury VAT","description":"Wystawianie faktur","content":)"
                        R"("Każda invoice ma numer.\r\n\r\nCzęść B.\r\n\r\nCzęść C."})";
const std::string R12 =
    R"({"kb":"FAQ","topic":"Logowanie","description":"Hasła","content":"Błąd 403 przy logowaniu."})";
const std::string R15 = R"({"kb":"FAQ","topic":"Rabaty","description":"","content":""})";
const std::string R51 = R"({"kb":"KADRY","topic":"Urlopy","description":"Wnioski","content":"Wniosek urlopowy."})";

std::string Topics(const std::vector<std::string>& entries) {
    std::string text = R"({"result":{"topics":[)";
    for (size_t i = 0; i < entries.size(); ++i) text += (i > 0 ? "," : "") + entries[i];
    return text + "]}}";
}

TEST_F(MemKbUserToolsDb, ListShowsTheVisibleChaptersTheOperatorMayRead) {
    TAIToolKbListTopics list;
    // The bases of the database when the tool was made, in code order, also as the enumeration.
    EXPECT_NE(std::string::npos,
              list.ArgsSchema().find(Msg(R"("description":"Kod bazy wiedzy - można podać kilka naraz. Dostępne: )"
                                         R"(\"FAQ\" - Pytania i odpowiedzi; \"KADRY\" - Sprawy kadrowe; \"crm\" - )"
                                         R"(Podręcznik CRM")")))
        << list.ArgsSchema();
    EXPECT_NE(std::string::npos, list.ArgsSchema().find(R"("enum":["FAQ","KADRY","crm"])")) << list.ArgsSchema();
    RunCases({
        {"operator 7: both bases", &list, 7, R"({"kb":["FAQ","crm"]})", Topics({T14, T11, T12, T22, T21})},
        {"operator 8: no right on crm nor on chapter 12", &list, 8, R"({"kb":["FAQ","crm"]})", Topics({T14, T11, T15})},
        {"operator 8 holds right 0, which a NULL right reads as", &list, 8, R"({"kb":["KADRY","FAQ"]})",
         Topics({T14, T11, T15, T51})},
        {"operator 7 does not", &list, 7, R"({"kb":["KADRY"]})", Topics({})},
        {"no code", &list, 7, R"({"kb":[]})", "Podaj co najmniej jeden kod bazy wiedzy."},
        {"upper-case spelling of a code stored in lower case", &list, 7, R"({"kb":["CRM"]})", "", false},
        {"lower-case spelling of a stored code", &list, 7, R"({"kb":["faq"]})", "", false},
        {"archived base", &list, 7, R"({"kb":["ARCH"]})", "", false},
    });
}

TEST_F(MemKbUserToolsDb, ListWithoutEnumerationTakesAnyCodeTrimmedInUpperCase) {
    // Made on a thread without a connection: no base could be read, so no enumeration.
    IBThreadDB_Unregister();
    TAIToolKbListTopics unread;
    IBThreadDB_Register(&DB());
    EXPECT_EQ(std::string::npos, unread.ArgsSchema().find("enum")) << unread.ArgsSchema();
    RunCases({
        {"codes trimmed and upper-cased", &unread, 7, R"({"kb":[" faq ","nosuch"]})", Topics({T14, T11, T12})},
        {"an unknown code finds nothing", &unread, 7, R"({"kb":["nosuch"]})", Topics({})},
        {"SQL in a code is a value", &unread, 7, R"({"kb":["FAQ') OR 1=1 --"]})", Topics({})},
    });

    // A database without any base: the description says so and there is no enumeration.
    testing::TempDatabase empty("kbempty");
    auto connection = empty.Connect();
    IBThreadDB_Register(connection.get());
    TAIToolKbListTopics none;
    IBThreadDB_Register(&DB());
    EXPECT_NE(std::string::npos,
              none.ArgsSchema().find(Msg("Kod bazy wiedzy - można podać kilka naraz. Dostępne: (brak "
                                         "zdefiniowanych baz wiedzy)\"")))
        << none.ArgsSchema();
    EXPECT_EQ(std::string::npos, none.ArgsSchema().find("enum"));
}

TEST_F(MemKbUserToolsDb, SearchJoinsThePhrasesWithAnyOrAll) {
    TAIToolKbSearchTopics search;
    RunCases({
        {"all: both phrases, each anywhere", &search, 7, R"({"query":["invoice","VAT"],"match":"all"})",
         Topics({T11, T21})},
        {"all for operator 8", &search, 8, R"({"query":["invoice","VAT"],"match":"all"})", Topics({T11})},
        {"any is the default", &search, 7, R"({"query":["invoice","VAT"]})", Topics({T14, T11, T21})},
        {"any spelled out", &search, 8, R"({"query":["rabat","urlop"],"match":"any"})", Topics({T15, T51})},
        {"a phrase only in a deleted part", &search, 7, R"({"query":["korekta"]})", Topics({})},
        {"case-insensitive, in a text part", &search, 7, R"({"query":[" błąd 403 "]})", Topics({T12})},
        {"the chapter's right is checked as in reading", &search, 8, R"({"query":["błąd 403"]})", Topics({})},
        {"in the description", &search, 7, R"({"query":["jpk"],"match":"all"})", Topics({T14})},
        {"SQL in a phrase is a value", &search, 7, R"({"query":["') OR 1=1 --"]})", Topics({})},
        {"no phrase", &search, 7, R"({"query":[]})", "Podaj co najmniej jedną frazę do wyszukania."},
        {"a match outside any and all", &search, 7, R"({"query":["x"],"match":"some"})", "", false},
    });
}

TEST_F(MemKbUserToolsDb, ReadGivesTheChaptersTheOperatorMayRead) {
    TAIToolKbReadTopics read;
    RunCases({
        {"parts ordered by order number, then id", &read, 7, R"({"ids":[11]})", Topics({R11})},
        {"archived, invisible, missing, deleted, without right; twice", &read, 7,
         R"({"ids":[12,31,11,0,-3,999,13,15,41,12]})", Topics({R12, R11, R12})},
        {"operator 8: a chapter without parts, a NULL base right", &read, 8, R"({"ids":[12,15,51,21]})",
         Topics({R15, R51})},
        {"operator 7 lacks right 0", &read, 7, R"({"ids":[51]})", Topics({})},
        {"no id", &read, 7, R"({"ids":[]})", "Podaj co najmniej jeden identyfikator rozdziału."},
    });
}

// ---- user information ----

TEST_F(MemKbUserToolsDb, UserInfoDescribesTheOperatorOfTheCall) {
    TAIToolUserGetInfo user;
    RunCases({
        {"all 16 fields", &user, 7, "{}",
         R"({"result":{"id":7,"firstName":"Jan","lastName":"Kowalski","login":"jkowalski",)"
         R"("exchangeLogin":"FIRMA\\jk","contact":"jk.czat","email":"jan@firma.pl","jobTitle":"Kierownik",)"
         R"("jobTitleDescription":"Kierownik działu sprzedaży","branch":"Kraków","branchDescription":)"
         R"("Oddział południe","permissionGroup":"Handlowcy","defaultUserGroup":"Sprzedaż",)"
         R"("warehouse":"Magazyn główny","userGroups":["Marketing","PR","Sprzedaż"],"subordinates":[)"
         R"({"id":10,"firstName":"Adam","lastName":"Bąk","archived":true,"deleted":false},)"
         R"({"id":9,"firstName":"Adam","lastName":"Zieliński","archived":false,"deleted":true},)"
         R"({"id":8,"firstName":"Anna","lastName":"Nowak","archived":false,"deleted":false}]}})"},
        {"nothing but names: empty texts and lists", &user, 8, "{}",
         R"({"result":{"id":8,"firstName":"Anna","lastName":"Nowak","login":"anowak","exchangeLogin":"",)"
         R"("contact":"","email":"","jobTitle":"","jobTitleDescription":"","branch":"","branchDescription":"",)"
         R"("permissionGroup":"","defaultUserGroup":"","warehouse":"","userGroups":[],"subordinates":[]}})"},
        {"no such operator", &user, 99, "{}", "Nie znaleziono operatora o id=99."},
        {"no argument is declared", &user, 7, R"({"id":8})", "", false},
    });
}

}  // namespace
}  // namespace orvix
