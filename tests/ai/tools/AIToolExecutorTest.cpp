#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <thread>

#include "ai/AIToolExecutor.h"
#include "platform/service/EventLog.h"
#include "tests/ai/tools/TestTools.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

using test::FakeTool;

struct Call {
    bool found = false;
    AnsiString text;
    bool is_error = false;
};

Call Execute(TAIToolExecutor& ex, std::string_view code, const AnsiString& args = "{}") {
    Call c;
    AnsiString image;
    c.found = ex.ExecuteTool(code, args, c.text, c.is_error, image);
    return c;
}

FakeTool* Register(TAIToolExecutor& ex, FakeTool::Options options) {
    auto tool = std::make_unique<FakeTool>(std::move(options));
    FakeTool* borrowed = tool.get();
    ex.RegisterTool(std::move(tool));
    return borrowed;
}

using test::Msg;

// Every gate, in order: a tool that fails several gates gets the first gate's refusal.
TEST(AIToolExecutor, GatesInOrder) {
    test::TempDir work("orvix-workdir");
    const std::filesystem::path& dir = work.path;
    struct Case {
        const char* name;
        FakeTool::Options tool;
        std::function<void(TAIToolExecutor&)> setup;
        std::string refusal;  // UTF-8; empty: admitted
    };
    auto all_loaded = [](TAIToolExecutor& ex) { ex.SetLoadedTools("io_read_file, x_y"); };
    const Case cases[] = {
        {"not loaded: hint names the domain",
         {.requires_operator = true},
         nullptr,
         "Narzędzie \"io_read_file\" nie zostało jeszcze załadowane. Najpierw wywołaj ai_load_tools([\"io\"]), a "
         "dopiero potem wywołaj ponownie \"io_read_file\" z tymi samymi argumentami."},
        {"code without underscore",
         {.code = "ping"},
         nullptr,
         "Narzędzie \"ping\" nie zostało jeszcze załadowane. Najpierw wywołaj ai_load_tools([\"ping\"]), a dopiero "
         "potem wywołaj ponownie \"ping\" z tymi samymi argumentami."},
        {"code beginning with underscore",
         {.code = "_x"},
         nullptr,
         "Narzędzie \"_x\" nie zostało jeszcze załadowane. Najpierw wywołaj ai_load_tools([\"_x\"]), a dopiero potem "
         "wywołaj ponownie \"_x\" z tymi samymi argumentami."},
        {"core list passes the loading gate",
         {.code = "ai_core"},
         [](TAIToolExecutor& ex) { ex.SetCoreTools("AI_CORE"); },
         ""},
        {"operator before user interface",
         {.requires_ui = true, .requires_operator = true},
         [&](TAIToolExecutor& ex) { all_loaded(ex), ex.SetIdOperatora(0); },
         "Narzędzie \"io_read_file\" wymaga kontekstu operatora, który nie jest dostępny."},
        {"user interface",
         {.requires_ui = true, .requires_work_dir = true},
         [&](TAIToolExecutor& ex) { all_loaded(ex), ex.SetIdOperatora(5); },
         "Narzędzie \"io_read_file\" wymaga interfejsu użytkownika, który nie jest dostępny w tym kontekście."},
        {"work directory blank",
         {.risk = 9, .requires_work_dir = true},
         [&](TAIToolExecutor& ex) {
             all_loaded(ex);
             ex.WorkDir = "   ";
         },
         "Narzędzie \"io_read_file\" wymaga ustawionego katalogu roboczego (WorkDir), który jest pusty albo nie "
         "istnieje."},
        {"work directory missing",
         {.requires_work_dir = true},
         [&](TAIToolExecutor& ex) {
             all_loaded(ex);
             ex.WorkDir = (dir / "missing").string();
         },
         "Narzędzie \"io_read_file\" wymaga ustawionego katalogu roboczego (WorkDir), który jest pusty albo nie "
         "istnieje."},
        {"work directory present",
         {.requires_work_dir = true},
         [&](TAIToolExecutor& ex) {
             all_loaded(ex);
             ex.WorkDir = dir.string();
         },
         ""},
        {"risk above the hard limit (initial levels)",
         {.risk = 1},
         all_loaded,
         "Narzędzie \"io_read_file\" przekracza dozwolony poziom ryzyka."},
        {"risk 0 passes whatever the levels", {.risk = 0}, all_loaded, ""},
        {"confirmation without user interface",
         {.risk = 2},
         [&](TAIToolExecutor& ex) {
             all_loaded(ex);
             ex.SetHardMaxLevel(3);
             ex.OnConfirm = [](TAITool&, const AnsiString&) { return true; };
         },
         "Wykonanie narzędzia \"io_read_file\" wymaga potwierdzenia, którego nie uzyskano."},
        {"confirmation refused",
         {.risk = 2},
         [&](TAIToolExecutor& ex) {
             all_loaded(ex);
             ex.SetHardMaxLevel(3);
             ex.HasUI = true;
             ex.OnConfirm = [](TAITool&, const AnsiString&) { return false; };
         },
         "Wykonanie narzędzia \"io_read_file\" wymaga potwierdzenia, którego nie uzyskano."},
        {"auto-approved level",
         {.risk = 2},
         [&](TAIToolExecutor& ex) {
             all_loaded(ex);
             ex.SetHardMaxLevel(3);
             ex.SetAutoApproveMaxLevel(2);
         },
         ""},
        {"BeforeExecute raising", {.before = [] { throw Exception("nie teraz"); }}, all_loaded, "nie teraz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAIToolExecutor ex;
        FakeTool* tool = Register(ex, c.tool);
        if (c.setup) c.setup(ex);
        Call call = Execute(ex, tool->Code());
        EXPECT_TRUE(call.found);
        if (c.refusal.empty()) {
            EXPECT_FALSE(call.is_error) << call.text;
            EXPECT_EQ(R"({"result":{"ok":true}})", call.text);
        } else {
            EXPECT_TRUE(call.is_error);
            EXPECT_EQ(Msg(c.refusal), call.text);
        }
        // Whatever happened, the tool is idle afterwards.
        EXPECT_TRUE(tool->TryBeginCall());
    }

    TAIToolExecutor ex;
    Call unknown = Execute(ex, "nope");
    EXPECT_FALSE(unknown.found);
    EXPECT_EQ("", unknown.text);
}

TEST(AIToolExecutor, ConfirmationsAreRememberedUpToTheirLevel) {
    TAIToolExecutor ex;
    FakeTool* level2 = Register(ex, {.code = "a_two", .risk = 2});
    FakeTool* level3 = Register(ex, {.code = "a_three", .risk = 3});
    Register(ex, {.code = "a_four", .risk = 4});
    ex.SetCoreTools("a_two,a_three,a_four");
    ex.SetHardMaxLevel(3);
    ex.SetAutoApproveMaxLevel(1);
    ex.SetRememberMaxLevel(2);
    ex.HasUI = true;
    int asked = 0;
    ex.OnConfirm = [&](TAITool& tool, const AnsiString& args) {
        ++asked;
        EXPECT_EQ("{\"q\":1}", args);
        EXPECT_TRUE(tool.HasUI());  // the call context is set before asking
        return true;
    };
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Execute(ex, "a_two", "{\"q\":1}").is_error);
    EXPECT_EQ(1, asked);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Execute(ex, "a_three", "{\"q\":1}").is_error);
    EXPECT_EQ(4, asked);
    EXPECT_EQ(Msg("Narzędzie \"a_four\" przekracza dozwolony poziom ryzyka."), Execute(ex, "a_four").text);
    EXPECT_EQ(3, level2->executed.load());
    EXPECT_EQ(3, level3->executed.load());

    ex.SetHardMaxLevel(3);  // the same value: confirmations stay
    EXPECT_TRUE(ex.IsConfirmed("A_TWO"));
    ex.SetHardMaxLevel(4);  // another value: forgotten
    EXPECT_FALSE(ex.IsConfirmed("a_two"));
    Execute(ex, "a_two", "{\"q\":1}");
    EXPECT_EQ(5, asked);
}

TEST(AIToolExecutor, Registration) {
    TAIToolExecutor ex;
    Register(ex, {.code = "io_a", .risk = 2, .requires_ui = true});
    try {
        ex.RegisterTool(nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ("TAIToolExecutor.RegisterTool: aTool = nil.", e.Message());
    }
    try {
        ex.RegisterTool(std::make_unique<FakeTool>(FakeTool::Options{.code = "io_a"}));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(Msg("TAIToolExecutor.RegisterTool: narzędzie \"io_a\" już zarejestrowane."), e.Message());
    }
    EXPECT_EQ(1, ex.ToolCount());
    EXPECT_EQ(0, ex.IndexOfTool("io_a"));
    EXPECT_EQ(-1, ex.IndexOfTool("IO_A"));  // the tool list is searched by exact code
    EXPECT_EQ(2, ex.ToolRiskLevel(0));
    EXPECT_TRUE(ex.ToolRequiresUI(0));
    EXPECT_TRUE(ex.ToolNeedsLoading(0));
    ex.SetCoreTools("\"io_a\" other");
    EXPECT_FALSE(ex.ToolNeedsLoading(0));
    EXPECT_THROW(ex.ToolCode(1), EListError);
}

// An admitted call always ends: an exception of AfterExecute passes to the caller and leaves the
// call's result alone; after a failed BeforeExecute an EndCall error is logged, never lost.
TEST(AIToolExecutor, EndCallFailures) {
    auto sink = std::make_shared<MemorySink>();
    EventLog::Instance().AddSink(sink);
    struct Remove {
        std::shared_ptr<MemorySink> sink;
        ~Remove() { EventLog::Instance().RemoveSink(sink); }
    } remove{sink};

    TAIToolExecutor ex;
    ex.SetLoadedTools("io_read_file,io_b");
    FakeTool* tool = Register(ex, {.after = [] { throw Exception("sprzatanie padlo"); }});
    TAITool* prepared = nullptr;
    AnsiString image, text;
    bool is_error = true;
    ASSERT_TRUE(ex.PrepareTool("io_read_file", "{}", prepared, image, is_error, text));
    ASSERT_EQ(tool, prepared);
    try {
        ex.RunPreparedTool(prepared, "{}", text, image, is_error);
        ADD_FAILURE() << "the AfterExecute error must pass on";
    } catch (const Exception& e) {
        EXPECT_EQ("sprzatanie padlo", e.Message());
    }
    EXPECT_EQ("{\"result\":{\"ok\":true}}", text);  // the successful result stays
    EXPECT_FALSE(is_error);
    EXPECT_TRUE(tool->TryBeginCall());  // and the tool is idle again
    tool->after = 0;

    FakeTool* both = Register(ex, {.code = "io_b",
                                   .before = [] { throw Exception("przygotowanie padlo"); },
                                   .after = [] { throw Exception("sprzatanie padlo"); }});
    Call c = Execute(ex, "io_b");
    EXPECT_TRUE(c.is_error);
    EXPECT_EQ("przygotowanie padlo", c.text);
    EXPECT_EQ(1, both->after.load());
    EXPECT_TRUE(both->TryBeginCall());
    size_t logged = 0;
    for (const auto& entry : sink->Entries())
        if (entry.text.find("TAIToolExecutor: EndCall of io_b") == 0 &&
            entry.text.find("sprzatanie padlo") != std::string::npos)
            ++logged;
    EXPECT_EQ(1u, logged);
}

// Two threads call the same tool through one executor: while the first runs, the second is
// refused as busy; after the first ends, a new call is admitted.
TEST(AIToolExecutor, BusyToolRefusesASecondThread) {
    TAIToolExecutor ex;
    std::latch started(1), release(1);
    FakeTool* tool = Register(ex, {.execute = [&](TAIToolArgs&, TAIToolResult& r, AnsiString&) {
                                  started.count_down();
                                  release.wait();
                                  r.SetParam("ok", true);
                                  return true;
                              }});
    ex.SetLoadedTools("io_read_file");
    Call first, second;
    std::thread a([&] { first = Execute(ex, "io_read_file"); });
    started.wait();
    std::thread b([&] { second = Execute(ex, "io_read_file"); });
    b.join();
    release.count_down();
    a.join();
    EXPECT_FALSE(first.is_error);
    EXPECT_TRUE(second.is_error);
    EXPECT_EQ(Msg("Narzędzie \"io_read_file\" wciąż wykonuje poprzednie wywołanie (trwa 0 s) - poczekaj na jego "
                  "wynik, nie wywołuj go równolegle ani ponownie."),
              second.text);
    EXPECT_EQ(1, tool->executed.load());
    EXPECT_EQ(1, tool->after.load());
    EXPECT_FALSE(Execute(ex, "io_read_file").is_error);  // ends, so the next call runs
}

TEST(AIToolExecutor, ManyThreadsNeverRunATwiceAtOnce) {
    TAIToolExecutor ex;
    std::atomic<int> inside{0}, overlap{0};
    Register(ex, {.execute = [&](TAIToolArgs&, TAIToolResult&, AnsiString&) {
                 if (inside.fetch_add(1) != 0) overlap.fetch_add(1);
                 std::this_thread::yield();
                 inside.fetch_sub(1);
                 return true;
             }});
    ex.SetLoadedTools("io_read_file");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) Execute(ex, "io_read_file");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, overlap.load());
}

}  // namespace
}  // namespace orvix
