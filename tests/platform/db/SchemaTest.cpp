// The CRM test schema: every object the service core names exists with the types it is used with,
// the statements the service runs against it prepare and run as written, the procedures do their
// small jobs and record their calls, and the reader login can do exactly what it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/StoredProc.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;
using orvix::testing::EventRecorder;
using orvix::testing::ExecSql;
using orvix::testing::ReadTestCalls;
using orvix::testing::Scalar;
using orvix::testing::ServerDatabaseTest;
using namespace std::chrono_literals;

namespace {

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A column, parameter or argument as the system tables describe it.
struct FieldType {
    int type = 0;  // RDB$FIELD_TYPE
    int scale = 0;
    int sub_type = 0;
    int length = 0;  // characters of a text
};

std::string Describe(const FieldType& f) {
    switch (f.type) {
        case 7:
        case 8:
        case 16: {
            const char* name = f.type == 7 ? "SMALLINT" : f.type == 8 ? "INTEGER" : "BIGINT";
            return f.scale == 0 ? name : std::string(name) + " scale " + std::to_string(f.scale);
        }
        case 10:
            return "FLOAT";
        case 11:
        case 27:
            return "DOUBLE PRECISION";
        case 12:
            return "DATE (dialect 3)";
        case 13:
            return "TIME";
        case 35:
            return "DATE (a timestamp)";
        case 14:
            return "CHAR(" + std::to_string(f.length) + ")";
        case 37:
            return "VARCHAR(" + std::to_string(f.length) + ")";
        case 261:
            return "BLOB SUB_TYPE " + std::to_string(f.sub_type);
        default:
            return "type " + std::to_string(f.type);
    }
}

// Whether a field is of one of the type words of tests/schema/crm_as_defined.txt.
bool IsOfType(const FieldType& f, const std::string& word) {
    const bool integral = f.type == 7 || f.type == 8 || f.type == 16;
    const bool text = f.type == 14 || f.type == 37 || f.type == 40;
    if (word == "integer") return integral && f.scale == 0;
    if (word == "float") return f.type == 10 || f.type == 11 || f.type == 27 || (integral && f.scale < 0);
    if (word == "datetime") return f.type == 35 || f.type == 12;
    if (word == "text") return text;
    if (word == "memo") return text || (f.type == 261 && f.sub_type == 1);
    if (word == "blob") return f.type == 261;
    return word == "any";
}

struct Declared {
    std::string name;  // "_" when the definition does not name it
    std::string type;
};

// "A integer, _ text" into its items.
std::vector<Declared> DeclaredList(const std::string& text) {
    std::vector<Declared> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        std::stringstream words(item);
        Declared d;
        words >> d.name >> d.type;
        if (!d.name.empty()) items.push_back(d);
    }
    return items;
}

}  // namespace

TEST_F(EmbeddedDatabaseTest, SchemaIsDialectOneWithWin1250) {
    EXPECT_EQ(Scalar(DB(), "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), 1);
    Transaction t(DB());
    t.StartTransaction();
    Statement q(DB(), t, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE");
    q.ExecQuery();
    EXPECT_EQ(Trimmed(q.Fields(0).AsString()), "WIN1250");
}

TEST_F(EmbeddedDatabaseTest, SchemaHasEveryNamedObject) {
    struct Case {
        const char* system_table;
        const char* name_column;
        std::vector<const char*> names;
    };
    const Case kCases[] = {
        {"RDB$RELATIONS",
         "RDB$RELATION_NAME",
         {"ZWZADANIA", "ZWHARMONOGRAMY", "ZWLOG", "PARAMETRY", "BLOKADY", "DOKUMENTY", "DOKUMENTOP", "ZALACZNIKI",
          "OPERATOR", "GRUPYUPRAWNIEN", "GRUPYUZYTKOWNIKOW", "SLOWNIK", "SESJE", "POCZTAKONF", "POCZTAHEAD",
          "OPERATORZYPODWLADNI", "WIADOMOSCHEAD", "WIADOMOSCBODY", "TEST_CALLS"}},
        {"RDB$PROCEDURES",
         "RDB$PROCEDURE_NAME",
         {"SP_INITCONNECTION", "EVENT", "SP_DODAJWIADOMOSC", "SP_ZWZADANIA_POSTEP", "SP_ZALOZBLOKADE",
          "SP_GETPOCZTAKONF", "SP_OPERATORMAUPRAWUZYTKOWNIKA", "SP_SELOPERATORZYPODWLADNI", "SP_INSERT_POCZTAHEAD"}},
        {"RDB$FUNCTIONS", "RDB$FUNCTION_NAME", {"FN_BLBSIZE"}},
        {"RDB$GENERATORS",
         "RDB$GENERATOR_NAME",
         {"BAZA_NR", "BAZA_TYP", "ZWLOG_ID", "AILOG_ID", "AICHATHEAD_ID", "AICHATDETAIL_ID", "AIMEM_ID", "ZWZADANIA_ID",
          "ZWHARMONOGRAMY_ID", "PARAMETRY_ID", "OPERATOR_ID", "DOKUMENTY_ID", "ZALACZNIKI_ID", "ETAP_ID",
          "GRUPYPROJEKGRKONTRAH", "IDIMPEKSP_ID", "SEJF_ID", "AIKB_ID", "KONTRAHENT_ID"}},
    };
    Transaction t(DB(), Transaction::ReadCommitted(true));
    t.StartTransaction();
    for (const auto& c : kCases) {
        Statement q(DB(), t,
                    std::string("SELECT COUNT(*) FROM ") + c.system_table + " WHERE " + c.name_column + " = :NAME");
        for (const char* name : c.names) {
            SCOPED_TRACE(name);
            q.ParamByName("NAME").SetString(name);
            q.ExecQuery();
            EXPECT_EQ(q.Fields(0).AsInteger(), 1);
            q.Close();
        }
    }
}

TEST_F(EmbeddedDatabaseTest, SchemaColumnTypesAreThoseTheServiceReads) {
    // RDB$FIELD_TYPE: 8 integer, 27 double, 35 timestamp (dialect-1 DATE), 37 varchar, 261 blob. The
    // interval is a date-time whose distance from 1899-12-30 is the interval.
    struct Case {
        const char* table;
        const char* column;
        int type;
    };
    const Case kCases[] = {
        {"ZWHARMONOGRAMY", "URUCHOMIENIE", 35},
        {"ZWHARMONOGRAMY", "INTERWAL", 35},
        {"ZWHARMONOGRAMY", "PRZERWAOD", 27},
        {"ZWHARMONOGRAMY", "PRZERWADO", 27},
        {"ZWHARMONOGRAMY", "DNITYGODNIA", 8},
        {"ZWZADANIA", "PARAMETRY", 261},
        {"ZWZADANIA", "OSTATNISTART", 35},
        {"ZWZADANIA", "TIMEOUT", 8},
        {"ZWLOG", "INFO", 37},
        {"ZWLOG", "INFOFUL", 261},
        {"ZWLOG", "DATA", 35},
        {"PARAMETRY", "WARTFLOAT", 27},
        {"PARAMETRY", "WARTSTRING", 37},
        {"PARAMETRY", "WARTBLOBSTRING", 261},
        {"DOKUMENTY", "PLIK", 261},
        {"ZALACZNIKI", "ZALACZNIK", 261},
        {"SESJE", "AKTYWNA", 35},
        {"POCZTAKONF", "AUTORESPONDER_OD", 35},
        {"OPERATOR", "PRAWADOSTEPU", 37},
        {"BLOKADY", "IDBLOKADY", 8},
    };
    Transaction t(DB(), Transaction::ReadCommitted(true));
    t.StartTransaction();
    Statement q(DB(), t,
                "SELECT F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T AND RF.RDB$FIELD_NAME = :C");
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        q.ParamByName("T").SetString(c.table);
        q.ParamByName("C").SetString(c.column);
        q.ExecQuery();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Fields(0).AsInteger(), c.type);
        q.Close();
    }
}

// The CRM's own statement of its column types and procedure signatures, checked in as
// tests/schema/crm_as_defined.txt: the test schema agrees with every line, so that SQL which runs
// here (the views' date arithmetic, positional procedure calls) runs on a CRM database too.
TEST_F(ServerDatabaseTest, SchemaAgreesWithTheCrmsOwnDefinition) {
    Transaction t(DB(), Transaction::ReadCommitted(true));
    t.StartTransaction();
    auto read = [&](const std::string& sql) {
        std::map<std::string, FieldType> fields;
        Statement q(DB(), t, sql);
        for (q.ExecQuery(); !q.Eof(); q.Next())
            fields[Trimmed(q.Fields(0).AsString())] = {q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                                                       q.Fields(3).AsInteger(), q.Fields(4).AsInteger()};
        return fields;
    };
    const std::string kType =
        "F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
        "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH, 0)";
    // TABLE.COLUMN; NAME:IN:n and NAME:OUT:PARAMETER for procedures; NAME:n for functions (0 the result).
    const auto columns =
        read("SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME), " + kType +
             " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE");
    const auto inputs = read(
        "SELECT TRIM(P.RDB$PROCEDURE_NAME) || ':' || P.RDB$PARAMETER_NUMBER || ':' || "
        "TRIM(P.RDB$PARAMETER_NAME), " +
        kType +
        " FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
        "P.RDB$FIELD_SOURCE WHERE P.RDB$PARAMETER_TYPE = 0");
    const auto outputs = read("SELECT TRIM(P.RDB$PROCEDURE_NAME) || ':' || TRIM(P.RDB$PARAMETER_NAME), " + kType +
                              " FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                              "P.RDB$FIELD_SOURCE WHERE P.RDB$PARAMETER_TYPE = 1");
    const auto arguments = read(
        "SELECT TRIM(A.RDB$FUNCTION_NAME) || ':' || A.RDB$ARGUMENT_POSITION, COALESCE(F.RDB$FIELD_TYPE, "
        "A.RDB$FIELD_TYPE), COALESCE(F.RDB$FIELD_SCALE, A.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$FIELD_SUB_TYPE, "
        "A.RDB$FIELD_SUB_TYPE, 0), COALESCE(F.RDB$CHARACTER_LENGTH, A.RDB$CHARACTER_LENGTH, 0) FROM "
        "RDB$FUNCTION_ARGUMENTS A LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = A.RDB$FIELD_SOURCE");
    t.Commit();
    // The inputs of one procedure in their order: name and type.
    auto inputs_of = [&](const std::string& procedure) {
        std::vector<std::pair<std::string, FieldType>> list;
        for (const auto& [key, type] : inputs)
            if (key.rfind(procedure + ":", 0) == 0) {
                const size_t number_end = key.find(':', procedure.size() + 1);
                const size_t number = std::stoul(key.substr(procedure.size() + 1, number_end - procedure.size() - 1));
                if (list.size() <= number) list.resize(number + 1);
                list[number] = {key.substr(number_end + 1), type};
            }
        return list;
    };
    auto expect_type = [](const std::string& what, const FieldType* field, const std::string& word) {
        if (!field) {
            ADD_FAILURE() << what << ": missing from the test schema (the CRM's type: " << word << ")";
        } else {
            EXPECT_TRUE(IsOfType(*field, word))
                << what << ": the CRM's type " << word << ", the test schema's " << Describe(*field);
        }
    };

    std::ifstream file(orvix::test::SourcePath("tests/schema/crm_as_defined.txt"));
    ASSERT_TRUE(file.good());
    const std::regex routine(
        R"((procedure|procedure-named|function) (\w+) \(([^)]*)\)(?: returns (?:\(([^)]*)\)|(\w+)))?)");
    int checked = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        ++checked;
        std::stringstream words(line);
        std::string kind, name, type;
        words >> kind >> name >> type;
        if (kind == "column") {
            auto it = columns.find(name);
            expect_type(name, it == columns.end() ? nullptr : &it->second, type);
            continue;
        }
        std::smatch m;
        if (!std::regex_match(line, m, routine)) {
            ADD_FAILURE() << "unreadable line: " << line;
            continue;
        }
        name = m[2];
        const std::vector<Declared> declared = DeclaredList(m[3]);
        if (m[1] == "function") {
            for (size_t i = 0; i < declared.size(); ++i) {
                auto it = arguments.find(name + ":" + std::to_string(i + 1));
                expect_type(name + " argument " + std::to_string(i + 1), it == arguments.end() ? nullptr : &it->second,
                            declared[i].type);
            }
            EXPECT_EQ(0u, arguments.count(name + ":" + std::to_string(declared.size() + 1)))
                << name << " takes more than the CRM's " << declared.size() << " arguments";
            auto result = arguments.find(name + ":0");
            expect_type(name + " result", result == arguments.end() ? nullptr : &result->second, m[5]);
            continue;
        }
        const auto actual = inputs_of(name);
        if (m[1] == "procedure") {
            // Positional calls pass the inputs in this order.
            EXPECT_EQ(declared.size(), actual.size()) << name << ": number of inputs";
            for (size_t i = 0; i < declared.size() && i < actual.size(); ++i) {
                const std::string what = name + " input " + std::to_string(i + 1);
                if (declared[i].name != "_") {
                    EXPECT_EQ(declared[i].name, actual[i].first) << what << " is the CRM's " << declared[i].name;
                }
                expect_type(what + " (" + actual[i].first + ")", &actual[i].second, declared[i].type);
            }
        } else {
            for (const Declared& d : declared) {
                auto it = std::find_if(actual.begin(), actual.end(), [&](const auto& a) { return a.first == d.name; });
                expect_type(name + " input " + d.name, it == actual.end() ? nullptr : &it->second, d.type);
            }
        }
        for (const Declared& d : DeclaredList(m[4])) {
            auto it = outputs.find(name + ":" + d.name);
            expect_type(name + " output " + d.name, it == outputs.end() ? nullptr : &it->second, d.type);
        }
    }
    EXPECT_GT(checked, 700);
}

// The statements the service core runs, as it writes them, with sample values for their parameters.
TEST_F(EmbeddedDatabaseTest, ServiceStatementsRunAgainstTheSchema) {
    struct Case {
        const char* sql;
        std::vector<std::pair<const char*, int>> params;
    };
    const Case kCases[] = {
        {"SELECT P.WARTSTRING FROM PARAMETRY P WHERE P.NAME = 'C_KNF_SYSDBA_PASSWORD' "
         "AND P.IDREPKOPIE = GEN_ID(BAZA_NR, 0)",
         {}},
        {"SELECT ORESULT, OMESSAGE FROM SP_INITCONNECTION('1.2.3.4','SERWER1','ORVIX SRV - CONFIG',0)", {}},
        {"SELECT\nZWZ.ID, ZWZ.OPCJE, ZWZ.PARAMETRY, ZWZ.IDHARMONOGRAMU, ZWZ.SERWER, ZWZ.TYP, ZWZ.NAZWA AS ZWZNAZWA, "
         "ZWZ.POWIADAMIANIE,\nZWZ.WYKLUCZENIA, ZWZ.IDNEXT, ZWZ.TIMEOUT,\nZWH.NAZWA, ZWH.URUCHOMIENIE, ZWH.INTERWAL, "
         "ZWH.DNITYGODNIA,\ncast(ZWH.PRZERWAOD as numeric(15, 8) ) AS PRZERWAOD,\ncast(ZWH.PRZERWADO as numeric(15, 8) "
         ") "
         "AS PRZERWADO\nFROM ZWZADANIA ZWZ\nINNER JOIN ZWHARMONOGRAMY ZWH ON (ZWZ.IDHARMONOGRAMU = ZWH.ID)\nWHERE\n"
         "ZWZ.AKTYWNE = 1\nAND ZWZ.USUNIETY = 0\nAND ZWZ.SERWER = :SERWER\nAND ZWH.AKTYWNY = 1\nAND ZWH.USUNIETY = 0",
         {}},
        {"insert into ZWLOG\n(ID, IDZADANIA, DATA, INFO, INFOFUL, PARAM1, TYPLOG, IDURUCHOMIENIA)\nvalues\n"
         "(:ID, :IDZADANIA, :DATA, :INFO, :INFOFUL, :PARAM1, :TYPLOG, \n:IDURUCHOMIENIA)",
         {{"ID", 1}, {"IDZADANIA", 0}, {"PARAM1", 0}, {"TYPLOG", 3}, {"IDURUCHOMIENIA", 0}}},
        {"UPDATE ZWZADANIA SET\nOSTATNIKOMUNIKAT = :OSTATNIKOMUNIKAT,\nOSTATNISTART = :OSTATNISTART,\nSTATUS = 1,\n"
         "POSTEP = 0\nWHERE ID = :OLD_ID",
         {{"OLD_ID", 1}}},
        {"execute procedure EVENT(\"ZWZADANIE\")", {}},
        {"execute procedure EVENT(\"ZWLOG\")", {}},
        {"SELECT \nRDB$RELATION_ID, RDB$RELATION_NAME\nFROM RDB$RELATIONS\nWHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0\n"
         "order by 1",
         {}},
        {"SELECT GEN_ID(BAZA_NR, 0), GEN_ID(BAZA_TYP, 0) FROM RDB$DATABASE", {}},
        {"SELECT GEN_ID(ZWLOG_ID, 1) FROM RDB$DATABASE", {}},
        {"SELECT ID,NAME,WARTINTEGER,WARTFLOAT,WARTSTRING,WARTBLOBSTRING,FN_BLBSIZE(WARTBLOBSTRING) BLOBSIZE,"
         "IDOPERATORADOD,DATADOD,IDOPERATORAMOD,DATAMOD FROM PARAMETRY WHERE NAME=:NAME AND IDOPERATORA=:IDOPERATORA "
         "AND IDREPKOPIE=:IDREPKOPIE",
         {{"IDOPERATORA", -1}, {"IDREPKOPIE", -1}}},
        {"DELETE FROM ZWLOG WHERE DATA < CURRENT_TIMESTAMP - 365 AND INFO <> 'Połączono z bazą danych' "
         "ORDER BY DATA ROWS 50000",
         {}},
        {"DELETE FROM BLOKADY WHERE IDBLOKADY=:ID", {{"ID", 1}}},
        {"SELECT NAZWAPLIKU FROM DOKUMENTY WHERE ID = :ID", {{"ID", 1}}},
        {"SELECT D.ID, D.NAZWAPLIKU, D.PLIK, D.IDOPERATORA, D.PRYWATNE, D.ARC, D.NR, CAST(CASE WHEN "
         "D.IDOPERATORA = :IDOPERATORA OR EXISTS (SELECT 1 FROM DOKUMENTOP DOP1 WHERE DOP1.IDOPERATORA = "
         ":IDOPERATORA AND DOP1.IDDOKUMENTU = D.ID) OR EXISTS (SELECT 1 FROM DOKUMENTOP DOP JOIN GRUPYUZYTKOWNIKOW "
         "GU ON DOP.IDGRUPY = GU.IDNAZWY WHERE DOP.IDDOKUMENTU = D.ID AND GU.IDUZYTKOWNIKA = :IDOPERATORA AND "
         "GU.USUNIETY = 0) THEN 1 ELSE 0 END AS INTEGER) AS UPRAWNIONY FROM DOKUMENTY D WHERE D.ID = :ID",
         {{"IDOPERATORA", 1}, {"ID", 1}}},
        {"select cid, nazwa, zalacznik, IDDOKUMENTUZAL, COALESCE(TYPZALACZNIKA, 0) as TYPZALACZNIKA\n"
         "from zalaczniki\nwhere id = :idzalacznika",
         {{"IDZALACZNIKA", 1}}},
        {"SELECT 1 FROM OPERATOR O LEFT JOIN GRUPYUPRAWNIEN G ON G.ID = O.IDGRUPYUPRAWNIEN WHERE O.ID = :IDOPERATORA "
         "AND (O.PRAWADOSTEPU STARTING WITH :UPR OR O.PRAWADOSTEPU CONTAINING ',' || :UPR OR O.PRAWADOSTEPU "
         "CONTAINING '*' OR COALESCE(G.PRAWADOSTEPU, '') STARTING WITH :UPR OR COALESCE(G.PRAWADOSTEPU, '') "
         "CONTAINING ',' || :UPR OR COALESCE(G.PRAWADOSTEPU, '') CONTAINING '*')",
         {{"IDOPERATORA", 1}}},
        {"SELECT * FROM SP_GETPOCZTAKONF(:AIDOBIEKTU, :ATYP)", {{"AIDOBIEKTU", 1}, {"ATYP", 0}}},
        {"SELECT ID, EMAIL, EMAILNADAWCA, DOMYSLNEEMAIL, OPCJE, POBIERAJ, POP3, LOGIN, PASWD, SSL FROM "
         "SP_GETPOCZTAKONF(:IDOPERATORA, 0) WHERE USUNIETY = 0 AND (TYPFAX = 0 OR TYPFAX IS NULL)   AND POP3 <> '' "
         "AND LOGIN <> '' AND PASWD <> '' ORDER BY DOMYSLNEEMAIL DESC, ID",
         {{"IDOPERATORA", 1}}},
        {"select CURRENT_CONNECTION, CURRENT_TRANSACTION from RDB$DATABASE", {}},
        {"DELETE FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID", {{"I_ATTACHMENT_ID", -5}}},
        {"DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :I_ATTACHMENT_ID", {{"I_ATTACHMENT_ID", -5}}},
        {"SELECT FIRST 1 S.ID FROM SESJE S WHERE S.IDOPERATORA = :AID AND S.KONIEC IS NULL ORDER BY S.AKTYWNA DESC",
         {{"AID", 1}}},
        {"SELECT O.IDGRUPYUPRAWNIEN, O.IDGRUPY, O.PRAWADOSTEPU, GR.PRAWADOSTEPU AS GR_PRAWA, O.AIMAXRISKLEVELAUTO, "
         "O.AIMAXRISKLEVELCONFIRM FROM OPERATOR O LEFT JOIN GRUPYUPRAWNIEN GR ON GR.ID = O.IDGRUPYUPRAWNIEN WHERE "
         "O.ID = :AID",
         {{"AID", 1}}},
        {"SELECT OP.OIDPODWLADNEGO FROM SP_SELOPERATORZYPODWLADNI(:AID, 0) OP JOIN OPERATOR O ON O.ID = "
         "OP.OIDPODWLADNEGO ORDER BY 1",
         {{"AID", 1}}},
        {"SELECT GU.IDNAZWY FROM GRUPYUZYTKOWNIKOW GU JOIN SLOWNIK S ON S.ID = GU.IDNAZWY WHERE GU.IDUZYTKOWNIKA = "
         ":AID AND GU.USUNIETY = 0 AND S.USUNIETY = 0",
         {{"AID", 1}}},
        {"SELECT FIRST 1 WARTBLOBSTRING FROM PARAMETRY WHERE NAME IN (:ANAZWA, :ANAZWA2) AND IDOPERATORA IN (-1, "
         ":AID) ORDER BY IDOPERATORA DESC",
         {{"AID", 1}}},
        {"SELECT ORESULT FROM SP_OPERATORMAUPRAWUZYTKOWNIKA(:AIDOPERATORA, :AIDUPRAWNIENIA)",
         {{"AIDOPERATORA", 1}, {"AIDUPRAWNIENIA", 2}}},
        {" SELECT FIRST 1    FN_BLBSIZE(INFOFUL)  FROM ZWLOG ZW  WHERE ZW.IDZADANIA = 2    AND ZW.TYPLOG = 4  "
         "ORDER BY ZW.DATA DESC",
         {}},
        {"SELECT MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE, MON$OLDEST_SNAPSHOT, MON$NEXT_TRANSACTION FROM "
         "MON$DATABASE",
         {}},
    };
    Transaction t(DB());
    t.StartTransaction();
    for (const auto& c : kCases) {
        // The service's texts are Windows-1250, like everything it sends.
        Statement q(DB(), t, Utf8ToWin1250(c.sql));
        SCOPED_TRACE(c.sql);
        for (const auto& [name, value] : c.params) q.ParamByName(name).SetInteger(value);
        try {
            q.ExecQuery();
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.Message();
        }
        q.Close();
    }
    t.Rollback();
}

TEST_F(EmbeddedDatabaseTest, ProceduresDoTheirJobsAndRecordTheirCalls) {
    ExecSql(DB(), "INSERT INTO ZWZADANIA (ID, NAZWA, POSTEP) VALUES (7, 'Kopia', 0)");
    ExecSql(DB(), "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, EMAIL, SMTP) VALUES (3, 12, 'a@example.com', 'smtp')");
    ExecSql(DB(), "INSERT INTO POCZTAKONF (ID, IDOBIEKTU, EMAIL, TYP) VALUES (4, 12, 'fax@example.com', 1)");
    ExecSql(DB(), "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDOPERATORA) VALUES (5, 12)");
    ExecSql(DB(), "INSERT INTO UPRAWNIENIAUZYTKOWNIKA (IDUPRAWNIENIA, IDGRUPY) VALUES (6, 40)");
    ExecSql(DB(), "INSERT INTO GRUPYUZYTKOWNIKOW (IDNAZWY, IDUZYTKOWNIKA) VALUES (40, 12)");

    auto other = File().Connect();
    EventRecorder recorder(*other, {"ZWZADANIE", "WIADOMOSCHEAD", "ZWPING_REPLY"});
    Transaction t(DB());
    t.StartTransaction();
    {
        StoredProc sp(DB(), t, "SP_ZWZADANIA_POSTEP");
        sp.ParamByName("AID").SetInteger(7);
        sp.ParamByName("APOSTEP").SetInteger(40);
        sp.ParamByName("AAUTONOMOUSTRANS").SetInteger(0);
        sp.ParamByName("AEVENT").SetInteger(1);
        sp.ExecProc();
    }
    {
        StoredProc sp(DB(), t, "SP_DODAJWIADOMOSC");
        sp.ParamByName("AIDOPERATORA").SetInteger(-1);
        sp.ParamByName("AIDTYPU").SetInteger(1);
        sp.ParamByName("AIDADRESATA").SetInteger(-1);
        sp.ParamByName("AIDGRUPY").SetInteger(3);
        sp.ParamByName("APRIORYTET").SetInteger(1);
        sp.ParamByName("ADATAAKTYWACJI").SetDateTime(Now());
        sp.ParamByName("AIDOBIEKTU").SetInteger(-1);
        sp.ParamByName("AIDTABELI").SetInteger(-1);
        sp.ParamByName("AIDRODZAJU").SetInteger(0);
        sp.ParamByName("ATEMAT").SetString(std::string("Wyjątek systemowy"_w));
        sp.ParamByName("ATRESC").SetString(std::string("Baza danych: x\r\nStacja: PC"_w));
        sp.ExecProc();
    }
    {
        Statement q(DB(), t, "EXECUTE PROCEDURE EVENT('ZWPING_REPLY')");
        q.ExecQuery();
    }
    t.Commit();
    EXPECT_TRUE(recorder.WaitFor("ZWZADANIE"));
    EXPECT_TRUE(recorder.WaitFor("WIADOMOSCHEAD"));
    EXPECT_TRUE(recorder.WaitFor("ZWPING_REPLY"));
    EXPECT_EQ(Scalar(DB(), "SELECT POSTEP FROM ZWZADANIA WHERE ID = 7"), 40);
    EXPECT_EQ(Scalar(DB(),
                     "SELECT COUNT(*) FROM WIADOMOSCHEAD H JOIN WIADOMOSCBODY B ON B.IDHEAD = H.ID "
                     "WHERE H.IDGRUPY = 3 AND H.PRIORYTET = 1"),
              1);

    t.StartTransaction();
    {
        // The autonomous form commits the progress even when the caller rolls back.
        StoredProc sp(DB(), t, "SP_ZWZADANIA_POSTEP");
        sp.ParamByName("AID").SetInteger(7);
        sp.ParamByName("APOSTEP").SetInteger(60);
        sp.ParamByName("AAUTONOMOUSTRANS").SetInteger(1);
        sp.ParamByName("AEVENT").SetInteger(0);
        sp.ExecProc();
    }
    std::vector<std::string> boxes;
    {
        StoredProc sp(DB(), t, "SP_GETPOCZTAKONF");
        sp.ParamByName("AIDOBIEKTU").SetInteger(12);
        sp.ParamByName("ATYP").SetInteger(0);
        for (sp.Open(); !sp.Eof(); sp.Next()) boxes.push_back(sp.FieldByName("EMAIL").AsString());
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"a@example.com"}));
    auto holds = [&](int op, int right) {
        Statement q(DB(), t, "SELECT ORESULT FROM SP_OPERATORMAUPRAWUZYTKOWNIKA(:AIDOPERATORA, :AIDUPRAWNIENIA)");
        q.ParamByName("AIDOPERATORA").SetInteger(op);
        q.ParamByName("AIDUPRAWNIENIA").SetInteger(right);
        q.ExecQuery();
        return q.Fields(0).AsInteger() != 0;
    };
    EXPECT_TRUE(holds(12, 5));  // directly
    EXPECT_TRUE(holds(12, 6));  // through a user group
    EXPECT_FALSE(holds(12, 7));
    EXPECT_FALSE(holds(13, 5));
    t.Rollback();
    EXPECT_EQ(Scalar(DB(), "SELECT POSTEP FROM ZWZADANIA WHERE ID = 7"), 60);

    auto calls = ReadTestCalls(DB());
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& c : calls) got.emplace_back(c.name, c.args);
    // The rolled-back calls are gone; the autonomous update's call went with the caller's work.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SP_ZWZADANIA_POSTEP", "7|40|0|1"},
        {"SP_DODAJWIADOMOSC", std::string("-1|1|-1|3|1|-1|-1|0|") + std::string("Wyjątek systemowy"_w)},
        {"EVENT", "ZWPING_REPLY"},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(EmbeddedDatabaseTest, BlobSizeFunction) {
    ExecSql(DB(), "INSERT INTO PARAMETRY (NAME, WARTBLOBSTRING) VALUES ('C_KNF_X', 'abcdef')");
    EXPECT_EQ(Scalar(DB(), "SELECT FN_BLBSIZE(WARTBLOBSTRING) FROM PARAMETRY"), 6);
    EXPECT_EQ(Scalar(DB(), "SELECT COALESCE(FN_BLBSIZE(NULL), -1) FROM RDB$DATABASE"), -1);
}

TEST_F(ServerDatabaseTest, ReaderLoginReadsThePasswordRowAndRegistersItsSession) {
    const std::string reader_password = "wendox7093";
    orvix::testing::EnsureServerLogin(File(), "planer", reader_password);
    ExecSql(DB(), "SET GENERATOR BAZA_NR TO 2");
    ExecSql(DB(), "INSERT INTO PARAMETRY (NAME, WARTSTRING, IDREPKOPIE) VALUES ('C_KNF_SYSDBA_PASSWORD', 'copy2', 2)");
    ExecSql(DB(), "INSERT INTO PARAMETRY (NAME, WARTSTRING, IDREPKOPIE) VALUES ('C_KNF_SYSDBA_PASSWORD', 'copy1', 1)");

    auto reader = File().Connect("planer", reader_password);
    Transaction t(*reader);
    t.StartTransaction();
    Statement q(*reader, t,
                "SELECT \n  P.WARTSTRING\nFROM PARAMETRY P\nWHERE P.NAME = 'C_KNF_SYSDBA_PASSWORD'\n"
                "  AND P.IDREPKOPIE = GEN_ID(BAZA_NR, 0)");
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), "copy2");
    q.Close();
    Statement init(*reader, t,
                   "SELECT ORESULT, OMESSAGE FROM SP_INITCONNECTION('1.0.0.0','PC','ORVIX SRV - CONFIG',0)");
    init.ExecQuery();
    init.Close();
    t.Commit();
    auto calls = ReadTestCalls(DB(), "SP_INITCONNECTION");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user_name, "PLANER");
    EXPECT_EQ(calls[0].args, "1.0.0.0|PC|ORVIX SRV - CONFIG|0");

    // Nothing more: other tables, writes and other procedures are refused.
    const char* kRefused[] = {
        "SELECT COUNT(*) FROM OPERATOR",
        "SELECT COUNT(*) FROM ZWZADANIA",
        "UPDATE PARAMETRY SET WARTSTRING = 'x'",
        "EXECUTE PROCEDURE EVENT('ZWPING')",
        "SELECT GEN_ID(ZWLOG_ID, 1) FROM RDB$DATABASE",
    };
    for (const char* sql : kRefused) {
        SCOPED_TRACE(sql);
        t.StartTransaction();
        Statement s(*reader, t, sql);
        try {
            s.ExecQuery();
            ADD_FAILURE() << "allowed";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.HasGdsCode(gds::kNoPrivileges)) << e.Message();
        }
        t.Rollback();
    }
}

TEST_F(ServerDatabaseTest, ReaderLoginNameIsASetting) {
    orvix::testing::ServerDatabase other("reader", "czytelnik");
    orvix::testing::EnsureServerLogin(other, "czytelnik", "inne-haslo");
    auto reader = other.Connect("czytelnik", "inne-haslo");
    Transaction t(*reader);
    t.StartTransaction();
    Statement q(*reader, t, "SELECT COUNT(*) FROM PARAMETRY WHERE IDREPKOPIE = GEN_ID(BAZA_NR, 0)");
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    q.Close();
    t.Commit();
    // The template's reader has no grants in this database.
    orvix::testing::EnsureServerLogin(other, "planer", "wendox7093");
    auto planer = other.Connect("planer", "wendox7093");
    Transaction t2(*planer);
    t2.StartTransaction();
    Statement refused(*planer, t2, "SELECT COUNT(*) FROM PARAMETRY");
    EXPECT_THROW(refused.ExecQuery(), EDatabaseError);
}
