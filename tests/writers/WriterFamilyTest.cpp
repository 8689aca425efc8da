// Every writer a script, a template, a task or a tool reaches, against everything that can stand
// under a file's name: a regular file, a copy of /dev/null made with mknod, a terminal in raw mode,
// a fifo, a socket, a folder, a block device, a link to each, and /dev/stdout redirected to a file.
// Devices stay devices and get the bytes, the redirection's file gets the bytes, links stay links,
// the rest is refused (False where the writer answers a Boolean, an error that says why elsewhere)
// and stays what it was; nothing is left beside any of them. The table runs as root in a mount
// namespace of its own whose /dev is a tmpfs of the test's (so a writer that replaced /dev/null or
// /dev/stdout would replace only the test's), each cell in a process of its own, bounded in time,
// so a writer that waits on a fifo shows as such.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/ReportHelper.h"
#include "service/config/IParametryU.h"
#include "service/module/WorkerServices.h"
#include "tests/support/AsAccount.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/PeerEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "workers/FtpDownload.h"

extern char** environ;

namespace orvix {
namespace {

namespace fs = std::filesystem;

// Only ends a cell that would otherwise wait for ever (a writer blocked on a fifo).
constexpr int kCellMs = 60000;
// The rows of linked attachments follow the documents' at this distance.
constexpr int kLinkedRows = 1000;
// The rows of attachments stored in the database, named as the targets are, at this distance.
constexpr int kStoredRows = 2000;
// The printout a script exports to a PDF.
constexpr int kPrintout = 7;

const char* const kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptText.Text="begin end."><TfrxReportPage Name="P">
  <TfrxReportTitle Name="T" Height="20" Top="10">
    <TfrxMemoView Name="M" Width="600" Height="20" Text="Klient: [&lt;KLIENT&gt;]"/>
  </TfrxReportTitle></TfrxReportPage></TfrxReport>)";
// The printout stored in the database, on one line of a script's SQL literal (no quote in it).
const char* const kStoredPrintout =
    R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ScriptText.Text="begin end."><TfrxReportPage Name="P">)"
    R"(<TfrxReportTitle Name="T" Height="20" Top="10"><TfrxMemoView Name="M" Width="600" Height="20" )"
    R"(Text="Wydruk z bazy"/></TfrxReportTitle></TfrxReportPage></TfrxReport>)";

// Whether the writer's row needs the database's rows.
bool UsesRows(const std::string& writer) {
    for (const char* prefix : {"Zapisz", "PrintExecute", "TIBSQL", "TBlobField", "PobierzZalacznik"})
        if (writer.rfind(prefix, 0) == 0) return true;
    return false;
}

// A script literal of a path.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// What a writer answered: success, and what it said otherwise.
struct Answer {
    bool written = false;
    std::string said;
};

// The parameters of a printout engine without a database: every one its default.
class DefaultParameters : public IParametry {
public:
    Variant GetValue(std::string_view) override { return {}; }
    Variant GetValueDef(std::string_view, const Variant& def) override { return def; }
};

// The script as the service runs it: the script API, the dashboards and the function library bound
// to a printout engine (no database: the file functions need none). It prints TRUE or OK for a
// write done, FALSE for one refused, the exception otherwise.
Answer RunWriterScript(const std::string& vars, const std::string& body) {
    db::Database database("", db::DatabaseParams{});
    DefaultParameters parameters;
    printouts::TWydrukiDM dm(database, parameters, fs::temp_directory_path().string());
    script::Engine engine;
    engine.RegisterModules();
    auto library_cell = std::make_shared<printouts::TReportHelper*>(nullptr);
    auto library = printouts::TReportHelper::CreateForScript(
        engine,
        [library_cell](script::Engine& host, const std::string& name, std::vector<Variant>& args, Variant& result) {
            (*library_cell)->CallFunction(host, name, args, result);
        },
        dm);
    *library_cell = library.get();
    library->RegisterFunctions(true);
    std::string out;
    engine.SetOutput([&](std::string_view s) { out += s; });
    const std::string text = "var " + vars + ";\nbegin\ntry\n" + body +
                             "\nexcept on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;\nend.";
    Answer answer;
    if (!engine.Compile(Utf8ToWin1250(text))) {
        answer.said = "COMPILE: " + Win1250ToUtf8(engine.error().message);
    } else if (!engine.Execute()) {
        answer.said = "RUN: " + Win1250ToUtf8(engine.error().message);
    } else {
        out = Win1250ToUtf8(out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        answer.written = out == "TRUE" || out == "OK";
        answer.said = out;
    }
    engine.Clear();
    return answer;
}

// A program run with its standard output on `stdout_fd`; the exit code, its error output in *errors.
int Spawn(const std::vector<std::string>& argv, int stdout_fd, std::string* errors) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return -1;
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            errors->append(buffer, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A tool's run: success when it ended with 0, what it said on its error output.
Answer RunTool(const std::vector<std::string>& argv) {
    std::string errors;
    // Its standard output is that of the cell: the redirection's file in the /dev/stdout row.
    const int code = Spawn(argv, 1, &errors);
    return {code == 0, std::to_string(code) + " " + errors};
}

struct Writer {
    const char* name;
    std::function<Answer(const std::string& target)> write;
    bool answers_boolean = false;  // refuses with False, saying nothing more
    bool appends = false;
    // For content that differs from run to run (a date in it): what it must look like, else it
    // must equal the writer's bytes on a fresh regular file.
    std::function<bool(const std::string&)> looks_right;
};

// What stands at a path, as the test compares it before and after a write.
std::string Node(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) return "a link to " + fs::read_symlink(path).string();
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISFIFO(st.st_mode)) return "a fifo";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        return fs::is_empty(path, ec) ? "an empty folder" : "a folder with something in it";
    }
    const std::string numbers = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    if (S_ISCHR(st.st_mode)) return "a character device " + numbers;
    if (S_ISBLK(st.st_mode)) return "a block device " + numbers;
    return "something else";
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Where a target's bytes arrive when it takes them.
enum class Lands { kNowhere, kFile, kDevice, kTerminal, kRedirection };

struct Target {
    std::string name;
    std::string path;
    Lands lands;
};

// The private /dev: the nodes programs need, a devpts of its own for the terminal, and /dev/stdout
// and /dev/fd as links into /proc, as udev makes them.
bool EnterPrivateDev() {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=0755,size=1m") != 0)
        return false;
    const struct {
        const char* name;
        unsigned minor;
    } kMemoryNodes[] = {{"null", 3}, {"zero", 5}, {"full", 7}, {"random", 8}, {"urandom", 9}};
    for (const auto& node : kMemoryNodes)
        if (::mknod(("/dev/" + std::string(node.name)).c_str(), S_IFCHR | 0666, makedev(1, node.minor)) != 0 ||
            ::chmod(("/dev/" + std::string(node.name)).c_str(), 0666) != 0)
            return false;
    return ::mkdir("/dev/pts", 0755) == 0 &&
           ::mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620") == 0 &&
           ::symlink("pts/ptmx", "/dev/ptmx") == 0 && ::mkdir("/dev/shm", 01777) == 0 &&
           ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0 &&
           ::symlink("/proc/self/fd", "/dev/fd") == 0 && ::symlink("/proc/self/fd/0", "/dev/stdin") == 0 &&
           ::symlink("/proc/self/fd/1", "/dev/stdout") == 0 && ::symlink("/proc/self/fd/2", "/dev/stderr") == 0;
}

// The writers: the script classes and the function library as a script meets them, the task
// modules' downloads, and the tools. `work` holds what they read; `http` is the run's HTTP peer.
std::vector<Writer> Writers(const fs::path& work, const std::string& database, const std::map<std::string, int>& rows,
                            const std::string& ftp_file) {
    const std::string http = "http://127.0.0.1:" + test::PeerEnv("ORVIX_TEST_HTTP_PORT");
    const std::string https = "https://localhost:" + test::PeerEnv("ORVIX_TEST_HTTPS_CLIENT_PORT");
    const std::string https_setup = "if not H.Setup(" + Quoted(test::PeerEnv("ORVIX_TEST_HTTP_CA")) + ", " +
                                    Quoted(test::PeerEnv("ORVIX_TEST_HTTPS_CLIENT_CERT")) + ", " +
                                    Quoted(test::PeerEnv("ORVIX_TEST_HTTPS_CLIENT_KEY")) + ", " +
                                    Quoted(test::PeerEnv("ORVIX_TEST_HTTPS_CLIENT_KEY_PASSWORD")) +
                                    ") then raise Exception.Create('Setup');";
    const std::string source = (work / "zrodlo.txt").string();
    test::WriteFile(source, "kopiowana treść");
    const std::string tmpl = (work / "szablon.fr3").string();
    test::WriteFile(tmpl, kTemplate);
    const auto script = [](std::string vars, std::function<std::string(const std::string&)> body) {
        return [vars, body](const std::string& target) { return RunWriterScript(vars, body(Quoted(target))); };
    };
    // A script of the task's kind, run by orvix-script on the database as an administrator tries a
    // task's script; it raises what it refuses (its own output would go to the redirection).
    const std::string config = (work / "Worker.ini").string();
    test::WriteFile(config, "[DB]\r\nDIR=" + work.string() + "\r\n");
    const auto task_script = [database, work, config](std::function<std::string(const std::string&)> body,
                                                      std::string vars = "S, E: String") {
        return [database, work, config, body, vars](const std::string& target) {
            const std::string file = (work / ("skrypt-" + std::to_string(::getpid()) + ".pas")).string();
            test::WriteFile(file, "var " + vars + ";\nbegin\n" + body(target) + "\nend.\n");
            Answer answer = RunTool({ORVIX_SCRIPT_TOOL, file, "--database", database, "--config", config});
            fs::remove(file);
            return answer;
        };
    };
    const auto pdf = [](const std::string& bytes) {
        return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF") != std::string::npos;
    };
    const auto page = [](const std::string& bytes) {
        return bytes.rfind("<!DOCTYPE html>", 0) == 0 && bytes.find("</html>") != std::string::npos;
    };
    const std::string dashboard =
        "D := Dashboard('Sprzedaż'); D.SetLog(lmDisabled); D.AddSourceFixed('s').AddRow(1, 'Jeden'); "
        "D.AddKpi('K', 's').SetValue('ID'); ";
    const std::string table =
        "T := TMemDataSet.Create; T.AddField('A', 1); T.Active := True; T.Append; "
        "T.FieldAsString['A'] := 'wiersz'; T.Post; ";
    return {
        {"TStringList.SaveToFile",
         script("L: TStringList",
                [](const std::string& t) {
                    return "L := TStringList.Create; L.Text := 'pierwszy'#13#10'drugi'; L.SaveToFile(" + t +
                           "); WriteLn('OK');";
                })},
        {"TMemoryStream.SaveToFile",
         script("L: TStringList; M: TMemoryStream",
                [](const std::string& t) {
                    return "L := TStringList.Create; L.Text := 'strumień'; M := TMemoryStream.Create; "
                           "L.SaveToStream(M); M.SaveToFile(" +
                           t + "); WriteLn('OK');";
                })},
        {"TFileStream.Create(fmCreate)",
         script("S: TStringStream; F: TFileStream; N: Int64",
                [](const std::string& t) {
                    return "S := TStringStream.Create('plikowy strumień'); F := TFileStream.Create(" + t +
                           ", fmCreate); try N := F.CopyFrom(S, 0); finally F.Free; end; WriteLn('OK');";
                })},
        {"TIniFile.WriteString", script("I: TIniFile",
                                        [](const std::string& t) {
                                            return "I := TIniFile.Create(" + t +
                                                   "); try I.WriteString('Sekcja', 'Klucz', 'wartość'); "
                                                   "finally I.Free; end; WriteLn('OK');";
                                        })},
        {"TMemIniFile.UpdateFile", script("I: TMemIniFile",
                                          [](const std::string& t) {
                                              return "I := TMemIniFile.Create(" + t +
                                                     "); try I.WriteString('Sekcja', 'Klucz', 'wartość'); "
                                                     "I.WriteDate('Sekcja', 'Dzień', EncodeDate(2026, 12, 18)); "
                                                     "I.UpdateFile; finally I.Free; end; WriteLn('OK');";
                                          })},
        {"TMemDataSet.SaveToFile",
         script("T: TMemDataSet",
                [table](const std::string& t) { return table + "WriteLn(T.SaveToFile(" + t + "));"; }),
         true},
        {"TMemDataSet.FieldSaveToFile",
         script("T: TMemDataSet",
                [table](const std::string& t) { return table + "WriteLn(T.FieldSaveToFile('A', " + t + "));"; }),
         true},
        {"TIBSQL field SaveToFile",
         script("DB: TIBDatabase; T: TIBTransaction; S: TIBSQL",
                [database](const std::string& t) {
                    return "DB := TIBDatabase.Create(nil); DB.DatabaseName := " + Quoted(database) +
                           "; DB.Params.Add('user_name=SYSDBA'); DB.LoginPrompt := False; "
                           "T := TIBTransaction.Create(nil); T.DefaultDatabase := DB; "
                           "S := TIBSQL.Create(nil); S.Database := DB; S.Transaction := T; DB.Connected := True; "
                           "T.StartTransaction; S.SQL.Text := 'SELECT ZALACZNIK FROM ZALACZNIKI WHERE ID = 1'; "
                           "S.ExecQuery; try S.FieldByName('ZALACZNIK').SaveToFile(" +
                           t + "); finally T.Rollback; DB.Connected := False; end; WriteLn('OK');";
                })},
        {"TBitmap.SaveToFile", script("B: TBitmap",
                                      [](const std::string& t) {
                                          return "B := TBitmap.Create; B.Width := 3; B.Height := 2; B.SaveToFile(" + t +
                                                 "); WriteLn('OK');";
                                      })},
        {"TPicture.SaveToFile",
         script("P: TPicture",
                [](const std::string& t) {
                    return "P := TPicture.Create; P.Bitmap.Width := 2; P.Bitmap.Height := 2; P.SaveToFile(" + t +
                           "); WriteLn('OK');";
                })},
        {"SaveStringToFile",
         script("B: Boolean", [](const std::string& t) { return "WriteLn(SaveStringToFile(" + t + ", 'tekst'));"; }),
         true},
        {"SaveStringToFile, appending",
         script("B: Boolean",
                [](const std::string& t) { return "WriteLn(SaveStringToFile(" + t + ", 'dopisany', True));"; }),
         true, true},
        {"CopyFile",
         script("B: Boolean",
                [source](const std::string& t) { return "WriteLn(CopyFile(" + Quoted(source) + ", " + t + "));"; }),
         true},
        {"THTMLBuilder.SaveToFile",
         script("H: THTMLBuilder",
                [](const std::string& t) {
                    return "H := THTMLBuilder.Create; H.P('akapit'); WriteLn(H.SaveToFile(" + t + ")); H.Free;";
                }),
         true},
        {"TLeafletMap.Execute", script("M: TLeafletMap",
                                       [](const std::string& t) {
                                           return "M := TLeafletMap.Create; M.AddMarker(52.2, 21.0); M.Execute(" + t +
                                                  "); M.Free; WriteLn('OK');";
                                       })},
        {"TLeafletMap2.SaveToFile",
         script("M: TLeafletMap2; S: String",
                [](const std::string& t) {
                    return "M := TLeafletMap2.Create; M.AddMarker(52.2, 21.0, '', 'A'); S := M.SaveToFile(" + t +
                           "); M.Free; WriteLn('OK');";
                })},
        {"TDashboard.SaveOfflineHtml",
         script("D: TDashboard; S: String",
                [dashboard](const std::string& t) {
                    return dashboard + "S := D.SaveOfflineHtml(" + t + "); WriteLn('OK');";
                }),
         false, false, page},
        {"TDashboard.SaveMockupHtml",
         script("D: TDashboard; S: String",
                [dashboard](const std::string& t) {
                    return dashboard + "S := D.SaveMockupHtml(" + t + "); WriteLn('OK');";
                }),
         false, false, page},
        {"TDashboard.SaveMailHtml",
         script("D: TDashboard; S: String",
                [dashboard](const std::string& t) {
                    return dashboard + "S := D.SaveMailHtml(" + t + ", '', miData); WriteLn('OK');";
                }),
         false, false, page},
        {"UrlDownloadToFile",
         script("B: Boolean",
                [http](const std::string& t) {
                    return "WriteLn(UrlDownloadToFile(" + Quoted(http + "/bytes/777") + ", " + t + "));";
                }),
         true},
        {"TRESTClient.SaveResponseToFile",
         script("R: TRESTClient",
                [http](const std::string& t) {
                    return "R := TRESTClient.Create; R.Host := " + Quoted(http) +
                           "; if not R.GET('/bytes/333') then raise Exception.Create(R.Error); "
                           "WriteLn(R.SaveResponseToFile(" +
                           t + ")); R.Free;";
                }),
         true},
        {"THTTPS.GetToFile",
         script("H: THTTPS",
                [https, https_setup](const std::string& t) {
                    return "H := THTTPS.Create; " + https_setup + " WriteLn(H.GetToFile(" +
                           Quoted(https + "/bytes/555") + ", " + t + ")); H.Free;";
                }),
         true},
        // A dataset's blob field, as a task's script reads it.
        {"TBlobField.SaveToFile",
         task_script(
             [database](const std::string& t) {
                 return "DB := TIBDatabase.Create(nil); DB.DatabaseName := " + Quoted(database) +
                        "; DB.Params.Add('user_name=SYSDBA'); DB.LoginPrompt := False; "
                        "T := TIBTransaction.Create(nil); T.DefaultDatabase := DB; "
                        "Q := TIBQuery.Create(nil); Q.Database := DB; Q.Transaction := T; DB.Connected := True; "
                        "T.StartTransaction; Q.SQL.Text := 'SELECT ZALACZNIK FROM ZALACZNIKI WHERE ID = 1'; Q.Open; "
                        "try TBlobField(Q.FieldByName('ZALACZNIK')).SaveToFile(" +
                        Quoted(t) + "); finally T.Rollback; DB.Connected := False; end;";
             },
             "DB: TIBDatabase; T: TIBTransaction; Q: TIBQuery")},
        {"ZapiszBlob", task_script([](const std::string& t) {
             return "if not ZapiszBlob('SELECT ZALACZNIK FROM ZALACZNIKI WHERE ID = 1', " + Quoted(t) +
                    ", E) then raise Exception.Create('FALSE ' + E);";
         })},
        // The file's name is the row's: each name of the table has a row of its own.
        {"ZapiszDokument", task_script([rows](const std::string& t) {
             const fs::path target(t);
             return "if not ZapiszDokument(" + std::to_string(rows.at(target.filename().string())) + ", S, True, " +
                    Quoted(target.parent_path().string()) + ") then raise Exception.Create('FALSE ' + S);";
         }),
         true},
        {"ZapiszZalacznik, a linked file", task_script([rows](const std::string& t) {
             const fs::path target(t);
             return "if not ZapiszZalacznik(" + std::to_string(kLinkedRows + rows.at(target.filename().string())) +
                    ", S, True, " + Quoted(target.parent_path().string()) +
                    ") then raise Exception.Create('FALSE ' + S);";
         }),
         true},
        // The printouts: a stored printout exported to a PDF, as a task's script asks for it.
        {"PrintExecute to a PDF", task_script([](const std::string& t) {
             return "if not PrintExecute(" + std::to_string(kPrintout) + ", 2, 0, '', Null, Null, " + Quoted(t) +
                    ", 'Wydruk') then raise Exception.Create('FALSE');";
         }),
         false, false, pdf},
        // A mailing's attachment stored in the database, saved under its row's name in the mailing's folder.
        {"PobierzZalacznik, a stored attachment",
         [database, rows](const std::string& t) {
             const fs::path target(t);
             Answer answer;
             try {
                 db::DatabaseParams params;
                 params.user_name = "SYSDBA";
                 db::Database connection(database, params);
                 connection.Connect();
                 answer.said =
                     Win1250ToUtf8(PobierzZalacznik(connection, kStoredRows + rows.at(target.filename().string()), 0,
                                                    target.parent_path().string(), ""));
                 answer.written = answer.said == t;
                 connection.Disconnect();
             } catch (const Exception& e) {
                 answer.said = Win1250ToUtf8(e.Message());
             }
             return answer;
         }},
        {"FTP download of a mailing's attachment",
         [ftp_file](const std::string& target) {
             TFtpDownload request;
             request.host = test::PeerEnv("ORVIX_TEST_FTP_HOST") + ":" + test::PeerEnv("ORVIX_TEST_FTP_PORT");
             request.user = test::PeerEnv("ORVIX_TEST_FTP_USER");
             request.password = test::PeerEnv("ORVIX_TEST_FTP_PASSWORD");
             request.remote_path = ftp_file;
             Answer answer;
             answer.written = FtpDownloadFile(request, target, answer.said);
             return answer;
         }},
        {"orvix-print --out",
         [tmpl](const std::string& target) {
             return RunTool({ORVIX_PRINT_TOOL, "--template", tmpl, "--out", target, "--var", "KLIENT=ACME"});
         },
         false, false, pdf},
    };
}

std::string Content(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? test::ReadFile(path) : std::string();
}

// The whole table, run in the private mount namespace: a line per cell, "writer | target | verdict".
class Table {
public:
    Table(const fs::path& root, std::string database) : root_(root), database_(std::move(database)) {}

    // The row of one writer of the table; each line also goes to `progress` as it is made, so what a
    // run cut short by its bound did is still seen.
    std::string Run(const std::string& name, const fs::path& progress) {
        const fs::path work = root_ / "praca";
        fs::create_directories(work / "zrodla");
        // A temporary folder of the table's own (any account may use it): what a writer leaves there
        // is this row's, not that of a group running beside it.
        const fs::path temp = root_ / "tmp";
        fs::create_directories(temp);
        if (::chmod(temp.c_str(), 01777) != 0 || ::setenv("TMPDIR", temp.c_str(), 1) != 0)
            return "no temporary folder\n";
        if (!terminal_.Ready()) return "no terminal\n";
        const std::vector<Target> targets = Targets();
        std::map<std::string, int> rows;
        if (UsesRows(name))
            if (const std::string failed = PrepareDatabase(work, targets, rows); !failed.empty()) return failed;
        const std::string ftp_file = "writer-family-" + std::to_string(::getpid()) + ".txt";
        const fs::path ftp_path = fs::path(test::PeerEnv("ORVIX_TEST_FTP_ROOT")) / ftp_file;
        test::WriteFile(ftp_path, "z serwera FTP");
        std::string report;
        for (const Writer& writer : Writers(work, database_, rows, ftp_file))
            if (writer.name == name) report += RunWriter(writer, targets, progress);
        if (name == "orvix-print --out") report += AnotherAccount(work);
        fs::remove(ftp_path);
        return report;
    }

private:
    std::vector<Target> Targets() const {
        const fs::path cells = root_ / "cele";
        const std::string terminal = terminal_.Path().string();
        return {
            {"a regular file", (cells / "plik").string(), Lands::kFile},
            {"a copy of /dev/null", "/dev/null", Lands::kDevice},
            {"a terminal in raw mode", terminal, Lands::kTerminal},
            {"a fifo", (cells / "kolejka").string(), Lands::kNowhere},
            {"a socket", (cells / "gniazdo").string(), Lands::kNowhere},
            {"a folder", (cells / "folder").string(), Lands::kNowhere},
            {"a block device", (cells / "blok").string(), Lands::kNowhere},
            {"a link to a regular file", (cells / "do-pliku").string(), Lands::kFile},
            {"a link to /dev/null", (cells / "do-null").string(), Lands::kDevice},
            {"a link to the terminal", (cells / "do-terminala").string(), Lands::kTerminal},
            {"a link to a fifo", (cells / "do-kolejki").string(), Lands::kNowhere},
            {"a link to a socket", (cells / "do-gniazda").string(), Lands::kNowhere},
            {"a link to a folder", (cells / "do-folderu").string(), Lands::kNowhere},
            {"a link to a block device", (cells / "do-bloku").string(), Lands::kNowhere},
            {"/dev/stdout redirected to a file", "/dev/stdout", Lands::kRedirection},
        };
    }

    // Every node anew, as the table begins with each writer.
    bool MakeNodes() {
        const fs::path cells = root_ / "cele";
        std::error_code ec;
        socket_.reset();
        fs::remove_all(cells, ec);
        fs::create_directories(cells / "folder");
        ::unlink("/dev/null");
        ::unlink("/dev/stdout");
        test::WriteFile(cells / "plik", "");
        socket_ = std::make_unique<test::BoundSocket>(cells / "gniazdo");
        const std::pair<const char*, std::string> kLinks[] = {
            {"do-pliku", "plik"},      {"do-null", "/dev/null"},  {"do-terminala", terminal_.Path().string()},
            {"do-kolejki", "kolejka"}, {"do-gniazda", "gniazdo"}, {"do-folderu", "folder"},
            {"do-bloku", "blok"},
        };
        for (const auto& [name, to] : kLinks) fs::create_symlink(to, cells / name, ec);
        return !ec && socket_->Bound() && test::MakeNullDevice("/dev/null") && test::MakeFifo(cells / "kolejka") &&
               ::mknod((cells / "blok").c_str(), S_IFBLK | 0600, makedev(240, 0)) == 0 &&
               ::symlink("/proc/self/fd/1", "/dev/stdout") == 0;
    }

    // One write, in a process of its own: its standard output is the redirection's file in the
    // /dev/stdout row.
    int Cell(const Writer& writer, const std::string& path, bool redirected, Answer& answer) {
        std::string text;
        const int code = test::RunInChild(
            nullptr,
            [&] {
                if (redirected) {
                    const int fd = ::open(Redirection().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    if (fd < 0 || ::dup2(fd, 1) != 1) return std::string("0no redirection");
                }
                const Answer a = writer.write(path);
                return (a.written ? "1" : "0") + a.said;
            },
            &text, kCellMs);
        answer.written = !text.empty() && text[0] == '1';
        answer.said = text.empty() ? text : text.substr(1);
        // A line of the table each: what a tool said over several lines goes on one.
        for (char& c : answer.said)
            if (c == '\n') c = ' ';
        return code;
    }

    fs::path Redirection() const { return root_ / "przekierowanie.out"; }

    std::string RunWriter(const Writer& writer, const std::vector<Target>& targets, const fs::path& progress) {
        // The writer's bytes: what it puts in a new regular file.
        const fs::path reference = root_ / "praca" / "wzorzec";
        Answer answer;
        int code = Cell(writer, reference.string(), false, answer);
        const std::string bytes = Content(reference);
        std::error_code ec;
        fs::remove(reference, ec);
        if (code != 0 || !answer.written || bytes.empty())
            return std::string(writer.name) + " | a new regular file | " + std::to_string(code) + " " + answer.said +
                   "\n";
        const auto right = [&](const std::string& got, const std::string& expected) {
            return writer.looks_right ? writer.looks_right(got) : got == expected;
        };
        if (!MakeNodes()) return std::string(writer.name) + " | every target | the nodes were not made\n";
        std::string report;
        for (const Target& target : targets) {
            const fs::path path(target.path);
            const bool link = fs::is_symlink(fs::symlink_status(path, ec)) && target.lands != Lands::kRedirection;
            const fs::path named = link ? path.parent_path() / fs::read_symlink(path) : path;
            const std::string node = Node(path), named_node = Node(named);
            const auto listing = [&] {
                return std::vector<std::set<std::string>>{Names(root_ / "cele"), Names("/dev"), Names("/dev/pts")};
            };
            const auto names = listing();
            const std::string file_before = target.lands == Lands::kFile ? Content(named) : std::string();
            const size_t received_before = terminal_.Received().size();
            fs::remove(Redirection(), ec);
            code = Cell(writer, target.path, target.lands == Lands::kRedirection, answer);
            std::vector<std::string> problems;
            const bool takes = target.lands != Lands::kNowhere;
            if (code == -1) problems.push_back("hung");
            if (code > 0) problems.push_back("the cell ended with " + std::to_string(code));
            if (takes && !answer.written) problems.push_back("refused: " + answer.said);
            if (!takes && answer.written) problems.push_back("answered success: " + answer.said);
            // False where the writer answers a Boolean, a reason that says what stands there elsewhere.
            if (!takes && !answer.written && writer.answers_boolean && answer.said.find("FALSE") == std::string::npos)
                problems.push_back("raised instead of answering False: " + answer.said);
            if (!takes && !answer.written && !writer.answers_boolean &&
                answer.said.find("regular file") == std::string::npos &&
                answer.said.find("Is a directory") == std::string::npos)
                problems.push_back("refused without saying why: " + answer.said);
            if (Node(path) != node) problems.push_back("became " + Node(path));
            if (Node(named) != named_node) problems.push_back("what it names became " + Node(named));
            const std::string expected = (writer.appends ? file_before : std::string()) + bytes;
            if (code == 0 && takes && answer.written) {
                switch (target.lands) {
                    case Lands::kFile:
                        if (!right(Content(named), expected)) problems.push_back("the file holds " + Content(named));
                        break;
                    case Lands::kTerminal: {
                        const auto arrived = [&] { return terminal_.Received().substr(received_before); };
                        testing::WaitUntil([&] { return arrived().size() >= bytes.size() && right(arrived(), bytes); });
                        if (!right(arrived(), bytes))
                            problems.push_back("the terminal got " + std::to_string(arrived().size()) + " bytes");
                        break;
                    }
                    case Lands::kRedirection:
                        if (!right(Content(Redirection()), bytes))
                            problems.push_back("the redirection's file holds " + Content(Redirection()));
                        break;
                    default:
                        break;
                }
            }
            if (listing() != names) problems.push_back("a name came or went beside the target");
            // What a device's or a descriptor's writer makes in the temporary folder goes too.
            const std::string partial = path.filename().string() + ".~";
            for (const std::string& name : Names(fs::temp_directory_path()))
                if (name.rfind(partial, 0) == 0) problems.push_back("left " + name);
            std::string verdict;
            for (const std::string& problem : problems) verdict += (verdict.empty() ? "" : "; ") + problem;
            if (verdict.empty()) verdict = takes ? "written" : "refused";
            const std::string line = std::string(writer.name) + " | " + target.name + " | " + verdict + "\n";
            std::ofstream(progress, std::ios::app) << line;
            report += line;
        }
        socket_.reset();
        return report;
    }

    // The rows the task's functions write: one per name of the table, a document and a linked
    // attachment each (the linked file named as the target is), and a stored one for ZapiszBlob.
    std::string PrepareDatabase(const fs::path& work, const std::vector<Target>& targets,
                                std::map<std::string, int>& rows) {
        const std::string config = (work / "Worker.ini").string();
        test::WriteFile(config, "[DB]\r\nDIR=" + work.string() + "\r\n");
        std::vector<std::string> names = {"wzorzec"};
        for (const Target& target : targets) names.push_back(fs::path(target.path).filename().string());
        std::string script = "begin\n";
        const auto exec = [&](const std::string& sql) {
            script += "if not ExecSql(" + Quoted(sql) + ", True) then raise Exception.Create('SQL');\n";
        };
        exec("INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (1, 'blob.bin', 'zapisany blob', 0)");
        exec("INSERT INTO WYDRUKI (ID, NAZWA, WYDRUK, RODZAJ) VALUES (" + std::to_string(kPrintout) + ", 'Wydruk', '" +
             kStoredPrintout + "', 1)");
        for (const std::string& name : names) {
            const int id = 100 + static_cast<int>(rows.size());
            rows[name] = id;
            const fs::path linked = work / "zrodla" / name;
            test::WriteFile(linked, "załącznik z pliku");
            exec("INSERT INTO DOKUMENTY (ID, NAZWAPLIKU, PLIK) VALUES (" + std::to_string(id) + ", " + Quoted(name) +
                 ", 'dokument z bazy')");
            exec("INSERT INTO ZALACZNIKI (ID, NAZWA, TYPZALACZNIKA) VALUES (" + std::to_string(kLinkedRows + id) +
                 ", " + Quoted(linked.string()) + ", 1)");
            exec("INSERT INTO ZALACZNIKI (ID, NAZWA, ZALACZNIK, TYPZALACZNIKA) VALUES (" +
                 std::to_string(kStoredRows + id) + ", " + Quoted(name) + ", 'załącznik z bazy', 0)");
        }
        const std::string file = (work / "wiersze.pas").string();
        test::WriteFile(file, script + "end.\n");
        std::string errors;
        const int code = Spawn({ORVIX_SCRIPT_TOOL, file, "--database", database_, "--config", config}, 2, &errors);
        return code == 0 ? std::string() : "the rows were not made: " + errors + "\n";
    }

    // orvix-print run by an account that may not write in /dev: the PDF through its standard output.
    std::string AnotherAccount(const fs::path& work) {
        const fs::path out = root_ / "konto.pdf";
        test::WriteFile(out, "");
        std::string said;
        if (::chown(out.c_str(), test::kNobody, test::kNobody) != 0) return "cannot give the file away\n";
        const int code = test::RunAsAccount(
            [&] {
                const int fd = ::open(out.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                std::string errors;
                const int exit = Spawn({ORVIX_PRINT_TOOL, "--template", (work / "szablon.fr3").string(), "--out",
                                        "/dev/stdout", "--var", "KLIENT=ACME"},
                                       fd, &errors);
                return std::to_string(exit) + " " + errors;
            },
            &said);
        const std::string pdf = Content(out);
        const bool whole = pdf.rfind("%PDF-", 0) == 0 && pdf.find("%%EOF") != std::string::npos;
        return std::string("orvix-print --out by another account | /dev/stdout redirected to a file | ") +
               (code == 0 && said.rfind("0 ", 0) == 0 && whole && Node("/dev/stdout") == "a link to /proc/self/fd/1"
                    ? "written"
                    : std::to_string(code) + " " + said) +
               "\n";
    }

    fs::path root_;
    std::string database_;
    test::PtyDevice terminal_;
    std::unique_ptr<test::BoundSocket> socket_;
};

// The table's rows, a writer each, in groups that run side by side.
const char* const kScriptClasses[] = {
    "TStringList.SaveToFile",  "TMemoryStream.SaveToFile",   "TFileStream.Create(fmCreate)", "TIniFile.WriteString",
    "TMemIniFile.UpdateFile",  "TMemDataSet.SaveToFile",     "TMemDataSet.FieldSaveToFile",  "TIBSQL field SaveToFile",
    "TBitmap.SaveToFile",      "TPicture.SaveToFile",        "THTMLBuilder.SaveToFile",      "TLeafletMap.Execute",
    "TLeafletMap2.SaveToFile", "TDashboard.SaveOfflineHtml", "TDashboard.SaveMockupHtml",    "TDashboard.SaveMailHtml"};
const char* const kLibrary[] = {"SaveStringToFile",  "SaveStringToFile, appending",    "CopyFile",
                                "UrlDownloadToFile", "TRESTClient.SaveResponseToFile", "THTTPS.GetToFile"};
const char* const kTasks[] = {"TBlobField.SaveToFile",
                              "ZapiszBlob",
                              "ZapiszDokument",
                              "ZapiszZalacznik, a linked file",
                              "PrintExecute to a PDF",
                              "PobierzZalacznik, a stored attachment",
                              "FTP download of a mailing's attachment"};
const char* const kTools[] = {"orvix-print --out"};

class WriterFamily : public ::testing::TestWithParam<const char*> {};

TEST_P(WriterFamily, DevicesTakeTheBytesLinksStayAndTheRestIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "a /dev of the test's own in a mount namespace needs root";
    const std::string name = GetParam();
    test::TempDir dir("orvix-writers");
    testing::TempDatabase database("writers");
    const fs::path progress = dir.path / "tabela.txt";
    std::string report;
    const int code = test::RunInChild(
        EnterPrivateDev, [&] { return Table(dir.path, database.Path()).Run(name, progress); }, &report, 580000);
    ASSERT_EQ(0, code) << "the table so far:\n" << Content(progress) << report;
    std::map<std::string, std::string> verdicts;  // "writer | target" -> verdict
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const size_t last = line.rfind(" | ");
        if (last == std::string::npos) {
            ADD_FAILURE() << "not a line of the table: " << line;
            continue;
        }
        verdicts[line.substr(0, last)] = line.substr(last + 3);
    }
    // The row as it must come out.
    const char* const kWritten[] = {
        "a regular file",      "a copy of /dev/null",    "a terminal in raw mode",          "a link to a regular file",
        "a link to /dev/null", "a link to the terminal", "/dev/stdout redirected to a file"};
    const char* const kRefused[] = {
        "a fifo",           "a socket",           "a folder",           "a block device",
        "a link to a fifo", "a link to a socket", "a link to a folder", "a link to a block device"};
    std::map<std::string, std::string> expected;
    for (const char* target : kWritten) expected[name + " | " + target] = "written";
    for (const char* target : kRefused) expected[name + " | " + target] = "refused";
    if (name == "orvix-print --out")
        expected["orvix-print --out by another account | /dev/stdout redirected to a file"] = "written";
    for (const auto& [cell, verdict] : expected) {
        SCOPED_TRACE(cell);
        const auto found = verdicts.find(cell);
        ASSERT_NE(verdicts.end(), found) << report;
        EXPECT_EQ(verdict, found->second);
    }
    EXPECT_EQ(expected.size(), verdicts.size()) << report;
}

// Every writer the table defines has its row.
TEST(WriterFamilyRows, EveryWriterIsInARow) {
    test::TempDir dir("orvix-writers");
    std::set<std::string> rows;
    for (const auto& group : {std::span<const char* const>(kScriptClasses), std::span<const char* const>(kLibrary),
                              std::span<const char* const>(kTasks), std::span<const char* const>(kTools)})
        for (const char* name : group) EXPECT_TRUE(rows.insert(name).second) << name;
    std::set<std::string> writers;
    for (const Writer& writer : Writers(dir.path, "", {}, "")) writers.insert(writer.name);
    EXPECT_EQ(writers, rows);
}

std::string RowName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name;
    for (const char* c = info.param; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(ScriptClasses, WriterFamily, ::testing::ValuesIn(kScriptClasses), RowName);
INSTANTIATE_TEST_SUITE_P(Library, WriterFamily, ::testing::ValuesIn(kLibrary), RowName);
INSTANTIATE_TEST_SUITE_P(Tasks, WriterFamily, ::testing::ValuesIn(kTasks), RowName);
INSTANTIATE_TEST_SUITE_P(Tools, WriterFamily, ::testing::ValuesIn(kTools), RowName);

}  // namespace
}  // namespace orvix
