// The backup task run by the scheduler: a real backup through the Firebird service manager (the
// test run's server, and the embedded engine), its restore check and sweep, read back by gbak.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/PathMap.h"
#include "service/module/ModuleFactory.h"
#include "tests/support/FakeClock.h"
#include "tests/support/SchedulerFixture.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WaitUntil.h"
#include "workers/DataModuleBackup.h"

using namespace orvix;
using namespace orvix::testing;
namespace fs = std::filesystem;

namespace {

using test::TmpfsMount;

// Copies the bytes as they are and converts nothing, so the text passed has to be in the log's
// encoding already.
std::string W(std::string_view text) { return std::string(text); }

// 38 pairs make the 76-character rule that the report draws around its steps.
const std::string kSeparator = [] {
    std::string line;
    for (int i = 0; i < 38; ++i) line += "<>";
    return line;
}();

// Tables whose rows the restored copies must hold.
const char* const kCountedTables[] = {"PARAMETRY", "ZWZADANIA", "ZWHARMONOGRAMY", "ZALACZNIKI"};

// The refusals for too little room, UTF-8: "%F" the folder, "%A" the free space, "%S" the
// database's size, "%V" the verification's need.
const char kNoRoomForBackup[] =
    "Brak wystarczającej ilości miejsca na dysku (%F) aby wykonać kopię bezpieczeństwa bazy danych!\r\n"
    "Kopia nie została wykonana!\r\nDostępna ilość miejsca: %A\r\nWymagana ilość miejsca: %S.";
// Here the backup exists already and just its check is refused. %V is one and a half times the
// database's size: 10 MB of database ask for 15,00 MB. ExpectNoRoomError fills the places in.
const char kNoRoomForVerification[] =
    "Brak wystarczającej ilości miejsca na dysku (%F) aby wykonać weryfikację kopii bezpieczeństwa bazy "
    "danych!\r\nZostała wykonana tylko kopia bazy danych, bez weryfikacji!\r\nDostępna ilość miejsca: %A\r\n"
    "Wymagana na weryfikację: %V.";

// The worker's clock: the scheduler's fake clock moved on by a shift of the worker's own, with a
// hook on every tick read. The progress throttle reads one after each report line, so the hook
// sees each line as soon as it is reported, on the worker's thread.
class WorkerClock : public TClock {
public:
    WorkerClock(std::shared_ptr<FakeClock> base, std::function<void()> on_tick)
        : base_(std::move(base)), on_tick_(std::move(on_tick)) {}
    // The shift is in days, as a TDateTime is, and applies to this clock alone; the scheduler goes
    // on reading the unshifted base.
    TDateTime Now() const override { return base_->Now() + shift_days.load(); }
    uint64_t TickCount() const override {
        on_tick_();
        return base_->TickCount();
    }
    std::atomic<double> shift_days{0};

private:
    std::shared_ptr<FakeClock> base_;
    std::function<void()> on_tick_;
};

// A stop request (and, with a time limit, the worker's time moved past it) as soon as the run
// reports a line that begins with the trigger.
struct StopAtLine {
    std::string trigger;  // UTF-8
    bool past_time_limit = false;
    // Guards `worker`, which is set where the worker is made and read in OnTick on the worker's
    // own thread.
    std::mutex mutex;
    std::shared_ptr<thWokerBase> worker;
    std::shared_ptr<WorkerClock> clock;
    std::atomic<bool> fired{false};

    // Fires at most once. It does nothing while the worker isn't stored yet, which is so for ticks
    // read during its creation, and while the trigger isn't in the report. The pointer is copied
    // under the lock and used outside it, so Info and Terminate run without the mutex held.
    void OnTick() {
        std::shared_ptr<thWokerBase> w;
        {
            std::lock_guard lock(mutex);
            w = worker;
        }
        if (!w || fired.load() || w->Info().find(Utf8ToWin1250(trigger)) == std::string::npos) return;
        fired = true;
        // Two minutes as a fraction of a day. The time moves before Terminate, so that a worker
        // that hears the stop finds its limit exceeded already and ends the run as timed out.
        if (past_time_limit) clock->shift_days = 2.0 / 1440;
        w->Terminate();
    }
};

// Runs the backup task through the scheduler, on the embedded database or, after UseServer, on one
// of the Firebird server. A test inserts its task, calls StartAndArm, posts the event and takes
// the run's log row with Row; backups go to folder_. The probe for free space and the making of
// workers can be replaced to steer a run.
class BackupTask : public SchedulerTest {
protected:
    void SetUp() override {
        SchedulerTest::SetUp();
        RegisterDataModuleBackup();
        folder_ = dir_ / "kopie";
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The wait needs the connection and the folder, so it comes before the base class takes
        // its things down. A database still being backed up or swept would otherwise be dropped
        // while the server works on it.
        if (server_) {
            EXPECT_TRUE(WaitServiceActionsEnded());
        }
        SchedulerTest::TearDown();
        server_.reset();
        // The path map and the registered task module outlive the test. Some tests put their own
        // there, so both go back to the plain state for the next one.
        PathMap::Default().Clear();
        RegisterDataModuleBackup();
    }
    // The workers get a clock that stops the run at the line (see StopAtLine).
    void StopAt(const std::shared_ptr<StopAtLine>& stop) {
        auto base = clock_;
        // Replaces the making of workers: each one gets a clock of its own over the scheduler's,
        // and the StopAtLine keeps the latest clock and worker. It has to be in place before the
        // run's worker is made.
        make_worker_ = [stop, base](thWokerBase::Params params) {
            // Weak: the run's clock belongs to the line it watches, which must not keep itself alive.
            stop->clock = std::make_shared<WorkerClock>(base, [weak = std::weak_ptr<StopAtLine>(stop)] {
                if (auto s = weak.lock()) s->OnTick();
            });
            params.clock = stop->clock;
            // Made without the lock held, because a tick read during creation runs OnTick, which
            // takes the same mutex.
            auto made = thWokerBase::Create(std::move(params));
            std::lock_guard lock(stop->mutex);
            stop->worker = made;
            return made;
        };
    }
    // A backup, restore or sweep that a stopped run left behind goes on inside the server: the
    // backup's and the sweep's attachment (one without a network protocol) is gone once they are
    // done, a restored database opens once its restore is.
    // The restored databases are opened a few times a second, not at every poll: Firebird 3.0.11's
    // server can crash on an attach that meets a database its restore is shutting down.
    bool WaitServiceActionsEnded() {
        auto next_open = std::chrono::steady_clock::now();
        return WaitUntil([&] {
            try {
                db::Transaction tr(*conn_);
                tr.StartTransaction();
                // Attachments without a remote protocol are local to the engine, as those of the
                // service manager are; the query leaves out this connection and the system ones.
                // Above zero, a backup or sweep is still at work.
                const int64_t left =
                    db::ScalarInt64(*conn_, tr,
                                    "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 AND "
                                    "MON$REMOTE_PROTOCOL IS NULL AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
                tr.Commit();
                if (left != 0) return false;
                if (std::chrono::steady_clock::now() < next_open) return false;
                next_open = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
                // Recursive, since the runs of one test can have a folder each. A database still
                // being restored can't be opened; Connect throws, the handler returns false and
                // the wait goes on.
                for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
                    if (entry.path().filename() != "crm.fdb.fbk") continue;
                    db::Database restored;
                    restored.SetDatabaseName(Server().DatabaseName(entry.path().string()));
                    restored.Params().user_name = "SYSDBA";
                    restored.Params().password = Server().sysdba_password;
                    restored.Connect();
                    restored.Disconnect();
                }
                return true;
            } catch (const std::exception&) {
                return false;
            }
        });
    }
    // The scheduler and its task on a fresh database of the run's Firebird server instead of the
    // embedded file: the task's password is the one stored in PARAMETRY.
    void UseServer() {
        // From here on the fixture works with the server's database, once conn_ is replaced below.
        // Call it before tasks are inserted, as they would stay in the embedded file, and before
        // the scheduler starts, as that takes its address from the ini file written at the end.
        server_ = std::make_unique<ServerDatabase>("backup");
        EnsureServerLogin(*server_, "planer", "wendox7093");
        conn_ = server_->Connect();
        Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
            "VALUES (9001, 'C_KNF_GRUPA_ADMIN', 7, -1, -1)");
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement q(*conn_, tr,
                        "INSERT INTO PARAMETRY (ID, NAME, WARTSTRING, IDOPERATORA, IDREPKOPIE) "
                        "VALUES (9100, 'C_KNF_SYSDBA_PASSWORD', :V, -1, GEN_ID(BAZA_NR, 0))");
        // Bound as a parameter, so characters such as a quote in the password can't break the
        // statement. GEN_ID with a step of 0 reads the generator without moving it.
        q.ParamByName("V").SetString(Server().sysdba_password);
        q.ExecQuery();
        tr.Commit();
        WriteIni(Server().Address() + ":", server_->Path());
    }
    void FillRows() {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        db::Statement fill(*conn_, tr);
        fill.SetParamCheck(false);  // ":I" is the block's own variable
        fill.SetSQL(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200) DO BEGIN "
            "INSERT INTO ZALACZNIKI (NAZWA, ZALACZNIK) VALUES ('plik' || :I || '.txt', 'dane ' || :I); "
            "I = I + 1; END END");
        fill.ExecQuery();
        tr.Commit();
    }
    // The counts follow the order of kCountedTables, so index 3 is ZALACZNIKI, and two databases
    // can be compared as whole vectors.
    static std::vector<int64_t> Counts(db::Database& database) {
        std::vector<int64_t> counts;
        db::Transaction tr(database);
        tr.StartTransaction();
        for (const char* table : kCountedTables)
            counts.push_back(db::ScalarInt64(database, tr, std::string("SELECT COUNT(*) FROM ") + table, -1));
        tr.Commit();
        return counts;
    }
    void StartAndArm() {
        StartScheduler();
        ASSERT_TRUE(WaitLoaded());
        ASSERT_TRUE(WaitEventsArmed());
    }
    // Folder, name, check and sweep, parted by $. Check without sweep gives ".../kopie$crm$TRUE$":
    // the last piece is left empty rather than FALSE, which also reads as no.
    std::string Parameters(bool verify, bool sweep) const {
        return folder_.string() + "$crm$" + (verify ? "TRUE" : "FALSE") + "$" + (sweep ? "TRUE" : "");
    }
    // Minutes are the finest part, taken from the fake clock. Two runs in the same minute share a
    // file name, and BackupFile names the file of a run just as long as the clock hasn't moved on
    // since.
    std::string Stamp() const { return FormatDateTime("yyyymmdd_hhnn", clock_->Now()); }
    fs::path BackupFile() const { return folder_ / ("crm" + Stamp() + ".fbk"); }
    fs::path VerificationFile() const { return folder_ / "crm.fdb.fbk"; }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder_)) files.push_back(entry.path());
        return files;
    }
    // The run's log row that begins with the text, after waiting for it: a whole backup, restore
    // and sweep through the server, which a loaded machine running sanitized builds can stretch
    // past the usual bound.
    ZwlogRow Row(int task_id, std::string_view begins) {
        EXPECT_TRUE(WaitLogRow(task_id, std::string(begins), 4 * kWaitMs));
        return FindLogRow(task_id, std::string(begins));
    }
    // Each line in order, from where the previous one was found.
    static void ExpectLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
        // Searching from the end of the previous hit makes the order count: two pieces that both
        // occur but the wrong way round fail. Text between them is allowed, which is how values
        // that vary, such as sizes, are passed over.
        size_t from = 0;
        for (const auto& line : lines) {
            size_t at = text.find(Utf8ToWin1250(line), from);
            ASSERT_NE(std::string::npos, at) << "missing: " << line << "\nin:\n" << Win1250ToUtf8(text);
            from = at + line.size();
        }
    }
    // The database's size as the task reads it (page size times allocated pages).
    double DatabaseSize() {
        db::Transaction tr(*conn_);
        tr.StartTransaction();
        const int64_t size = db::ScalarInt64(*conn_, tr, "SELECT MON$PAGE_SIZE * MON$PAGES FROM MON$DATABASE");
        tr.Commit();
        return static_cast<double>(size);
    }
    // The run's report holds the refusal, with the free space shown as given. The run's own log
    // rows may have grown the file since the task measured it: either size counts.
    void ExpectNoRoomError(const ZwlogRow& row, const char* refusal, const std::string& available, double size_before) {
        bool found = false;
        // For a database of 12 MiB the places become 12,00 MB and, for the check, 18,00 MB. Either
        // refusal has just one of %S and %V, so each is looked for before it is replaced; replace
        // at npos would throw.
        for (double size : {size_before, DatabaseSize()}) {
            std::string error = refusal;
            error.replace(error.find("%F"), 2, folder_.string() + "/");
            error.replace(error.find("%A"), 2, available);
            if (error.find("%S") != std::string::npos)
                error.replace(error.find("%S"), 2, FormatFloat("0.00 MB", size / 1048576));
            if (error.find("%V") != std::string::npos)
                error.replace(error.find("%V"), 2, FormatFloat("0.00 MB", size * 1.5 / 1048576));
            found = found || row.infoful.find(Utf8ToWin1250(error)) != std::string::npos;
        }
        EXPECT_TRUE(found) << Win1250ToUtf8(row.infoful);
        EXPECT_EQ(std::string::npos, row.infoful.find("Podsumowanie"));
    }
    // Reads from the label to the next carriage return: " - NT: 57" gives 57. A missing label or
    // text that is no number gives -1. Starting at `from` picks a later block with the same
    // labels.
    static int64_t Number(const std::string& text, const std::string& label, size_t from = 0) {
        size_t at = text.find(label, from);
        if (at == std::string::npos) return -1;
        return StrToInt64Def(text.substr(at + label.size(), text.find('\r', at) - at - label.size()), -1);
    }

    fs::path folder_;
    std::unique_ptr<ServerDatabase> server_;
};

TEST(BackupSettings, PiecesFolderNamesAndPageSizes) {
    struct Case {
        const char* parameters;
        const char* folder;
        const char* name;
        bool verify, sweep;
        const char* normalized;
    };
    // The text splits at $ into folder, name, check and sweep; missing pieces are empty or false.
    // Just the upper-case TRUE switches a step on, as the second case shows. Normalizing adds the
    // separator of the path's own style: a backslash after a drive or a share, a slash otherwise.
    const Case kCases[] = {
        {"C:\\Kopie$crm$TRUE$TRUE", "C:\\Kopie", "crm", true, true, "C:\\Kopie\\"},
        {"\\\\serwer\\kopie\\$crm$true$", "\\\\serwer\\kopie\\", "crm", false, false, "\\\\serwer\\kopie\\"},
        {"D:$baza", "D:", "baza", false, false, "D:\\"},
        {"/srv/kopie$crm$FALSE$TRUE", "/srv/kopie", "crm", false, true, "/srv/kopie/"},
        {"/srv/kopie/", "/srv/kopie/", "", false, false, "/srv/kopie/"},
        {"kopie", "kopie", "", false, false, "kopie/"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.parameters);
        TBackupKonf konf = TBackupKonf::Parse(c.parameters);
        EXPECT_EQ(c.folder, konf.folder);
        EXPECT_EQ(c.name, konf.name);
        EXPECT_EQ(c.verify, konf.verify);
        EXPECT_EQ(c.sweep, konf.sweep);
        EXPECT_EQ(c.normalized, TdmBackup::NormalizeFolder(konf.folder));
    }
    // Codes 1 to 3 double from 4096; 0 and the codes just outside the range give 0.
    const int kSizes[][2] = {{0, 0}, {1, 4096}, {2, 8192}, {3, 16384}, {4, 0}, {-1, 0}};
    for (const auto& size : kSizes) EXPECT_EQ(size[1], TdmBackup::RestorePageSize(size[0])) << size[0];
    EXPECT_EQ("C:\\Kopie\\", TdmBackup::PathPart("C:\\Kopie\\"));
    EXPECT_EQ("D:", TdmBackup::PathPart("D:"));
}

TEST_F(BackupTask, ThroughTheServerTheBackupRestoresWithGbakAndTheTaskVerifiesAndSweeps) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    UseServer();
    FillRows();
    // Code 3 stands for 16384 bytes, which the report and the restored database must both show.
    Sql("INSERT INTO PARAMETRY (ID, NAME, WARTINTEGER, IDOPERATORA, IDREPKOPIE) "
        "VALUES (9002, 'C_KNF_RESTORE_PAGESIZE', 3, -1, -1)");
    InsertTask({.id = 2, .typ = kTypBackup, .name = "Kopia", .parameters = Parameters(true, true)});
    // The fake clock stands still during the run, so the start time can be written out beforehand,
    // and the durations come out as 00:00:00 and the speeds as 0,00 MB/s.
    const std::string started = FormatDateTime("dd.MM.yyyy HH:nn:ss", clock_->Now());
    StartAndArm();
    PostEvent("RUN_ZWZADANIE_2");
    ZwlogRow row = Row(2, W("Zakończono powodzeniem ["_w));
    ASSERT_TRUE(WaitEnded(2));
    const std::string& info = row.infoful;
    const std::string folder_text = folder_.string() + "/";
    const std::string backup_text = BackupFile().string();
    // Pieces end where a measured value begins, such as a free space or a size, and the next one
    // starts after it. The "writing data" and "restoring data" lines come from the server's own
    // verbose output.
    ExpectLinesInOrder(
        info, {"Ustawienia:\r\n - katalog na kopie bezpieczeństwa: \"" + folder_text +
                   "\"\r\n - weryfikacja kopii bezpieczeństwa: TAK\r\n - porządkowanie transakcji: TAK\r\n"
                   "Ilość wolnego miejsca na dysku: ",
               "\r\n \r\nRozpoczęcie wykonywania kopii: " + started + "\r\n" + kSeparator + "\r\n",
               "writing data for table ZALACZNIKI\r\n", "\r\n" + kSeparator + "\r\nZakończenie wykonywania kopii: ",
               "\r\n \r\nRozpoczęcie weryfikacji kopii: " + started + "\r\n- rozmiar strony: 16384b\r\n" + kSeparator,
               "restoring data for table ZALACZNIKI\r\n", kSeparator + "\r\nZakończenie weryfikacji kopii: ",
               "\r\n \r\nRozpoczęcie porządkowania transakcji: " + started + "\r\n" + kSeparator +
                   "\r\nStatystyki przed porządkowaniem transakcji:\r\n - OIT: ",
               "\r\n - GOST: ", "\r\nPorządkowanie ... 00:00:00\r\nStatystyki po porządkowaniu transakcji:\r\n - OIT: ",
               "\r\n - GOST: ", kSeparator + "\r\nZakończenie porządkowania transakcji: ",
               "\r\n\r\nPodsumowanie:\r\n" + kSeparator + "\r\nBaza danych:\r\n - plik: \"" + server_->Path() +
                   "\"\r\n - rozmiar: ",
               " - rozmiar strony: ", " b\r\n - ODS: 12.0\r\n - sweep interval: ",
               "\r\n\r\nKopia bezpieczeństwa:\r\n - plik: \"" + backup_text + "\"\r\n - rozmiar: ",
               "\r\n - czas: 00:00:00\r\n - prędkość: 0,00 MB/s\r\n\r\nWeryfikacja kopii:\r\n - plik: \"" +
                   VerificationFile().string() + "\"\r\n - rozmiar: ",
               " - czas: 00:00:00\r\n - prędkość: 0,00 MB/s\r\n" + kSeparator});
    EXPECT_EQ(std::string::npos, info.find("gbak:"));
    // The counters of the sweep: the next transaction only moves on.
    const size_t after = info.find(Utf8ToWin1250("Statystyki po"));
    // Without an offset Number finds the block before the sweep, with `after` the one behind it.
    // GOIT has to be NT less OIT: NT 120 and OIT 20 give 100.
    const int64_t next_before = Number(info, " - NT: ");
    const int64_t next_after = Number(info, " - NT: ", after);
    EXPECT_GT(next_before, 0);
    EXPECT_GE(next_after, next_before);
    EXPECT_EQ(next_before - Number(info, " - OIT: "), Number(info, " - GOIT: "));

    // The task's own check database has the chosen page size and every row.
    {
        db::Database verified;
        verified.SetDatabaseName(Server().DatabaseName(VerificationFile().string()));
        verified.Params().user_name = "SYSDBA";
        verified.Params().password = Server().sysdba_password;
        verified.Connect();
        db::Transaction tr(verified);
        tr.StartTransaction();
        EXPECT_EQ(16384, db::ScalarInt64(verified, tr, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"));
        tr.Commit();
        EXPECT_EQ(Counts(*conn_), Counts(verified));
        verified.Disconnect();
    }
    // gbak restores the backup file on its own, with every row.
    ASSERT_TRUE(fs::exists(BackupFile()));
    const fs::path restored = folder_ / "gbak.fdb";
    std::string output;
    // gbak goes through the service manager, so the server does the reading and writing, and both
    // paths are paths on its machine. -c creates a new database, independent of the one the task
    // restored.
    ASSERT_EQ(0, RunProgram({"/usr/bin/gbak", "-c", "-se", Server().Address() + ":service_mgr", "-user", "SYSDBA",
                             "-password", Server().sysdba_password, BackupFile().string(), restored.string()},
                            &output))
        << output;
    {
        db::Database copy;
        copy.SetDatabaseName(Server().DatabaseName(restored.string()));
        copy.Params().user_name = "SYSDBA";
        copy.Params().password = Server().sysdba_password;
        copy.Connect();
        const std::vector<int64_t> counts = Counts(copy);
        EXPECT_EQ(Counts(*conn_), counts);
        // Comparing the two vectors would also pass on empty tables; the 200 rows of FillRows show
        // that there was something to restore.
        EXPECT_EQ(200, counts[3]);
        copy.Disconnect();
    }
}

TEST_F(BackupTask, EmbeddedTheNextRunReplacesTheCheckDatabase) {
    InsertTask({.id = 2, .typ = kTypBackup, .name = "Kopia", .parameters = Parameters(true, false)});
    StartAndArm();
    PostEvent("RUN_ZWZADANIE_2");
    ZwlogRow first = Row(2, W("Zakończono powodzeniem ["_w));
    ASSERT_TRUE(WaitEnded(2));
    // Nothing was there to replace on the first run. With the sweep off its step leaves no line;
    // the settings line has "porządkowanie", a different ending, and doesn't match.
    EXPECT_EQ(std::string::npos, first.infoful.find(Utf8ToWin1250("Próba usunięcia")));
    EXPECT_EQ(std::string::npos, first.infoful.find(Utf8ToWin1250("porządkowania")));
    const fs::path first_backup = BackupFile();
    // The next run, a minute later, replaces the check database of this one.
    Advance(60);
    PostEvent("RUN_ZWZADANIE_2");
    std::vector<ZwlogRow> done;
    // Row would return the first run's row at once, since both begin alike, so the wait is for two
    // of them.
    ASSERT_TRUE(WaitUntil([&] {
        done.clear();
        for (const auto& r : Log(2))
            if (r.info.starts_with(W("Zakończono powodzeniem ["_w))) done.push_back(r);
        return done.size() == 2;
    }));
    ASSERT_TRUE(WaitEnded(2));
    const ZwlogRow& second = done.back();
    ExpectLinesInOrder(second.infoful, {"\r\n\r\nPróba usunięcia poprzedniego pliku weryfikacji kopii \"" +
                                        VerificationFile().string() + "\" ...\r\nPlik został usunięty.\r\n"});
    EXPECT_TRUE(fs::exists(BackupFile()));
    EXPECT_TRUE(fs::exists(first_backup));
    EXPECT_NE(first_backup, BackupFile());
    EXPECT_EQ(3u, Files().size());  // two backups and the check database
}

TEST_F(BackupTask, NotEnoughSpaceIsReportedAndLeavesNoFile) {
    struct Case {
        const char* name;
        int id;
        bool verify;
        std::vector<double> free;  // the probe's answers, one per measurement
        const char* error;
        const char* available;  // the free space as the error shows it
        bool backup_made;
    };
    // The first case answers 1000 bytes when the backup asks for room. In the second the backup is
    // given 1e12 and the restore after it 1.5 MiB, too little for one and a half times the
    // database, so the backup file stays.
    const Case kCases[] = {
        {"backup", 61, false, {1000}, kNoRoomForBackup, "1000 B", false},
        {"verification", 62, true, {1e12, 1.5 * 1048576}, kNoRoomForVerification, "1,50 MB", true},
    };
    // The test refills this only while no run is going on; the worker's thread takes from it
    // during one.
    auto answers = std::make_shared<std::vector<double>>();
    RegisterTaskModule(kTypBackup, [answers](const TModuleArgs& args) {
        return std::make_unique<TdmBackup>(args, [answers](const AnsiString&) {
            double free = answers->front();
            // The last answer stays and is given again to further measurements, so the vector
            // doesn't run empty.
            if (answers->size() > 1) answers->erase(answers->begin());
            return free;
        });
    });
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypBackup, .name = c.name, .parameters = Parameters(c.verify, false)});
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& file : Files()) fs::remove(file);
        *answers = c.free;
        const double size_before = DatabaseSize();
        PostEvent("RUN_ZWZADANIE_" + std::to_string(c.id));
        ZwlogRow row = Row(c.id, W("Zakończono z błędem ["_w));
        ASSERT_TRUE(WaitEnded(c.id));
        ExpectNoRoomError(row, c.error, c.available, size_before);
        const std::vector<fs::path> files = Files();
        ASSERT_EQ(c.backup_made ? 1u : 0u, files.size());
        if (c.backup_made) {
            EXPECT_EQ(BackupFile(), files[0]);
            EXPECT_NE(std::string::npos, row.infoful.find(Utf8ToWin1250("Zakończenie wykonywania kopii: ")));
        }
    }
}

TEST_F(BackupTask, FreeSpaceOverAGigabyteIsShownInGigabytes) {
    RegisterTaskModule(kTypBackup, [](const TModuleArgs& args) {
        return std::make_unique<TdmBackup>(args, [](const AnsiString&) { return 7.5 * 1073741824; });
    });
    InsertTask({.id = 64, .typ = kTypBackup, .name = "GB", .parameters = Parameters(false, false)});
    StartAndArm();
    PostEvent("RUN_ZWZADANIE_64");
    ZwlogRow row = Row(64, W("Zakończono powodzeniem ["_w));
    ASSERT_TRUE(WaitEnded(64));
    ExpectLinesInOrder(row.infoful,
                       {" - porządkowanie transakcji: NIE\r\nIlość wolnego miejsca na dysku: 7,50 GB\r\n"});
}

TEST_F(BackupTask, OnAVolumeSmallerThanTheDatabaseTheBackupIsRefusedAndLeavesNoFile) {
    // A real 1 MiB volume measured by the task's own probe; the test database is larger.
    TmpfsMount volume(folder_, "1m");
    ASSERT_TRUE(volume.Mounted()) << volume.Error();
    const double size_before = DatabaseSize();
    // The test stands on the database being larger than the volume's 1048576 bytes; a smaller one
    // would not bring about the refusal expected below.
    ASSERT_GT(size_before, 1048576.0);
    InsertTask({.id = 63, .typ = kTypBackup, .name = "Mala", .parameters = Parameters(true, false)});
    StartAndArm();
    PostEvent("RUN_ZWZADANIE_63");
    ZwlogRow row = Row(63, W("Zakończono z błędem ["_w));
    ASSERT_TRUE(WaitEnded(63));
    ExpectNoRoomError(row, kNoRoomForBackup, "1,00 MB", size_before);
    EXPECT_EQ(std::string::npos, row.infoful.find(Utf8ToWin1250("Rozpoczęcie wykonywania kopii")));
    EXPECT_TRUE(Files().empty());
}

TEST_F(BackupTask, StopDuringTheRestoreEndsTheRunAsStopped) {
    // The stop request comes while the free space for the restore is measured, right before it.
    struct Shared {
        std::mutex mutex;
        std::shared_ptr<thWokerBase> worker;
        std::atomic<int> measured{0};
    };
    auto shared = std::make_shared<Shared>();
    make_worker_ = [shared](thWokerBase::Params params) {
        auto made = thWokerBase::Create(std::move(params));
        std::lock_guard lock(shared->mutex);
        shared->worker = made;
        return made;
    };
    RegisterTaskModule(kTypBackup, [shared](const TModuleArgs& args) {
        return std::make_unique<TdmBackup>(args, [shared](const AnsiString&) {
            // The counter gives 0 for the measurement before the backup and 1 for the one before
            // the restore, so the stop falls in the second. The room reported is ample both times,
            // which leaves the stop as the one reason to end.
            if (shared->measured.fetch_add(1) == 1) {
                std::lock_guard lock(shared->mutex);
                shared->worker->Terminate();
            }
            return 1e12;
        });
    });
    InsertTask({.id = 71, .typ = kTypBackup, .name = "Stop", .parameters = Parameters(true, true)});
    StartAndArm();
    PostEvent("RUN_ZWZADANIE_71");
    ZwlogRow row = Row(71, W("Zatrzymanie zadania lub usługi ["_w));
    ASSERT_TRUE(WaitEnded(71));
    // Two measurements and no third: nothing more was measured after the stop. The report has the
    // start of the check but not its end, and neither sweep nor summary, though both steps were
    // asked for.
    EXPECT_EQ(2, shared->measured.load());
    const std::string text = Win1250ToUtf8(row.infoful);
    EXPECT_NE(std::string::npos, text.find("Zakończenie wykonywania kopii: ")) << text;
    EXPECT_NE(std::string::npos, text.find("Rozpoczęcie weryfikacji kopii: ")) << text;
    EXPECT_EQ(std::string::npos, text.find("Zakończenie weryfikacji kopii")) << text;
    EXPECT_EQ(std::string::npos, text.find("porządkowania")) << text;
    EXPECT_EQ(std::string::npos, text.find("Podsumowanie")) << text;
    {
        std::lock_guard lock(shared->mutex);
        // make_worker_ and the registered module both hold `shared`; dropping the worker here
        // keeps it from living as long as they do.
        shared->worker.reset();
    }
    // The restore the run left goes on in the engine: its database opens once it is done.
    EXPECT_TRUE(WaitUntil([&] {
        try {
            db::Database verified;
            // The embedded engine opens the file by its bare path, with no server address before
            // it. Until the restore is done Connect throws and the wait goes on.
            verified.SetDatabaseName(VerificationFile().string());
            verified.Params().user_name = "SYSDBA";
            verified.Connect();
            verified.Disconnect();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }));
}

TEST_F(BackupTask, MissingFolderOrNameIsAConfigurationError) {
    // The text ends after the first $, so the name is empty. The task stops at the configuration
    // check, before a file is made.
    InsertTask({.id = 81, .typ = kTypBackup, .name = "Pusta", .parameters = folder_.string() + "$"});
    StartAndArm();
    PostEvent("RUN_ZWZADANIE_81");
    ASSERT_TRUE(WaitLogRow(81, "Nieprawidlowa konfiguracja zadania \"Pusta\""));
    EXPECT_EQ(W("Nie podano ścieżki lub nazwy kopii bezpieczeństwa"_w), FindLogRow(81, "Nieprawidlowa").infoful);
    EXPECT_TRUE(Files().empty());
}

TEST(BackupSettings, TheServerGetsTheFolderItCanWriteOrTheRunFails) {
    // A port after the slash and brackets around an address are ignored, and letter case doesn't
    // matter. Looking alike isn't enough: 127.serwer and localhost.x are host names and count as
    // other machines. The empty host is the embedded engine.
    const struct {
        const char* host;
        bool local;
    } kHosts[] = {
        {"", true},    {"127.0.0.1", true}, {"127.0.0.1/3061", true}, {"LocalHost/3050", true}, {"[::1]/3050", true},
        {"::1", true}, {"10.0.0.5", false}, {"serwer/3050", false},   {"127.serwer", false},    {"localhost.x", false}};
    for (const auto& h : kHosts) EXPECT_EQ(h.local, TdmBackup::IsLocalServer(h.host)) << h.host;

    PathMap::Default().Assign({{"C:\\Kopie", "/srv/kopie"}});
    const std::string cwd = fs::current_path().string();
    const char kNotMade[] = "\r\nKopia nie została wykonana!";
    struct Case {
        const char* name;
        const char* folder;
        const char* host;
        const char* server;    // the server's version text; empty: a local server is never asked
        const char* expected;  // the server's folder, or the error (UTF-8); "%C" the current folder
        bool ok;
    };
    // For a local server the folder goes through the path map, and a relative one is taken from
    // the current folder. The map doesn't apply to a server elsewhere, so C:\Kopie stays as it is
    // there, and the version text decides: WI means Windows and LI Linux, and the folder has to be
    // of the same kind. Relative folders are refused for it.
    const Case kCases[] = {
        {"local, mapped Windows path", "C:\\Kopie\\Noc", "127.0.0.1/3061", "", "/srv/kopie/Noc/", true},
        {"embedded, mapped drive in other case", "c:\\kopie", "", "", "/srv/kopie/", true},
        {"local, Linux path", "/srv/inne", "localhost", "", "/srv/inne/", true},
        {"local, relative path", "kopie", "127.0.0.1", "", "%C/kopie/", true},
        {"local, unmapped Windows path", "D:\\Kopie", "127.0.0.1", "",
         "Katalog na kopie bezpieczeństwa \"D:\\Kopie\\\" nie jest dostępny na tym komputerze: nie obejmuje go żaden "
         "wpis sekcji [PATHMAP] pliku Worker.ini.",
         false},
        {"elsewhere, Windows server, Windows path", "C:\\Kopie", "serwer", "WI-V3.0.11.33703 Firebird 3.0",
         "C:\\Kopie\\", true},
        {"elsewhere, Linux server, Linux path", "/srv/kopie", "serwer/3050", "LI-V3.0.11.33703 Firebird 3.0",
         "/srv/kopie/", true},
        {"elsewhere, Linux server, Windows path", "C:\\Kopie", "serwer", "LI-V3.0.11.33703 Firebird 3.0",
         "Serwer bazy danych serwer nie może zapisać kopii w katalogu \"C:\\Kopie\\\": to ścieżka systemu Windows, a "
         "serwer działa w innym systemie.",
         false},
        {"elsewhere, Windows server, Linux path", "/srv/kopie", "10.0.0.5", "WI-V3.0.11.33703 Firebird 3.0",
         "Serwer bazy danych 10.0.0.5 nie może zapisać kopii w katalogu \"/srv/kopie/\": serwer działa w systemie "
         "Windows, a to nie jest ścieżka tego systemu.",
         false},
        {"elsewhere, relative path", "kopie", "serwer", "WI-V3.0.11.33703 Firebird 3.0",
         "Serwer bazy danych serwer nie może zapisać kopii w katalogu \"kopie/\": to ścieżka względna, a serwer działa "
         "na innym komputerze.",
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        AnsiString folder, error;
        // The version comes through a callback, so a local server is not bothered with the
        // question; `asked` checks that for each case.
        const bool ok = TdmBackup::ServerFolder(
            Utf8ToWin1250(c.folder), c.host,
            [&] {
                asked = true;
                return std::string(c.server);
            },
            folder, error);
        EXPECT_EQ(c.ok, ok);
        EXPECT_EQ(*c.server != '\0', asked);
        std::string expected = c.expected;
        if (expected.rfind("%C", 0) == 0) expected.replace(0, 2, cwd);
        if (c.ok) {
            EXPECT_EQ(expected, Win1250ToUtf8(folder));
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(expected + kNotMade, Win1250ToUtf8(error));
        }
    }
    // This test has no fixture to clear the process-wide map after it.
    PathMap::Default().Clear();
}

TEST_F(BackupTask, ThroughTheServerTheFileIsWhereTheReportSays) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    UseServer();
    // The server runs on this machine; the CRM names its folder by a Windows path.
    ASSERT_TRUE(PathMap::Default().Assign({{"C:\\Kopie", folder_.string()}}).empty());
    struct Case {
        const char* name;
        int id;
        std::string folder;  // as PARAMETRY gives it
        std::string error;   // UTF-8; empty: backed up into folder_
    };
    const Case kCases[] = {
        {"mapped Windows folder", 91, "C:\\Kopie", ""},
        {"Linux folder", 92, folder_.string(), ""},
        {"unmapped Windows folder", 93, "E:\\Kopie",
         "Katalog na kopie bezpieczeństwa \"E:\\Kopie\\\" nie jest dostępny na tym komputerze: nie obejmuje go żaden "
         "wpis sekcji [PATHMAP] pliku Worker.ini.\r\nKopia nie została wykonana!"},
    };
    for (const auto& c : kCases)
        InsertTask({.id = c.id, .typ = kTypBackup, .name = c.name, .parameters = c.folder + "$crm$FALSE$FALSE"});
    StartAndArm();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The first two cases back up into the same folder within the same minute of the fake
        // clock, so they write the same file name; what the first left would hide a failure of the
        // second.
        for (const auto& file : Files()) fs::remove(file);
        PostEvent("RUN_ZWZADANIE_" + std::to_string(c.id));
        if (c.error.empty()) {
            ZwlogRow row = Row(c.id, W("Zakończono powodzeniem ["_w));
            ASSERT_TRUE(WaitEnded(c.id));
            ASSERT_EQ(std::vector<fs::path>{BackupFile()}, Files());
            ExpectLinesInOrder(row.infoful,
                               {" - katalog na kopie bezpieczeństwa: \"" + folder_.string() + "/\"\r\n",
                                "\r\nKopia bezpieczeństwa:\r\n - plik: \"" + BackupFile().string() + "\"\r\n"});
            // What the report says is the file's size.
            EXPECT_NE(
                std::string::npos,
                row.infoful.find(" - rozmiar: " + FormatByteSize(static_cast<double>(fs::file_size(BackupFile())))))
                << Win1250ToUtf8(row.infoful);
        } else {
            ZwlogRow row = Row(c.id, W("Zakończono z błędem ["_w));
            ASSERT_TRUE(WaitEnded(c.id));
            // Equality with the whole report, not a search in it: the refusal comes before the
            // settings and the free space are written.
            EXPECT_EQ(Utf8ToWin1250("BŁĘDY/OSTRZEŻENIA:\r\n" + c.error + "\r\n\r\n"), row.infoful);
            EXPECT_TRUE(Files().empty());
        }
    }
}

TEST_F(BackupTask, ABackupFileThatIsNotWhereTheReportSaysFailsTheRun) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    UseServer();
    // The file the server writes is moved away while it writes: at the end it is not where the
    // server was told to put it.
    std::atomic<bool> run{true};
    const fs::path moved = dir_ / "moved.fbk";
    // On Linux a file renamed while open goes on being written under its new name, so the server
    // ends its backup without an error and the task itself has to notice the loss. The error codes
    // keep a folder that changes while it is walked from throwing out of the thread.
    std::thread mover([&] {
        while (run.load()) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(folder_, ec)) fs::rename(entry.path(), moved, ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    InsertTask({.id = 94, .typ = kTypBackup, .name = "Znika", .parameters = Parameters(true, true)});
    StartAndArm();
    PostEvent("RUN_ZWZADANIE_94");
    ZwlogRow row = Row(94, W("Zakończono z błędem ["_w));
    ASSERT_TRUE(WaitEnded(94));
    run = false;
    mover.join();
    EXPECT_TRUE(fs::exists(moved));
    const std::string text = Win1250ToUtf8(row.infoful);
    EXPECT_NE(std::string::npos, text.find("Nie znaleziono pliku kopii bezpieczeństwa \"" + BackupFile().string() +
                                           "\" po zakończeniu kopii: serwer bazy danych nie zapisał go we "
                                           "wskazanym katalogu!"))
        << text;
    // The file is looked for before the end of the backup is reported, so neither the check nor
    // the summary follows, though check and sweep were both asked for.
    EXPECT_EQ(std::string::npos, text.find("Zakończenie wykonywania kopii")) << text;
    EXPECT_EQ(std::string::npos, text.find("Rozpoczęcie weryfikacji kopii")) << text;
    EXPECT_EQ(std::string::npos, text.find("Podsumowanie")) << text;
}

TEST_F(BackupTask, AStopEndsEachStepAsItsRulesSay) {
    ORVIX_REQUIRE_FIREBIRD_SERVER();
    UseServer();
    struct Case {
        const char* name;
        int id;
        const char* trigger;  // the report line after which the stop comes
        bool past_time_limit;
        const char* result;                // the run's row
        std::vector<const char*> present;  // UTF-8, in this order
        std::vector<const char*> absent;
    };
    // The first three runs get a limit of 1 and a clock moved past it; the last has none and ends
    // as stopped. A step cut by the limit has its start in the report but not its end. The absent
    // "weryfikacji" and "porządkowania" don't match the settings lines at the top, which have
    // "weryfikacja" and "porządkowanie".
    const Case kCases[] = {
        {"backup, past the time limit",
         101,
         "Rozpoczęcie wykonywania kopii: ",
         true,
         "Przekroczono czas oczekiwania (",
         {"Rozpoczęcie wykonywania kopii: "},
         {"Zakończenie wykonywania kopii", "weryfikacji", "porządkowania", "Podsumowanie"}},
        {"restore, past the time limit",
         102,
         "Rozpoczęcie weryfikacji kopii: ",
         true,
         "Przekroczono czas oczekiwania (",
         {"Zakończenie wykonywania kopii: ", "Rozpoczęcie weryfikacji kopii: "},
         {"Zakończenie weryfikacji kopii", "porządkowania", "Podsumowanie"}},
        {"sweep, past the time limit",
         103,
         "Rozpoczęcie porządkowania transakcji: ",
         true,
         "Przekroczono czas oczekiwania (",
         {"Zakończenie weryfikacji kopii: ", "Rozpoczęcie porządkowania transakcji: "},
         {"Zakończenie porządkowania transakcji", "Podsumowanie"}},
        // The server finishes the sweep on its own; the report and its summary follow, and the run
        // is a stopped one all the same.
        {"sweep, no time limit",
         104,
         "Rozpoczęcie porządkowania transakcji: ",
         false,
         "Zatrzymanie zadania lub usługi [",
         {"Rozpoczęcie porządkowania transakcji: ", "Porządkowanie ... ", "Statystyki po porządkowaniu transakcji:",
          "Zakończenie porządkowania transakcji: ", "Podsumowanie:", "Weryfikacja kopii:"},
         {}},
    };
    // A folder for each run: a restore cut short goes on inside the server, into its own file.
    auto folder = [&](int id) { return folder_ / std::to_string(id); };
    for (const auto& c : kCases) {
        fs::create_directories(folder(c.id));
        InsertTask({.id = c.id,
                    .typ = kTypBackup,
                    .name = c.name,
                    .parameters = folder(c.id).string() + "$crm$TRUE$TRUE",
                    .timeout = c.past_time_limit ? 1 : 0});
    }
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto stop = std::make_shared<StopAtLine>();
        stop->trigger = c.trigger;
        stop->past_time_limit = c.past_time_limit;
        // The scheduler is started afresh for each case with the new way of making workers in
        // place, so the run gets the clock that watches for this case's line.
        StopAt(stop);
        StopScheduler();
        StartAndArm();
        PostEvent("RUN_ZWZADANIE_" + std::to_string(c.id));
        ZwlogRow row = Row(c.id, Utf8ToWin1250(c.result));
        ASSERT_TRUE(WaitEnded(c.id));
        // Without this a run that ended for another reason could pass for a stopped one.
        EXPECT_TRUE(stop->fired.load());
        std::vector<std::string> present(c.present.begin(), c.present.end());
        ExpectLinesInOrder(row.infoful, present);
        const std::string text = Win1250ToUtf8(row.infoful);
        for (const char* line : c.absent) EXPECT_EQ(std::string::npos, text.find(line)) << line << "\n" << text;
        {
            std::lock_guard lock(stop->mutex);
            stop->worker.reset();
        }
        // What the stopped run left in the server must be over before the next case starts a run
        // on the same database.
        EXPECT_TRUE(WaitServiceActionsEnded());
    }
}

}  // namespace
