// orvix-print: renders a printout to a PDF file without the desktop program, so that an
// administrator can try a template and tests can drive the engine from outside.
//   orvix-print --database DB --id N --out FILE.pdf [--user NAME] [--var NAME=VALUE ...] [--subject TEXT]
//   orvix-print --template FILE.fr3 --out FILE.pdf [--var NAME=VALUE ...]
// With --id the WYDRUKI row runs through the printout engine as a PDF export (its logs written,
// its transaction committed); a template file alone is prepared without a database. --var values
// are the caller's parameters (report variables). Exit code 0 when the file was written, 1 when
// the printout gave false, 2 on an error (its text on stderr), 64 on bad usage.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/report/PdfWriter.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "printouts/WydrukiDM.h"
#include "service/config/ParametryInit.h"
#include "service/config/ParametryUnit.h"

namespace {

int Usage() {
    std::cerr << "usage: orvix-print --database DB --id N --out FILE.pdf [--user NAME] [--var NAME=VALUE ...] "
                 "[--subject TEXT]\n"
                 "       orvix-print --template FILE --out FILE.pdf [--var NAME=VALUE ...]\n";
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    std::string database, template_file, out, user = "SYSDBA", subject;
    int id = 0;
    std::vector<std::string> names;
    std::vector<orvix::Variant> values;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--database")
            database = next();
        else if (a == "--id")
            id = std::atoi(next().c_str());
        else if (a == "--template")
            template_file = next();
        else if (a == "--out")
            out = next();
        else if (a == "--user")
            user = next();
        else if (a == "--subject")
            subject = orvix::Utf8ToWin1250(next());
        else if (a == "--var") {
            std::string nv = orvix::Utf8ToWin1250(next());
            size_t eq = nv.find('=');
            if (eq == std::string::npos || eq == 0) return Usage();
            names.push_back(nv.substr(0, eq));
            values.emplace_back(nv.substr(eq + 1));
        } else
            return Usage();
    }
    if (out.empty() || (id == 0) == template_file.empty() || (id != 0 && database.empty())) return Usage();
    try {
        if (!template_file.empty()) {
            std::ifstream in(template_file, std::ios::binary);
            if (!in) throw orvix::Exception("cannot open " + template_file);
            std::stringstream xml;
            xml << in.rdbuf();
            orvix::report::Report report(nullptr);
            for (size_t i = 0; i < names.size(); ++i) report.SetVariable(names[i], values[i]);
            orvix::report::Template t = orvix::report::ReadTemplate(xml.str());
            bool ok = report.Prepare(t);
            for (const auto& e : report.Errors()) std::cerr << orvix::Win1250ToUtf8(e) << "\n";
            if (!ok) return 1;
            orvix::report::PdfOptions opt;
            opt.author = opt.creator = opt.producer = "Orvix CRM Support System";
            opt.subject = opt.title = subject;
            orvix::report::WritePdf(report.Prepared(), opt, out);
            return 0;
        }
        orvix::db::Database db(database);
        db.Params().user_name = user;
        db.Connect();
        orvix::TParametry params(orvix::ParametryDefinitions());
        params.BindService(db, 0);
        bool ok = false;
        {
            orvix::printouts::TWydrukiDM dm(db, params, ".");
            orvix::printouts::PrintRequest rq;
            rq.id_wydruku = id;
            rq.mode = 2;
            rq.param_names = names;
            if (!names.empty()) rq.param_values = orvix::Variant::ArrayOf(values);
            rq.file_name = out;
            rq.subject = subject;
            ok = dm.PrintExecute(rq);
        }
        params.SetDatabase(nullptr);
        db.Disconnect();
        orvix::db::ShutdownClient();
        return ok ? 0 : 1;
    } catch (const orvix::Exception& e) {
        std::cerr << orvix::Win1250ToUtf8(e.Message()) << "\n";
        return 2;
    }
}
