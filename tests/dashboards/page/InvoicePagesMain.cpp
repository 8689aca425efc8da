// Writes the pages of the invoice calendar, built by the program's own page builder from a Firebird
// test database with two years of invoices, into the folder given, for the browser tests of
// tests/dashboards/offline:
//   faktury.html         the offline page, its modules embedded;
//   faktury-host.html    the same page without module files, as a host serves it that hands the
//                        modules out from its module address;
//   faktury-months.json  the invoices of each month, counted by SQL.
#include <fstream>
#include <iostream>

#include "dashboards/page/DashboardOffline.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "scripting/ScriptApi.h"
#include "service/config/IBUtils.h"
#include "tests/dashboards/DashScript.h"
#include "tests/dashboards/InvoiceTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace {

using namespace orvix;
using namespace orvix::dashboards;

void Save(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw Exception("cannot write " + path);
    std::cout << path << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: orvix-test-invoice-pages FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // As the programs do, before the first engine.
    scripting::AddScriptApiModule();
    AddDashboardModule();
    try {
        orvix::testing::TempDatabase file("invoice_pages");
        auto db = file.Connect();
        invoice_test::SeedInvoices(*db);
        IBThreadDB_Register(db.get());
        script::Engine e;
        e.RegisterModules();
        const std::string run = dashboards::test::RunScript(e, invoice_test::kInvoiceDashboard);
        if (!run.empty()) throw Exception("invoices: " + run);
        TDashboard& d = *dashboards::test::ModuleOf(e).Dashboards().front();
        d.now = invoice_test::ReferenceDay() + EncodeTime(12, 0, 0, 0);
        SaveOfflineHtml(d, folder + "/faktury.html", "", RuntimePageAssets());
        std::cout << folder + "/faktury.html\n";
        PageAssets host = RuntimePageAssets();
        host.module_asset = [](std::string_view) { return std::string(); };
        Save(folder + "/faktury-host.html", BuildOfflineHtml(d, "", false, host));
        std::string months;
        for (const auto& [month, count] : invoice_test::InvoicesByMonth(*db))
            months += (months.empty() ? "{\"" : ",\"") + month + "\":" + std::to_string(count);
        Save(folder + "/faktury-months.json", months + "}");
        IBThreadDB_Unregister();
    } catch (const orvix::Exception& e) {
        std::cerr << Win1250ToUtf8(e.Message()) << "\n";
        return 1;
    }
    return 0;
}
