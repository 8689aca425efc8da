// orvix-mkdb PATH_OR_NAME [--user U --password P] [--extra file.sql ...]: a fresh CRM database made
// from the schema files, embedded (a plain path) or through the server ("host:path").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/db/Error.h"
#include "platform/rtl/Win1250.h"
#include "tools/orvix-mkdb/MakeDb.h"

namespace {

// The short form of the help. UsageError prints it to standard error after a bad argument, and
// --help prints it to standard output ahead of kHelp. An option is spelled in three places that
// must agree: here, in kHelp and in the chain of comparisons in main.
constexpr char kUsage[] =
    "usage: orvix-mkdb PATH_OR_NAME [--user U] [--password P] [--extra FILE.sql ...]\n"
    "                  [--schema-dir DIR] [--reader-user NAME] [--reader-password P]\n"
    "                  [--no-reader-login] [--replace] [--no-forced-writes] [--page-size N] [--quiet]\n";

// The raw string starts with a line break, which leaves a blank line between kUsage and this text
// when --help prints the two in a row.
constexpr char kHelp[] = R"(
Makes a fresh Orvix CRM database (dialect 1, WIN1250) from the schema files and prints a line as it
begins, one per file run, and "Created PATH_OR_NAME" once the database is complete.

  PATH_OR_NAME           a plain path: the file is made with the embedded engine, as
                         PATH.~PID-N.part.fdb beside it, and renamed to PATH only when complete, so
                         an interrupted run leaves no database that looks made (the next run removes
                         what it left); host:path: made in place by that Firebird server
options:
  --user U               the administrator's login (default SYSDBA)
  --password P           its password (default: ISC_PASSWORD, then "masterkey"); on the command
                         line it is visible to every user of the machine: prefer ISC_PASSWORD
  --extra FILE.sql       a script run after the schema, repeatable (test data, the demo's tasks)
  --schema-dir DIR       the folder of the schema files NN_name.sql, run in name order (default:
                         tests/schema of the source tree)
  --reader-user NAME     the service's low-privilege login that reads the administrator's password
                         (default planer); through a server it is created, or its password set
  --reader-password P    that login's password (default the service's built-in one)
  --no-reader-login      create or change no reader login
  --replace              make the database anew when it exists (else an existing one is an error)
  --no-forced-writes     forced writes off: faster, not safe against a crash (throw-away databases)
  --page-size N          the database's page size in bytes: 4096, 8192 (the default), 16384 or
                         32768, the sizes Firebird makes
  --quiet                no progress lines
  --help                 this text
  --version              the program's version

exit codes:
  0   the database was made
  1   it was not (the reason on standard error: a failing statement with its file and line, a
      database that exists already, the server refusing the login, ...)
  2   bad usage
)";

// The page sizes Firebird makes a database with; it would round any other number to one of them.
constexpr int kPageSizes[] = {4096, 8192, 16384, 32768};

// Compares the text with the decimal spelling of each size instead of parsing a number, so nothing
// can overflow and no trailing characters slip through: "8192" matches, while "08192", "+8192" and
// "8k" do not. On false page_size keeps its value.
bool ParsePageSize(const std::string& text, int& page_size) {
    for (int size : kPageSizes)
        if (text == std::to_string(size)) {
            page_size = size;
            return true;
        }
    return false;
}

// Hands back the exit code instead of ending the program, so main can return it directly and the
// value lambda can pass it to std::exit.
int UsageError(const std::string& why) {
    std::fprintf(stderr, "orvix-mkdb: %s\n%s(orvix-mkdb --help explains the options)\n", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // ISC_PASSWORD is applied before the arguments are read, so a --password replaces it, and the
    // default of Options stays only when neither is given.
    orvix::mkdb::Options options;
    // The command line is UTF-8; the db layer takes Windows-1250 text.
    if (const char* pw = std::getenv("ISC_PASSWORD")) options.password = orvix::Utf8ToWin1250(pw);
    bool quiet = false;
    // Arguments take effect from left to right: a repeated --user keeps the last value, --extra
    // collects its files in the order they will run, and the first bad argument ends the run even
    // if --help follows it.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes i by reference, so reading a value also moves the loop past it: with --user at 1
        // it returns argv[2], leaves i at 2, and the loop goes on at 3.
        auto value = [&]() -> std::string {
            // A return here would only leave the lambda, hence the exit; no database has been
            // opened at this point.
            if (i + 1 >= argc) std::exit(UsageError(a + " needs a value"));
            return argv[++i];
        };
        // Logins, passwords and the database name are converted for the db layer; --extra and
        // --schema-dir stay UTF-8 because they are file-system names.
        if (a == "--user")
            options.user = orvix::Utf8ToWin1250(value());
        else if (a == "--password")
            options.password = orvix::Utf8ToWin1250(value());
        else if (a == "--extra")
            options.extra.push_back(value());
        else if (a == "--schema-dir")
            options.schema_dir = value();
        else if (a == "--reader-user")
            options.reader_user = value();
        else if (a == "--reader-password")
            options.reader_password = orvix::Utf8ToWin1250(value());
        else if (a == "--no-reader-login")
            options.create_reader_login = false;
        else if (a == "--replace")
            options.replace = true;
        else if (a == "--no-forced-writes")
            options.forced_writes = false;
        else if (a == "--page-size") {
            // Kept in a variable because a second call of value() for the message would consume
            // the next argument.
            const std::string size = value();
            if (!ParsePageSize(size, options.page_size))
                return UsageError("--page-size " + size + ": the page size is 4096, 8192, 16384 or 32768");
        } else if (a == "--quiet")
            quiet = true;
        else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("orvix-mkdb %s\n", ORVIX_PROGRAM_VERSION);
            return 0;
        } else if (!a.empty() && a[0] == '-')
            return UsageError("unknown option " + a);
        else if (options.database.empty())
            options.database = orvix::Utf8ToWin1250(a);
        else
            return UsageError("one database at a time: " + a + " after " + orvix::Win1250ToUtf8(options.database));
    }
    // An empty argument ("") also ends here: it does not count as an option and leaves the name
    // empty.
    if (options.database.empty()) return UsageError("no database named");
    try {
        orvix::mkdb::MakeDatabase(options, [&](const std::string& line) {
            if (quiet) return;
            // Each line as it happens, also into a pipe or a file: the schema takes a while.
            std::printf("%s\n", orvix::Win1250ToUtf8(line).c_str());
            std::fflush(stdout);
        });
    } catch (const orvix::Exception& e) {
        // Firebird's messages come in the connection's code page.
        std::fprintf(stderr, "orvix-mkdb: %s\n", orvix::Win1250ToUtf8(e.Message()).c_str());
        // A --reader-user that is no plain identifier gives this code too, not 2, since
        // MakeDatabase checks it and throws.
        return 1;
    }
    return 0;
}
