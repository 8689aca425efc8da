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

void Usage() {
    std::fprintf(stderr,
                 "usage: orvix-mkdb PATH_OR_NAME [--user U] [--password P] [--extra FILE.sql ...]\n"
                 "                  [--schema-dir DIR] [--reader-user NAME] [--reader-password P]\n"
                 "                  [--no-reader-login] [--replace] [--no-forced-writes] [--page-size N] [--quiet]\n"
                 "A plain path creates the file with the embedded engine; host:path goes through the server.\n"
                 "The password defaults to $ISC_PASSWORD, then \"masterkey\".\n");
}

}  // namespace

int main(int argc, char** argv) {
    orvix::mkdb::Options options;
    // The command line is UTF-8; the db layer takes Windows-1250 text.
    if (const char* pw = std::getenv("ISC_PASSWORD")) options.password = orvix::Utf8ToWin1250(pw);
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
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
        else if (a == "--page-size")
            options.page_size = std::atoi(value().c_str());
        else if (a == "--quiet")
            quiet = true;
        else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            Usage();
            return 2;
        } else if (options.database.empty())
            options.database = orvix::Utf8ToWin1250(a);
        else {
            Usage();
            return 2;
        }
    }
    if (options.database.empty()) {
        Usage();
        return 2;
    }
    try {
        orvix::mkdb::MakeDatabase(options, [&](const std::string& line) {
            if (!quiet) std::printf("%s\n", orvix::Win1250ToUtf8(line).c_str());
        });
    } catch (const orvix::Exception& e) {
        // Firebird's messages come in the connection's code page.
        std::fprintf(stderr, "orvix-mkdb: %s\n", orvix::Win1250ToUtf8(e.Message()).c_str());
        return 1;
    }
    return 0;
}
