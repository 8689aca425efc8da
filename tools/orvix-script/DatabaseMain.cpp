// orvix-script-db FILE --database DB [--user NAME] [--password-file FILE] [--var NAME=VALUE ...]:
// orvix-script's form with a database (orvix-script runs this program when given --database). The
// script sees the service's script API and dashboards, and the connection is registered for the
// script's thread as the user-tool task registers its own, so dashboard sources, option lists and
// row rules can be tried by hand. The password never comes from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dashboards/DashboardChartPng.h"
#include "dashboards/DashboardRTTI.h"
#include "platform/db/Database.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "scripting/ScriptApi.h"
#include "service/config/IBUtils.h"
#include "tools/orvix-script/ScriptTool.h"

namespace {

constexpr int kUsage = 64, kError = 2;

int Usage(const char* why) {
    std::fprintf(stderr,
                 "orvix-script: %s\nusage: orvix-script FILE --database DB [--user NAME] [--password-file FILE] "
                 "[--var NAME[=VALUE] ...]\n  the password comes from --password-file (its first line) or "
                 "ISC_PASSWORD, never the command line\n",
                 why);
    return kUsage;
}

// The thread's entry in the per-thread database registry, removed however the run ends.
struct ThreadDatabase {
    explicit ThreadDatabase(orvix::db::Database& database) { orvix::IBThreadDB_Register(&database); }
    ~ThreadDatabase() { orvix::IBThreadDB_Unregister(); }
    ThreadDatabase(const ThreadDatabase&) = delete;
    ThreadDatabase& operator=(const ThreadDatabase&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
    namespace tool = orvix::script_tool;
    orvix::scripting::AddScriptApiModule();
    orvix::dashboards::AddDashboardModule();
    orvix::dashboards::InstallChartPngHook();
    if (argc < 2) return Usage("no script file");
    std::string database, user, password_file;
    std::vector<std::string> var_options;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password") return Usage("the password is never given on the command line");
        if (i + 1 >= argc) return Usage(("missing value of " + a).c_str());
        const std::string value = argv[++i];
        if (a == "--database")
            database = value;
        else if (a == "--user")
            user = value;
        else if (a == "--password-file")
            password_file = value;
        else if (a == "--var")
            var_options.push_back(value);
        else
            return Usage(("unknown option " + a).c_str());
    }
    if (database.empty()) return Usage("--database needs a database");
    std::string text;
    if (!tool::ReadFile(argv[1], text)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 66;
    }
    orvix::db::DatabaseParams params;
    if (!password_file.empty()) {
        std::string first;
        if (!tool::ReadFile(password_file.c_str(), first)) {
            std::fprintf(stderr, "orvix-script: cannot read the password file %s\n", password_file.c_str());
            return kError;
        }
        params.password = first.substr(0, first.find_first_of("\r\n"));
    } else if (const char* env = std::getenv("ISC_PASSWORD")) {
        params.password = env;
    }
    params.user_name = !user.empty() ? user : std::getenv("ISC_USER") ? std::getenv("ISC_USER") : "SYSDBA";
    int code = kError;
    try {
        orvix::db::Database db(database, params);
        db.Connect();
        {
            ThreadDatabase registered(db);
            orvix::script::Engine engine;
            engine.RegisterModules();
            tool::Vars vars;
            for (const auto& nv : var_options) tool::AddVar(engine, vars, nv);
            code = tool::Run(engine, argv[1], text, vars);
        }
        db.Disconnect();
    } catch (const orvix::Exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "orvix-script: %s\n", orvix::Win1250ToUtf8(e.Message()).c_str());
        code = kError;
    }
    orvix::db::ShutdownClient();
    return code;
}
