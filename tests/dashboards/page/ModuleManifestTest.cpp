// What a page is told of the program's module files: their version and SHA-256, and which modules
// the page embeds; a page that fetches modules from a module address runs only files that match.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/model/DashboardVerU.h"
#include "dashboards/page/DashboardModules.h"
#include "dashboards/page/DashboardOffline.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "tests/dashboards/OfflineTestSupport.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

// sha256sum's digests of the module files as the program holds them, by file name.
std::map<std::string, std::string> Sha256sums() {
    // The expected digests come from a separate tool run over copies of the assets, so they do not
    // depend on the manifest's own values.
    orvix::test::TempDir dir("orvix-manifest");
    std::vector<std::string> argv = {"/usr/bin/sha256sum"};
    for (std::string_view name : DashboardModuleFiles())
        argv.push_back(dir.Write(std::string(name), DashboardModuleAsset(name)));
    std::string out;
    // EXPECT is used because the ASSERT macros need a function returning void. After a failed run
    // the map may be empty or short, and the caller's check for 13 entries then stops the test.
    EXPECT_EQ(0, orvix::test::RunProgram(argv, &out, 120000, false));
    std::map<std::string, std::string> sums;
    std::istringstream lines(out);
    // Each output line is a digest, blanks and a path, read as two words, so the folder's path
    // must hold no blank. The key is what follows the last slash: "/tmp/a/cal.css" gives
    // "cal.css".
    for (std::string digest, path; lines >> digest >> path;) sums[path.substr(path.rfind('/') + 1)] = digest;
    return sums;
}

// VarToStr turns numbers into text too, so a size is compared as its decimal digits. The value
// must not be null.
std::string Text(TlkJSONbase* value) { return Win1250ToUtf8(VarToStr(value->Value())); }

TEST(ModuleManifest, NamesEveryModuleFileWithItsSha256AndTheVersion) {
    const std::string script = DashboardModuleManifest({"cal", "log"}, "3.14.2.871");
    const std::string prefix = "var WQ_MODS = ", suffix = ";";
    ASSERT_EQ(0u, script.find(prefix)) << script;
    ASSERT_TRUE(script.ends_with(suffix)) << script;
    // Only the object between prefix and suffix is JSON. The prefix has 14 characters and the
    // suffix 1, so the parsed text starts at offset 14 and is 15 shorter than the script.
    std::unique_ptr<TlkJSONbase> manifest =
        TlkJSON::ParseJsonUtf8(script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
    ASSERT_NE(nullptr, manifest) << script;
    EXPECT_EQ("3.14.2.871", Text(manifest->Field(u"v")));
    TlkJSONbase* in = manifest->Field(u"in");
    ASSERT_EQ(2, in->Count());
    EXPECT_EQ("cal", Text(in->Child(0)));
    EXPECT_EQ("log", Text(in->Child(1)));
    const std::map<std::string, std::string> sums = Sha256sums();
    ASSERT_EQ(13u, sums.size());
    TlkJSONbase* hashes = manifest->Field(u"h");
    ASSERT_EQ(13, hashes->Count());
    TlkJSONbase* sizes = manifest->Field(u"n");
    ASSERT_NE(nullptr, sizes) << script;
    ASSERT_EQ(13, sizes->Count());
    // Both objects have 13 entries, as sums has, so finding each name of sums in them also shows
    // that they name no other file.
    for (const auto& [name, digest] : sums) {
        SCOPED_TRACE(name);
        std::u16string key(name.begin(), name.end());
        ASSERT_NE(nullptr, hashes->Field(key));
        EXPECT_EQ(digest, Text(hashes->Field(key)));
        // the byte length, by which a page refuses a larger file before reading it
        ASSERT_NE(nullptr, sizes->Field(key));
        EXPECT_EQ(std::to_string(DashboardModuleAsset(name).size()), Text(sizes->Field(key)));
    }
    // The value the CDNs publish for leaflet@1.9.4's script, 20nQCchB…ZBo= in base64.
    EXPECT_EQ("db49d009c841f5ca34a888c96511ae936fd9f5533e90d8b2c4d57596f4e5641a", Text(hashes->Field(u"leaflet.js")));
}

TEST(ModuleManifest, PagesOfTheProgramCarryItBeforeTheRuntime) {
    struct Case {
        const char* name;
        PageAssets assets;
        const char* manifest_start;  // nullptr: no manifest
    };
    // In this copy the file lookup returns empty text for each name. The page then embeds nothing
    // and "in" is empty, yet "h" still opens with cal.css: the list of digests does not depend on
    // this lookup.
    PageAssets without_files = RuntimePageAssets();
    without_files.module_asset = [](std::string_view) { return std::string(); };
    const Case kCases[] = {
        {"the program's modules", RuntimePageAssets(),
         "<script>\nvar WQ_MODS = {\"v\":\"1.0.0.1\",\"in\":[\"cal\",\"table\"],\"h\":{\"cal.css\":\""},
        {"a store without module files", without_files,
         "<script>\nvar WQ_MODS = {\"v\":\"1.0.0.1\",\"in\":[],\"h\":{\"cal.css\":\""},
        {"assets that tell nothing of modules", offline_test::TestAssets(), nullptr},
    };
    ASSERT_EQ("1.0.0.1", ReadAppFileVersion());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TDashboard d("kal", "Kalendarz");
        d.SetLog(2);
        d.AddSourceFixed("stale");
        auto* calendar = static_cast<TDashboardCalendar*>(d.AddTile(kTileCalendar, "K", "stale", 6));
        calendar->start_column = "DATA";
        calendar->text_column = "NAZWA";
        d.AddTile(kTileTable, "T", "stale", 6);
        const std::string page = BuildOfflineHtml(d, "", false, c.assets);
        const size_t runtime = page.find("<script>\n" + std::string(c.assets.js.substr(0, 40)));
        ASSERT_NE(std::string::npos, runtime);
        if (!c.manifest_start) {
            EXPECT_EQ(std::string::npos, page.find("WQ_MODS")) << page.substr(0, runtime);
            continue;
        }
        const size_t at = page.find(c.manifest_start);
        ASSERT_NE(std::string::npos, at) << page.substr(0, runtime);
        // The closing text is 13 characters long, so its position plus 13 is the first character
        // after the manifest's block. The runtime's script tag must start right there, with
        // nothing in between.
        EXPECT_EQ(runtime, page.find("};\n</script>\n", at) + 13);
    }
}

}  // namespace
}  // namespace orvix::dashboards
