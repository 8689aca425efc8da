// The icon names a page draws: the runtime's named icons (the same as its script's), entries of the
// icon table and pictures of the host's folder; the offline page builder refuses a dashboard that
// names any other icon, naming the icons a page has.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/page/DashboardAssets.h"
#include "dashboards/page/DashboardModules.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "tests/dashboards/OfflineTestSupport.h"

namespace orvix::dashboards {
namespace {

// The builder test appends this to each expected refusal and compares the whole text, so wording,
// order and punctuation all count. It lists 32 runtime names, the number the first test also
// checks.
const char* const kIconsNamed =
    "Ikony pulpitu: money, users, calendar, alert, check, wrench, cart, chart, mail, phone, doc, plus, clock, "
    "target, truck, arrow, refresh, send, star, building, filter, more, chev, max, x, download, image, bell, pause, "
    "play, pulse, info; z tabeli ikon: „ico” i trzy cyfry kodu (np. ico268); obrazek z folderu ikon: „png:” i jego "
    "nazwa.";

TEST(PageIcons, TheNamedIconsAreThoseOfTheRuntime) {
    const std::string js(DashboardJs());
    // The list is cut off at the first "};" after its start, so an icon's text holding those two
    // characters would end it early.
    const size_t from = js.find("WQ.ICONS = {"), to = js.find("};", from);
    ASSERT_NE(std::string::npos, from);
    const std::string block = js.substr(from, to - from);
    // Takes one name per line: a line break, blanks, lowercase letters, then a colon and an
    // opening quote. A name with a digit or capital, or a second member on the same line, would
    // not be picked up.
    const std::regex member(R"(\n\s+([a-z]+): ")");
    std::vector<std::string> runtime;
    for (auto it = std::sregex_iterator(block.begin(), block.end(), member); it != std::sregex_iterator(); ++it)
        runtime.push_back((*it)[1]);
    std::vector<std::string> named(DashboardNamedIcons().begin(), DashboardNamedIcons().end());
    // Both sides are vectors, so the order has to agree as well as the names.
    EXPECT_EQ(runtime, named);
    EXPECT_EQ(32u, named.size());
}

TEST(PageIcons, NamesAPageDraws) {
    struct Case {
        const char* name;
        bool drawn;
    };
    // The form alone does not decide: ico255 and ico500 have three digits and are refused, while
    // ico000 and ico999 are drawn. Two or four digits fail, and so do capitals and a leading
    // blank. After "png:" a name must follow, without blanks and not a path such as "../x".
    const Case kCases[] = {
        {"money", true},    {"info", true},      {"ico268", true},  {"ico000", true},   {"ico999", true},
        {"png:logo", true}, {"png:a-b_1", true}, {"flag", false},   {"Money", false},   {" money", false},
        {"ico255", false},  {"ico500", false},   {"ico12", false},  {"ico0123", false}, {"png:", false},
        {"png:a b", false}, {"png:../x", false}, {"ICO268", false}, {"", false},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.drawn, IsDashboardIconName(c.name)) << c.name;
}

// Turns the outcome into one string: "built", "no page" when the page lacks the boot call, or the
// refusal's message, converted to UTF-8 to match the literals in this file.
std::string Built(const std::function<void(TDashboard&)>& setup) {
    TDashboard d("ikony", "Ikony");
    d.SetLog(2);
    d.AddSourceFixed("stale");
    // Runs before the tile below is added, because that tile goes to the last tab if setup made
    // one and otherwise to the dashboard itself.
    setup(d);
    // a dashboard holds at least one tile
    (d.tabs.empty() ? static_cast<TDashboardBar&>(d) : *d.tabs.back()).AddTile(kTileKpi, "Razem", "stale", 3);
    try {
        const std::string page = BuildOfflineHtml(d, "", false, offline_test::TestAssets());
        return page.find("WQ.boot(") != std::string::npos ? "built" : "no page";
    } catch (const Exception& e) {
        return Win1250ToUtf8(e.Message());
    }
}

TEST(PageIcons, TheBuilderRefusesAnIconThePageCannotDraw) {
    struct Case {
        const char* name;
        std::function<void(TDashboard&)> setup;
        std::string expected;  // the refusal without the list of icons, or "built"
    };
    const Case kCases[] = {
        {"a tile", [](TDashboard& d) { d.AddTile(kTileTable, "Zadania", "stale", 6)->icon = "flag"; },
         "Kafelek „Zadania”: nieznana ikona „flag”."},
        {"the dashboard", [](TDashboard& d) { d.icon = "Money"; }, "Pulpit „Ikony”: nieznana ikona „Money”."},
        {"a tab", [](TDashboard& d) { d.AddTab(Utf8ToWin1250("Sprzedaż"), "ico500"); },
         "Zakładka „Sprzedaż”: nieznana ikona „ico500”."},
        {"a check filter", [](TDashboard& d) { d.AddFilter(5, "pilne", "Pilne")->icon = "flag"; },
         "Filtr „pilne”: nieznana ikona „flag”."},
        {"a button", [](TDashboard& d) { d.AddAction("Eksport", "png:raport roczny"); },
         "Akcja „Eksport”: nieznana ikona „png:raport roczny”."},
        {"a calendar's icon of a column value",
         [](TDashboard& d) {
             auto* c = static_cast<TDashboardCalendar*>(d.AddTile(kTileCalendar, "Terminy", "stale", 6));
             c->start_column = "DATA";
             c->text_column = "NAZWA";
             c->AddIcon("PRIORYTET", "flag", Variant(1), "Pilne", 0);
         },
         "Kafelek „Terminy”: AddIcon: nieznana ikona „flag”."},
        {"a notice", [](TDashboard& d) { d.AddNotice("Przerwa serwisowa")->icon = "wrench "; },
         "Belka „Przerwa serwisowa”: nieznana ikona „wrench ”."},
        {"icons a page has: built",
         [](TDashboard& d) {
             // Covers the three kinds of name in one dashboard: runtime icons (chart, alert), the
             // icon table (ico268) and the host's folder (png:logo_1).
             d.icon = "chart";
             d.AddTab("Zadania", "ico268")->AddTile(kTileTable, "Zadania", "stale", 6)->icon = "png:logo_1";
             d.AddFilter(5, "pilne", "Pilne")->icon = "alert";
             d.AddActionStd(4, "", "");
         },
         "built"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string got = Built(c.setup);
        if (c.expected == "built") {
            EXPECT_EQ("built", got);
            continue;
        }
        // The whole message is compared, so a refusal for some other reason fails the case too.
        // The first case expects its sentence about "flag", one space and then the list of icons.
        EXPECT_EQ(c.expected + " " + kIconsNamed, got);
    }
}

}  // namespace
}  // namespace orvix::dashboards
