// The tools of the ai domain: unlocking domains, naming the chat, and searching and reading the
// operator's own earlier chats in a real database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/AIToolExecutor.h"
#include "ai/tools/AIToolsAI.h"
#include "ai/tools/AIToolsStandard.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryUnit.h"
#include "tests/ai/tools/TestTools.h"
#include "tests/support/DbTestSupport.h"

namespace orvix {
namespace {

using test::Msg;

using test::Call;
using test::Outcome;

// The "loaded" names of an ai_load_tools result.
std::vector<std::string> Loaded(const Outcome& o) {
    std::vector<std::string> names;
    EXPECT_FALSE(o.is_error) << o.text;
    auto tree = ParseAnsiJson(o.text);
    auto* result = tree ? static_cast<TlkJSONobject*>(tree.get())->FieldByName(u"result") : nullptr;
    auto* list = result ? static_cast<TlkJSONobject*>(result)->FieldByName(u"loaded") : nullptr;
    if (list == nullptr) return names;
    for (int i = 0; i < list->Count(); ++i) names.push_back(static_cast<TlkJSONlist*>(list)->GetString(i));
    return names;
}

using Names = std::vector<std::string>;

TEST(AIChatTools, LoadToolsFiltersByContextAndConfiguration) {
    TAIToolAILoadTools tool;
    const Names data = {"data_list_views",  "data_describe_view", "data_query_view",
                        "data_save_column", "data_export_view",   "data_check_views"};
    EXPECT_EQ(data, Loaded(Call(tool, R"({"domains":["data"]})", 5)));
    EXPECT_EQ(Names{}, Loaded(Call(tool, R"({"domains":["data"]})", 0)));  // all six need an operator
    const Names link = {"link_parse_url", "link_build_url"};
    EXPECT_EQ(link, Loaded(Call(tool, R"({"domains":["link"]})", 0, false)));
    EXPECT_EQ(Names({"link_parse_url", "link_build_url", "link_open_url"}),
              Loaded(Call(tool, R"({"domains":["link"]})", 0, true)));
    Names twice = Loaded(Call(tool, R"({"domains":["mailbox","mailbox"]})", 3));
    ASSERT_EQ(12u, twice.size());
    EXPECT_EQ(twice[0], twice[6]);
    EXPECT_EQ("mailbox_delete_message", twice[11]);

    // Without a user interface no tool that needs one, whatever the domains.
    Names no_ui = Loaded(Call(tool, R"({"domains":["ui","crmlist","crmform","crmmail","net","link","io"]})", 3));
    for (const auto& name : no_ui) {
        EXPECT_NE("net_serve_file", name);
        EXPECT_NE("link_open_url", name);
        EXPECT_NE(0u, name.rfind("ui_", 0)) << name;
        EXPECT_NE(0u, name.rfind("crm", 0)) << name;
    }
    EXPECT_EQ(4u + 2u + 9u, no_ui.size());  // net without serve_file, link without open, io

    // The schema admits only the domain names; unknown names never reach the tool.
    Outcome bad = Call(tool, R"({"domains":["Data"]})");
    EXPECT_TRUE(bad.is_error);

    // The configuration's disabled list, compared without regard to case.
    const std::string def =
        "\"NAME=C_KNF_AI_DISABLEDTOOLS\",\"LEVEL=9\",\"FULLNAME=x\",\"TYPE=4\",\"DEFAULT="
        "DATA_QUERY_VIEW,data_check_views\"";
    const std::string_view views[] = {def};
    TParametry parametry(views);
    EXPECT_EQ(Names({"data_list_views", "data_describe_view", "data_save_column", "data_export_view"}),
              Loaded(Call(tool, R"({"domains":["data"]})", 5)));
}

TEST(AIChatTools, LoadToolsDescriptionListsTheDomains) {
    TAIToolAILoadTools tool;
    AnsiString text = tool.GetDescription();
    EXPECT_EQ(0u, text.find(Msg("Odblokowuje WSZYSTKIE narzędzia z podanych dziedzin")));
    EXPECT_NE(std::string::npos,
              text.find(Msg("Dostępne dziedziny: \"ai\" - Narzędzia do zarządzania kontekstem LLM, ładowanie "
                            "dostępnych narzędzi \"ui\" - Interakcja")));
    EXPECT_NE(std::string::npos, text.find(Msg("zanim mail trafi do korespondencji.\r\nWynik: {string[] loaded}")));
    // The executor hands the built description out.
    TAIToolExecutor ex;
    RegisterSystemTools(ex, "", false, false);
    EXPECT_EQ(text, ex.ToolDescription(ex.IndexOfTool("ai_load_tools")));
}

TEST(AIChatTools, UpdateChatTrimsAndChecks) {
    TAIToolAIUpdateChat tool;
    struct Case {
        const char* args;
        bool is_error;
        std::string text;  // UTF-8
    };
    const Case cases[] = {
        {R"({"name":"   ","description":""})", true, "Nazwa nie może być pusta."},
        {R"({"name":" Faktury ","description":"  "})", true, "Opis (podsumowanie) nie może być pusty."},
        {R"({"name":"  Faktury za maj ","description":" Ustalono terminy. "})", false,
         R"({"result":{"name":"Faktury za maj","description":"Ustalono terminy."}})"},
        {R"({"name":"Zażółć","description":"gęślą"})", false, R"({"result":{"name":"Zażółć","description":"gęślą"}})"},
        {R"({"name":"a"})", true, "Brak wymaganego pola \"description\".\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = Call(tool, Msg(c.args), -1);
        EXPECT_EQ(c.is_error, o.is_error);
        EXPECT_EQ(Msg(c.text), o.text);
    }
}

void Exec(db::Database& database, const std::string& sql) {
    db::Transaction tr(database);
    tr.StartTransaction();
    db::Statement q(database, tr, sql);
    q.ExecQuery();
    tr.Commit();
}

// One database for the suite with chats of two operators; the chat tools read it through the
// connection registered for the test's thread.
class ChatToolsDb : public test::ThreadDbSuite {
protected:
    static void SetUpTestSuite() {
        EmbeddedDatabaseSuite::SetUpTestSuite();
        auto db = File().Connect();
        const char* rows[] = {
            "INSERT INTO AICHATHEAD (ID, IDOPERATORA, NAZWA, OPIS, ARC, CONVERSATION, USUNIETY, DATAMOD) VALUES "
            "(101, 7, 'Faktury za maj', 'Terminy platnosci firmy Alfa', 0, 1, 0, '2025-05-02 10:00')",
            "INSERT INTO AICHATHEAD (ID, IDOPERATORA, NAZWA, OPIS, ARC, CONVERSATION, USUNIETY, DATAMOD) VALUES "
            "(102, 7, 'Urlopy', 'Plan urlopow zespolu, faktury kosztowe', 1, 1, 0, '2025-05-03 11:30')",
            "INSERT INTO AICHATHEAD (ID, IDOPERATORA, NAZWA, OPIS, ARC, CONVERSATION, USUNIETY, DATAMOD) VALUES "
            "(103, 7, 'Faktury usuniete', '', 0, 1, 1, '2025-05-04 09:00')",
            "INSERT INTO AICHATHEAD (ID, IDOPERATORA, NAZWA, OPIS, ARC, CONVERSATION, USUNIETY, DATAMOD) VALUES "
            "(104, 7, 'Faktury jednorazowe', '', 0, 0, 0, '2025-05-05 09:00')",
            "INSERT INTO AICHATHEAD (ID, IDOPERATORA, NAZWA, OPIS, ARC, CONVERSATION, USUNIETY, DATAMOD) VALUES "
            "(105, 8, 'Faktury innego', 'Alfa', 0, 1, 0, '2025-05-06 09:00')",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE) VALUES "
            "(1, 101, 2, 'assistant', 'Odpowiedz', 0)",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE) VALUES "
            "(2, 101, 1, 'user', 'Pytanie', 0)",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE, FILENAME) VALUES "
            "(3, 101, 2, 'assistant', '{}', 4, 'ai_load_tools|c1')",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE, FILENAME) VALUES "
            "(4, 101, 3, 'tool', '{}', 5, 'ai_load_tools|c1')",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE) VALUES "
            "(5, 101, 4, 'assistant', 'Koniec', 0)",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE) VALUES "
            "(6, 101, 1, 'user', 'Obrazek', 1)",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE) VALUES "
            "(7, 105, 1, 'user', 'Cudze', 0)",
            "INSERT INTO AICHATDETAIL (ID, IDAICHATHEAD, LP, ROLA, CONTENT, DATATYPE) VALUES "
            "(8, 103, 1, 'user', 'Usuniete', 0)",
        };
        for (const char* sql : rows) Exec(*db, sql);
    }
};

TEST_F(ChatToolsDb, SearchStaysWithinTheOperatorsChats) {
    TAIToolAISearchChat tool;
    struct Case {
        const char* args;
        int32_t op;
        std::string text;
    };
    const Case cases[] = {
        {R"({"query":["Faktury"]})", 7,
         R"({"result":{"chats":[{"id":102,"name":"Urlopy","description":"Plan urlopow zespolu, faktury kosztowe",)"
         R"("date":"2025-05-03 11:30","archived":1},{"id":101,"name":"Faktury za maj","description":"Terminy )"
         R"(platnosci firmy Alfa","date":"2025-05-02 10:00","archived":0}]}})"},
        {R"({"query":[" maj ","alfa"],"match":"all"})", 7,
         R"({"result":{"chats":[{"id":101,"name":"Faktury za maj","description":"Terminy platnosci firmy Alfa",)"
         R"("date":"2025-05-02 10:00","archived":0}]}})"},
        {R"({"query":["urlop","alfa"],"match":"any"})", 7,
         R"({"result":{"chats":[{"id":102,"name":"Urlopy","description":"Plan urlopow zespolu, faktury kosztowe",)"
         R"("date":"2025-05-03 11:30","archived":1},{"id":101,"name":"Faktury za maj","description":"Terminy )"
         R"(platnosci firmy Alfa","date":"2025-05-02 10:00","archived":0}]}})"},
        {R"({"query":["Alfa"]})", 8,
         R"({"result":{"chats":[{"id":105,"name":"Faktury innego","description":"Alfa","date":"2025-05-06 )"
         R"(09:00","archived":0}]}})"},
        // A phrase is a bound value, never SQL text.
        {R"({"query":["') OR 1=1 --"]})", 7, R"({"result":{"chats":[]}})"},
        {R"({"query":[]})", 7, "Podaj co najmniej jedna fraze do wyszukania."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = Call(tool, c.args, c.op);
        EXPECT_EQ(c.text.front() != '{', o.is_error);
        EXPECT_EQ(c.text, o.text);
    }
    // Without an operator the tool refuses before touching the database.
    Outcome none = Call(tool, R"({"query":["x"]})", 0);
    EXPECT_TRUE(none.is_error);
    EXPECT_EQ("Brak kontekstu operatora - to narzedzie wymaga zalogowanego operatora.", none.text);
}

TEST_F(ChatToolsDb, ReadGivesTheDialogueOfTheOperatorsOwnChat) {
    TAIToolAIReadChat tool;
    struct Case {
        const char* args;
        int32_t op;
        std::string text;
    };
    const Case cases[] = {
        {R"({"id":101})", 7,
         R"({"result":{"messages":[{"role":"user","content":"Pytanie"},{"role":"assistant","content":"Odpowiedz"},)"
         R"({"role":"assistant","content":"Koniec"}]}})"},
        {R"({"id":105})", 7, R"({"result":{"messages":[]}})"},  // another operator's chat
        {R"({"id":103})", 7, R"({"result":{"messages":[]}})"},  // deleted
        {R"({"id":999})", 7, R"({"result":{"messages":[]}})"},
        {R"({"id":0})", 7, "Podaj poprawne id rozmowy."},
        {R"({"id":101})", 0, "Brak kontekstu operatora - to narzedzie wymaga zalogowanego operatora."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = Call(tool, c.args, c.op);
        EXPECT_EQ(c.text.front() != '{', o.is_error);
        EXPECT_EQ(c.text, o.text);
    }
}

TEST_F(ChatToolsDb, WithoutAThreadConnectionTheCallFailsWithItsPrefix) {
    IBThreadDB_Unregister();
    TAIToolAIReadChat read;
    EXPECT_EQ("Nie udalo sie odczytac rozmowy: IBGetTransaction: aDatabase = nil.", Call(read, R"({"id":1})", 7).text);
    TAIToolAISearchChat search;
    EXPECT_EQ("Nie udalo sie wyszukac rozmow: IBGetTransaction: aDatabase = nil.",
              Call(search, R"({"query":["a"]})", 7).text);
    IBThreadDB_Register(&DB());
}

}  // namespace
}  // namespace orvix
