// resource_check_availability on the seeded resources of 2026-10-21: states by the worst moment of
// the window, the operator's resource rule, archived resources, refusals and the figures of the
// database's own procedure.
#include <gtest/gtest.h>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "tests/ai/data/brief/BriefTestSupport.h"

namespace orvix::testing {
namespace {

// A with the register right and its subordinate B; C's resources stay hidden.
IKontekstOperatoraPtr OperatorA() {
    return std::make_shared<TestContext>(101, std::vector<std::string>{"zas0", "zas14"},
                                         std::vector<std::string>{"102"});
}

constexpr const char* kSeeded = "40850,40851,40852,40853,40854,40855";

// "name state freeApproved/freeTotal" per resource, joined with "; ".
std::string States(const BriefAnswer& answer) {
    std::string out;
    const TlkJSONbase* list = JsonAt(&answer.Result(), "resources");
    for (int i = 0; list != nullptr && i < list->Count(); ++i) {
        const TlkJSONbase* r = static_cast<const TlkJSONlist*>(list)->Child(i);
        out += (out.empty() ? "" : "; ") + JsonField(r, "name") + " " + JsonField(r, "state") + " " +
               JsonField(r, "freeApproved") + "/" + JsonField(r, "freeTotal");
    }
    return out;
}

class ResourceTool : public BriefSuite {};

TEST_F(ResourceTool, StatesByTheWorstMomentOfTheWindow) {
    struct Case {
        std::string args;
        const char* states;
    };
    const std::string ids = std::string(",\"resource_ids\":[") + kSeeded + "]";
    const Case cases[] = {
        // Alfa: approved 08-12 (its cancelled one never counts); Beta: not approved 09-10; Gamma:
        // ends at 08:00, touching the window; Jan: 1 of 2 taken.
        {R"({"from":"2026-10-21 08:00","to":"2026-10-21 12:00")" + ids + "}",
         "Sala Alfa busy 0/0; Sala Beta conflict_unapproved 1/0; Sala Gamma free 1/1; Serwisant Jan free 1/1"},
        {R"({"from":"2026-10-21 08:00","to":"2026-10-21 12:00","quantity":2)" + ids + "}",
         "Sala Alfa over_capacity 0/0; Sala Beta over_capacity 1/0; Sala Gamma over_capacity 1/1; Serwisant Jan busy "
         "1/1"},
        {R"({"from":"2026-10-21 08:00","to":"2026-10-21 12:00","quantity":3)" + ids + "}",
         "Sala Alfa over_capacity 0/0; Sala Beta over_capacity 1/0; Sala Gamma over_capacity 1/1; Serwisant Jan "
         "over_capacity 1/1"},
        {R"({"from":"2026-10-21 08:00","to":"2026-10-21 12:00","free_only":true)" + ids + "}",
         "Sala Gamma free 1/1; Serwisant Jan free 1/1"},
        {R"({"from":"2026-10-21 08:00","to":"2026-10-21 12:00","free_only":true,"resource_ids":[40850]})", ""},
        // The whole day: Gamma's early reservation counts too.
        {R"({"from":"2026-10-21","to":"2026-10-22")" + ids + "}",
         "Sala Alfa busy 0/0; Sala Beta conflict_unapproved 1/0; Sala Gamma busy 0/0; Serwisant Jan free 1/1"},
        {R"({"from":"2026-10-21 12:00","to":"2026-10-21 13:00")" + ids + "}",
         "Sala Alfa free 1/1; Sala Beta free 1/1; Sala Gamma free 1/1; Serwisant Jan free 2/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        BriefAnswer answer = Resource(OperatorA(), c.args);
        ASSERT_TRUE(answer.ok) << answer.error;
        EXPECT_EQ(c.states, States(answer));
    }
}

TEST_F(ResourceTool, TheAnswerNamesTheWindowAndEveryField) {
    BriefAnswer answer =
        Resource(OperatorA(), R"({"from":"2026-10-21","to":"2026-10-22","quantity":1,"resource_ids":[40853]})");
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(
        "{\n  \"from\": \"2026-10-21 00:00\",\n  \"to\": \"2026-10-22 00:00\",\n  \"quantity\": 1,\n  \"resources\": "
        "[\n    {\n      \"id\": 40853,\n      \"name\": \"Serwisant Jan\",\n      \"type\": \"\",\n      \"person\": "
        "true,\n      \"capacity\": 2,\n      \"reservedApproved\": 1,\n      \"reservedTotal\": 1,\n      "
        "\"freeApproved\": 1,\n      \"freeTotal\": 1,\n      \"state\": \"free\"\n    }\n  ]\n}\n",
        answer.Text());
    answer = Resource(OperatorA(), R"({"from":"2026-10-21","to":"2026-10-22","resource_ids":[40850]})");
    EXPECT_EQ("Sala", JsonField(&answer.Result(), "resources/0/type"));
    EXPECT_EQ("false", JsonField(&answer.Result(), "resources/0/person"));
}

TEST_F(ResourceTool, ArchivedAndHiddenResourcesAreNeverReported) {
    const std::string window = R"("from":"2026-10-21 08:00","to":"2026-10-21 12:00")";
    struct Case {
        IKontekstOperatoraPtr context;
        std::string args;
        const char* names;
    };
    const Case cases[] = {
        // Without ids: every visible resource but the archived one (A sees its own, B's and the shared).
        {OperatorA(), "{" + window + "}",
         "Auto A,Auto B,Auto B2,Projektor,Sala,Sala Alfa,Sala Beta,Sala Gamma,Serwisant Jan"},
        // Ids that name nothing are ignored; the hidden and the archived stay out when named.
        {OperatorA(), "{" + window + R"(,"resource_ids":[0,-5]})",
         "Auto A,Auto B,Auto B2,Projektor,Sala,Sala Alfa,Sala Beta,Sala Gamma,Serwisant Jan"},
        {OperatorA(), "{" + window + R"(,"resource_ids":[40854,40855]})", ""},
        {Operator(104), "{" + window + R"(,"resource_ids":[40854,40855]})", "Auto Celiny"},
        {std::make_shared<TestContext>(103, std::vector<std::string>{"zas0"}), "{" + window + "}",
         "Auto Celiny,Projektor,Sala,Sala Alfa,Sala Beta,Sala Gamma"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        BriefAnswer answer = Resource(c.context, c.args);
        ASSERT_TRUE(answer.ok) << answer.error;
        std::string names;
        const TlkJSONbase* list = JsonAt(&answer.Result(), "resources");
        for (int i = 0; i < list->Count(); ++i)
            names += (i ? "," : "") + JsonField(static_cast<const TlkJSONlist*>(list)->Child(i), "name");
        EXPECT_EQ(c.names, names);
    }
}

TEST_F(ResourceTool, IdsThatAreNotNumbersNameNothing) {
    auto context = OperatorA();
    TAIToolResourceCheckAvailability tool;
    tool.SetContextFactory([context](int32_t) { return context; });
    tool.SetCallContext(101, -1, false, false, "");
    // Past the schema (which admits integers only), a text element reads as 0.
    TAIToolResourceCheckAvailabilityArgs args(
        R"({"from":"2026-10-21 08:00","to":"2026-10-21 12:00","resource_ids":["abc",0,-5, "40850 OR 1=1"]})",
        tool.ArgsSchema());
    TAIToolResult result;
    AnsiString error;
    ASSERT_TRUE(tool.Execute(args, result, error)) << error;
    EXPECT_EQ(9, JsonAt(result.Result(), "resources")->Count());
}

TEST_F(ResourceTool, RefusalsAndTheirTexts) {
    struct Case {
        IKontekstOperatoraPtr context;
        const char* args;
        const char* error;
    };
    const Case cases[] = {
        {OperatorA(), R"({"from":"jutro","to":"2026-10-22"})",
         "Niepoprawny początek terminu \"jutro\" - wymagany format \"RRRR-MM-DD GG:MM\"."},
        {OperatorA(), R"({"from":" 2026-10-21 ","to":"2026-13-01"})",
         "Niepoprawny koniec terminu \"2026-13-01\" - wymagany format \"RRRR-MM-DD GG:MM\"."},
        {OperatorA(), R"({"from":"2026-10-21 10:00","to":"2026-10-21 10:00"})",
         "Koniec terminu musi być późniejszy niż początek."},
        {OperatorA(), R"({"from":"2026-10-22","to":"2026-10-21"})", "Koniec terminu musi być późniejszy niż początek."},
        {OperatorA(), R"({"from":"2026-10-21","to":"2026-10-22","quantity":0})",
         "Ilość (quantity) musi być większa od zera."},
        {OperatorA(), R"({"from":"2026-10-21","to":"2026-10-22","quantity":-2})",
         "Ilość (quantity) musi być większa od zera."},
        {Operator(101), R"({"from":"2026-10-21","to":"2026-10-22"})",
         "Brak uprawnienia do rejestru zasobów i rezerwacji."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        BriefAnswer answer = Resource(c.context, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(c.error, answer.error);
    }
    IBThreadDB_Unregister();
    BriefAnswer answer = Resource(OperatorA(), R"({"from":"2026-10-21","to":"2026-10-22"})");
    IBThreadDB_Register(&DB());
    EXPECT_EQ("Nie udało się sprawdzić dostępności zasobów: brak połączenia z bazą w tym kontekście.", answer.error);
}

TEST_F(ResourceTool, FiguresAreThoseOfTheDatabaseProcedure) {
    const std::pair<const char*, const char*> windows[] = {{"2026-10-21 08:00", "2026-10-21 12:00"},
                                                           {"2026-10-21 09:30", "2026-10-21 09:45"},
                                                           {"2024-06-01 00:00", "2024-06-02 00:00"}};
    for (const auto& [from, to] : windows) {
        SCOPED_TRACE(from);
        BriefAnswer answer = Resource(Operator(104), std::string("{\"from\":\"") + from + "\",\"to\":\"" + to + "\"}");
        ASSERT_TRUE(answer.ok) << answer.error;
        const TlkJSONbase* list = JsonAt(&answer.Result(), "resources");
        ASSERT_GT(list->Count(), 5);
        db::Transaction transaction(DB(), db::Transaction::ReadCommitted(true));
        transaction.StartTransaction();
        for (int i = 0; i < list->Count(); ++i) {
            const TlkJSONbase* r = static_cast<const TlkJSONlist*>(list)->Child(i);
            db::Statement q(
                DB(), transaction,
                "SELECT OILOSCZASOBU, OREZERWACJAZATWIERDZONA, OREZERWACJACALKOWITA, ODOSTEPNEZATWIERDZONE, "
                "ODOSTEPNECALKOWITE FROM SP_MAX_REZERWACJA(" +
                    JsonField(r, "id") + ", -1, '" + from + "', '" + to + "')");
            q.ExecQuery();
            EXPECT_EQ(std::to_string(q.Fields(0).AsInteger()), JsonField(r, "capacity"));
            EXPECT_EQ(std::to_string(q.Fields(1).AsInteger()), JsonField(r, "reservedApproved"));
            EXPECT_EQ(std::to_string(q.Fields(2).AsInteger()), JsonField(r, "reservedTotal"));
            EXPECT_EQ(std::to_string(q.Fields(3).AsInteger()), JsonField(r, "freeApproved"));
            EXPECT_EQ(std::to_string(q.Fields(4).AsInteger()), JsonField(r, "freeTotal"));
        }
        transaction.Commit();
    }
}

}  // namespace
}  // namespace orvix::testing
