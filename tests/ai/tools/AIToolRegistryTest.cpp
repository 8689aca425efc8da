// The registry of built-in tools: every row against its tool class (the data tools bound from the
// data-view library, as the program binds them at start), registration by context and
// configuration, the desktop-only answers and the tools whose work this build does not carry.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ai/AIToolExecutor.h"
#include "ai/data/brief/AIToolsBrief.h"
#include "ai/data/tools/AIDataTools.h"
#include "ai/tools/AIToolsAI.h"
#include "ai/tools/AIToolsCrmList.h"
#include "ai/tools/AIToolsStandard.h"
#include "platform/rtl/Win1250.h"
#include "service/config/ParametryUnit.h"
#include "tests/ai/tools/TestTools.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

using test::Msg;

// As the program does at start, before any registration: every test of this executable that
// registers the built-in tools finds the data tools bound.
class BindDataTools : public ::testing::Environment {
public:
    void SetUp() override { RegisterAIDataTools(); }
};
// The initializer runs before main, which puts the environment in place before RUN_ALL_TESTS.
// GoogleTest takes ownership of the object and deletes it, so it must not be freed here. The
// pointer merely gives the call a place at namespace scope.
const auto* const kBindDataTools = ::testing::AddGlobalTestEnvironment(new BindDataTools);

// What each tool declares of itself, written out here independently of the registry.
struct Expected {
    // Code of the tool; the part before the first underscore names its domain.
    const char* name;
    // Compared with the tool's RiskLevel(). The table holds values from 0 to 4, the highest for
    // io_delete_files.
    int risk;
    // Checked twice: against the registry row's flag and, through the row, against the tool's own
    // RequiresUI().
    bool ui;
    // Checked like the ui flag, against the row's needs_operator and the tool's
    // RequiresOperatorContext().
    bool op;
    // Compared with the tool object alone, through RequiresWorkDir().
    bool work_dir;
};
constexpr bool Y = true, N = false;
// Paired with the registry by index, not by name, so the order matters: a tool inserted in the
// middle of the registry needs its row at the same position here. A change to the ui or op column
// also moves the totals in RegistrationCountsByContext.
const Expected kExpected[] = {
    {"ai_load_tools", 0, N, N, N},
    {"ai_update_chat", 1, N, N, N},
    {"ai_search_chat", 1, N, Y, N},
    {"ai_read_chat", 1, N, Y, N},
    {"ui_show_dialog", 1, Y, N, N},
    {"ui_show_browser", 1, Y, N, N},
    {"ui_list_windows", 1, Y, N, N},
    {"ui_layout_windows", 1, Y, N, N},
    {"ui_close_window", 1, Y, N, N},
    {"ui_show_choosedialog", 1, Y, N, N},
    {"ui_show_inputdialog", 1, Y, N, N},
    {"ui_show_filedialog", 2, Y, N, N},
    {"ui_show_dirdialog", 1, Y, N, N},
    {"mem_create_content", 1, N, Y, N},
    {"mem_update_content", 1, N, Y, N},
    {"mem_delete_content", 1, N, Y, N},
    {"io_read_file", 2, N, N, Y},
    {"io_write_file", 3, N, N, Y},
    {"io_list_files", 2, N, N, Y},
    {"io_get_fileinfo", 2, N, N, Y},
    {"io_delete_files", 4, N, N, Y},
    {"io_rename_file", 3, N, N, Y},
    {"io_copy_file", 3, N, N, Y},
    {"io_edit_file", 3, N, N, Y},
    {"io_grep_file", 2, N, N, Y},
    {"kb_list_topics", 2, N, Y, N},
    {"kb_search_topics", 2, N, Y, N},
    {"kb_read_topics", 2, N, Y, N},
    {"net_fetch_url", 3, N, N, N},
    {"net_save_url", 3, N, N, Y},
    {"net_serve_file", 2, Y, N, Y},
    {"net_start_server", 2, N, N, Y},
    {"net_stop_server", 2, N, N, N},
    {"crmlist_show", 1, Y, N, N},
    {"crmlist_describe_filters", 1, Y, N, N},
    {"crmlist_describe_columns", 1, Y, N, N},
    {"crmlist_set_filters", 1, Y, N, N},
    {"crmlist_set_columns", 1, Y, N, N},
    {"crmlist_list_windows", 1, Y, N, N},
    {"crmlist_refresh", 1, Y, N, N},
    {"crmlist_get_rows", 1, Y, N, N},
    {"crmlist_select_rows", 1, Y, N, N},
    {"crmlist_set_filter_visibility", 1, Y, N, N},
    {"crmform_show_add", 1, Y, N, N},
    {"crmform_show_view", 1, Y, N, N},
    {"crmform_show_edit", 1, Y, N, N},
    {"crmform_show_card", 1, Y, N, N},
    {"crmform_describe_fields", 1, Y, N, N},
    {"crmform_set_fields", 1, Y, N, N},
    {"crmform_run_action", 3, Y, N, N},
    {"crmform_add_attachments", 2, Y, N, N},
    {"crmform_list_attachments", 1, Y, N, N},
    {"crmform_remove_attachments", 2, Y, N, N},
    {"crmform_get_fields", 1, Y, N, N},
    {"crmmail_send_message", 1, Y, N, Y},
    {"crmmail_check_messages", 1, Y, N, N},
    {"crmmail_reply_message", 2, Y, Y, N},
    {"crmmail_forward_message", 2, Y, Y, N},
    {"prog_run_py", 3, N, N, Y},
    {"user_get_info", 1, N, Y, N},
    {"link_parse_url", 0, N, N, N},
    {"link_build_url", 0, N, N, N},
    {"link_open_url", 2, Y, N, N},
    {"data_list_views", 1, N, Y, N},
    {"data_describe_view", 1, N, Y, N},
    {"data_query_view", 2, N, Y, N},
    {"data_save_column", 3, N, Y, Y},
    {"data_export_view", 3, N, Y, Y},
    {"data_check_views", 3, N, Y, N},
    {"brief_get_data", 2, N, Y, N},
    {"resource_check_availability", 1, N, Y, N},
    {"mailbox_list_accounts", 1, N, Y, N},
    {"mailbox_list_messages", 1, N, Y, N},
    {"mailbox_read_message", 1, N, Y, N},
    {"mailbox_save_attachment", 1, N, Y, Y},
    {"mailbox_update_message", 2, N, Y, N},
    {"mailbox_delete_message", 3, N, Y, N},
};

// Cuts the name at its first underscore, so "crmmail_reply_message" gives "crmmail". For a name
// without an underscore find returns npos and substr keeps the whole name.
std::string DomainOf(std::string_view name) { return std::string(name.substr(0, name.find('_'))); }

// One table test over all rows: the row, its tool class and the tool's own declaration agree.
TEST(AIToolRegistry, EveryRowMatchesItsToolClass) {
    // Both sizes are asserted before the loop, since a registry longer than kExpected would make
    // the index below run past the end of the array.
    ASSERT_EQ(77, AIToolRegistryCount());
    ASSERT_EQ(std::size(kExpected), 77u);
    ASSERT_EQ(16, AIToolDomainCount());
    // Moves forward through the domain table across all rows and is not reset. A row whose domain
    // was already passed finds no match ahead, drives the index to the end of the table and trips
    // the assertion in the loop.
    int domain_index = 0;
    std::set<std::string> names;
    for (int i = 0; i < AIToolRegistryCount(); ++i) {
        const TAIToolRegEntry& row = AIToolRegistry(i);
        const Expected& want = kExpected[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(want.name, row.name);
        // insert reports false in second for a name already in the set, so a duplicate code fails
        // here.
        EXPECT_TRUE(names.insert(std::string(row.name)).second);
        // Rows follow the domain table.
        while (domain_index < AIToolDomainCount() && AIToolDomains(domain_index).name != DomainOf(row.name))
            ++domain_index;
        ASSERT_LT(domain_index, AIToolDomainCount()) << "domain out of order";

        // AIToolClassOf yields the function that creates the tool, and the second pair of
        // parentheses calls it. Each row gets a fresh object, destroyed at the end of its turn.
        std::unique_ptr<TAITool> tool = AIToolClassOf(row)();
        ASSERT_NE(nullptr, tool);
        // The data, brief and resource tools are bound from the data-view library, the data tools
        // over the process's views.
        const bool bound = row.tool_class == nullptr;
        // A row without a class of its own must belong to one of these three domains, and a row of
        // these domains must have none. The equality below checks both directions, so giving a
        // data tool a direct class fails as surely as leaving another row empty.
        const bool data_view =
            DomainOf(row.name) == "data" || DomainOf(row.name) == "brief" || DomainOf(row.name) == "resource";
        EXPECT_EQ(bound, data_view);
        if (auto* data_tool = dynamic_cast<TAIDataTool*>(tool.get())) {
            EXPECT_TRUE(bound);
            // Compares addresses: the tool must work over the very object AIDataViews() returns,
            // not over an equal copy.
            EXPECT_EQ(&AIDataViews(), &data_tool->Views());
        } else if (DomainOf(row.name) == "brief") {
            // The cast checks the concrete class, since a wrong binding could still yield a
            // working tool object.
            EXPECT_NE(nullptr, dynamic_cast<TAIToolBriefGetData*>(tool.get()));
        } else if (DomainOf(row.name) == "resource") {
            EXPECT_NE(nullptr, dynamic_cast<TAIToolResourceCheckAvailability*>(tool.get()));
        } else {
            EXPECT_FALSE(bound);
        }
        EXPECT_EQ(row.name, tool->Code());
        EXPECT_EQ(row.caption, tool->Name());
        EXPECT_EQ(want.ui, row.needs_ui);
        EXPECT_EQ(want.op, row.needs_operator);
        // The filter in RegisterSystemTools and the executor rely on what rows and tools declare,
        // so a row that disagreed with its tool could register a tool in the wrong context.
        EXPECT_EQ(row.needs_ui, tool->RequiresUI());
        EXPECT_EQ(row.needs_operator, tool->RequiresOperatorContext());
        EXPECT_EQ(want.work_dir, tool->RequiresWorkDir());
        EXPECT_EQ(want.risk, tool->RiskLevel());
        // The tools on the mailbox base (the mailbox domain, reply and forward) alone may be handed
        // to a background worker.
        const bool mailbox_base = DomainOf(row.name) == "mailbox" || row.name == "crmmail_reply_message" ||
                                  row.name == "crmmail_forward_message";
        EXPECT_EQ(mailbox_base, tool->RunInBackground());
        AnsiString errors;
        EXPECT_TRUE(TJSONSchema::ValidateSchema(tool->ArgsSchema(), errors)) << errors;
        // Every declared schema forbids undeclared properties.
        EXPECT_NE(std::string::npos, tool->ArgsSchema().find("\"additionalProperties\":false"));
        // Descriptions end with the result line, except where the tool's description is fixed without
        // one (searching and reading chats).
        bool fixed_text = row.name == "ai_search_chat" || row.name == "ai_read_chat";
        // Works both ways: the two chat tools must lack the result line, just as the others must
        // have it.
        EXPECT_EQ(!fixed_text, tool->GetDescription().find("\r\nWynik: ") != std::string::npos);
    }
    // Index 15 after the last row means that the last row lies in the last of the 16 domains.
    EXPECT_EQ(16, domain_index + 1);
    // The link tools alone carry a result schema.
    for (int i = 0; i < AIToolRegistryCount(); ++i) {
        auto tool = AIToolClassOf(AIToolRegistry(i))();
        // Also an equality in both directions: a link tool without a result schema fails, and so
        // does another tool that gains one.
        EXPECT_EQ(DomainOf(tool->Code()) == "link", !tool->ResultSchema().empty()) << tool->Code();
    }
}

// Every description as the model reads it, whole: one golden file over all the tools.
TEST(AIToolRegistry, DescriptionsAreExact) {
    // Built in registry order, so moving a row changes the golden text even when no description
    // changes. Descriptions are held in Windows-1250 and converted to UTF-8 for the comparison.
    std::string text;
    for (int i = 0; i < AIToolRegistryCount(); ++i) {
        std::unique_ptr<TAITool> tool = AIToolClassOf(AIToolRegistry(i))();
        text += tool->Code() + "\n" + Win1250ToUtf8(tool->GetDescription()) + "\n\n";
    }
    EXPECT_TRUE(test::MatchesGolden("ai/tool_descriptions.txt", text));
}

TEST(AIToolRegistry, RegistrationCountsByContext) {
    struct Case {
        bool ui, op;
        int count;
    };
    // 36 rows need a user interface, 25 an operator, 2 both.
    const Case cases[] = {{true, true, 77}, {false, true, 41}, {true, false, 52}, {false, false, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ui) + "/" + std::to_string(c.op));
        TAIToolExecutor ex;
        RegisterSystemTools(ex, "", c.ui, c.op);
        // Asserted rather than expected: with a wrong count the per-tool checks below would say
        // little.
        ASSERT_EQ(c.count, ex.ToolCount());
        int previous = -1;
        for (int i = 0; i < ex.ToolCount(); ++i) {
            // Finds the tool's row by code. The search has no bound because the executor was empty
            // before registration, so its codes come from the registry. Strictly growing row
            // numbers show that filtering leaves out rows without reordering the rest.
            int row = 0;
            while (AIToolRegistry(row).name != ex.ToolCode(i)) ++row;
            EXPECT_GT(row, previous) << "registry order";
            previous = row;
            // With a user interface the condition holds for any tool; without one, no registered
            // tool may require it. The operator check below works the same way.
            EXPECT_TRUE(c.ui || !ex.ToolRequiresUI(i)) << ex.ToolCode(i);
            EXPECT_TRUE(c.op || !ex.ToolRequiresOperatorContext(i)) << ex.ToolCode(i);
        }
        // The default tools are the core ones, whatever the filters decided.
        for (const char* core : {"ai_load_tools", "kb_list_topics", "ai_update_chat", "data_list_views"}) {
            // A negative index means the context left the tool out: kb_list_topics and
            // data_list_views need an operator, so they are absent in two of the four cases.
            int index = ex.IndexOfTool(core);
            if (index >= 0) {
                EXPECT_FALSE(ex.ToolNeedsLoading(index)) << core;
            }
        }
        if (ex.HasTool("io_read_file")) {
            EXPECT_TRUE(ex.ToolNeedsLoading(ex.IndexOfTool("io_read_file")));
        }
    }
}

// Builds one parameter definition as quoted KEY=value fields joined by commas. The value goes in
// unescaped, so it must not contain a double quote; commas inside it are fine, as the list of
// default tools below shows.
std::string Def(std::string_view name, std::string_view def) {
    return "\"NAME=" + std::string(name) + "\",\"LEVEL=9\",\"FULLNAME=x\",\"TYPE=4\",\"DEFAULT=" + std::string(def) +
           "\"";
}

TEST(AIToolRegistry, ConfigurationAndExtraDisabledLists) {
    const std::string disabled = Def("C_KNF_AI_DISABLEDTOOLS", "IO_READ_FILE net_fetch_url");
    const std::string defaults = Def("C_KNF_AI_DEFSYSTEMTOOLS", "io_read_file,user_get_info,nosuch_tool");
    // Views onto the two named strings above, which stay alive to the end of the test. A view of a
    // temporary returned by Def would dangle.
    const std::string_view views[] = {disabled, defaults};
    TParametry parametry(views);  // the calling thread's set

    TAIToolExecutor ex;
    // The extra list adds to the configured one. Names are matched without regard to case, and the
    // configured lists use spaces in one value and commas in the other as separators.
    RegisterSystemTools(ex, "mem_create_content,mem_update_content,mem_delete_content", false, true);
    EXPECT_FALSE(ex.HasTool("io_read_file"));  // disabled in capitals
    EXPECT_FALSE(ex.HasTool("net_fetch_url"));
    EXPECT_FALSE(ex.HasTool("mem_create_content"));
    EXPECT_FALSE(ex.HasTool("mem_delete_content"));
    EXPECT_TRUE(ex.HasTool("io_write_file"));
    // Without a user interface and with an operator 41 tools fit the context; two configured and
    // three extra names leave 36. The unknown nosuch_tool sits in the list of default tools and
    // does not disturb registration.
    EXPECT_EQ(41 - 5, ex.ToolCount());
    EXPECT_FALSE(ex.ToolNeedsLoading(ex.IndexOfTool("user_get_info")));
    EXPECT_TRUE(ex.ToolNeedsLoading(ex.IndexOfTool("ai_load_tools")));  // the configured list replaced it
    AnsiString result, image;
    bool is_error = false;
    EXPECT_FALSE(ex.ExecuteTool("io_read_file", "{}", result, is_error, image));  // disabled: unknown

    TAIToolExecutor blanks;
    // Spaces alone name no tool, so just the two configured names are missing: 41 - 2 = 39.
    RegisterSystemTools(blanks, "   ", false, true);
    EXPECT_EQ(41 - 2, blanks.ToolCount());
}

TEST(AIToolRegistry, ExistingToolsStayAndASecondRunAddsNothing) {
    TAIToolExecutor ex;
    // Row 1 is ai_update_chat, as the table at the top pins down. It needs neither a user
    // interface nor an operator, so it is one of the 18 tools the next call would register itself.
    auto own = AIToolClassOf(AIToolRegistry(1))();  // ai_update_chat, registered by the host first
    TAITool* own_tool = own.get();
    ex.RegisterTool(std::move(own));
    RegisterSystemTools(ex, "", false, false);
    EXPECT_EQ(18, ex.ToolCount());
    // Position 0 shows that the host's tool kept its place: in registry order ai_load_tools would
    // come first. The count of 18 shows that no second copy was added.
    EXPECT_EQ(0, ex.IndexOfTool("ai_update_chat"));
    ex.SetCoreTools("");
    RegisterSystemTools(ex, "", false, false);
    EXPECT_EQ(18, ex.ToolCount());
    EXPECT_FALSE(ex.ToolNeedsLoading(ex.IndexOfTool("ai_load_tools")));  // the default list set again
    (void)own_tool;
}

// An executor with every tool of the context registered, unlocked and allowed to run.
struct Runner {
    // Declared before the executor, so it is built first and destroyed last: the directory object
    // outlives the tools that were given its path.
    test::TempDir work_dir{"orvix-aitools"};
    TAIToolExecutor ex;
    // An operator id above zero registers the operator's tools; zero or less leaves them out,
    // while the id itself is still passed to the executor.
    Runner(bool ui, int32_t op) {
        RegisterSystemTools(ex, "", ui, op > 0);
        // Collects the registered codes as a comma-separated list with a trailing comma, such as
        // "ai_load_tools,ai_update_chat,". Without this step the tools outside the core list would
        // still need loading before use.
        AnsiString all;
        for (int i = 0; i < ex.ToolCount(); ++i) all += ex.ToolCode(i) + ",";
        ex.SetLoadedTools(all);
        ex.HasUI = ui;
        ex.SetIdOperatora(op);
        // Both limits are set to 9, above the highest risk a tool declares (4), so neither the
        // hard limit nor the need for approval stands between a test and the tool's own answer.
        ex.SetHardMaxLevel(9);
        ex.SetAutoApproveMaxLevel(9);
        ex.WorkDir = work_dir.path.string();
    }
    struct Outcome {
        // The return value of ExecuteTool: false when no tool of that code is registered, which
        // differs from a registered tool that answers with an error.
        bool found;
        AnsiString text;
        bool is_error;
    };
    Outcome Run(std::string_view code, const AnsiString& args) {
        // Value initialization leaves is_error false and the text empty, so the fields hold
        // defined values even when the call finds no tool.
        Outcome o{};
        AnsiString image;
        o.found = ex.ExecuteTool(code, args, o.text, o.is_error, image);
        return o;
    }
};

TEST(AIToolRegistry, DesktopOnlyToolsAnswerTheirFixedTexts) {
    // Three distinct wordings, compared exactly. The second and third differ just in their Polish
    // letters, so merging them would break the cases of one group.
    const std::string a = "Funkcja dostępna tylko w aplikacji Orvix.";
    const std::string b = "Ta funkcja dziala wylacznie w pelnej aplikacji Orvix.exe.";
    const std::string c = "Ta funkcja działa wyłącznie w pełnej aplikacji Orvix.exe.";
    struct Case {
        const char* code;
        const char* args;
        std::string answer;  // UTF-8
    };
    // Tools listed twice or more show the order of their checks: crmform_set_fields with an empty
    // list gets its own complaint, and with one field the desktop-only answer. crmlist_select_rows
    // without a mode is treated as "replace" and asks for ids, while "all" needs none.
    const Case cases[] = {
        {"ui_show_dialog", R"({"type":"info","message":"x"})", a},
        {"ui_show_browser", R"({"source":"a.html"})", a},
        {"ui_list_windows", "{}", a},
        {"ui_layout_windows", R"({"items":["1:left"]})", a},
        {"ui_close_window", R"({"id":5})", a},
        {"ui_show_choosedialog", R"({"caption":"c","items":[{"id":1,"nazwa":"n"}]})", a},
        {"ui_show_inputdialog", R"({"message":"m"})", a},
        {"ui_show_filedialog", "{}", a},
        {"ui_show_dirdialog", "{}", a},
        {"crmform_show_view", R"({"object_type":"Kontrahent","id":99999})",
         "Nie udalo sie otworzyc podgladu (sprawdz, czy id istnieje)."},
        {"crmform_show_edit", R"({"object_type":"Kontrahent","id":1})",
         "Nie udalo sie otworzyc okna edycji (sprawdz, czy id istnieje)."},
        {"crmform_show_add", R"({"object_type":"Kontrahent"})", "Nie udalo sie otworzyc okna dodawania."},
        {"crmform_show_card", R"({"kind":"PROJEKT","id":1})", "Nie udalo sie otworzyc karty."},
        {"crmform_describe_fields", R"({"id":1})", b},
        {"crmform_set_fields", R"({"id":1,"fields":[]})", "Podaj co najmniej jedno pole do ustawienia."},
        {"crmform_set_fields", R"({"id":1,"fields":[{"key":"K","value":"v"}]})", b},
        {"crmform_run_action", R"({"id":1,"action":"ACT_SAVE"})", b},
        {"crmform_add_attachments", R"({"id":1})", c},
        {"crmform_list_attachments", R"({"id":1})", c},
        {"crmform_remove_attachments", R"({"id":1,"lp":[1]})", c},
        {"crmform_get_fields", R"({"id":1})", c},
        {"crmlist_show", R"({"object_type":"Kontrahent"})", "Nie udalo sie otworzyc rejestru."},
        {"crmlist_describe_filters", R"({"id":1})", a},
        {"crmlist_describe_columns", R"({"id":1})", a},
        {"crmlist_set_filters", R"({"id":1,"filters":[]})", "Podaj co najmniej jeden filtr do ustawienia."},
        {"crmlist_set_filters", R"({"id":1,"filters":[{"key":"K","value":"v"}]})", a},
        {"crmlist_set_columns", R"({"id":1,"columns":[]})", "Podaj co najmniej jedna kolumne."},
        {"crmlist_set_columns", R"({"id":1,"columns":["NAZWA"]})", a},
        {"crmlist_list_windows", "{}", a},
        {"crmlist_refresh", R"({"id":1})", a},
        {"crmlist_get_rows", R"({"id":1,"scope":"selected"})", a},
        {"crmlist_select_rows", R"({"id":1,"mode":"all"})", a},
        {"crmlist_select_rows", R"({"id":1,"mode":"add"})", "Tryb \"add\" wymaga listy \"ids\"."},
        {"crmlist_select_rows", R"({"id":1})", "Tryb \"replace\" wymaga listy \"ids\"."},
        {"crmlist_select_rows", R"({"id":1,"mode":"remove","ids":[3]})", a},
        {"crmlist_set_filter_visibility", R"({"id":1})", "Podaj \"show\", \"hide\" albo hide_others=true."},
        {"crmlist_set_filter_visibility", R"({"id":1,"hide_others":true})", a},
        {"crmmail_send_message", R"({"subject":"s","to":["a@b.pl"]})", b},
        {"crmmail_check_messages", "{}", "Nie udalo sie otworzyc skrzynki odbiorczej."},
        {"net_serve_file", R"({"name":"a.html"})", b},
        {"net_start_server", "{}", b},
        {"net_stop_server", "{}", b},
        {"link_parse_url", R"({"url":"orvix://25/123?action=view"})", b},
        {"link_build_url", R"({"object_type":"Kontrahent"})", b},
        {"link_open_url", R"({"url":"orvix://25/123"})", b},
    };
    // With both a user interface and an operator all 77 tools are registered, so the answers below
    // come from the tools themselves and not from a missing user interface.
    Runner r(true, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.args);
        auto o = r.Run(c.code, c.args);
        EXPECT_TRUE(o.found);
        EXPECT_TRUE(o.is_error);
        EXPECT_EQ(Msg(c.answer), o.text);
    }
    // The schema comes first: a value outside an enumeration never reaches the tool.
    for (const char* args : {R"({"kind":"FIRMA","id":1})", R"({"kind":"projekt","id":1})"}) {
        auto o = r.Run("crmform_show_card", args);
        EXPECT_TRUE(o.is_error);
        EXPECT_NE(std::string::npos, o.text.find("(enum)")) << o.text;
    }
    auto o = r.Run("crmform_show_view", R"({"object_type":"nieznany_typ","id":1})");
    EXPECT_NE(std::string::npos, o.text.find("(enum)")) << o.text;
    // The tools' own checks, for what the schema lets through.
    struct Direct {
        std::unique_ptr<TAITool> tool;
        const char* args;
        std::string answer;
    };
    // Calling Execute on the tool skips the executor and its schema check. The cases show that the
    // tools ignore case and surrounding spaces in these values: " projekt " and " None " are
    // accepted. An unknown mode is quoted in lower case, "Toggle" as "toggle", while the card kind
    // "firma" is quoted as given.
    Direct direct[] = {
        {std::make_unique<TAIToolCrmShowFormView>(), R"({"object_type":"nieznany_typ","id":1})",
         "Nieznany typ obiektu \"nieznany_typ\"."},
        {std::make_unique<TAIToolCrmShowList>(), R"({"object_type":" klient "})", "Nie udalo sie otworzyc rejestru."},
        {std::make_unique<TAIToolCrmShowCard>(), R"({"kind":" projekt ","id":1})", "Nie udalo sie otworzyc karty."},
        {std::make_unique<TAIToolCrmShowCard>(), R"({"kind":"firma","id":1})",
         "Nieznany rodzaj karty \"firma\" (dozwolone: KONTRAHENT, PROJEKT)."},
        {std::make_unique<TAIToolCrmGetListRows>(), R"({"id":1,"scope":"ALL"})", a},
        {std::make_unique<TAIToolCrmGetListRows>(), R"({"id":1,"scope":"some"})",
         "Nieznany \"scope\": \"some\" - dozwolone \"all\" albo \"selected\"."},
        {std::make_unique<TAIToolCrmSelectListRows>(), R"({"id":1,"mode":" None "})", a},
        {std::make_unique<TAIToolCrmSelectListRows>(), R"({"id":1,"mode":"Toggle"})",
         "Nieznany \"mode\": \"toggle\" - dozwolone replace, add, remove, all, none."},
    };
    for (auto& d : direct) {
        SCOPED_TRACE(d.args);
        // The schema is passed along but does not reject values here: "nieznany_typ" still reaches
        // the tool's own check.
        TAIToolArgs args(d.args, d.tool->ArgsSchema());
        TAIToolResult result;
        AnsiString error;
        EXPECT_FALSE(d.tool->Execute(args, result, error));
        EXPECT_EQ(Msg(d.answer), error);
    }
}

TEST(AIToolRegistry, WithoutUserInterfaceOnlyTheLinkToolsOfThatFamilyExist) {
    Runner r(false, 1);
    EXPECT_FALSE(r.Run("ui_show_dialog", R"({"type":"info","message":"x"})").found);  // not registered
    auto o = r.Run("link_parse_url", R"({"url":"orvix://25/123?action=view"})");
    EXPECT_TRUE(o.found);
    // Plain ASCII text, so it is compared directly, without Msg.
    EXPECT_EQ("Ta funkcja dziala wylacznie w pelnej aplikacji Orvix.exe.", o.text);
    // Unlike the other two link tools, this one requires a user interface, so registration left it
    // out.
    EXPECT_FALSE(r.ex.HasTool("link_open_url"));
}

TEST(AIToolRegistry, TheBriefAndResourceRowsRunTheirOwnWork) {
    // Arguments that pass each schema and fail the tool's own first check, so that the answer
    // comes from the class the row creates (their database work is tested in tests/ai/data/brief).
    struct Case {
        const char* code;
        const char* args;
        const char* text;
    };
    // Both arguments are well formed for the schema but wrong in meaning: an id of 0, and a word
    // where a date and time is required.
    const Case cases[] = {
        {"brief_get_data", R"({"object_type":"kontrahent","id":0})",
         "Podaj poprawne ID kontrahenta (liczba większa od zera)."},
        {"resource_check_availability", R"({"from":"jutro","to":"2026-10-22"})",
         "Niepoprawny początek terminu \"jutro\" - wymagany format \"RRRR-MM-DD GG:MM\"."},
    };
    Runner r(true, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto o = r.Run(c.code, c.args);
        EXPECT_TRUE(o.found);
        EXPECT_TRUE(o.is_error);
        EXPECT_EQ(Msg(c.text), o.text);
        EXPECT_EQ(std::string::npos, o.text.find(Msg("nie jest dostępne w tej wersji usługi")));
    }
    // Together with the desktop-only and chat tools, the io (9), net (2), mailbox (8) and prog (1)
    // tools of AIToolWorkTest, the mem, kb and user tools (7) of AIMemKbUserToolsTest and the data
    // tools (6) of tests/ai/data/tools and tests/ai/data/check, every row is exercised.
    EXPECT_EQ(77 - 4 - 38 - 9 - 2 - 8 - 1 - 7 - 6, static_cast<int>(std::size(cases)));
}

TEST(AIToolRegistry, AnUnboundRowFailsRegistrationWithItsName) {
    // Binding a null class empties the row for the whole process, not just for this executor, so
    // the row must be bound again before the test ends or later registrations would fail.
    BindAIToolClass("data_export_view", nullptr);
    TAIToolExecutor ex;
    try {
        // Whatever the context admits: a forgotten binding is found at the first registration.
        RegisterSystemTools(ex, "", false, false);
        // Records the failure without leaving the test, so the rebinding below still runs.
        ADD_FAILURE() << "registered with an unbound row";
    } catch (const Exception& e) {
        EXPECT_EQ(
            "Narzedzie \"data_export_view\" nie ma klasy: program nie powiazal przy starcie narzedzi biblioteki, "
            "ktora je dostarcza (RegisterAIDataTools).",
            e.Message());
    }
    // Nothing was registered before the exception: the check of the bindings precedes the first
    // tool, so a failed call leaves the executor empty and usable for the next attempt.
    EXPECT_EQ(0, ex.ToolCount());
    RegisterAIDataTools();
    RegisterSystemTools(ex, "", false, false);
    EXPECT_EQ(18, ex.ToolCount());
    // Only a row without a class of its own takes a binding.
    EXPECT_THROW(BindAIToolClass("io_read_file", ToolClassOf<TAIToolDataListViews>()), Exception);
    EXPECT_THROW(BindAIToolClass("no_such_tool", ToolClassOf<TAIToolDataListViews>()), Exception);
}

}  // namespace
}  // namespace orvix
