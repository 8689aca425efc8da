// orvix-print: prints a printout of the desktop designer to a PDF file without the desktop
// program, so that an administrator can try a template and tests can drive the engine from outside.
// Both forms run through the service's printout engine with the service's script function library.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/report/PdfWriter.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "printouts/ReportHelper.h"
#include "printouts/WydrukiDM.h"
#include "scripting/ScriptApi.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"

namespace {

constexpr int kWritten = 0, kFalse = 1, kError = 2, kUsage = 64;

const char* const kHelp =
    R"(orvix-print: prints a printout of the Orvix CRM to a PDF file, as the service's script function
PrintExecute does in its PDF mode (mode 2).

usage:
  orvix-print --database DB --id N --out FILE.pdf [options]
      prints the WYDRUKI row N (with its parent, before and after templates). As the service does,
      the run writes its print-log rows (SP_DODAJWYDRUKILOG, SP_DODAJWYDRUKISEL) and commits the
      report's transaction when the printout succeeds.
  orvix-print --template FILE --out FILE.pdf [--database DB] [options]
      prints a template file of the desktop report designer (.fr3). With --database its queries
      run on that database; without one a template that reads data fails. No print log is
      written and whatever the template changed in the database is rolled back.

options:
  --database DB        a database file (opened by the embedded engine), or host:path (also
                       host/port:path) for a database on a Firebird server
  --user NAME          the login (default: ISC_USER, else SYSDBA)
  --password-file FILE the password, the file's first line; without it ISC_PASSWORD is used.
                       A password is never taken from the command line.
  --var NAME=VALUE     a parameter of the caller (a report variable of the template), repeatable
  --subject TEXT       the PDF file's subject (and title)
  --help               this text

The PDF method and its options (C_KNF_EXPORT_PDF_METHOD, C_KNF_EXPORT_PDF_SYNOPSE_PDFA,
C_KNF_EXPORT_PDF_EMBEDDED_FONTS, C_KNF_EXPORT_PDF_COMPRESSED, C_KNF_EXPORT_PDF_BACKGROUND,
C_KNF_EXPORT_PDF_PRINTOPTIMIZED, ...) come from the database's parameters (PARAMETRY), as for the
service; without a database their defaults apply. Texts of the command line are UTF-8.

exit codes:
  0   the PDF file was written
  1   the printout ended without a file and without an error (its script stopped it, or the
      configured PDF method wrote nothing)
  2   an error: the template cannot be read, does not prepare, the database cannot be opened, ...
      (the reason on standard error)
  64  bad usage
)";

// Without a database every parameter has the default the engine asks with.
class DefaultParameters : public orvix::IParametry {
public:
    orvix::Variant GetValue(std::string_view) override { return {}; }
    orvix::Variant GetValueDef(std::string_view, const orvix::Variant& def) override { return def; }
};

int Usage(const std::string& why) {
    std::cerr << "orvix-print: " << why << "\n(orvix-print --help explains the usage)\n";
    return kUsage;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool ParseInt(const std::string& text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    orvix::scripting::AddScriptApiModule();
    std::string database, template_file, out, user, password_file, subject;
    int id = 0;
    bool has_id = false;
    std::vector<std::string> names;
    std::vector<orvix::Variant> values;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kHelp;
            return kWritten;
        }
        if (a == "--password")
            return Usage("the password is never given on the command line: use --password-file or ISC_PASSWORD");
        if (i + 1 >= argc) return Usage("missing value of " + a);
        std::string value = argv[++i];
        if (a == "--database")
            database = value;
        else if (a == "--id") {
            if (!ParseInt(value, id) || id <= 0) return Usage("--id needs a positive number");
            has_id = true;
        } else if (a == "--template")
            template_file = value;
        else if (a == "--out")
            out = value;
        else if (a == "--user")
            user = value;
        else if (a == "--password-file")
            password_file = value;
        else if (a == "--subject")
            subject = orvix::Utf8ToWin1250(value);
        else if (a == "--var") {
            std::string nv = orvix::Utf8ToWin1250(value);
            size_t eq = nv.find('=');
            if (eq == std::string::npos || eq == 0) return Usage("--var needs NAME=VALUE");
            names.push_back(nv.substr(0, eq));
            values.emplace_back(nv.substr(eq + 1));
        } else
            return Usage("unknown option " + a);
    }
    if (out.empty()) return Usage("--out is required");
    if (has_id == !template_file.empty()) return Usage("give either --id or --template");
    if (has_id && database.empty()) return Usage("--id needs --database");

    std::string xml;
    if (!template_file.empty() && !ReadFile(template_file, xml)) {
        std::cerr << "orvix-print: cannot read the template file " << template_file << "\n";
        return kError;
    }
    std::string password;
    if (!password_file.empty()) {
        std::string text;
        if (!ReadFile(password_file, text)) {
            std::cerr << "orvix-print: cannot read the password file " << password_file << "\n";
            return kError;
        }
        password = text.substr(0, text.find_first_of("\r\n"));
    } else if (const char* env = std::getenv("ISC_PASSWORD")) {
        password = env;
    }
    if (user.empty()) user = std::getenv("ISC_USER") ? std::getenv("ISC_USER") : "SYSDBA";

    int code = kError;
    try {
        orvix::report::FontConfigurationLoad fonts;  // while the database connects
        orvix::db::DatabaseParams params;
        params.user_name = user;
        params.password = password;
        orvix::db::Database db(database, params);
        orvix::TParametry parametry(orvix::ParametryDefinitions());
        DefaultParameters defaults;
        if (!database.empty()) {
            db.Connect();
            parametry.BindService(db, 0);
        }
        {
            orvix::printouts::TWydrukiDM dm(
                db, database.empty() ? static_cast<orvix::IParametry&>(defaults) : parametry, ".");
            // The catalogue of script functions, as the service's printouts have it.
            auto library = orvix::printouts::TReportHelper::Create(dm, true);
            orvix::printouts::PrintRequest rq;
            rq.id_wydruku = id;
            rq.mode = 2;
            rq.param_names = names;
            if (!names.empty()) rq.param_values = orvix::Variant::ArrayOf(values);
            rq.file_name = out;
            rq.subject = subject;
            if (!template_file.empty()) rq.template_text = &xml;
            bool ok = dm.PrintExecute(rq);
            // What the engine skipped (unknown kinds and the like) is worth the administrator's eye.
            for (const auto& e : dm.Report().Errors())
                std::cerr << "orvix-print: warning: " << orvix::Win1250ToUtf8(e) << "\n";
            code = ok ? kWritten : kFalse;
        }
        parametry.SetDatabase(nullptr);
        if (db.Connected()) db.Disconnect();
        orvix::db::ShutdownClient();
    } catch (const orvix::Exception& e) {
        std::cerr << orvix::Win1250ToUtf8(e.Message()) << "\n";
        return kError;
    }
    return code;
}
