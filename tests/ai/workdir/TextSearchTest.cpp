#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

#include "WorkDirTestSupport.h"
#include "tests/support/WaitUntil.h"

namespace orvix {
namespace {

using test::Js;
using test::ReadFile;
using test::RunTool;
using test::TempDir;
using test::WriteFile;

class TextSearch : public ::testing::Test {
protected:
    TempDir dir{"orvix-wd-search"};
    std::string work() const { return dir.path.string(); }
    test::ToolAnswer Grep(const std::string& args) { return RunTool(IoGrepFile, work(), args); }
    test::ToolAnswer Edit(const std::string& args) { return RunTool(IoEditFile, work(), args); }
};

TEST_F(TextSearch, EditReplacesOneOrAllAndRefusesAmbiguity) {
    WriteFile(dir.path / "a.txt", "x = 1; y = 1; z = 1; w = 2");
    EXPECT_EQ(R"({"replacedCount":1})", Edit(R"({"name":"a.txt","old_text":"w = 2","new_text":"w = 3"})").text);
    EXPECT_EQ("x = 1; y = 1; z = 1; w = 3", ReadFile(dir.path / "a.txt"));
    EXPECT_EQ(
        "Fragment \"old_text\" wystapil 3 razy w pliku \"a.txt\" - dodaj wiecej otaczajacego kontekstu, zeby "
        "jednoznacznie wskazac miejsce, albo ustaw replace_all=true.",
        Edit(R"({"name":"a.txt","old_text":"= 1","new_text":"= 9"})").text);
    EXPECT_EQ("x = 1; y = 1; z = 1; w = 3", ReadFile(dir.path / "a.txt"));
    EXPECT_EQ(R"({"replacedCount":3})",
              Edit(R"({"name":"a.txt","old_text":"= 1","new_text":"= 10","replace_all":true})").text);
    EXPECT_EQ("x = 10; y = 10; z = 10; w = 3", ReadFile(dir.path / "a.txt"));
    EXPECT_EQ(R"({"replacedCount":1})", Edit(R"({"name":"a.txt","old_text":"; w = 3","new_text":""})").text);
    EXPECT_EQ("x = 10; y = 10; z = 10", ReadFile(dir.path / "a.txt"));
    // Line ends are matched like any other character,
    // with some context: a search text of blanks and line ends alone counts as empty.
    WriteFile(dir.path / "lf.txt", "a\nb\n");
    EXPECT_EQ(R"({"replacedCount":1})", Edit(R"({"name":"lf.txt","old_text":"a\n","new_text":"a\r\n"})").text);
    EXPECT_EQ("a\r\nb\n", ReadFile(dir.path / "lf.txt"));
    EXPECT_EQ("old_text nie moze byc puste.", Edit(R"({"name":"lf.txt","old_text":"\n","new_text":"\r\n"})").text);
}

TEST_F(TextSearch, LiteralMatching) {
    WriteFile(dir.path / "pl.txt", "Miasto łódź i Łódź, ŁÓDŹ.");
    WriteFile(dir.path / "aaaa.txt", "aaaa");
    struct Case {
        const char* label;
        std::string args;
        std::string answer;
        std::string file;  // pl.txt afterwards; empty: unchanged
    };
    const Case kCases[] = {
        {"case folded through Windows-1250",
         R"({"name":"pl.txt","old_text":"ŁÓDŹ","new_text":"X","case_sensitive":false,"replace_all":true})",
         R"({"replacedCount":3})", "Miasto X i X, X."},
        {"case sensitive", R"({"name":"pl.txt","old_text":"łÓdź","new_text":"X"})",
         "Fragment \"old_text\" nie wystapil w pliku \"pl.txt\" (dopasowanie rozroznia wielkosci liter). Sprawdz "
         "dokladna pisownie i biale znaki, albo ustaw case_sensitive=false.",
         ""},
        {"not case sensitive", R"({"name":"pl.txt","old_text":"Kraków","new_text":"X","case_sensitive":false})",
         "Fragment \"old_text\" nie wystapil w pliku \"pl.txt\" (dopasowanie nie rozroznia wielkosci liter). "
         "Sprawdz dokladna pisownie i biale znaki, albo ustaw case_sensitive=true.",
         ""},
        {"blank old text", R"({"name":"pl.txt","old_text":" \t ","new_text":"X"})", "old_text nie moze byc puste.", ""},
        {"base64", R"({"name":"pl.txt","old_text":"a","new_text":"X","encoding":"Base64"})",
         "io_edit_file nie obsluguje encoding=\"base64\" - to narzedzie dziala na tekscie (dosłownym dopasowaniu "
         "albo wzorcu), nie na dowolnych bajtach binarnych. Uzyj \"ansi\" albo \"utf8\".",
         ""},
        {"missing file", R"({"name":"brak.txt","old_text":"a","new_text":"X"})", "Plik \"brak.txt\" nie istnieje.", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        WriteFile(dir.path / "pl.txt", "Miasto łódź i Łódź, ŁÓDŹ.");
        EXPECT_EQ(c.answer, Edit(c.args).text);
        EXPECT_EQ(c.file.empty() ? "Miasto łódź i Łódź, ŁÓDŹ." : c.file, ReadFile(dir.path / "pl.txt"));
    }
    auto grep = Grep(R"({"name":"aaaa.txt","pattern":"aa","context_chars":0})");
    EXPECT_EQ(R"({"matches":[{"line":1,"byteOffset":0,"length":2,"snippet":"aa"},)"
              R"({"line":1,"byteOffset":2,"length":2,"snippet":"aa"}],"totalMatches":2,"truncated":false})",
              grep.text);
}

TEST_F(TextSearch, RegexModifiersAndTemplates) {
    struct Case {
        const char* label;
        std::string before;
        std::string old_text;
        std::string new_text;
        bool replace_all;
        std::string after;  // empty: the call fails with error
        std::string error;
    };
    const Case kCases[] = {
        {"group", "width: 14px", R"((\d+)px)", "$1em", false, "width: 14em", ""},
        {"dollar dollar", "14px", R"((\d+)px)", "$$1", false, "$1", ""},
        {"dollar other", "14px", R"((\d+)px)", "$x", false, "$x", ""},
        {"whole match and missing group", "14px", R"(\d+)", "[$&|$0|$7]", false, "[14|14|]px", ""},
        {"final dollar", "ab", "b", "c$", false, "ac$", ""},
        {"caret only at the start", "x\nx\n", "^x", "y", true, "y\nx\n", ""},
        {"dollar only at the very end", "a\na\n", "a$", "b", true, "",
         "Wzorzec \"old_text\" (regex) nie dopasowal niczego w pliku \"r.txt\"."},
        {"dot crosses lines", "a\nb", "a.b", "X", false, "X", ""},
        {"ascii word characters", "żaba", R"(\w+)", "<$&>", true, "ż<aba>", ""},
        {"lazy", "<a><b>", "<.+?>", "()", true, "()()", ""},
        {"empty matches move on", "ab", "x*", "-", true, "-a-b-", ""},
        {"bad pattern", "ab", "(a", "", false, "",
         "Niepoprawne wyrazenie regularne \"old_text\": missing closing parenthesis"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        WriteFile(dir.path / "r.txt", c.before);
        auto answer = Edit("{\"name\":\"r.txt\",\"regex\":true,\"old_text\":" + Js(c.old_text) +
                           ",\"new_text\":" + Js(c.new_text) + (c.replace_all ? ",\"replace_all\":true}" : "}"));
        if (c.after.empty()) {
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(c.error, answer.text);
            EXPECT_EQ(c.before, ReadFile(dir.path / "r.txt"));
        } else {
            EXPECT_TRUE(answer.ok) << answer.text;
            EXPECT_EQ(c.after, ReadFile(dir.path / "r.txt"));
        }
    }
}

TEST_F(TextSearch, RegexWithoutCaseFoldsPolishLetters) {
    WriteFile(dir.path / "r.txt", "Łódź, łódź; ŁÓDŹ");
    EXPECT_EQ(R"({"replacedCount":3})", Edit(R"({"name":"r.txt","regex":true,"case_sensitive":false,)"
                                             R"("old_text":"łÓDź","new_text":"X","replace_all":true})")
                                            .text);
    EXPECT_EQ("X, X; X", ReadFile(dir.path / "r.txt"));
    WriteFile(dir.path / "r.txt", "Ą ą");
    EXPECT_EQ(R"({"replacedCount":1})",
              Edit(R"({"name":"r.txt","regex":true,"old_text":"ą","new_text":"a","replace_all":true})").text);
    EXPECT_EQ("Ą a", ReadFile(dir.path / "r.txt"));
    auto grep = Grep(R"({"name":"r.txt","pattern":"[ą-ą]\\s","regex":true,"context_chars":0})");
    EXPECT_EQ(R"({"matches":[{"line":1,"byteOffset":0,"length":3,"snippet":"Ą "}],"totalMatches":1,"truncated":false})",
              grep.text);
}

TEST_F(TextSearch, EditOfUtf8KeepsCharactersWindows1250Lacks) {
    const std::string text = "Привет 😀 zażółć\xFF\xC5 koniec";
    WriteFile(dir.path / "u.txt", text);
    EXPECT_EQ(R"({"replacedCount":1})", Edit(R"({"name":"u.txt","old_text":"zażółć","new_text":"gęślą"})").text);
    EXPECT_EQ("Привет 😀 gęślą\xFF\xC5 koniec", ReadFile(dir.path / "u.txt"));
    // ANSI files are taken byte for byte.
    WriteFile(dir.path / "a.txt", Utf8ToWin1250("zażółć") + "\x81\x98");
    EXPECT_EQ(R"({"replacedCount":1})",
              Edit(R"({"name":"a.txt","old_text":"ÓŁ","new_text":"ę","encoding":"ansi","case_sensitive":false})").text);
    EXPECT_EQ(Utf8ToWin1250("zażęć") + "\x81\x98", ReadFile(dir.path / "a.txt"));
}

TEST_F(TextSearch, GrepEntriesLinesAndTruncation) {
    WriteFile(dir.path / "z.txt", "zażółć");
    EXPECT_EQ(
        R"({"matches":[{"line":1,"byteOffset":4,"length":6,"snippet":"ółć"}],"totalMatches":1,"truncated":false})",
        Grep(R"({"name":"z.txt","pattern":"ółć","context_chars":0})").text);
    WriteFile(dir.path / "five.txt", "x\nab\nab\n\nab ab\nab");
    EXPECT_EQ(R"({"matches":[{"line":2,"byteOffset":1,"length":4,"snippet":"\nab\n"},)"
              R"({"line":3,"byteOffset":4,"length":4,"snippet":"\nab\n"}],"totalMatches":2,"truncated":true})",
              Grep(R"({"name":"five.txt","pattern":"AB","max_matches":2,"context_chars":1})").text);
    auto all = Grep(R"js({"name":"five.txt","pattern":"a(b)","regex":true,"max_matches":0,"context_chars":-4})js");
    EXPECT_EQ(R"({"matches":[{"line":2,"byteOffset":2,"length":2,"snippet":"ab"},)"
              R"({"line":3,"byteOffset":5,"length":2,"snippet":"ab"},)"
              R"({"line":5,"byteOffset":9,"length":2,"snippet":"ab"},)"
              R"({"line":5,"byteOffset":12,"length":2,"snippet":"ab"},)"
              R"({"line":6,"byteOffset":15,"length":2,"snippet":"ab"}],"totalMatches":5,"truncated":false})",
              all.text);
    EXPECT_EQ(R"({"matches":[],"totalMatches":0,"truncated":false})",
              Grep(R"({"name":"five.txt","pattern":"AB","case_sensitive":true})").text);
    struct Case {
        std::string args;
        std::string error;
    };
    const Case kCases[] = {
        {R"({"name":"z.txt","pattern":"  "})", "Podaj wzorzec/podciag do wyszukania (pattern)."},
        {R"({"name":"z.txt","pattern":"a","encoding":"base64"})",
         "io_grep_file nie obsluguje encoding=\"base64\" - to narzedzie dziala na tekscie, nie na dowolnych bajtach "
         "binarnych. Uzyj \"ansi\" albo \"utf8\"."},
        {R"({"name":"z.txt","pattern":"[a","regex":true})",
         "Niepoprawne wyrazenie regularne \"pattern\": missing terminating ] for character class"},
        {R"({"name":"con","pattern":"a"})", "Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows (CON)."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(c.error, Grep(c.args).text);
    }
}

// Random files of Polish text, line breaks and characters Windows-1250 lacks: every grep entry,
// passed to the read tool as it is, gives back exactly its snippet.
TEST_F(TextSearch, GrepOffsetsReadBackAsTheSnippet) {
    const std::vector<std::string> pieces = {"a", "ą", "Ż", "ół", "ć", "x", " ", "\n", "\r\n", "€", "😀", "Я", "ab"};
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        int length = std::uniform_int_distribution<int>(1, 300)(random);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        bool ansi = round % 4 == 3;
        std::string file = ansi ? Utf8ToWin1250(text) : text;
        WriteFile(dir.path / "p.txt", file);
        std::string pattern = round % 2 ? pieces[random() % 6] : "(ą|ół)\\s*[a-zŻ]?";
        std::string encoding = ansi ? "ansi" : "utf8";
        int context = std::uniform_int_distribution<int>(0, 6)(random);
        auto grep =
            Grep("{\"name\":\"p.txt\",\"pattern\":" + Js(pattern) + ",\"regex\":" + (round % 2 ? "false" : "true") +
                 ",\"max_matches\":500,\"context_chars\":" + std::to_string(context) + ",\"encoding\":\"" + encoding +
                 "\"}");
        ASSERT_TRUE(grep.ok) << grep.text;
        auto parsed = TlkJSON::ParseJsonUtf8(grep.text);
        auto* matches = static_cast<TlkJSONobject&>(*parsed).GetList("matches");
        for (int i = 0; i < matches->Count(); ++i) {
            auto* entry = static_cast<TlkJSONobject*>(matches->Child(i));
            SCOPED_TRACE(::testing::Message() << "round " << round << " entry " << i);
            auto read = RunTool(IoReadFile, work(),
                                "{\"name\":\"p.txt\",\"byte_offset\":" + std::to_string(entry->GetInt("byteOffset")) +
                                    ",\"length\":" + std::to_string(entry->GetInt("length")) + ",\"encoding\":\"" +
                                    encoding + "\"}");
            ASSERT_TRUE(read.ok) << read.text;
            auto content = static_cast<TlkJSONobject&>(*TlkJSON::ParseJsonUtf8(read.text)).GetUnicodeString("content");
            EXPECT_EQ(entry->GetUnicodeString("snippet"), content);
            if (context == 0 && entry->GetInt("length") == 0) ADD_FAILURE() << "a match of an empty snippet";
        }
    }
}

TEST_F(TextSearch, LimitsOfSearchAndEdit) {
    std::string big(11 * 1024 * 1024, 'a');
    big.replace(100, 6, "marker");
    WriteFile(dir.path / "big.txt", big);
    EXPECT_EQ("Plik przekracza limit przeszukiwania (10MB).", Grep(R"({"name":"big.txt","pattern":"marker"})").text);
    EXPECT_EQ("Wynikowa tresc przekracza limit zapisu (10MB).",
              Edit(R"({"name":"big.txt","old_text":"marker","new_text":"m","encoding":"ansi"})").text);
    EXPECT_EQ(big.size(), std::filesystem::file_size(dir.path / "big.txt"));
    // Removing a megabyte brings the result under the limit.
    EXPECT_EQ(R"({"replacedCount":1})", Edit(R"({"name":"big.txt","old_text":"marker)" + std::string(1048576, 'a') +
                                             R"(","new_text":"M","encoding":"ansi"})")
                                            .text);
    EXPECT_EQ(big.size() - 1048576 - 5, std::filesystem::file_size(dir.path / "big.txt"));
}

// A pattern that backtracks without end on 10 MB of text ends with the engine's limit as the
// expression's error, and the file stays as it was.
TEST_F(TextSearch, CatastrophicRegexEndsWithTheErrorText) {
    std::string text(10 * 1024 * 1024 - 1, 'a');
    text += '!';
    WriteFile(dir.path / "cat.txt", text);
    auto grep = Grep(R"({"name":"cat.txt","pattern":"(a+)+$","regex":true,"encoding":"ansi"})");
    EXPECT_FALSE(grep.ok);
    EXPECT_EQ("Niepoprawne wyrazenie regularne \"pattern\": match limit exceeded", grep.text);
    auto edit = Edit(R"({"name":"cat.txt","old_text":"(a|aa)+b","new_text":"","regex":true,"encoding":"ansi"})");
    EXPECT_FALSE(edit.ok);
    EXPECT_EQ(0u, edit.text.find("Niepoprawne wyrazenie regularne \"old_text\": ")) << edit.text;
    EXPECT_EQ(text.size(), std::filesystem::file_size(dir.path / "cat.txt"));
}

// The unit's MemoryDenyWriteExecute= keeps PCRE2 from mapping its compiled code: the same searches
// answer the same in a process where the kernel refuses writable executable memory (the
// prctl systemd's setting stands for), which leaves only the interpreter.
TEST_F(TextSearch, GrepAnswersTheSameWhenExecutableMemoryIsRefused) {
    WriteFile(dir.path / "pl.txt", "Łódź, łódź;\nŁÓDŹ ab\r\nzażółć ab  ab\n\nkoniec ąą");
    WriteFile(dir.path / "ansi.txt", Utf8ToWin1250("Gęś i GĘŚ, gęśla\n"));
    WriteFile(dir.path / "cat.txt", std::string(40, 'a') + "!");
    const std::vector<std::string> kArgs = {
        R"js({"name":"pl.txt","pattern":"łÓDź","regex":true,"case_sensitive":false,"context_chars":0})js",
        R"js({"name":"pl.txt","pattern":"^Łódź|ć\\s+a(b)","regex":true,"context_chars":3})js",
        R"js({"name":"pl.txt","pattern":"ab$","regex":true})js",
        R"js({"name":"pl.txt","pattern":"ab.*?ą","regex":true,"context_chars":0})js",
        R"js({"name":"pl.txt","pattern":"x*","regex":true,"max_matches":5,"context_chars":0})js",
        R"js({"name":"pl.txt","pattern":"[ą-ą]+","regex":true})js",
        R"js({"name":"ansi.txt","pattern":"gęś\\w*","regex":true,"case_sensitive":false,"encoding":"ansi"})js",
        R"js({"name":"pl.txt","pattern":"(a","regex":true})js",
        R"js({"name":"cat.txt","pattern":"(a+)+$","regex":true,"encoding":"ansi"})js",
    };
    auto answers = [&] {
        std::string all;
        for (const auto& args : kArgs) {
            auto answer = Grep(args);
            all += (answer.ok ? "ok " : "error ") + answer.text + "\n";
        }
        return all;
    };
    const std::string with_jit = answers();

    const std::filesystem::path out = dir.path / "refused.txt";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN (Linux 6.3; older headers lack the names).
        if (::prctl(65, 1, 0, 0, 0) != 0) ::_exit(3);
        void* probe = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe != MAP_FAILED) ::_exit(4);
        WriteFile(out, answers());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_TRUE(orvix::testing::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "this kernel cannot refuse writable executable memory";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "4: writable executable memory was still granted";
    EXPECT_EQ(with_jit, ReadFile(out));
    // The answers are real ones, not the same failure twice.
    EXPECT_EQ(with_jit.find("ok {\"matches\":[{\"line\":1,\"byteOffset\":0,\"length\":7,\"snippet\":\"Łódź\"},"), 0u)
        << with_jit;
    EXPECT_NE(with_jit.find("error Niepoprawne wyrazenie regularne \"pattern\": match limit exceeded\n"),
              std::string::npos)
        << with_jit;
}

}  // namespace
}  // namespace orvix
