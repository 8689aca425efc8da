#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/config/KontekstOperatoraU.h"
#include "service/config/ParametryInit.h"
#include "service/config/Uprawnienia.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/SuiteDatabase.h"

namespace orvix {
namespace {

using testing::ExecSql;
using testing::TempDatabase;

std::vector<std::string> Items(const TStringList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
    return items;
}

// One seeded CRM database for the suite: operators 7 (full), 8 (no group, "*" right), 9 (group
// only), their sessions, subordinates, user groups, user-defined rights and parameters.
class OperatorContextDb : public testing::SuiteDatabaseTest {
protected:
    static void SetUpTestSuite() {
        OpenDatabase("operator");
        const char* seed[] = {
            "INSERT INTO GRUPYUPRAWNIEN (ID, NAZWA, PRAWADOSTEPU) VALUES (3, 'Handlowcy', 'k1,k2,q1,')",
            "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, IDGRUPYUPRAWNIEN, IDGRUPY, PRAWADOSTEPU, AIMAXRISKLEVELAUTO, "
            "AIMAXRISKLEVELCONFIRM) VALUES (7, 'Jan', 'Nowak', 3, 12, 'ai0,ai1,', 1, 3)",
            "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, IDGRUPYUPRAWNIEN, IDGRUPY, PRAWADOSTEPU) "
            "VALUES (8, 'Ewa', 'Kos', NULL, NULL, '*')",
            "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, IDGRUPYUPRAWNIEN, IDGRUPY, PRAWADOSTEPU) "
            "VALUES (9, 'Olga', 'Lis', 3, 5, NULL)",
            "INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (10, 'Adam', 'Wrona')",
            // Sessions of 7: a closed one, an older and a newer open one.
            "INSERT INTO SESJE (ID, IDOPERATORA, POCZATEK, KONIEC, AKTYWNA) VALUES (100, 7, '2024-01-01', "
            "'2024-01-02', '2024-01-02')",
            "INSERT INTO SESJE (ID, IDOPERATORA, POCZATEK, AKTYWNA) VALUES (101, 7, '2024-02-01', '2024-02-01 10:00')",
            "INSERT INTO SESJE (ID, IDOPERATORA, POCZATEK, AKTYWNA) VALUES (102, 7, '2024-02-01', '2024-02-01 12:00')",
            // Subordinates of 7: 10 and 9 exist, 99 has no operator row.
            "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 10)",
            "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 99)",
            "INSERT INTO OPERATORZYPODWLADNI (IDOPERATORA, IDPODWLADNEGO) VALUES (7, 9)",
            // User groups: 40 live, 41 left (GU deleted), 42 deleted from the dictionary.
            "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (40, 'Serwis')",
            "INSERT INTO SLOWNIK (ID, NAZWA) VALUES (41, 'Zarzad')",
            "INSERT INTO SLOWNIK (ID, NAZWA, USUNIETY) VALUES (42, 'Stara', 1)",
            "INSERT INTO GRUPYUZYTKOWNIKOW (IDNAZWY, IDUZYTKOWNIKA) VALUES (40, 7)",
            "INSERT INTO GRUPYUZYTKOWNIKOW (IDNAZWY, IDUZYTKOWNIKA, USUNIETY) VALUES (41, 7, 1)",
            "INSERT INTO GRUPYUZYTKOWNIKOW (IDNAZWY, IDUZYTKOWNIKA) VALUES (42, 7)",
            // User-defined rights: 500 to operator 7, 501 to group 40.
            "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDOPERATORA) VALUES (500, 7)",
            "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDGRUPY) VALUES (501, 40)",
            // Parameters: the operator's row wins over the global one.
            "INSERT INTO PARAMETRY (NAME, WARTINTEGER, IDOPERATORA) VALUES ('C_KNF_AI_DATA_TEKST_MAX', 800, -1)",
            "INSERT INTO PARAMETRY (NAME, WARTINTEGER, IDOPERATORA) VALUES ('C_KNF_AI_DATA_TEKST_MAX', 1200, 7)",
            "INSERT INTO PARAMETRY (NAME, WARTINTEGER, IDOPERATORA) VALUES ('C_KNF_AI_DATA_SHOWSQL', 1, 7)",
            "INSERT INTO PARAMETRY (NAME, WARTSTRING, IDOPERATORA) VALUES ('C_KNF_AI_WORKDIR', '/srv/ai/7', 7)",
            // A parent parameter with only the "_" row for everybody.
            "INSERT INTO PARAMETRY (NAME, WARTINTEGER, IDOPERATORA) VALUES ('_C_KNF_AI_ZGODA_SESJA', 5, -1)",
            // A long text with the alias in both cases and the operator's ids.
            "INSERT INTO PARAMETRY (NAME, WARTBLOBSTRING, IDOPERATORA) VALUES ('C_KNF_KONTRAH_SQL', "
            "'$tab$.IDOPERATORA = :IDOPERATORA OR $TAB$.IDGRUPY = :idGrupyUprawnien', 7)",
            // A null value falls back to the default.
            "INSERT INTO PARAMETRY (NAME, WARTSTRING, IDOPERATORA) VALUES ('C_KNF_SERWIS_TUV_LBL', NULL, 7)",
            // A row of another operator is not seen.
            "INSERT INTO PARAMETRY (NAME, WARTINTEGER, IDOPERATORA) VALUES ('C_KNF_KONTRAH_FORMA_PREZENTACJI', 2, 8)",
        };
        for (const char* sql : seed) ExecSql(*db_, sql);
    }
};

TEST_F(OperatorContextDb, LoadsTheOperatorFromTheThreadsConnection) {
    auto context = UtworzKontekstOperatora(7);
    EXPECT_EQ(context->OperatorId(), 7);
    EXPECT_EQ(context->SessionId(), 102);  // the open session with the latest sign of life
    EXPECT_TRUE(context->HasSession());
    EXPECT_EQ(context->PermissionGroupId(), 3);
    EXPECT_EQ(context->GroupId(), 12);
    EXPECT_EQ(context->AIMaxRiskLevelAuto(), 1);
    EXPECT_EQ(context->AIMaxRiskLevelConfirm(), 3);
    EXPECT_EQ(Items(context->Rights()), (std::vector<std::string>{"ai0", "ai1", "k1", "k2", "q1"}));
    EXPECT_EQ(Items(context->Subordinates()), (std::vector<std::string>{"9", "10"}));
    EXPECT_EQ(Items(context->UserGroups()), (std::vector<std::string>{"40"}));

    // Rights from the operator and from the group.
    EXPECT_TRUE(context->HasAccess("ai1"));
    EXPECT_TRUE(context->HasAccess("q1"));
    EXPECT_FALSE(context->HasAccess("q2"));
    EXPECT_FALSE(context->HasAccess("*"));
}

TEST_F(OperatorContextDb, ContextParametersPreferTheOperatorsRow) {
    auto context = UtworzKontekstOperatora(7);
    struct Case {
        const char* name;
        Variant expected;
    };
    const Case cases[] = {
        {"C_KNF_AI_DATA_TEKST_MAX", Variant(int32_t{1200})},  // operator row over global row
        {"c_knf_ai_data_showsql", Variant(true)},             // name ignores case; Boolean kind
        {"C_KNF_AI_WORKDIR", Variant("/srv/ai/7")},
        {"C_KNF_AI_ZGODA_SESJA", Variant(int32_t{5})},             // only the "_" row for everybody
        {"C_KNF_SERWIS_TUV_LBL", Variant("TUV")},                  // a null value: the default
        {"C_KNF_KONTRAH_FORMA_PREZENTACJI", Variant(int32_t{0})},  // another operator's row is not seen
        {"C_KNF_AI_CHAT_AIKONF", Variant(int32_t{-1})},
        {"C_KNF_SERWIS_DATAWAZNOSCI_LBL", Variant(std::string("Data ważności"_w))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Variant value = context->GetParam(c.name);
        EXPECT_EQ(value.VarType(), c.expected.VarType());
        EXPECT_TRUE(VarEquals(value, c.expected)) << VarToStr(value);
    }
    EXPECT_EQ(context->ParamSQL("C_KNF_KONTRAH_SQL", "KH"), " (KH.IDOPERATORA = 7 OR KH.IDGRUPY = 3) ");
    EXPECT_EQ(context->ParamSQL("C_KNF_KONTRAH_SQL", ""), " ($tab$.IDOPERATORA = 7 OR $TAB$.IDGRUPY = 3) ");
    EXPECT_EQ(context->ParamSQL("C_KNF_TOWARY_DOSTEP_DO_MAGAZYNOW", "T"), "");

    // The global row for an operator without a row of its own.
    EXPECT_TRUE(VarEquals(UtworzKontekstOperatora(9)->GetParam("C_KNF_AI_DATA_TEKST_MAX"), Variant(int32_t{800})));
}

TEST_F(OperatorContextDb, OperatorWithoutGroupOrWithGroupOnly) {
    auto star = UtworzKontekstOperatora(8);
    EXPECT_EQ(star->PermissionGroupId(), 0);
    EXPECT_EQ(star->GroupId(), 0);
    EXPECT_FALSE(star->HasSession());
    EXPECT_TRUE(star->HasAccess("x23"));
    EXPECT_TRUE(star->HasAccess("*"));
    EXPECT_TRUE(VarEquals(star->GetParam("C_KNF_KONTRAH_FORMA_PREZENTACJI"), Variant(int32_t{2})));

    auto group_only = UtworzKontekstOperatora(9);  // PRAWADOSTEPU null: the group's rights alone
    EXPECT_EQ(Items(group_only->Rights()), (std::vector<std::string>{"k1", "k2", "q1"}));
    EXPECT_TRUE(group_only->HasAccess("k1"));
    EXPECT_FALSE(group_only->HasAccess("ai0"));
}

TEST_F(OperatorContextDb, MissingOperatorLoadsEmptyWithGlobalParameters) {
    auto context = UtworzKontekstOperatora(4711);
    EXPECT_EQ(context->OperatorId(), 4711);
    EXPECT_EQ(context->PermissionGroupId(), 0);
    EXPECT_EQ(context->GroupId(), 0);
    EXPECT_EQ(context->Rights().Count(), 0);
    EXPECT_FALSE(context->HasAccess("k1"));
    EXPECT_TRUE(VarEquals(context->GetParam("C_KNF_AI_DATA_TEKST_MAX"), Variant(int32_t{800})));
    EXPECT_TRUE(VarEquals(context->GetParam("C_KNF_AI_ZGODA_SESJA"), Variant(int32_t{5})));
}

TEST_F(OperatorContextDb, UserDefinedRights) {
    struct Case {
        int operator_id;
        int right_id;
        bool granted;
    };
    const Case cases[] = {
        {7, 500, true},                   // held directly
        {7, 501, true},                   // through user group 40
        {7, 502, false},                  // not held
        {9, 500, false},  {0, -1, true},  // no right required comes first
        {0, 0, false},                    // no operator
        {-3, 500, false}, {7, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.operator_id) + "/" + std::to_string(c.right_id));
        EXPECT_EQ(OperatorMaUprawnienie(c.operator_id, c.right_id), c.granted);
    }
}

TEST_F(OperatorContextDb, AnotherThreadFindsNoConnection) {
    // This thread registered the database; a new thread has nothing registered.
    ASSERT_EQ(IBThreadDB_Get(), db_);
    auto other = std::async(std::launch::async, [] {
        std::string error;
        try {
            UtworzKontekstOperatora(7);
        } catch (const Exception& e) {
            error = e.Message();
        }
        return std::make_tuple(IBThreadDB_Get() == nullptr, error, OperatorMaUprawnienie(7, 500));
    });
    auto [no_database, error, granted] = other.get();
    EXPECT_TRUE(no_database);
    EXPECT_EQ(error, "IBGetTransaction: aDatabase = nil.");
    EXPECT_FALSE(granted);  // refused, not raised
    EXPECT_TRUE(OperatorMaUprawnienie(7, 500));
}

TEST(OperatorContext, DatabaseErrorsRefuseTheRightAndReachTheContextCaller) {
    TempDatabase file("operator-fail");
    auto database = file.Connect();
    ExecSql(*database, "INSERT INTO OPERATOR (ID, IMIE) VALUES (7, 'Jan')");
    ExecSql(*database, "CREATE EXCEPTION E_TEST_FAIL 'awaria'");
    ExecSql(*database,
            "ALTER PROCEDURE SP_OPERATORMAUPRAWUZYTKOWNIKA (AIDOPERATORA INTEGER, AIDUPRAWNIENIA INTEGER) "
            "RETURNS (ORESULT INTEGER) AS BEGIN EXCEPTION E_TEST_FAIL; END");
    ExecSql(*database,
            "ALTER PROCEDURE SP_SELOPERATORZYPODWLADNI (AIDOPERATORA INTEGER, ATRYB INTEGER) "
            "RETURNS (OIDPODWLADNEGO INTEGER) AS BEGIN EXCEPTION E_TEST_FAIL; END");
    IBThreadDB_Register(database.get());
    EXPECT_FALSE(OperatorMaUprawnienie(7, 500));  // refused, not raised
    EXPECT_THROW(UtworzKontekstOperatora(7), Exception);
    // The failed load left no transaction open: the connection goes on working.
    auto tr = IBGetTransaction(database.get(), true, true);
    EXPECT_EQ(db::ScalarInt64(*database, *tr, "SELECT COUNT(*) FROM OPERATOR"), 1);
    tr->Commit();
    IBThreadDB_Unregister();
}

TEST(OperatorContext, EmptyContextNeedsNoDatabase) {
    ASSERT_EQ(IBThreadDB_Get(), nullptr);
    for (int id : {0, -1}) {
        SCOPED_TRACE(id);
        auto context = UtworzKontekstOperatora(id);
        EXPECT_EQ(context->OperatorId(), id);
        EXPECT_FALSE(context->HasSession());
        EXPECT_EQ(context->PermissionGroupId(), 0);
        EXPECT_EQ(context->Rights().Count(), 0);
        EXPECT_EQ(context->Subordinates().Count(), 0);
        EXPECT_EQ(context->UserGroups().Count(), 0);
        EXPECT_FALSE(context->HasAccess(""));
        EXPECT_TRUE(VarEquals(context->GetParam("C_KNF_AI_DATA_TEKST_MAX"), Variant(int32_t{500})));
        EXPECT_EQ(context->GetParam("C_KNF_AI_DATA_SHOWSQL").VarType(), varBoolean);
        EXPECT_FALSE(context->GetParam("C_KNF_AI_DATA_SHOWSQL").AsBoolean());
        EXPECT_EQ(context->GetParam("C_KNF_PROJEKTY_ETAP_KOLUMNA").AsString(), "IES1.NAZWA");
    }
    EXPECT_THROW(UtworzKontekstOperatora(1), Exception);  // "IBGetTransaction: aDatabase = nil."
    try {
        UtworzKontekstOperatora(0)->GetParam("C_KNF_NIEZNANY");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Parametr \"C_KNF_NIEZNANY\" nie jest zdefiniowany w C_KONTEKST_PARAMETRY (KontekstOperatoraU).");
    }
    EXPECT_THROW(UtworzKontekstOperatora(0)->ParamSQL("C_KNF_NIEZNANY", "K"), Exception);
}

TEST(OperatorContext, ParameterTableAgreesWithTheParameterDefinitions) {
    auto rows = C_KONTEKST_PARAMETRY();
    ASSERT_EQ(rows.size(), 32u);
    const uint8_t kind_of_type[] = {3, 0, 2, 1, 4};  // TYPE 0..4: Boolean, integer, float, text, long text
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        bool found = false;
        for (std::string_view definition : ParametryDefinitions()) {
            TStringList items;
            items.SetCommaText(definition);
            if (items.Values("NAME") != row.name) continue;
            found = true;
            EXPECT_EQ(row.default_text, items.Values("DEFAULT"));
            EXPECT_EQ(row.parent, items.Values("PARENT") == "1");
            EXPECT_EQ(row.kind, kind_of_type[StrToInt(items.Values("TYPE"))]);
        }
        EXPECT_TRUE(found);
    }
    // The dictionary-type captions: 69 lines and 50 user lines.
    TStringList lines;
    lines.SetText(rows[28].default_text);
    EXPECT_EQ(lines.Count(), 69);
    lines.SetText(rows[29].default_text);
    EXPECT_EQ(lines.Count(), 50);
    EXPECT_EQ(lines[49], std::string("Typ słownikowy 50"_w));
}

TEST(OperatorContext, DefaultConversionByKind) {
    struct Case {
        uint8_t kind;
        const char* text;
        Variant expected;
    };
    const Case cases[] = {
        {0, "500", Variant(int32_t{500})},
        {0, "x", Variant(int32_t{0})},
        {0, "", Variant(int32_t{0})},
        {2, "1.5", Variant(1.5)},
        {2, "1,5", Variant(1.5)},
        {2, "abc", Variant(int32_t{0})},
        {3, "1", Variant(true)},
        {3, "tak", Variant(true)},
        {3, "True", Variant(true)},
        {3, "0", Variant(false)},
        {3, "nie", Variant(false)},
        {1, "Typ", Variant("Typ")},
        {4, "", Variant("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ":" + c.text);
        Variant value = ConvertKontParamDefault(c.kind, c.text);
        EXPECT_EQ(value.VarType(), c.expected.VarType());
        EXPECT_TRUE(VarEquals(value, c.expected));
    }
}

}  // namespace
}  // namespace orvix
