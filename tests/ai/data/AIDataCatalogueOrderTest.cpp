// The whole catalogue: the views of every unit in their order, once even when two threads ask at
// the same time, and the key-alias table applied to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ai/data/AIDataCatalogue.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/Golden.h"

namespace orvix {
namespace {

const std::vector<std::string> kOrder = {"kontakty",
                                         "kontrahenci",
                                         "kontrahenttowary",
                                         "towary",
                                         "stanymag",
                                         "ksef",
                                         "fakhead",
                                         "fakdetail",
                                         "fakwplaty",
                                         "korespondencja",
                                         "wiadomoschead",
                                         "zadania",
                                         "zadaniaprace",
                                         "zadaniatowary",
                                         "notatki",
                                         "projekty",
                                         "etapy",
                                         "inwestycjatowary",
                                         "grupyinwestycji",
                                         "zamhead",
                                         "zamdetail",
                                         "zasoby",
                                         "zasobyrezerwacje",
                                         "zasobyrezerwacjedetail",
                                         "instalacje",
                                         "urzadzenia",
                                         "przeglady",
                                         "polaczenia",
                                         "sesje",
                                         "operator",
                                         "zwzadania",
                                         "zwharmonogramy",
                                         "zwlog",
                                         "dokumenty",
                                         "zalaczniki",
                                         "plany",
                                         "planypozycje",
                                         "planywagi",
                                         "planymnozniki",
                                         "maghead",
                                         "magdetail",
                                         "kolory",
                                         "slownik"};

std::set<std::string> Codes(const TAIDataViewRegistry& registry) {
    std::set<std::string> codes;
    for (int i = 0; i < registry.Count(); ++i) codes.insert(registry.Views(i).Code());
    return codes;
}

// The registry keeps its views sorted by code, so the order a unit registers in shows only by
// where it stops: with a view's code taken beforehand, the unit fails there and leaves the views
// before it.
TEST(AIDataCatalogueOrder, FifteenUnitsRegisterTheFortyThreeViewsInOrder) {
    std::span<const TAIDataViewUnit> units = AIDataViewUnits();
    EXPECT_EQ(15u, units.size());
    std::vector<std::string> order;
    TAIDataViewRegistry growing;
    for (TAIDataViewUnit unit : units) {
        std::set<std::string> before = Codes(growing);
        unit(growing);
        std::set<std::string> added;
        for (const std::string& code : Codes(growing))
            if (!before.count(code)) added.insert(code);
        std::vector<std::string> unit_order;
        for (const std::string& code : added) {
            TAIDataViewRegistry taken;
            taken.AddView(code, "x", "x", "x", "T", "T", "", "", "");
            EXPECT_THROW(unit(taken), EAIDataView) << code;
            size_t position = Codes(taken).size() - 1;
            if (unit_order.size() <= position) unit_order.resize(position + 1);
            unit_order[position] = code;
        }
        order.insert(order.end(), unit_order.begin(), unit_order.end());
    }
    EXPECT_EQ(kOrder, order);
}

TEST(AIDataCatalogueOrder, TwoThreadsRegisterTheCatalogueOnce) {
    TAIDataViewRegistry registry;
    TAIDataCatalogueState state;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            EXPECT_NO_THROW(EnsureViewsRegistered(registry, AIDataViewUnits(), state));
            EXPECT_EQ(43, registry.Count());
            EXPECT_NE(nullptr, registry.FindView("slownik"));
        });
    go = true;
    for (auto& t : threads) t.join();
    std::vector<std::string> sorted = kOrder;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::set<std::string>(sorted.begin(), sorted.end()), Codes(registry));
}

TEST(AIDataCatalogueOrder, KeyAliasesOnTheWholeCatalogue) {
    TAIDataViewRegistry registry;
    TAIDataCatalogueState state;
    EnsureViewsRegistered(registry, AIDataViewUnits(), state);
    struct Case {
        const char* view;
        const char* old_key;
        const char* key;
    };
    const Case cases[] = {{"polaczenia", "BAZA_OPIS", "BAZAOPIS"},
                          {"dokumenty", "AUTOR", "OPERATOR"},
                          {"zalaczniki", "AUTOR", "OPERATOR"},
                          {"plany", "UCZESTNIK", "IDUCZESTNIKA"},
                          {"kolory", "KOLOR_TCOLOR", "KOLORWINDOWS"},
                          {"zwlog", "TYP_ZADANIA", "ZADANIETYP"},
                          {"maghead", "KONTRAHENT_NAZWA", "KONTRAHENTPELNANAZWA"},
                          {"slownik", "DODAL", "OPERATOR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + "." + c.old_key);
        const TAIDataColumn* column = registry.FindView(c.view)->FindColumn(c.old_key);
        ASSERT_NE(nullptr, column);
        EXPECT_EQ(c.key, column->key);
    }
    // Every view the table names is in the catalogue; the pairs it skips, each with its reason.
    std::string skipped;
    for (std::string_view text : AIDataKeyAliasTexts()) {
        std::string code(text.substr(0, text.find(':')));
        const TAIDataView* view = registry.FindView(code);
        EXPECT_NE(nullptr, view) << code;
        if (view == nullptr) continue;
        std::string rest(text.substr(text.find(':') + 1));
        for (size_t start = 0; start < rest.size();) {
            size_t comma = std::min(rest.find(',', start), rest.size());
            std::string item = rest.substr(start, comma - start);
            start = comma + 1;
            std::string old_key = item.substr(0, item.find('=')), key = item.substr(item.find('=') + 1);
            const TAIDataColumn* old_column = view->FindColumn(old_key);
            if (old_column != nullptr && SameText(old_column->key, old_key))
                skipped += code + ":" + item + " - the old key is a column of the view\n";
            else if (view->FindColumn(key) == nullptr)
                skipped += code + ":" + item + " - the view has no column " + key + "\n";
        }
    }
    EXPECT_TRUE(test::MatchesGolden("ai_data_key_alias_skips.txt", skipped));
}

}  // namespace
}  // namespace orvix
