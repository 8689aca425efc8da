#include <gtest/gtest.h>

#include <functional>

#include "ai/data/SQLPrivileges.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/TestViews.h"

namespace orvix {
namespace {

using testing::TestContext;

TEST(SQLPrivilegesWhere, ConditionTexts) {
    struct Case {
        const char* name;
        int table;
        int mode;
        const char* alias;
        TestContext context;
        std::string where;
    };
    const Case kCases[] = {
        {"contractor, no lists", 25, 0, "KH", TestContext(7), "(KH.IDMANAGERA = 7 OR KH.IDMANAGERA <= 0)"},
        {"contractor, one subordinate", 25, 0, "KH", TestContext(7, {"k27"}, {"8"}),
         "(KH.IDMANAGERA = 7 OR ( KH.IDMANAGERA = 8\r\n ) or  KH.IDMANAGERA <= 0)"},
        {"contractor, two subordinates and a group", 25, 0, "KH", TestContext(7, {"k27"}, {"8", "9"}, {"40"}),
         "(KH.IDMANAGERA = 7 OR ( KH.IDGRUPAMANAGEROW = 40\r\n ) or  ( KH.IDMANAGERA in ( 8,9 )) or  "
         "KH.IDMANAGERA <= 0)"},
        {"contractor, subordinates without k27", 25, 0, "KH", TestContext(7, {}, {"8"}),
         "(KH.IDMANAGERA = 7 OR KH.IDMANAGERA <= 0)"},
        {"contractor, all with a configured condition", 25, 0, "KX",
         TestContext(7, {"k2"}, {}, {}, {{"C_KNF_KONTRAH_SQL", " $TAB$.USUNIETY = 0 "}}), "(KX.USUNIETY = 0)"},
        {"contractor, configured condition and own rule", 25, 0, "KX",
         TestContext(7, {}, {}, {}, {{"C_KNF_KONTRAH_SQL", "$TAB$.IDMANAGERA <> :IDOPERATORA"}}),
         "(KX.IDMANAGERA <> 7) AND (KX.IDMANAGERA = 7 OR KX.IDMANAGERA <= 0)"},
        {"contractor, all", 25, 0, "KH", TestContext(7, {"k2"}), "1=1"},
        {"contacts with k6", 24, 0, "X", TestContext(7, {"k6"}), ""},
        {"contacts", 24, 0, "X", TestContext(7), "(KH.IDMANAGERA = 7 OR KH.IDMANAGERA <= 0)"},
        {"goods", 42, 0, "T", TestContext(7), "1=1"},
        {"stock, all warehouses", 136, 0, "SM", TestContext(7), "1=1"},
        {"stock, listed warehouses", 136, 0, "SM",
         TestContext(7, {}, {}, {}, {{"C_KNF_TOWARY_DOSTEP_DO_MAGAZYNOW", " 1, 2 "}}), "SM.IDMAGAZYNU IN (1, 2)"},
        {"stock, a list that is no list of numbers", 136, 0, "SM",
         TestContext(7, {}, {}, {}, {{"C_KNF_TOWARY_DOSTEP_DO_MAGAZYNOW", "1) OR (1=1"}}), "(1 = 0)"},
        {"invoices in the register keep to sales even with f1", 4, 0, "FH", TestContext(7, {"f1"}),
         "1=1 AND FH.IDTYPU = 2"},
        {"invoices with purchases", 4, 2, "FH", TestContext(7, {"f1", "f59"}), "1=1"},
        {"invoices, own only", 4, 0, "FH", TestContext(7),
         "( FH.IDOPERATORA = 7 OR FH.IDMANAGERA = 7 ) AND FH.IDTYPU = 2"},
        {"invoices, every extension", 4, 0, "FH",
         TestContext(7, {"f30", "f31", "f32", "f33", "f34", "f35", "f36", "f37", "f59"}, {"8"}, {"40", "41"}),
         "( FH.IDOPERATORA = 7 OR FH.IDMANAGERA = 7 OR FH.IDOPERATORA = 8\r\n   OR FH.IDMANAGERA = 8\r\n   OR "
         "K.IDMANAGERA = 7 OR K.IDGRUPAMANAGEROW IN (40,41)   OR KO.IDMANAGERA = 7 OR KO.IDGRUPAMANAGEROW IN "
         "(40,41)   OR I.IDMANAGERA = 7 OR IE.IDMANAGERA = 7 OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP IEO WHERE "
         "IEO.IDETAPU = FH.IDETAPU AND (IEO.IDOPERATORA = 7 OR IEO.IDGRUPY IN (40,41)  )) )"},
        {"invoices on the card, sales and purchases", 4, 1, "FH", TestContext(7, {"f21", "f14", "f16"}),
         "1=1 AND FH.IDTYPU IN (2, 1)"},
        {"invoices on the card, purchases", 4, 1, "FH", TestContext(7, {"f21", "f16"}), "1=1 AND FH.IDTYPU = 1"},
        {"invoices on the card, no kind", 4, 1, "FH", TestContext(7, {"f21"}), "1=1 AND 1=0"},
        {"invoices with listed warehouses", 4, 0, "FH",
         TestContext(7, {"f1", "f59"}, {}, {}, {{"C_KNF_FAKTURY_DOSTEP_DO_MAGAZYNOW", "3"}}),
         "1=1 AND FH.IDMAGAZYNU IN (3)"},
        {"invoices with a warehouse list carrying SQL", 4, 0, "FH",
         TestContext(7, {"f1", "f59"}, {}, {}, {{"C_KNF_FAKTURY_DOSTEP_DO_MAGAZYNOW", "3) OR (1=1"}}),
         "1=1 AND (1 = 0)"},
        {"invoice items use the header", 3, 0, "FD", TestContext(7, {"f1"}), "1=1 AND FH.IDTYPU = 2"},
        {"payments on the card have no kind", 5, 1, "FW", TestContext(7, {"f21"}), "1=1"},
        {"payments, own", 5, 0, "FW", TestContext(7),
         "( FH.IDOPERATORA = 7 OR FH.IDMANAGERA = 7 OR FW.IDOPERATORA = 7 ) AND FW.IDTYPU = 2"},
        {"projects, all", 21, 0, "I", TestContext(7, {"p2"}), "1=1"},
        {"projects, own", 21, 0, "I", TestContext(7),
         "((I.IDMANAGERA = 7) OR (((I.IDMANAGERA IS NULL) OR (I.IDMANAGERA <= 0)) AND (I.IDOPERATORA = 7)) )"},
        {"stages", 22, 0, "E", TestContext(7, {}, {}, {"40"}),
         "(E.IDMANAGERA = 7 OR I.IDMANAGERA = 7 OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP IEO WHERE IEO.IDETAPU = "
         "E.ID AND (IEO.IDOPERATORA = 7 OR IEO.IDGRUPY = 40\r\n  )))"},
        {"correspondence, all on the project card", 27, 2, "KD", TestContext(7, {"l17"}), "1=1"},
        {"correspondence, register right on the project card", 27, 2, "KD", TestContext(7, {"l2"}),
         "(KOR.IDOPERATORA = 7 OR KD.IDADRESATFIRMA = 7)"},
        {"tasks, all", 46, 0, "Z", TestContext(7, {"d2"}),
         "(Z.PRYWATNE = 0 OR Z.IDZLECENIOBIORCY = 7 OR Z.IDZLECENIODAWCY = 7)"},
        {"tasks, subordinates right without subordinates", 46, 0, "Z", TestContext(7, {"d24"}),
         "(Z.PRYWATNE = 0 OR Z.IDZLECENIOBIORCY = 7 OR Z.IDZLECENIODAWCY = 7) AND (Z.IDZLECENIODAWCY = 7 OR EXISTS "
         "(SELECT 0 FROM ZADANIAOP ZOP1 WHERE ZOP1.IDOPERATORA = 7 AND ZOP1.IDZADANIA = Z.ID) OR EXISTS (SELECT 0 "
         "FROM ZADANIAOP ZOP2 JOIN GRUPYUZYTKOWNIKOW GU ON GU.IDNAZWY = ZOP2.IDGRUPY AND GU.IDUZYTKOWNIKA = 7 AND "
         "GU.USUNIETY = 0 WHERE ZOP2.IDZADANIA = Z.ID) OR Z.IDZLECENIOBIORCY = 7)"},
        {"orders, own", 52, 0, "ZH", TestContext(7),
         "(ZH.IDOPERATORA = 7 OR EXISTS (SELECT 1 FROM UPRAWNIENI UPZ WHERE UPZ.IDOBIEKTU = ZH.ID AND UPZ.IDTABELI = "
         "52 AND (UPZ.IDOPERATORA = 7 )))"},
        {"order items, groups", 51, 0, "ZD", TestContext(7, {}, {}, {"40", "41"}),
         "(ZH.IDOPERATORA = 7 OR ZH.IDGRUPAMANAGEROW IN (40,41) OR EXISTS (SELECT 1 FROM UPRAWNIENI UPZ WHERE "
         "UPZ.IDOBIEKTU = ZH.ID AND UPZ.IDTABELI = 52 AND (UPZ.IDOPERATORA = 7 OR UPZ.IDGRUPY IN (40,41) )))"},
        {"reservation items, everything", 78, 0, "X", TestContext(7, {"zas15", "zas13"}), "1=1"},
        {"reservation items, all reservations", 78, 0, "X", TestContext(7, {"zas15"}),
         "(Z.IDPOWIAZANY = 7 OR Z.IDPOWIAZANY <= 0)"},
        {"reservation items, all resources", 78, 1, "X", TestContext(7, {"zas13", "zas15"}),
         "(ZR.IDOPERATORA = 7 OR ZR.IDOPERATORA <= 0)"},
        {"reservation items, own", 78, 0, "X", TestContext(7),
         "((ZR.IDOPERATORA = 7 OR ZR.IDOPERATORA <= 0) AND (Z.IDPOWIAZANY = 7 OR Z.IDPOWIAZANY <= 0))"},
        {"plans", 110, 0, "P", TestContext(7),
         "(P.IDOPERATORA = 7 OR EXISTS (SELECT 0 FROM GRUPYUZYTKOWNIKOW PLGU WHERE PLGU.IDUZYTKOWNIKA = 7 AND "
         "PLGU.IDNAZWY = P.IDGRUPY AND PLGU.USUNIETY = 0))"},
        {"work, all", 118, 0, "W", TestContext(7, {"zp2"}),
         "(Z.PRYWATNE = 0 OR Z.IDZLECENIOBIORCY = 7 OR Z.IDZLECENIODAWCY = 7)"},
        {"e-invoices, all documents and sales", 127, 0, "KS", TestContext(7, {"ks3", "ks4"}),
         "1=1 AND KS.IDTYPU IN (2) AND KS.UKRYTY = 0"},
        {"e-invoices, nothing", 127, 0, "KS", TestContext(7), "(KS.IDOPERATORA = 7) AND 1=0 AND KS.UKRYTY = 0"},
        {"e-invoices, every right", 127, 0, "KS", TestContext(7, {"ks3", "ks4", "ks5", "ks6", "ks7"}), "1=1"},
        {"e-invoices, managers", 127, 0, "KS", TestContext(7, {"ks8", "ks11", "ks5", "ks6", "ks4", "ks7"}),
         "(KS.IDOPERATORA = 7 OR KH.IDMANAGERA = 7 OR KO.IDMANAGERA = 7 OR KP.IDMANAGERA = 7 OR FH.IDMANAGERA = 7)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.where, SQLPrivileges::Where(c.table, c.context, c.alias, c.mode));
    }
}

TEST(SQLPrivilegesWhere, TablesWithoutARuleRaise) {
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    TestContext context(7, {"*"});
    const Case kCases[] = {
        {[&] { SQLPrivileges::Where(99, context, "X", 0); },
         AnsiString("SQLPrivileges.Where: brak zdefiniowanej reguły uprawnień dla tabeli o Id=99."_w)},
        {[&] { SQLPrivileges::Where(3, context, "X", 1); },
         "SQLPrivileges.Where: pozycje faktur w kontekscie kartoteki kontrahenta nie maja zweryfikowanej reguly."},
        {[&] { SQLPrivileges::WhereJoins(61, context, "X", 0, ""); },
         AnsiString("SQLPrivileges.Where: brak zdefiniowanej reguły uprawnień dla tabeli o Id=61."_w)},
        {[&] { SQLPrivileges::MaUprawnienieDoObszaru(24, context, 0); },
         "SQLPrivileges.MaUprawnienieDoObszaru: regula dla tabeli o Id=24 jest sprawdzona tylko dla kartoteki "
         "kontrahenta."},
        {[&] { SQLPrivileges::MaUprawnienieDoObszaru(63, context, 1); },
         "SQLPrivileges.MaUprawnienieDoObszaru: przeglady w kartotece kontrahenta ida za instalacja (T_INSTALACJE) "
         "albo urzadzeniem (T_URZADZENIA)."},
        {[&] { SQLPrivileges::MaUprawnienieDoObszaru(3, context, 0); },
         "SQLPrivileges.MaUprawnienieDoObszaru: brak zdefiniowanej reguly dostepu dla tabeli o Id=3."},
    };
    for (const auto& c : kCases) {
        try {
            c.call();
            ADD_FAILURE() << "no exception: " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(c.text, e.Message());
        }
    }
}

TEST(SQLPrivilegesWhere, AreaRights) {
    TestContext none(7), card(7, {"f16", "z33"});
    EXPECT_TRUE(SQLPrivileges::MaUprawnienieDoObszaru(27, none, 0));
    EXPECT_TRUE(SQLPrivileges::MaUprawnienieDoObszaru(46, none, 2));
    EXPECT_TRUE(SQLPrivileges::MaUprawnienieDoObszaru(24, none, 1));
    EXPECT_FALSE(SQLPrivileges::MaUprawnienieDoObszaru(4, none, 1));
    EXPECT_TRUE(SQLPrivileges::MaUprawnienieDoObszaru(4, card, 1));
    EXPECT_FALSE(SQLPrivileges::MaUprawnienieDoObszaru(4, card, 0));
    EXPECT_TRUE(SQLPrivileges::MaUprawnienieDoObszaru(52, card, 2));
}

TEST(SQLPrivilegesWhereJoins, OnlyTheJoinsTheConditionNames) {
    struct Case {
        const char* name;
        int table;
        const char* alias;
        const char* existing;
        TestContext context;
        std::string joins;
    };
    const Case kCases[] = {
        {"project manager needs the stage before the project", 4, "FH", "", TestContext(7, {"f35"}),
         " LEFT JOIN INWESTYCJAETAP IE ON IE.ID = FH.IDETAPU LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA "},
        {"existing header is left out", 27, "KD", "KOR", TestContext(7, {"l11"}),
         " LEFT JOIN KONTRAHENT KH ON KH.ID = KD.IDKONTRAHENTA LEFT JOIN KONTRAHENT KP ON KP.ID = "
         "KOR.IDKONTRAHENTAPOWIAZANEGO "},
        {"items get their header", 3, "FD", " k , x", TestContext(7, {"f31"}),
         " JOIN FAKHEAD FH ON FH.ID = FD.IDHEAD "},
        {"a suffix alias is not the alias", 52, "ZKO", "", TestContext(7), ""},
        {"K. inside KH. does not mark K", 25, "KH", "", TestContext(7), ""},
        {"goods need nothing", 42, "T", "", TestContext(7), ""},
        {"tasks with linked right", 46, "Z", "", TestContext(7, {"d15"}),
         " LEFT JOIN KONTRAHENT KH ON KH.ID = Z.IDKONTRAHENTA LEFT JOIN INWESTYCJAETAP IE ON IE.ID = Z.IDETAPU LEFT "
         "JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA "},
        {"reservation items", 78, "X", "", TestContext(7),
         " JOIN ZASOBYREZERWACJE ZR ON ZR.ID = X.IDREZERWACJI JOIN ZASOBY Z ON Z.ID = X.IDZASOBU "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.joins, SQLPrivileges::WhereJoins(c.table, c.context, c.alias, 0, c.existing));
    }
}

// Each rule on the seeded rows, for each seeded operator: A (101, subordinate B, two groups),
// B (102), C (103) and the administrator (104, every right).
class SQLPrivilegesRows : public testing::SeededSuite {};

TEST_F(SQLPrivilegesRows, EachOperatorSeesItsRows) {
    struct Case {
        int table;
        int mode;
        const char* from;
        std::vector<int> a, b, c, admin;
    };
    const Case kCases[] = {
        {25, 0, "KONTRAHENT", {1, 2, 3, 4}, {2, 4}, {3, 4, 5}, {1, 2, 3, 4, 5}},
        {4, 0, "FAKHEAD", {10, 11, 12, 13}, {11}, {13}, {10, 11, 12, 13}},
        {4, 1, "FAKHEAD", {}, {}, {}, {10, 11, 12, 13}},
        {3, 0, "FAKDETAIL", {20, 21, 22}, {21}, {22}, {20, 21, 22}},
        {5, 0, "FAKWPLATY", {40, 41}, {41}, {}, {40, 41}},
        {21,
         0,
         "INWESTYCJA",
         {120, 122, 38601, 38603},
         {121, 38602},
         {122, 38603, 38604},
         {120, 121, 122, 38601, 38602, 38603, 38604, 38605, 38606}},
        {22,
         0,
         "INWESTYCJAETAP",
         {130, 131, 38702, 38703},
         {131, 38701, 38703},
         {130, 38702},
         {130, 131, 38701, 38702, 38703}},
        {24, 0, "KONTAKTY", {140, 141}, {}, {141, 142}, {140, 141, 142}},
        {27,
         0,
         "KORESPONDENCJADZIENNIK",
         {155, 156, 38111, 38112, 38113, 38114},
         {156, 38111, 38112, 38113},
         {155, 156, 157, 38112},
         {155, 156, 157, 38111, 38112, 38113, 38114, 38115}},
        {42, 0, "TOWARY", {123, 124}, {123, 124}, {123, 124}, {123, 124}},
        {46,
         0,
         "ZADANIA",
         {51, 52, 53, 38301, 38302, 38304, 38305, 38306},
         {50, 38301},
         {52, 53, 38301, 38303, 38306},
         {51, 52, 38301, 38302, 38303, 38304, 38305, 38306}},
        {46,
         2,
         "ZADANIA",
         {51, 52, 53, 38302, 38304, 38305, 38306},
         {50, 38301},
         {52, 53, 38301, 38303, 38306},
         {51, 52, 38301, 38302, 38303, 38304, 38305, 38306}},
        {51, 0, "ZAMDETAIL", {65}, {}, {66}, {65, 66}},
        {52, 0, "ZAMHEAD", {60, 61}, {62}, {61, 62, 63}, {60, 61, 62, 63}},
        {57,
         0,
         "ZASOBY",
         {70, 71, 72, 38901, 38903},
         {71, 72, 38901, 38903},
         {72, 38901, 38902},
         {70, 71, 72, 38901, 38902, 38903}},
        {58,
         0,
         "ZASOBYREZERWACJE",
         {80, 38911, 38912, 38914, 38915, 38916},
         {38911, 38912},
         {81, 38913},
         {80, 81, 38911, 38912, 38913, 38914, 38915, 38916}},
        {78,
         0,
         "ZASOBYREZERWACJEDETAIL",
         {85, 38921, 38922, 38924, 38925, 38926, 38927},
         {38921, 38922, 38927},
         {86, 38923},
         {85, 86, 38921, 38922, 38923, 38924, 38925, 38926, 38927}},
        {110, 0, "PLANY", {90, 91, 92}, {91}, {92}, {90, 91, 92}},
        {118, 0, "ZADANIAPRACE", {95, 97, 38403}, {96, 97}, {38401, 38402}, {95, 97, 38401, 38402, 38403}},
        {127, 0, "KSEF", {100, 103}, {}, {}, {100, 101, 102, 103}},
        {136, 0, "STANYMAG", {110, 111}, {110, 111}, {110, 111}, {110, 111}},
    };
    auto a = Operator(101), b = Operator(102), c = Operator(103), admin = Operator(104);
    ASSERT_EQ(1, a->Subordinates().Count());
    ASSERT_EQ(2, a->UserGroups().Count());
    for (const auto& k : kCases) {
        for (auto [context, expected] : {std::pair{a, &k.a}, {b, &k.b}, {c, &k.c}, {admin, &k.admin}}) {
            SCOPED_TRACE("table " + std::to_string(k.table) + " mode " + std::to_string(k.mode) + " operator " +
                         std::to_string(context->OperatorId()));
            AnsiString where = SQLPrivileges::Where(k.table, *context, "X", k.mode);
            std::string sql = "SELECT X.ID FROM " + std::string(k.from) + " X" +
                              SQLPrivileges::WhereJoins(k.table, *context, "X", k.mode, "") + " WHERE " +
                              (where.empty() ? std::string("1=1") : where) + " ORDER BY X.ID";
            EXPECT_EQ(*expected, Ids(sql)) << sql;
        }
    }
}

}  // namespace
}  // namespace orvix
