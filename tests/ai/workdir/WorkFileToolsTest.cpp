#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "WorkDirTestSupport.h"
#include "platform/rtl/CodePage.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::Js;
using test::ReadFile;
using test::RunTool;
using test::TempDir;
using test::WriteFile;

class WorkFileTools : public ::testing::Test {
protected:
    TempDir dir{"orvix-wd-tools"};
    std::string work() const { return dir.path.string(); }
    test::ToolAnswer Run(test::WorkTool tool, const std::string& args) { return RunTool(tool, work(), args); }
};

// Every byte value, so that nothing on the way may treat the content as text.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes + std::string("\r\n\0end\0", 7);
}

TEST_F(WorkFileTools, WriteAndReadRoundTripInEachEncoding) {
    const std::string polish = "Zażółć gęślą jaźń – ŁÓDŹ\r\n€ «x»";
    std::string base64_bytes = AllBytes();
    std::string base64_text;
    {
        // The Base64 text the read gives is what the write takes.
        WriteFile(dir.path / "probe.bin", base64_bytes);
        auto read = Run(IoReadFile, R"({"name":"probe.bin","encoding":"BASE64"})");
        ASSERT_TRUE(read.ok) << read.text;
        auto parsed = TlkJSON::ParseJsonUtf8(read.text);
        base64_text = static_cast<TlkJSONobject&>(*parsed).GetString("content");
        EXPECT_EQ(R"({"content":)" + Js(base64_text) + R"(,"bytesRead":263,"encoding":"base64"})", read.text);
    }
    struct Case {
        const char* encoding;
        std::string content;  // UTF-8 text of the JSON argument
        std::string bytes;    // the file afterwards
    };
    const Case kCases[] = {
        {"utf8", polish, polish},
        {"ansi", polish, Utf8ToWin1250(polish)},
        {"base64", base64_text, base64_bytes},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.encoding);
        std::string name = std::string("plik-") + c.encoding + ".txt";
        auto write = Run(IoWriteFile, "{\"name\":" + Js(name) + ",\"content\":" + Js(c.content) + ",\"encoding\":\"" +
                                          c.encoding + "\"}");
        ASSERT_TRUE(write.ok) << write.text;
        EXPECT_EQ("{\"bytesWritten\":" + std::to_string(c.bytes.size()) + "}", write.text);
        EXPECT_EQ(c.bytes, ReadFile(dir.path / name));
        auto read = Run(IoReadFile, "{\"name\":" + Js(name) + ",\"encoding\":\"" + c.encoding + "\"}");
        ASSERT_TRUE(read.ok) << read.text;
        EXPECT_EQ("{\"content\":" + Js(c.content) + ",\"bytesRead\":" + std::to_string(c.bytes.size()) +
                      ",\"encoding\":\"" + c.encoding + "\"}",
                  read.text);
    }
    // Copy, rename and delete keep the bytes exactly.
    ASSERT_EQ(R"({"copied":true})", Run(IoCopyFile, R"({"name":"plik-base64.txt","newname":"kopia.bin"})").text);
    EXPECT_EQ(base64_bytes, ReadFile(dir.path / "kopia.bin"));
    ASSERT_EQ(R"({"renamed":true})", Run(IoRenameFile, R"({"name":"kopia.bin","newname":"zmieniona ąę.bin"})").text);
    EXPECT_FALSE(fs::exists(dir.path / "kopia.bin"));
    EXPECT_EQ(base64_bytes, ReadFile(dir.path / "zmieniona ąę.bin"));
    auto deleted = Run(IoDeleteFiles, R"({"names":["zmieniona ąę.bin"]})");
    EXPECT_EQ(R"({"files":[{"name":"zmieniona ąę.bin","deleted":true}]})", deleted.text);
    EXPECT_FALSE(fs::exists(dir.path / "zmieniona ąę.bin"));
    fs::path trash = dir.path / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(base64_bytes, ReadFile(trash / "files" / "zmieniona ąę.bin"));
    std::string info = ReadFile(trash / "info" / "zmieniona ąę.bin.trashinfo");
    EXPECT_NE(std::string::npos,
              info.find("[Trash Info]\nPath=" + dir.path.string() + "/zmieniona%20%C4%85%C4%99.bin\n"))
        << info;
    EXPECT_NE(std::string::npos, info.find("\nDeletionDate=20")) << info;
}

TEST_F(WorkFileTools, ReadOffsetsLengthsAndLimit) {
    WriteFile(dir.path / "abc.txt", "abcdef");
    WriteFile(dir.path / "pl.txt", "\xC5\x82\xC3\xB3");  // łó
    struct Case {
        const char* label;
        std::string args;
        std::string answer;
    };
    const Case kCases[] = {
        {"whole", R"({"name":"abc.txt"})", R"({"content":"abcdef","bytesRead":6,"encoding":"utf8"})"},
        {"middle", R"({"name":"abc.txt","byte_offset":2,"length":3})",
         R"({"content":"cde","bytesRead":3,"encoding":"utf8"})"},
        {"length past the end", R"({"name":"abc.txt","byte_offset":4,"length":100})",
         R"({"content":"ef","bytesRead":2,"encoding":"utf8"})"},
        {"offset past the end", R"({"name":"abc.txt","byte_offset":7})",
         R"({"content":"","bytesRead":0,"encoding":"utf8"})"},
        {"offset at the end", R"({"name":"abc.txt","byte_offset":6,"length":1})",
         R"({"content":"","bytesRead":0,"encoding":"utf8"})"},
        {"negative offset", R"({"name":"abc.txt","byte_offset":-5,"length":2})",
         R"({"content":"ab","bytesRead":2,"encoding":"utf8"})"},
        {"encoding named in capitals", R"({"name":"abc.txt","encoding":"AnSi","length":1})",
         R"({"content":"a","bytesRead":1,"encoding":"ansi"})"},
        // The fragment starts inside ł: its second byte is a character of its own (U+0082,
        // which Windows-1250 lacks).
        {"inside a sequence", R"({"name":"pl.txt","byte_offset":1})",
         R"({"content":"?ó","bytesRead":3,"encoding":"utf8"})"},
        {"cut at the end", R"({"name":"pl.txt","length":3})", R"({"content":"ł?","bytesRead":3,"encoding":"utf8"})"},
        {"missing", R"({"name":"brak.txt"})", "Plik \"brak.txt\" nie istnieje."},
        {"bad name", R"({"name":"a/b"})",
         "Nazwa pliku nie może zawierać \"\\\" ani \"/\" - katalog roboczy jest płaski, bez podkatalogów, użyj "
         "samej nazwy pliku."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        auto answer = Run(IoReadFile, c.args);
        EXPECT_EQ(c.answer, answer.text);
        EXPECT_EQ(c.answer.front() == '{', answer.ok);
    }
    // The limit is tested on the count, before anything is read; exactly 10 485 760 bytes may be read.
    WriteFile(dir.path / "big.txt", std::string(10485761, 'a'));
    const std::string kOverLimit = "Żądany fragment przekracza limit odczytu (10MB).";
    EXPECT_EQ(kOverLimit, Run(IoReadFile, R"({"name":"big.txt"})").text);
    EXPECT_EQ(kOverLimit, Run(IoReadFile, R"({"name":"big.txt","length":10485761,"encoding":"ansi"})").text);
    EXPECT_EQ(R"({"content":")" + std::string(1000, 'a') + R"(","bytesRead":1000,"encoding":"utf8"})",
              Run(IoReadFile, R"({"name":"big.txt","length":1000})").text);
    auto exact = Run(IoReadFile, R"({"name":"big.txt","byte_offset":1,"encoding":"ansi"})");
    EXPECT_TRUE(exact.ok);
    EXPECT_EQ(exact.text.size() - 39, exact.text.rfind(R"("bytesRead":10485760,"encoding":"ansi"})"));
}

TEST_F(WorkFileTools, WriteModesAndLimit) {
    auto write = [&](const std::string& args) { return Run(IoWriteFile, args); };
    EXPECT_EQ(R"({"bytesWritten":3})", write(R"({"name":"new.txt","content":"abc","mode":"append"})").text);
    EXPECT_EQ(R"({"bytesWritten":2})", write(R"({"name":"new.txt","content":"de","mode":"APPEND"})").text);
    EXPECT_EQ("abcde", ReadFile(dir.path / "new.txt"));
    EXPECT_EQ(R"({"bytesWritten":0})", write(R"({"name":"new.txt","content":""})").text);
    EXPECT_TRUE(fs::exists(dir.path / "new.txt"));
    EXPECT_EQ("", ReadFile(dir.path / "new.txt"));
    EXPECT_EQ(R"({"bytesWritten":0})", write(R"({"name":"empty.txt","content":""})").text);
    EXPECT_TRUE(fs::exists(dir.path / "empty.txt"));
    fs::create_directory(dir.path / "folder");
    EXPECT_EQ("Nazwa \"folder\" wskazuje na istniejący katalog, nie plik.",
              write(R"({"name":"folder","content":"x"})").text);
    EXPECT_EQ(R"({"bytesWritten":10485760})",
              write(R"({"name":"limit.txt","encoding":"ansi","content":")" + std::string(10485760, 'x') + "\"}").text);
    EXPECT_EQ(10485760u, fs::file_size(dir.path / "limit.txt"));
    // The limit counts the bytes written: 5 242 880 letters ł are 10 485 760 bytes in UTF-8, one more
    // character is one byte too many.
    std::string polish = "\xC5\x82";
    while (polish.size() < 2097152) polish += polish;  // 2^20 letters, 2 MB
    polish = polish + polish + polish + polish + polish + "x";
    EXPECT_EQ("Treść przekracza limit zapisu (10MB).",
              write(R"({"name":"over.txt","content":")" + polish + "\"}").text);
    EXPECT_FALSE(fs::exists(dir.path / "over.txt"));
}

TEST_F(WorkFileTools, ListAndInfoSkipFoldersAndLinksLeadingOut) {
    TempDir elsewhere("orvix-wd-list-out");
    WriteFile(elsewhere.path / "secret.txt", "secret");
    WriteFile(dir.path / "a.txt", "12345");
    WriteFile(dir.path / ".hidden", "h");
    WriteFile(dir.path / "B.TXT", "");
    WriteFile(dir.path / "źródło.csv", "x,y");
    fs::create_directory(dir.path / "sub.txt");
    fs::create_symlink(elsewhere.path / "secret.txt", dir.path / "out.txt");
    auto names = [&](const std::string& args) {
        auto answer = Run(IoListFiles, args);
        EXPECT_TRUE(answer.ok);
        auto parsed = TlkJSON::ParseJsonUtf8(answer.text);
        auto* files = static_cast<TlkJSONobject&>(*parsed).GetList("files");
        std::set<std::string> found;
        for (int i = 0; i < files->Count(); ++i)
            found.insert(Win1250ToUtf8(static_cast<TlkJSONobject*>(files->Child(i))->GetString("name")));
        return found;
    };
    using Names = std::set<std::string>;
    EXPECT_EQ((Names{"a.txt", ".hidden", "B.TXT", "źródło.csv"}), names("{}"));
    EXPECT_EQ((Names{"a.txt", ".hidden", "B.TXT", "źródło.csv"}), names(R"({"mask":"  "})"));
    EXPECT_EQ((Names{"a.txt", ".hidden", "B.TXT", "źródło.csv"}), names(R"({"mask":"*.*"})"));
    EXPECT_EQ((Names{"a.txt", "B.TXT"}), names(R"({"mask":"*.txt"})"));
    EXPECT_EQ((Names{"a.txt", "B.TXT"}), names(R"({"mask":"?.t?t"})"));
    EXPECT_EQ((Names{"źródło.csv"}), names(R"({"mask":"ŹRÓD*"})"));
    EXPECT_EQ(Names{}, names(R"({"mask":"nic*"})"));
    // A mask is no way into another folder.
    EXPECT_EQ(Names{}, names(R"({"mask":"../*"})"));
    EXPECT_EQ(Names{}, names(R"({"mask":"/etc/*"})"));
    EXPECT_EQ(Names{}, names(R"({"mask":"..*"})"));
    // One entry in full.
    auto one = Run(IoListFiles, R"({"mask":"a.txt"})");
    struct stat st {};
    ASSERT_EQ(0, ::stat((dir.path / "a.txt").c_str(), &st));
    char stamp[32];
    struct tm local {};
    ::localtime_r(&st.st_mtime, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(std::string(R"({"files":[{"name":"a.txt","size":5,"modified":")") + stamp + "\"}]}", one.text);
    EXPECT_EQ(std::string(R"({"exists":true,"size":5,"modified":")") + stamp + "\"}",
              Run(IoGetFileinfo, R"({"name":"a.txt"})").text);
    EXPECT_EQ(R"({"exists":false})", Run(IoGetFileinfo, R"({"name":"brak.txt"})").text);
    EXPECT_EQ(R"({"exists":false})", Run(IoGetFileinfo, R"({"name":"sub.txt"})").text);
    // A FIFO is no file: reading it would wait for a writer that never comes.
    ASSERT_EQ(0, ::mkfifo((dir.path / "pipe").c_str(), 0600));
    EXPECT_EQ(R"({"exists":false})", Run(IoGetFileinfo, R"({"name":"pipe"})").text);
    EXPECT_EQ("Plik \"pipe\" nie istnieje.", Run(IoReadFile, R"({"name":"pipe"})").text);
    EXPECT_EQ("Plik \"pipe\" nie istnieje.", RunTool(IoGrepFile, work(), R"({"name":"pipe","pattern":"x"})").text);
    EXPECT_EQ(Names{}, names(R"({"mask":"pipe"})"));
    EXPECT_EQ("Nie udało się zapisać pliku: No such device or address",
              Run(IoWriteFile, R"({"name":"pipe","content":"x","mode":"append"})").text);
    EXPECT_EQ("Nazwa pliku wychodzi poza katalog roboczy.", Run(IoGetFileinfo, R"({"name":"out.txt"})").text);
}

TEST_F(WorkFileTools, DeleteRenameCopyRefusals) {
    WriteFile(dir.path / "a.txt", "A");
    WriteFile(dir.path / "b.txt", "B");
    EXPECT_EQ(R"({"files":[{"name":"a.txt","deleted":true},{"name":"..\/x","deleted":false},)"
              R"({"name":"missing.txt","deleted":false}]})",
              Run(IoDeleteFiles, R"({"names":["a.txt","../x","missing.txt"]})").text);
    EXPECT_EQ("Nie podano żadnej nazwy pliku.", Run(IoDeleteFiles, R"({"names":[]})").text);
    // A second file of the same name goes to the trash beside the first.
    WriteFile(dir.path / "a.txt", "A2");
    EXPECT_EQ(R"({"files":[{"name":"a.txt","deleted":true}]})", Run(IoDeleteFiles, R"({"names":["a.txt"]})").text);
    fs::path trash = dir.path / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ("A", ReadFile(trash / "files" / "a.txt"));
    EXPECT_EQ("A2", ReadFile(trash / "files" / "a (2).txt"));
    EXPECT_TRUE(fs::exists(trash / "info" / "a (2).txt.trashinfo"));
    // A link in the trash's place is not followed: the file stays where it is.
    {
        TempDir other("orvix-wd-trash-out"), work("orvix-wd-trash-link");
        fs::create_symlink(other.path, work.path / (".Trash-" + std::to_string(::getuid())));
        WriteFile(work.path / "c.txt", "C");
        EXPECT_EQ(R"({"files":[{"name":"c.txt","deleted":false}]})",
                  RunTool(IoDeleteFiles, work.path.string(), R"({"names":["c.txt"]})").text);
        EXPECT_EQ("C", ReadFile(work.path / "c.txt"));
        EXPECT_TRUE(fs::is_empty(other.path));
    }
    // The trash is a folder, so no tool sees it as a file.
    std::string listed = Run(IoListFiles, "{}").text;
    EXPECT_EQ(std::string::npos, listed.find("Trash")) << listed;
    EXPECT_NE(std::string::npos, listed.find(R"("name":"b.txt")")) << listed;

    WriteFile(dir.path / "a.txt", "A");
    struct Case {
        test::WorkTool tool;
        std::string args;
        std::string error;
    };
    const Case kCases[] = {
        {IoRenameFile, R"({"name":"a.txt","newname":"b.txt"})", "Plik \"b.txt\" już istnieje."},
        {IoCopyFile, R"({"name":"a.txt","newname":"b.txt"})", "Plik \"b.txt\" już istnieje."},
        {IoRenameFile, R"({"name":"c.txt","newname":"d.txt"})", "Plik \"c.txt\" nie istnieje."},
        {IoCopyFile, R"({"name":"a.txt","newname":"con"})",
         "Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows (CON)."},
        {IoRenameFile, R"({"name":"a..txt","newname":"con"})", "Nazwa pliku nie może zawierać \"..\"."},
        {IoCopyFile, R"({"name":"a.txt","newname":".Trash-)" + std::to_string(::getuid()) + "\"}",
         "Plik \".Trash-" + std::to_string(::getuid()) + "\" już istnieje."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        auto answer = Run(c.tool, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(c.error, answer.text);
    }
    EXPECT_EQ("A", ReadFile(dir.path / "a.txt"));
    EXPECT_EQ("B", ReadFile(dir.path / "b.txt"));
}

}  // namespace
}  // namespace orvix
