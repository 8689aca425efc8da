// The attachments task run by the scheduler on a real database and real folders: blobs written
// out to files and read back, and links that would lead out of the folder refused.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/Files.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/SchedulerFixture.h"
#include "tests/support/TmpfsMount.h"
#include "workers/DataModuleZalaczniki.h"

using namespace orvix;
using namespace orvix::testing;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;
using test::TmpfsMount;

// Missing parent folders are made first, so a nested path can be given as it is: writing
// "704/plik.txt/w_srodku.txt" also leaves a folder named plik.txt, which a later test relies on.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    test::WriteFile(path, bytes);
}

// The same size and seed give the same bytes on each run, so a mismatch can be repeated. Keeping
// the low eight bits of a draw lets zero bytes and line ends occur, which a text conversion on the
// way to or from the file would alter. Size 0 gives an empty string.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(gen() & 0xFF);
    return bytes;
}

// What sha256sum says of a file: the bytes are compared by an outside tool too.
std::string Sha256(const fs::path& path) {
    std::string output;
    RunProgram({"/usr/bin/sha256sum", path.string()}, &output);
    return output.substr(0, 64);
}

// The prefix of a link stored in NAZWA, 20 characters once unescaped. It ends in a backslash, so
// the filled template and the file name follow it directly.
constexpr const char* kRemote = "\\\\serwer\\Zalaczniki\\";

// Runs the attachments task through the scheduler on rows of ZALACZNIKI. Insert puts rows in, Run
// posts the task's event and waits for its log row, and Read fetches what became of a row. In
// these tests TYPZALACZNIKA 0 goes with content in the blob and 1 with a link in NAZWA to a file
// under local_.
class AttachmentsTask : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterDataModuleZalaczniki();
        local_ = dir_ / "zalaczniki";
        // A sibling of the local folder, so "..\poza\tajne.txt" taken from there names a file that
        // exists. A refusal then can't come from the file being missing.
        outside_ = dir_ / "poza";
        fs::create_directories(local_);
        fs::create_directories(outside_);
        WriteFile(outside_ / "tajne.txt", "nie ruszać");
    }
    // One setting to a line, each ended by CR LF. The default template has no closing backslash;
    // the task adds it, so id 501 entered in March 2024 goes to 2024\03\501\.
    std::string Parameters(int days, const std::string& path = "$YYYY$\\$MM$\\$ID$") const {
        return "LOCAL=" + local_.string() + "\r\nREMOTE=" + kRemote + "\r\nPATH=" + path +
               "\r\nDAYS=" + std::to_string(days) + "\r\n";
    }
    // A stored attachment entered `age` days ago.
    void Insert(int id, const std::string& name, const std::string& bytes, int age, int sync, int type = 0) {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA, SYNC, STATUS, USUNIETY, "
                        "DATAWPISU) VALUES (:ID, :N, :Z, :T, :S, 0, 0,   :ENTERED)");
        q.ParamByName("ID").SetInteger(id);
        q.ParamByName("N").SetString(Utf8ToWin1250(name));
        q.ParamByName("Z").SetBlob(bytes);
        q.ParamByName("T").SetInteger(type);
        q.ParamByName("S").SetInteger(sync);
        // A TDateTime counts days, so this is noon of the day `age` days back. With a limit of 10
        // days an age of 11 is old enough and 3 is not, whatever the hour of the run.
        q.ParamByName("ENTERED").SetDateTime(orvix::Date() - age + 0.5);
        q.ExecQuery();
        tr.Commit();
    }
    // The -1 defaults mark a row that was not found, since 0 is a real type and a real status.
    struct Stored {
        int type = -1;
        int status = -1;
        std::string name;
        std::string bytes;
        TDateTime entered = 0;
    };
    // Reads in a transaction of its own, so it sees what the worker had committed by then. A null
    // STATUS comes back as 0, and the name is returned in Windows-1250, so expected names have to
    // be converted before comparing.
    Stored Read(int id) {
        Stored s;
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "SELECT TYPZALACZNIKA, COALESCE(STATUS, 0) STATUS, NAZWA, ZALACZNIK, DATAWPISU FROM ZALACZNIKI "
                        "WHERE ID = :ID");
        q.ParamByName("ID").SetInteger(id);
        q.ExecQuery();
        if (!q.Eof()) {
            s.type = q.Fields(0).AsInteger();
            s.status = q.Fields(1).AsInteger();
            s.name = q.Fields(2).AsString();
            s.bytes = q.Fields(3).AsString();
            s.entered = q.Fields(4).AsDateTime();
        }
        q.Close();
        tr.Commit();
        return s;
    }
    void Run(int task_id, const char* ending) {
        // The task may already have rows with this ending from earlier runs, so the wait is for
        // one more than before. Without the count a second Run of the same task would return at
        // once with the old row.
        const size_t before = Ended(task_id, ending);
        PostEvent("RUN_ZWZADANIE_" + std::to_string(task_id));
        ASSERT_TRUE(WaitUntil([&] { return Ended(task_id, ending) == before + 1; }));
        ASSERT_TRUE(WaitEnded(task_id));
    }
    // Counts the log rows that begin with the ending and, as a side effect, leaves the last of
    // them in last_. Because the wait in Run calls it until the new row is in, last_ then holds
    // the row of the run just finished, which the tests read for its report.
    size_t Ended(int task_id, const char* ending) {
        size_t n = 0;
        for (const auto& row : Log(task_id))
            if (row.info.starts_with(Utf8ToWin1250(ending))) ++n, last_ = row;
        return n;
    }
    std::map<fs::path, std::string> OutsideFiles() {
        std::map<fs::path, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(outside_)) files[e.path()] = ReadFile(e.path());
        return files;
    }

    fs::path local_;
    fs::path outside_;
    ZwlogRow last_;
};

TEST(AttachmentsSettings, TemplateTokensAndSettings) {
    struct Case {
        const char* path_template;
        int y, m, d;
        int64_t id;
        const char* filled;
    };
    // $YY$ is the year without its century and without padding, so 2005 gives 5; $M$ and $D$ are
    // unpadded as well, while $MM$ pads to two digits and $ID9$ to nine, 512 becoming 000000512.
    // Neighbouring and repeated tokens are each replaced: day 25 and twice 2024 give 2520242024.
    const Case kCases[] = {
        {"$YYYY$\\$MM$\\$ID$\\", 2024, 3, 7, 512, "2024\\03\\512\\"},
        {"$YY$-$M$-$D$\\$ID9$\\", 2005, 11, 9, 512, "5-11-9\\000000512\\"},
        {"$DD$$YYYY$$YYYY$\\$ID$\\", 2024, 12, 25, 7, "2520242024\\7\\"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path_template);
        EXPECT_EQ(c.filled, TdmZalaczniki::FillTemplate(c.path_template, EncodeDate(c.y, c.m, c.d), c.id));
    }
    // Parsing closes the local folder with a slash and the remote one with a backslash; it drops
    // the template's leading backslash and adds a closing one. An age that is no number counts as
    // 0.
    TZalacznikiKonf konf = TZalacznikiKonf::Parse("LOCAL=/srv/z\r\nREMOTE=Z:\\Zal\r\nPATH=\\$ID$\r\nDAYS=x\r\n");
    EXPECT_EQ("/srv/z/", konf.local);
    EXPECT_EQ("Z:\\Zal\\", konf.remote);
    EXPECT_EQ("$ID$\\", konf.path_template);
    EXPECT_EQ(0, konf.days);
    EXPECT_EQ(30, TZalacznikiKonf::Parse("DAYS=30").days);
}

TEST_F(AttachmentsTask, ConfigurationCheckNamesTheFirstProblem) {
    struct Case {
        int id;
        std::string parameters;
        std::string message;  // UTF-8
    };
    const std::string local = local_.string();
    // Each case spoils one setting and leaves the others usable. The messages quote the folder or
    // template after parsing, hence the slash added after brak and the backslash after $ID9$. That
    // token does not pass for the required $ID$.
    const Case kCases[] = {
        {91, "LOCAL=\r\nREMOTE=Z:\\\r\nPATH=$ID$", "Nieprawidłowy (pusty / nieistniejący) katalog lokalny ()!"},
        {92, "LOCAL=" + local + "/brak\r\nREMOTE=Z:\\\r\nPATH=$ID$",
         "Nieprawidłowy (pusty / nieistniejący) katalog lokalny (" + local + "/brak/)!"},
        {93, "LOCAL=" + local + "\r\nREMOTE=\r\nPATH=$ID$", "Nieprawidłowy katalog zdalny ()!"},
        {94, "LOCAL=" + local + "\r\nREMOTE=Z:\\\r\nPATH=$ID9$",
         "Nieprawidłowa ścieżka, sprawdź czy zawiera słowo kluczowe $ID$ ($ID9$\\)!"},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypZalaczniki, .name = "Z", .parameters = c.parameters});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    // A Firebird event reaches the listeners registered when it is posted, so the tests post
    // RUN_ZWZADANIE_ only after the scheduler has loaded its tasks and armed its events.
    ASSERT_TRUE(WaitEventsArmed());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        PostEvent("RUN_ZWZADANIE_" + std::to_string(c.id));
        ASSERT_TRUE(WaitLogRow(c.id, "Nieprawidlowa konfiguracja zadania"));
        EXPECT_EQ(Utf8ToWin1250(c.message), FindLogRow(c.id, "Nieprawidlowa").infoful);
    }
}

TEST_F(AttachmentsTask, BlobsGoToFilesByAgeAndComeBackByteForByte) {
    struct Case {
        int id;
        const char* name;
        size_t size;
        int age;
        int sync;
        bool extracted;
    };
    // The three rows to be moved hold 307207 + 5000 + 0 bytes; 312207 / 1024 gives the 304,89 kB
    // of the report. The empty attachment counts too and must end up as an empty file. The limit
    // is 10 days, so 504 is too young at 3.
    const Case kCases[] = {
        {501, "umowa.pdf", 300 * 1024 + 7, 40, 1, true},
        {502, "zdjęcie źródłowe.jpg", 5000, 11, 1, true},
        {503, "pusty.txt", 0, 30, 1, true},
        {504, "świeży.doc", 100, 3, 1, false},  // younger than the age limit
        {505, "inny.doc", 100, 40, 0, false},   // not marked
    };
    std::map<int, std::string> original;
    for (const auto& c : kCases) {
        original[c.id] = RandomBytes(c.size, static_cast<unsigned>(c.id));
        Insert(c.id, c.name, original[c.id], c.age, c.sync);
    }
    InsertTask({.id = 11, .typ = kTypZalaczniki, .name = "Zal", .parameters = Parameters(10)});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    EventRecorder events(*conn_, {"ZALACZNIK"});
    Run(11, "Zakończono powodzeniem [");
    const std::string report = Win1250ToUtf8(last_.infoful);
    EXPECT_NE(std::string::npos, report.find("Ekstrakcja / import załączników\r\n - katalog lokalny: " +
                                             local_.string() + "/\r\n - katalog zdalny: " + kRemote +
                                             "\r\n - ścieżka: $YYYY$\\$MM$\\$ID$\\\r\n - starsze niż: 10 dni ("))
        << report;
    EXPECT_NE(std::string::npos, report.find(" \r\nImport załączników ...\r\n - brak załączników do importu\r\n"
                                             "\r\nEkstrakcja załączników ...\r\n - do wyeksportowania 3 załączniki o "
                                             "łącznym rozmiarze 304,89 kB\r\n"))
        << report;
    EXPECT_NE(std::string::npos, report.find("Wyeksportowano 3 załączniki o łącznym rozmiarze 304,89 kB")) << report;
    EXPECT_TRUE(events.WaitFor("ZALACZNIK"));
    std::map<int, fs::path> files;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        Stored s = Read(c.id);
        if (!c.extracted) {
            EXPECT_EQ(0, s.type);
            EXPECT_EQ(original[c.id], s.bytes);
            continue;
        }
        // The folder comes from the date stored in the row, as it does when the task fills its
        // template, so the expected path doesn't depend on the month in which the test runs.
        int y = 0, m = 0, d = 0;
        DecodeDate(s.entered, y, m, d);
        char sub[32];
        std::snprintf(sub, sizeof sub, "%04d/%02d/%d", y, m, c.id);
        files[c.id] = local_ / sub / c.name;
        EXPECT_EQ(1, s.type);
        EXPECT_EQ(0, s.status);
        EXPECT_EQ(Utf8ToWin1250(std::string(kRemote) +
                                TdmZalaczniki::FillTemplate("$YYYY$\\$MM$\\$ID$\\", s.entered, c.id) + c.name),
                  s.name);
        EXPECT_EQ("", s.bytes);
        ASSERT_TRUE(fs::exists(files[c.id]));
        EXPECT_EQ(original[c.id], ReadFile(files[c.id]));
        EXPECT_NE(std::string::npos,
                  report.find(" - orvix://48/" + std::to_string(c.id) + " => " + files[c.id].string()));
    }
    std::map<int, std::string> sums;
    for (const auto& [id, path] : files) sums[id] = Sha256(path);

    // Marked for import: the files come back into the blobs and leave the folder.
    Sql("UPDATE ZALACZNIKI SET SYNC = 2 WHERE ID IN (501, 502) ");
    // Both 2 and 3 ask for an import; the second run brings back the three rows together.
    Sql("UPDATE ZALACZNIKI SET SYNC = 3 WHERE ID = 503");
    Run(11, "Zakończono powodzeniem [");
    const std::string second = Win1250ToUtf8(last_.infoful);
    EXPECT_NE(std::string::npos, second.find(" - do importu 3 załączniki\r\n")) << second;
    EXPECT_NE(std::string::npos, second.find("Pobrano 3 załączniki o łącznym rozmiarze 304,89 kB")) << second;
    EXPECT_TRUE(events.WaitFor("ZALACZNIK", 2));
    for (const auto& [id, path] : files) {
        SCOPED_TRACE(id);
        Stored s = Read(id);
        EXPECT_EQ(0, s.type);
        EXPECT_EQ(original[id], s.bytes);
        // An imported row gets the bare file name back, in upper case. The conversion comes first
        // so that letters such as ę are raised as Windows-1250 characters and not as pairs of
        // UTF-8 bytes.
        EXPECT_EQ(AnsiUpperCase(Utf8ToWin1250(path.filename().string())), s.name);
        EXPECT_FALSE(fs::exists(path));
        // The bytes that came back hash as the file did.
        const fs::path copy = dir_ / ("kopia" + std::to_string(id));
        WriteFile(copy, s.bytes);
        EXPECT_EQ(sums[id], Sha256(copy));
    }

    // Nothing left to move: no event, result 0.
    const unsigned before = events.Count("ZALACZNIK");
    // 501 to 503 are blobs again and old enough, but the updates above took their extraction mark
    // 1 away, and 504 is marked but too young, so there is nothing to do.
    Run(11, "Zakończono powodzeniem [");
    EXPECT_NE(std::string::npos, Win1250ToUtf8(last_.infoful).find(" - brak załączników do ekstrakcji"));
    ASSERT_TRUE(WaitPasses());
    EXPECT_EQ(before, events.Count("ZALACZNIK"));
}

TEST_F(AttachmentsTask, LinksAndNamesLeadingOutOfTheFolderAreRefused) {
    // A symbolic link in the folder to a file outside it, and one to the folder outside.
    fs::create_symlink(outside_ / "tajne.txt", local_ / "dowiazanie.txt");
    fs::create_symlink(outside_, local_ / "katalog");
    WriteFile(local_ / "duzy.bin", std::string(21 * 1048576, 'x'));
    struct Case {
        int id;
        std::string name;
        int type;
        int sync;
        const char* error;  // UTF-8, after the record link
    };
    const std::string remote = kRemote;
    // Type 1 rows are imports through a link, type 0 rows are extractions under a name. In 602 the
    // path goes down one folder and up two, so it ends outside like 601. The links 604 and 605
    // stay inside the folder as text and leave it through a symbolic link, so comparing the text
    // of the path alone would let them through. 611 to 613 are not plain file names.
    const Case kCases[] = {
        {601, remote + "..\\poza\\tajne.txt", 1, 2, " - ścieżka wychodzi poza katalog lokalny: "},
        {602, remote + "a\\..\\..\\poza\\tajne.txt", 1, 3, " - ścieżka wychodzi poza katalog lokalny: "},
        {603, "C:\\Inny\\tajne.txt", 1, 2, " - nieprawidłowy link: \"C:\\Inny\\tajne.txt\", oczekiwany: \""},
        {604, remote + "dowiazanie.txt", 1, 2, " - ścieżka wychodzi poza katalog lokalny: "},
        {605, remote + "katalog\\tajne.txt", 1, 2, " - ścieżka wychodzi poza katalog lokalny: "},
        {606, remote + "brak.txt", 1, 2, " - plik nie istnieje lub brak dostępu "},
        {607, remote + "duzy.bin", 1, 2,
         " - rozmiar załącznika jest zbyt duży (21,00 MB), maksymalna wielkość pliku to 20Mb"},
        {611, "..", 0, 1, " - nieprawidłowa nazwa pliku: \"..\""},
        {612, "..\\..\\poza\\tajne.txt", 0, 1, " - nieprawidłowa nazwa pliku: "},
        {613, "/tmp/zle.txt", 0, 1, " - nieprawidłowa nazwa pliku: "},
    };
    for (const auto& c : kCases) Insert(c.id, c.name, c.type == 0 ? "treść" : "", 20, c.sync, c.type);
    Insert(620, "dobry.txt", "dobra treść", 20, 1);
    const auto outside_before = OutsideFiles();
    InsertTask({.id = 12, .typ = kTypZalaczniki, .name = "Zal", .parameters = Parameters(10)});
    // This template holds $ID$ and so passes the configuration check; that it climbs out shows
    // only when it is filled for a row.
    InsertTask({.id = 13, .typ = kTypZalaczniki, .name = "Wyjscie", .parameters = Parameters(10, "..\\$ID$")});
    Insert(630, "plik.txt", "treść", 20, 1);
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    Run(12, "Zakończono z błędem [");
    const std::string report = Win1250ToUtf8(last_.infoful);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_NE(std::string::npos, report.find("- orvix://48/" + std::to_string(c.id) + c.error)) << report;
        Stored s = Read(c.id);
        // A refused row gets STATUS 1 and keeps its type and name, so a failed extraction leaves
        // no link to a file that was not written.
        EXPECT_EQ(1, s.status);
        EXPECT_EQ(c.type, s.type);
        EXPECT_EQ(Utf8ToWin1250(c.name), s.name);
    }
    EXPECT_TRUE(fs::exists(local_ / "duzy.bin"));
    // The good row is done in the same run; 630 too, by this task's template.
    EXPECT_EQ(1, Read(620).type);
    EXPECT_EQ(1, Read(630).type);
    // A template that climbs out of the folder fails the rows it is used for, as well.
    Sql("UPDATE ZALACZNIKI SET TYPZALACZNIKA = 0, STATUS = 0, SYNC = 1, NAZWA = 'plik.txt', ZALACZNIK = 'x' "
        "WHERE ID = 630");
    Sql("UPDATE ZALACZNIKI SET SYNC = 0 WHERE ID = 620");
    Run(13, "Zakończono z błędem [");
    EXPECT_NE(std::string::npos, Win1250ToUtf8(last_.infoful)
                                     .find("- orvix://48/630 - ścieżka wychodzi poza katalog lokalny: \"" +
                                           std::string(kRemote) + "..\\630\\plik.txt\""))
        << Win1250ToUtf8(last_.infoful);
    EXPECT_EQ(1, Read(630).status);
    EXPECT_EQ(0, Read(630).type);
    EXPECT_EQ(outside_before, OutsideFiles());
    EXPECT_TRUE(fs::is_symlink(local_ / "dowiazanie.txt"));
}

TEST_F(AttachmentsTask, StopIsHeardBetweenFilesAndEndsTheRunAsStopped) {
    constexpr int kFiles = 1000;
    {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA, SYNC, STATUS, USUNIETY, "
                        "DATAWPISU) VALUES (:ID, :N, 'abc', 0, 1, 0, 0, CURRENT_TIMESTAMP - 40)");
        for (int i = 0; i < kFiles; ++i) {
            q.ParamByName("ID").SetInteger(7000 + i);
            q.ParamByName("N").SetString("plik" + std::to_string(i) + ".txt");
            q.ExecQuery();
        }
        tr.Commit();
    }
    // Counts the rows as committed so far. That it can reach 50 before the run ends shows that the
    // task commits along the way and not once at the end.
    auto extracted = [&] { return Scalar("SELECT COUNT(*) FROM ZALACZNIKI WHERE ID >= 7000 AND TYPZALACZNIKA = 1"); };
    InsertTask({.id = 14, .typ = kTypZalaczniki, .name = "Zal", .parameters = Parameters(10)});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    PostEvent("RUN_ZWZADANIE_14");
    ASSERT_TRUE(WaitUntil([&] { return extracted() >= 50; }));
    RequestStop(14);
    ASSERT_TRUE(WaitLogRow(14, Utf8ToWin1250("Zatrzymanie zadania lub usługi [")));
    ASSERT_TRUE(WaitEnded(14));
    // Every row is either whole in its file or untouched in the database.
    const int64_t done = extracted();
    EXPECT_LT(done, kFiles);
    // Together the two counts must give 1000: with 60 rows extracted, 940 have to hold 'abc' and
    // status 0, and 60 files have to be in the folder. A row caught halfway would break one of the
    // sums.
    EXPECT_EQ(kFiles - done, Scalar("SELECT COUNT(*) FROM ZALACZNIKI WHERE ID >= 7000 AND TYPZALACZNIKA = 0 AND "
                                    "COALESCE(STATUS, 0) = 0 AND ZALACZNIK = 'abc'"));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(local_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(static_cast<size_t>(done), files);
}

TEST_F(AttachmentsTask, ExtractionFailuresAreReportedPerAttachmentAndKeepTheBlob) {
    const std::string remote = kRemote;
    // With the template "$ID$" a link is the remote folder, the id, a backslash and the name.
    const auto name_for_link = [&](int id, size_t link_length) {
        // For id 701 and length 250 this is 250 - 20 - 3 - 1 - 4 = 222 letters and ".txt". The
        // length must not be less than what is subtracted, as the arithmetic is unsigned and would
        // wrap.
        return std::string(link_length - remote.size() - std::to_string(id).size() - 1 - 4, 'n') + ".txt";
    };
    struct Case {
        int id;
        std::string name;
        std::string error;  // UTF-8, after the record link; empty: extracted
    };
    const std::string at_limit = name_for_link(701, 250), over_limit = name_for_link(702, 251);
    const std::string local = local_.string();
    const Case kCases[] = {
        {701, at_limit, ""},
        {702, over_limit, " - nowa nazwa załącznika jest zbyt długa (>250) \"" + remote + "702\\" + over_limit + "\""},
        {703, "plik.txt", " - nie udało się utworzyć katalogu \"" + local + "/703\""},
        {704, "plik.txt",
         " - nie udało się usunąć pliku \"" + local + "/704/plik.txt\": Not a regular file but a folder"},
        // What is no regular file under the attachment's name stays what it is: the file would be
        // the attachment's only copy.
        {705, "plik.txt",
         " - nie udało się usunąć pliku \"" + local + "/705/plik.txt\": Not a regular file but a fifo"},
        {706, "plik.txt",
         " - nie udało się usunąć pliku \"" + local + "/706/plik.txt\": Not a regular file but a socket"},
        {707, "plik.txt",
         " - nie udało się usunąć pliku \"" + local + "/707/plik.txt\": Not a regular file but a symbolic link"},
    };
    ASSERT_EQ(250u, remote.size() + 4 + at_limit.size());
    // A file where the attachment's folder must go, a folder in place of its file, a fifo, a
    // socket and a link to a file of the folder.
    WriteFile(local_ / "703", "zajęte");
    WriteFile(local_ / "704" / "plik.txt" / "w_srodku.txt", "zajęte");
    for (const char* id : {"705", "706", "707"}) fs::create_directories(local_ / id);
    ASSERT_EQ(0, ::mkfifo((local_ / "705" / "plik.txt").c_str(), 0644));
    // Bound under a short name (a socket's address holds 107 bytes), then moved under the long one.
    const fs::path short_name = fs::temp_directory_path() / ("orvix-706-" + std::to_string(::getpid()));
    test::BoundSocket socket(short_name);
    ASSERT_TRUE(socket.Bound());
    // A rename keeps the socket a socket, but it works within one file system, so the temporary
    // folder and the test's folder have to share one.
    fs::rename(short_name, local_ / "706" / "plik.txt");
    WriteFile(local_ / "707" / "inny.txt", "zajęte");
    // The target is inside the attachment's own folder, so the refusal is for being a link and not
    // for leading out.
    fs::create_symlink("inny.txt", local_ / "707" / "plik.txt");
    for (const auto& c : kCases) Insert(c.id, c.name, "treść " + std::to_string(c.id), 20, 1);
    InsertTask({.id = 14, .typ = kTypZalaczniki, .name = "Zal", .parameters = Parameters(10, "$ID$")});
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    Run(14, "Zakończono z błędem [");
    const std::string report = Win1250ToUtf8(last_.infoful);
    // "treść 701" is 9 characters but 11 bytes, as ś and ć take two each in UTF-8.
    EXPECT_NE(std::string::npos, report.find("Wyeksportowano 1 załącznik o łącznym rozmiarze 11 B")) << report;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        const Stored s = Read(c.id);
        const std::string link = "orvix://48/" + std::to_string(c.id);
        if (c.error.empty()) {
            EXPECT_EQ(1, s.type);
            EXPECT_EQ(0, s.status);
            EXPECT_EQ(remote + std::to_string(c.id) + "\\" + c.name, s.name);
            EXPECT_EQ("treść " + std::to_string(c.id), ReadFile(local_ / std::to_string(c.id) / c.name));
            continue;
        }
        EXPECT_NE(std::string::npos, report.find(link + c.error)) << report;
        EXPECT_EQ(1, s.status);
        EXPECT_EQ(0, s.type);
        EXPECT_EQ(Utf8ToWin1250(c.name), s.name);
        EXPECT_EQ("treść " + std::to_string(c.id), s.bytes);
    }
    // The folder is made before the link is judged; no file is written into it.
    EXPECT_TRUE(fs::is_empty(local_ / "702"));
    EXPECT_EQ("zajęte", ReadFile(local_ / "703"));
    EXPECT_EQ("zajęte", ReadFile(local_ / "704" / "plik.txt" / "w_srodku.txt"));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(local_ / "705" / "plik.txt")));
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(local_ / "706" / "plik.txt")));
    EXPECT_EQ(fs::path("inny.txt"), fs::read_symlink(local_ / "707" / "plik.txt"));
    EXPECT_EQ("zajęte", ReadFile(local_ / "707" / "inny.txt"));
}

TEST_F(AttachmentsTask, OnAFullVolumeNothingOrOnlyWhatFitsIsExtracted) {
    // Mounted over the local folder before the scheduler starts, so the task measures and fills
    // this volume.
    TmpfsMount volume(local_, "1m");  // 256 pages of 4 KiB
    ASSERT_TRUE(volume.Mounted()) << volume.Error();
    InsertTask({.id = 15, .typ = kTypZalaczniki, .name = "Zal", .parameters = Parameters(10, "$ID$")});
    Insert(801, "duzy.bin", std::string(2 * 1048576, 'd'), 20, 1);
    StartScheduler();
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(WaitEventsArmed());
    // More than the volume holds: nothing is tried.
    Run(15, "Zakończono z błędem [");
    const std::string refused = Win1250ToUtf8(last_.infoful);
    EXPECT_NE(std::string::npos, refused.find("Brak wystarczającej ilości miejsca na dysku na pobranie załączników! "
                                              "Ilość wolnego miejsca: 1,00 MB, wymagane: 2,00 MB."))
        << refused;
    EXPECT_EQ(std::string::npos, refused.find("Wyeksportowano")) << refused;
    // The total is weighed against the free space before the first row is touched, so the row
    // isn't marked as failed.
    EXPECT_EQ(0, Read(801).status);
    EXPECT_EQ(0, Read(801).type);
    EXPECT_TRUE(fs::is_empty(local_));

    // Three that fit by their bytes but not by the pages they take (3 x 86 > 256): the third
    // write fails, leaves no part of a file and keeps its blob.
    Sql("UPDATE ZALACZNIKI SET SYNC = 0 WHERE ID = 801");
    // Three times 349000 is 1047000 bytes, under the volume's 1048576, so the check on the total
    // lets the run start. A file takes 86 pages, and after two of them at most 84 are left.
    const std::string bytes(349000, 'z');
    for (int id : {811, 812, 813}) Insert(id, "czesc.bin", bytes, 20, 1);
    Run(15, "Zakończono z błędem [");
    const std::string report = Win1250ToUtf8(last_.infoful);
    EXPECT_NE(std::string::npos, report.find("Wyeksportowano 2 załączniki o łącznym rozmiarze 681,64 kB")) << report;
    int failed = 0;
    for (int id : {811, 812, 813}) {
        SCOPED_TRACE(id);
        const fs::path file = local_ / std::to_string(id) / "czesc.bin";
        const Stored s = Read(id);
        // Which of the three comes last depends on the order in which the task reads them, so the
        // report decides what is expected of a row. The 681,64 kB above is twice 349000 divided by
        // 1024.
        if (report.find("orvix://48/" + std::to_string(id) + " - nie udało się zapisać do pliku \"" + file.string() +
                        "\"") != std::string::npos) {
            ++failed;
            EXPECT_EQ(1, s.status);
            EXPECT_EQ(0, s.type);
            EXPECT_EQ(bytes, s.bytes);
            EXPECT_FALSE(fs::exists(file));
        } else {
            EXPECT_EQ(1, s.type);
            EXPECT_EQ(bytes, ReadFile(file));
        }
    }
    EXPECT_EQ(1, failed) << report;
}

}  // namespace
