// The io, net, prog and mailbox tools through the executor on a worker thread, as the service's
// AI client calls them: real files in a temporary work directory, the run's HTTP(S) echo peer,
// the run's podman with its image, and the mailbox core that only the program's main thread may
// prepare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ai/AIToolExecutor.h"
#include "ai/tools/AIToolsStandard.h"
#include "ai/workdir/NetTools.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/Files.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

using test::PeerEnv;

struct WorkOutcome {
    bool found = false;
    std::string text;  // UTF-8
    bool is_error = false;
};

class AIToolWork : public ::testing::Test {
protected:
    test::TempDir work_dir{"orvix-aitool-work"};
    TAIToolExecutor ex;

    void SetUp() override {
        RegisterSystemTools(ex, "", true, true);
        AnsiString all;
        for (int i = 0; i < ex.ToolCount(); ++i) all += ex.ToolCode(i) + ",";
        ex.SetLoadedTools(all);
        TAIToolCallerContext context;
        context.id_operatora = 1;
        context.work_dir = work_dir.path.string();
        context.has_ui = true;
        context.auto_approve_max_level = 9;
        context.hard_max_level = 9;
        Apply(context);
    }

    void Apply(const TAIToolCallerContext& context) { ex.ApplyContext(context); }

    // One call on a thread of its own, as the service's worker runs the tool loop.
    WorkOutcome Run(std::string_view code, const std::string& args_utf8) {
        WorkOutcome o;
        std::thread worker([&] {
            AnsiString text, image;
            o.found = ex.ExecuteTool(code, Utf8ToWin1250(args_utf8), text, o.is_error, image);
            o.text = Win1250ToUtf8(text);
        });
        worker.join();
        return o;
    }

    std::string FileBytes(const char* name) const { return test::ReadFile(work_dir.path / name); }
};

TEST_F(AIToolWork, WriteReadAndGrepInTheCallsWorkDirectory) {
    auto write = Run("io_write_file", R"({"name":"notatka.txt","content":"Ala ma kota\nŻółw śpi\n"})");
    ASSERT_TRUE(write.found);
    ASSERT_FALSE(write.is_error) << write.text;
    EXPECT_EQ(R"({"result":{"bytesWritten":25}})", write.text);
    EXPECT_EQ("Ala ma kota\nŻółw śpi\n", FileBytes("notatka.txt"));

    auto read = Run("io_read_file", R"({"name":"notatka.txt","byte_offset":12})");
    ASSERT_FALSE(read.is_error) << read.text;
    EXPECT_EQ(R"({"result":{"content":"Żółw śpi\n","bytesRead":13,"encoding":"utf8"}})", read.text);

    // Case folded over Polish letters; without context the span is the match's own bytes.
    auto grep = Run("io_grep_file", R"({"name":"notatka.txt","pattern":"ŚPI","context_chars":0})");
    ASSERT_FALSE(grep.is_error) << grep.text;
    EXPECT_EQ(R"({"result":{"matches":[{"line":2,"byteOffset":20,"length":4,"snippet":"śpi"}],)"
              R"("totalMatches":1,"truncated":false}})",
              grep.text);

    // The name rule of the work directory holds through the tool class.
    auto outside = Run("io_read_file", R"({"name":"../notatka.txt"})");
    EXPECT_TRUE(outside.is_error);
    EXPECT_EQ(std::string::npos, outside.text.find("result")) << outside.text;
}

TEST_F(AIToolWork, FetchUrlReachesThePeerAndChecksCertificatesAgainstTheClientsCaFile) {
    const std::string http = "http://127.0.0.1:" + PeerEnv("ORVIX_TEST_HTTP_PORT");
    const std::string https = "https://localhost:" + PeerEnv("ORVIX_TEST_HTTPS_PORT");

    // The peer is on this machine: reached only where the service's settings allow it.
    const NetToolSettings saved_settings = GetNetToolSettings();
    struct Restore {
        const NetToolSettings& settings;
        ~Restore() { SetNetToolSettings(settings); }
    } restore{saved_settings};
    SetNetToolSettings({saved_settings.deadline_ms, false});
    auto local = Run("net_fetch_url", R"({"url":")" + http + R"(/echo"})");
    EXPECT_TRUE(local.is_error);
    EXPECT_NE(std::string::npos, local.text.find("adres 127.0.0.1 nalezy do sieci lokalnej")) << local.text;
    SetNetToolSettings({saved_settings.deadline_ms, true});

    // The echo peer reports the request it got: the tool's method, path and body reached it.
    auto plain = Run("net_fetch_url", R"({"url":")" + http + R"(/echo/zadanie","method":"POST","body":"abc123"})");
    ASSERT_TRUE(plain.found);
    ASSERT_FALSE(plain.is_error) << plain.text;
    EXPECT_EQ(0u, plain.text.find(R"({"result":{"status":200,)")) << plain.text;
    for (const char* part : {"POST", "zadanie", "abc123"})
        EXPECT_NE(std::string::npos, plain.text.find(part)) << part << " in " << plain.text;

    // Without the CA file the peer's certificate is refused; with the client's it is accepted.
    auto untrusted = Run("net_fetch_url", R"({"url":")" + https + R"(/bytes/3"})");
    EXPECT_TRUE(untrusted.is_error) << untrusted.text;

    TAIToolCallerContext context;
    context.id_operatora = 1;
    context.work_dir = work_dir.path.string();
    context.tls_ca_file = Utf8ToWin1250(PeerEnv("ORVIX_TEST_HTTP_CA"));
    context.has_ui = true;
    context.auto_approve_max_level = 9;
    context.hard_max_level = 9;
    Apply(context);
    auto trusted = Run("net_fetch_url", R"({"url":")" + https + R"(/bytes/3"})");
    ASSERT_FALSE(trusted.is_error) << trusted.text;
    EXPECT_NE(std::string::npos, trusted.text.find(R"("content":"xxx")")) << trusted.text;

    auto saved = Run("net_save_url", R"({"url":")" + https + R"(/bytes/5","filename":"x.txt"})");
    ASSERT_FALSE(saved.is_error) << saved.text;
    EXPECT_EQ("xxxxx", FileBytes("x.txt"));
}

TEST_F(AIToolWork, PythonRunsInTheConfiguredImageWithTheCallsWorkDirectory) {
    // Without a parameter set on the thread the image is the configuration's default, which the
    // run's podman peer holds. The run's time limit is as long as a busy machine's podman may take.
    ::setenv("CONTAINERS_CONF", PeerEnv("ORVIX_TEST_PODMAN_CONF").c_str(), 1);
    ::setenv("CONTAINERS_STORAGE_CONF", PeerEnv("ORVIX_TEST_PODMAN_STORAGE_CONF").c_str(), 1);
    ASSERT_EQ("prog-run-py:latest", PeerEnv("ORVIX_TEST_PODMAN_IMAGE"));
    std::ofstream(work_dir.path / "liczby.txt") << "3 4 5";
    auto run =
        Run("prog_run_py", R"({"code":"import sys\nn = [int(x) for x in open('liczby.txt').read().split()]\n)"
                           R"(open('/out/suma.txt', 'w').write(str(sum(n)))\nprint('gotowe', file=sys.stderr)\n",)"
                           R"("input_files":["liczby.txt"],"timeout":300})");
    ASSERT_TRUE(run.found);
    ASSERT_FALSE(run.is_error) << run.text;
    EXPECT_EQ(R"({"result":{"output_files":[{"filename":"suma.txt","size_bytes":2,"overwritten":false}],)"
              R"("stdout":"","stderr":"gotowe\n","exit_code":0}})",
              run.text);
    EXPECT_EQ("12", FileBytes("suma.txt"));
}

TEST_F(AIToolWork, MailboxToolsAnswerThatOnlyTheMainThreadPreparesTheCore) {
    struct Case {
        const char* code;
        const char* args;
    };
    const Case cases[] = {
        {"mailbox_list_accounts", "{}"},
        {"mailbox_list_messages", "{}"},
        {"mailbox_read_message", R"({"mailbox":"a@b.pl","uidl":"1"})"},
        {"mailbox_save_attachment", R"({"mailbox":"a@b.pl","uidl":"1","part_id":"2"})"},
        {"mailbox_update_message", R"({"mailbox":"a@b.pl","uidl":"1","read":true})"},
        {"mailbox_delete_message", R"({"mailbox":"a@b.pl","uidls":["1"]})"},
        {"crmmail_reply_message", R"({"mailbox":"a@b.pl","uidl":"1"})"},
        {"crmmail_forward_message", R"({"mailbox":"a@b.pl","uidl":"1","to":["c@d.pl"]})"},
        // Arguments the schema refuses (missing, of the wrong type, unknown): the core answers first.
        {"mailbox_read_message", "{}"},
        {"mailbox_save_attachment", R"({"mailbox":"a@b.pl"})"},
        {"mailbox_update_message", R"({"mailbox":"a@b.pl","uidl":1})"},
        {"mailbox_delete_message", R"({"mailbox":"a@b.pl","uidls":"1"})"},
        {"mailbox_list_accounts", R"({"nieznany":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto o = Run(c.code, c.args);
        EXPECT_TRUE(o.found);
        EXPECT_TRUE(o.is_error);
        EXPECT_EQ("Rdzeń poczty można przygotować tylko w wątku głównym programu.", o.text);
    }
    // The executor's own gates answer first: without an operator the core is never asked for.
    TAIToolCallerContext context;
    context.work_dir = work_dir.path.string();
    context.has_ui = true;
    context.auto_approve_max_level = 9;
    context.hard_max_level = 9;
    Apply(context);
    auto gated = Run("mailbox_list_accounts", "{}");
    EXPECT_TRUE(gated.is_error);
    EXPECT_EQ("Narzędzie \"mailbox_list_accounts\" wymaga kontekstu operatora, który nie jest dostępny.", gated.text);
}

}  // namespace
}  // namespace orvix
