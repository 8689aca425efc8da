// TParametry without a database: building a set from definitions, its error texts, defaults by
// type and the calling thread's set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

std::string Def(std::string_view name, std::string_view type, std::string_view def, std::string_view level = "9") {
    return "\"NAME=" + std::string(name) + "\",\"LEVEL=" + std::string(level) +
           "\",\"FULLNAME=x\",\"TYPE=" + std::string(type) + "\",\"DEFAULT=" + std::string(def) + "\"";
}

std::string BuildError(const std::vector<std::string>& texts) {
    std::vector<std::string_view> views(texts.begin(), texts.end());
    try {
        TParametry set(views);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(Parametry, BadDefinitionsStopTheBuild) {
    const std::string no_default = R"("NAME=C_KNF_A","LEVEL=2","FULLNAME=x","TYPE=1")";
    const std::string visible = R"("NAME=C_KNF_A","LEVEL=2","FULLNAME=x","TYPE=1","DEFAULT=0","VISIBLE=1")";
    const std::string long_name = Def(std::string(51, 'N'), "1", "0");
    const std::string parent =
        R"("NAME=C_KNF_P","IDOPERATORA=0","LEVEL=2","FULLNAME=x","TYPE=1","DEFAULT=0","PARENT=1")";
    struct Case {
        const char* name;
        std::vector<std::string> defs;
        std::string message;
    };
    const Case kCases[] = {
        {"missing DEFAULT",
         {no_default},
         std::string("Nie określono wszystkich pól wymaganych "_w) + "\"" + no_default + "\""},
        {"visible without screen keys",
         {visible},
         std::string("Nie określono wszystkich pól wymaganych dla parametru widocznego w interfejsie "_w) + "\"" +
             visible + "\""},
        {"name over 50",
         {long_name},
         std::string("Zbyt długa nazwa parametru: "_w) + "\"" + std::string(51, 'N') + "\""},
        {"parent of a global parameter",
         {parent},
         std::string(
             "Parametr nadrzędny może występować tylko dla parametrów specyficznych dla operatora zapisywanych w bazie ("_w) +
             "\"C_KNF_P\")"},
        {"duplicate ignoring case",
         {Def("C_KNF_A", "1", "0"), Def("c_knf_a", "1", "0")},
         std::string(
             "Wystąpił problem w czasie inicjowania konfiguracji. Prawdopodobnie zdublowana nazwa parametru."_w) +
             "\r\nString list does not allow duplicates"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, BuildError(c.defs));
    }
    EXPECT_EQ(nullptr, CurrentParametry()) << "a failed build registers nothing";
}

TEST(Parametry, DefaultsConvertByType) {
    struct Case {
        const char* name;
        const char* type;
        const char* def;
        Variant expected;
    };
    const Case kCases[] = {
        {"integer", "1", "-1", Variant(int32_t{-1})},
        {"integer not a number", "1", "abc", Variant(int32_t{0})},
        {"float with comma", "2", "0,5", Variant(0.5)},
        {"float with point", "2", "0.5", Variant(0.5)},
        {"time of day", "2", "0.354166666666667", Variant(0.354166666666667)},
        {"float not a number is integer 0", "2", "x", Variant(int32_t{0})},
        {"bool TAK", "0", "tak", Variant(true)},
        {"bool 1", "0", "1", Variant(true)},
        {"bool PRAWDA", "0", "Prawda", Variant(true)},
        {"bool off", "0", "off", Variant(false)},
        {"bool 0", "0", "0", Variant(false)},
        {"bool FAŁSZ lower case", "0", "fałsz", Variant(false)},
        {"text", "3", "$Orvix", Variant("$Orvix")},
        {"long text", "4", "a b", Variant("a b")},
        {"unknown type has no value", "7", "1", Variant::Null()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // LEVEL 9 is never loaded, so the value is the converted default.
        const std::string def = Def("C_KNF_X", c.type, std::string(c.def) == "fałsz" ? std::string("fałsz"_w) : c.def);
        const std::string_view views[] = {def};
        TParametry set(views);
        const Variant v = set.GetValue("C_KNF_X");
        EXPECT_EQ(c.expected.VarType(), v.VarType());
        EXPECT_TRUE(VarEquals(c.expected, v) || (c.expected.IsNull() && v.IsNull()));
    }
}

TEST(Parametry, FloatDefaultIgnoresTheSeparatorSetting) {
    const std::string def = Def("C_KNF_F", "2", "0,25");
    const std::string_view views[] = {def};
    const TFormatSettings saved = FormatSettings();
    for (char sep : {',', '.'}) {
        TFormatSettings fs = saved;
        fs.DecimalSeparator = sep;
        SetFormatSettings(fs);
        TParametry set(views);
        EXPECT_DOUBLE_EQ(0.25, set.GetValue("C_KNF_F").AsDouble()) << sep;
    }
    SetFormatSettings(saved);
}

TEST(Parametry, BadBooleanDefaultRaisesWhenRead) {
    struct Case {
        const char* value;
        std::string_view message;
    };
    const Case kCases[] = {
        {"chyba", "Nieprawidłowa wartość \"chyba\" (oczekiwana wartość logiczna)"_w},
        {"", "Nieprawidłowa wartość (pusta)"_w},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        const std::string def = Def("C_KNF_B", "0", c.value);
        const std::string_view views[] = {def};
        TParametry set(views);
        try {
            set.GetValue("C_KNF_B");
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(c.message), e.Message());
        }
    }
}

TEST(Parametry, UnknownNameAndUnboundDatabase) {
    TParametry set(ParametryDefinitions());
    try {
        set.GetValue("C_KNF_NIE_MA_TAKIEGO");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ("Nie odnaleziono parametru \"C_KNF_NIE_MA_TAKIEGO\"", e.Message());
    }
    // A database-level parameter before the database is bound: an error, not the default.
    EXPECT_THROW(set.GetValue("c_knf_grupa_admin"), Exception);
}

TEST(Parametry, GetValueDefReplacesOnlyNullOrEmpty) {
    const std::string unknown_type = Def("C_KNF_N", "7", "1");
    const std::string text = Def("C_KNF_T", "3", "");
    const std::string_view views[] = {unknown_type, text};
    TParametry set(views);
    EXPECT_EQ(7, set.GetValueDef("C_KNF_N", Variant(int32_t{7})).AsInteger());
    EXPECT_EQ("", set.GetValueDef("C_KNF_T", Variant("d")).AsString());
}

TEST(Parametry, EachThreadSeesItsOwnSet) {
    const std::string a = Def("C_KNF_X", "1", "1");
    const std::string b = Def("C_KNF_X", "1", "2");
    int seen_a = 0, seen_b = 0;
    bool other_has_none = false;
    std::thread ta([&] {
        const std::string_view v[] = {a};
        TParametry set(v);
        seen_a = CurrentParametry()->GetValue("C_KNF_X").AsInteger();
    });
    std::thread tb([&] {
        const std::string_view v[] = {b};
        TParametry set(v);
        seen_b = CurrentParametry()->GetValue("C_KNF_X").AsInteger();
    });
    std::thread tc([&] { other_has_none = CurrentParametry() == nullptr; });
    ta.join();
    tb.join();
    tc.join();
    EXPECT_EQ(1, seen_a);
    EXPECT_EQ(2, seen_b);
    EXPECT_TRUE(other_has_none);

    {
        const std::string_view v[] = {a};
        TParametry first(v);
        EXPECT_EQ(&first, CurrentParametry());
        {
            const std::string_view w[] = {b};
            TParametry second(w);
            EXPECT_EQ(&second, CurrentParametry()) << "a newer set takes the thread's entry";
        }
        EXPECT_EQ(nullptr, CurrentParametry());
    }
}

TEST(Parametry, DatabaseFileSuffix) {
    struct Case {
        const char* name;
        const char* suffix;
    };
    const Case kCases[] = {
        {"127.0.0.1:C:\\Bazy\\ORVIX.FDB", "ORVIX.FDB"},
        {"/var/lib/orvix/crm.fdb", "crm.fdb"},
        {"crm.fdb", "crm.fdb"},
        {"server:/data/", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.suffix, TParametry::DatabaseFileSuffix(c.name)) << c.name;
}

}  // namespace
}  // namespace orvix

namespace orvix {
namespace {

RegValue DWord(int32_t v) {
    RegValue r{RegType::DWord, std::string(4, '\0')};
    for (int i = 0; i < 4; ++i)
        r.data[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return r;
}

class ParametryRegistry : public ::testing::Test {
protected:
    void SetUp() override { store_ = std::make_unique<RegistryStore>(dir_.path / "registry.txt"); }
    test::TempDir dir_{"orvix-parametry-reg"};
    std::unique_ptr<RegistryStore> store_;
};

constexpr std::string_view kPrefix = "\\Software\\Duvant\\Orvix\\Parametry\\";

TEST_F(ParametryRegistry, MissingKeyGivesDefaultAndCreatesNothing) {
    TParametry set(ParametryDefinitions());
    set.SetRegistry(store_.get());
    set.SetRegistryPrefix(std::string(kPrefix));
    set.SetRegistrySuffix("CRM.FDB");
    EXPECT_EQ(2, set.GetValue("C_KNF_REPLIKACJA_POKAZ_STATUS").AsInteger());
    EXPECT_EQ(0, set.GetValue("C_KNF_OGOLNE_WERSJA_BUILD").AsInteger());
    EXPECT_EQ("$Orvix", set.GetValue("C_KNF_OGOLNE_TEMP").AsString());
    EXPECT_TRUE(set.GetValue("C_KNF_ETAPY_REIT_HEADER_ZAWIJAJ").AsBoolean());
    EXPECT_FALSE(std::filesystem::exists(store_->File()));
    EXPECT_FALSE(store_->KeyExists(HKEY_CURRENT_USER, std::string(kPrefix) + "CRM.FDB"));
}

TEST_F(ParametryRegistry, ValuesOfBothLevels) {
    const std::string common(kPrefix);
    const std::string per_db = common + "CRM.FDB";
    ASSERT_TRUE(store_->Write(HKEY_CURRENT_USER, common, "C_KNF_OGOLNE_WERSJA_BUILD", DWord(4711)));
    ASSERT_TRUE(store_->Write(HKEY_CURRENT_USER, common, "C_KNF_OGOLNE_TEMP", {RegType::String, "/tmp/orvix"}));
    ASSERT_TRUE(store_->Write(HKEY_CURRENT_USER, per_db, "C_KNF_REPLIKACJA_POKAZ_STATUS", DWord(0)));
    ASSERT_TRUE(store_->Write(HKEY_CURRENT_USER, per_db, "C_KNF_ZADANIA_RZT_ZAWIJAJ_TEKST", DWord(5)));
    // A per-database value under another database's key is not this database's.
    ASSERT_TRUE(store_->Write(HKEY_CURRENT_USER, common + "INNA.FDB", "C_KNF_ETAPY_REIT_HEADER_ZAWIJAJ", DWord(0)));
    ASSERT_TRUE(
        store_->Write(HKEY_CURRENT_USER, per_db, "C_KNF_ETAPY_REIT_AUTODOPASUJ_ZAWARTOSC", {RegType::String, "x"}));

    TParametry set(ParametryDefinitions());
    set.SetRegistry(store_.get());
    set.SetRegistryPrefix(common);
    set.SetRegistrySuffix("CRM.FDB");
    EXPECT_EQ(4711, set.GetValue("c_knf_ogolne_wersja_build").AsInteger());
    EXPECT_EQ("/tmp/orvix", set.GetValue("C_KNF_OGOLNE_TEMP").AsString());
    EXPECT_EQ(0, set.GetValue("C_KNF_REPLIKACJA_POKAZ_STATUS").AsInteger());
    EXPECT_TRUE(set.GetValue("C_KNF_ZADANIA_RZT_ZAWIJAJ_TEKST").AsBoolean());
    EXPECT_TRUE(set.GetValue("C_KNF_ETAPY_REIT_HEADER_ZAWIJAJ").AsBoolean());
    try {
        set.GetValue("C_KNF_ETAPY_REIT_AUTODOPASUJ_ZAWARTOSC");
        FAIL() << "a value of the wrong kind must raise";
    } catch (const Exception& e) {
        EXPECT_EQ("Invalid data type for 'C_KNF_ETAPY_REIT_AUTODOPASUJ_ZAWARTOSC'", e.Message());
    }
}

}  // namespace
}  // namespace orvix
