// Makes a fresh CRM database from the schema files (tests/schema/NN_*.sql, in name order, then any
// extra files), embedded (a plain path) or through the server ("host:path"). Used by the
// orvix-mkdb tool, the test harness and ./run.sh.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"

namespace orvix::mkdb {

struct Options {
    // A path (embedded) or "host:path" (server), in Windows-1250 as every name the db layer takes;
    // the other paths here are file-system (UTF-8) names.
    std::string database;
    std::string user = "SYSDBA";
    std::string password = "masterkey";
    std::string schema_dir;          // empty: the source tree's tests/schema
    std::vector<std::string> extra;  // further script files, run after the schema
    // The service's reader login (TSecrets); through the server the login is created (or its
    // password set) with this password.
    std::string reader_user = TSecrets{}.reader_user;
    std::string reader_password = TSecrets{}.reader_password;
    bool create_reader_login = true;
    bool replace = false;       // drop an existing database of that name first
    bool forced_writes = true;  // off for throw-away test databases
    int page_size = 8192;
};

// The schema directory of the source tree.
std::string DefaultSchemaDir();
// The schema files in the order they run.
std::vector<std::string> SchemaFiles(const Utf8String& dir);

// Raises orvix::db::EDatabaseError or orvix::Exception with the file and line of a failing statement.
// progress gets a line when the making begins, one per file, and "Created NAME" last, once the
// database is complete. Messages are Windows-1250 text.
void MakeDatabase(const Options& options, const std::function<void(const std::string&)>& progress = {});

}  // namespace orvix::mkdb
