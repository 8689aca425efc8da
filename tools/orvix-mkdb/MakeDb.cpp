#include "tools/orvix-mkdb/MakeDb.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/Win1250.h"

namespace orvix::mkdb {

namespace fs = std::filesystem;

std::string DefaultSchemaDir() { return ORVIX_DEFAULT_SCHEMA_DIR; }

std::vector<std::string> SchemaFiles(const Utf8String& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        // NN_name.sql: the two digits fix the order.
        if (entry.is_regular_file() && name.size() > 7 && std::isdigit(static_cast<unsigned char>(name[0])) &&
            std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '_' && entry.path().extension() == ".sql")
            files.push_back(entry.path().string());
    }
    if (ec) throw Exception("Cannot read the schema folder " + Utf8ToWin1250(dir) + ": " + ec.message());
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// Read as the library reads a file (the open never waits, a device within its bound), a pipe too.
std::string ReadFile(const Utf8String& path) {
    std::string text;
    const FileReadResult read = ReadFileChecked(path, text, ThreadReadStop(), FileKinds::kFilesDevicesAndPipes);
    if (!read) throw Exception("Cannot read " + Utf8ToWin1250(path) + ": " + read.reason);
    return text;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
}

bool ValidIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 63) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
    return std::isalpha(static_cast<unsigned char>(s[0]));
}

std::string QuoteLiteral(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out + "'";
}

// Makes the database under `name` (the file itself, or its temporary name).
void Build(const Options& options, const std::string& name, const std::function<void(const std::string&)>& say) {
    const bool remote = db::Database::IsRemoteName(name);
    db::DatabaseParams params;
    params.user_name = options.user;
    params.password = options.password;
    params.lc_ctype = "WIN1250";

    db::Database database(name, params);
    database.SetSqlDialect(1);
    db::CreateOptions create;
    create.page_size = options.page_size;
    create.forced_writes = options.forced_writes;
    create.default_charset = "WIN1250";
    std::vector<std::string> files = SchemaFiles(options.schema_dir.empty() ? DefaultSchemaDir() : options.schema_dir);
    if (files.empty()) throw Exception("No schema files (NN_name.sql) in " + Utf8ToWin1250(options.schema_dir));
    const std::size_t schema_count = files.size();
    files.insert(files.end(), options.extra.begin(), options.extra.end());
    // Every file read before the database is made: one that cannot be read makes none.
    std::vector<std::string> scripts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string script = ReadFile(files[i]);
        // An extra file may be written on Linux in UTF-8 or come in Windows-1250, as Worker.ini does.
        if (i >= schema_count) script = Utf8OrWin1250File(script).text;
        ReplaceAll(script, "${READER_USER}", options.reader_user);
        scripts.push_back(std::move(script));
    }

    say("Creating " + options.database);
    database.CreateDatabase(create);

    db::Transaction transaction(database, {"read_committed", "rec_version", "nowait", "write"});
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        const std::string& script = scripts[i];
        db::ScriptRunner runner(database, transaction);
        try {
            runner.Execute(script);
            if (transaction.Active()) transaction.Commit();
        } catch (const db::EDatabaseError& e) {
            throw db::EDatabaseError(Utf8ToWin1250(file) + ": " + e.Message(), e.SQLCode(), e.GdsCodes());
        }
        say("Ran " + Utf8ToWin1250(fs::path(file).filename().string()));
    }

    if (remote && options.create_reader_login) {
        // Logins live in the server's security database, not in this file; only the server can
        // keep them (an embedded engine would open security3.fdb beside the running server).
        // Another process setting a login at the same moment makes the security database report
        // an update conflict: that is worth a few more tries, not a failed database.
        for (int attempt = 0;; ++attempt) {
            try {
                transaction.StartTransaction();
                db::Statement q(database, transaction,
                                "CREATE OR ALTER USER " + options.reader_user + " PASSWORD " +
                                    QuoteLiteral(options.reader_password) + " USING PLUGIN Srp");
                q.SetParamCheck(false);
                q.ExecQuery();
                transaction.Commit();
                break;
            } catch (const db::EDatabaseError& e) {
                if (transaction.Active()) transaction.Rollback();
                bool conflict = e.HasGdsCode(db::gds::kDeadlock) || e.HasGdsCode(db::gds::kLockConflict) ||
                                e.HasGdsCode(db::gds::kUpdateConflict);
                if (!conflict || attempt >= 20) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * attempt));
            }
        }
        say("Reader login " + options.reader_user + " set");
    }
    database.Disconnect();
}

}  // namespace

void MakeDatabase(const Options& options, const std::function<void(const std::string&)>& progress) {
    auto say = [&](const std::string& line) {
        if (progress) progress(line);
    };
    if (!ValidIdentifier(options.reader_user))
        throw Exception("The reader login must be a plain identifier: \"" + options.reader_user + "\"");
    if (db::Database::IsRemoteName(options.database)) {
        // The server makes the file in place: it cannot be renamed through the server.
        if (options.replace) {
            db::DatabaseParams params;
            params.user_name = options.user;
            params.password = options.password;
            db::Database old(options.database, params);
            try {
                old.Connect();
                old.DropDatabase();
            } catch (const db::EDatabaseError&) {
                // error-policy: no such database yet, nothing to replace; creating it reports any
                // other fault.
            }
        }
        Build(options, options.database, say);
        say("Created " + options.database);
        return;
    }
    // Made under a temporary name beside its own and renamed when complete: a run that is
    // interrupted (Ctrl-C, a time-out, a kill) never leaves a file under the name that looks made.
    const fs::path target = Win1250ToUtf8(options.database);
    std::error_code ec;
    if (!options.replace && fs::exists(target, ec))
        throw Exception("The database file exists already: " + options.database + " (--replace makes it anew)");
    // What an interrupted run left goes; what this one leaves when it fails too.
    AtomicFile file(target);
    Build(options, Utf8ToWin1250(file.Partial().string()), say);
    std::string error;
    if (!file.Commit(&error))
        throw Exception("Cannot rename the database to " + options.database + ": " + Utf8ToWin1250(error));
    // Only now: a run interrupted before has made nothing.
    say("Created " + options.database);
}

}  // namespace orvix::mkdb
