// The map page and HTML builder classes from scripts: merging, layers, icons, the default files
// in the temporary folder, Clear, and the builder's documents as golden texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/script/Engine.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting {
namespace {

using script::Engine;
using test::Quoted;
using test::RunScript;

class PagesBinding : public ::testing::Test {
protected:
    void SetUp() override { engine_.RegisterModules(); }
    std::string Run(const std::string& body) {
        return RunScript(engine_,
                         "var m: TLeafletMap; m2: TLeafletMap2; h: THTMLBuilder; s: String; i, n: Integer;\n"
                         "begin\n" +
                             body + "\nend.");
    }
    Engine engine_;
    orvix::test::TempDir dir_{"orvix-pages"};
};

// How many times `what` stands in the text.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(PagesBinding, MapMergingLayersIconsAndClear) {
    // Merging: 0.0000005 degrees apart is the same place; merging off keeps both markers.
    const std::string merged =
        Run("m := TLeafletMap.Create; m.AddMarker(50, 19, '', '', 'a'); m.AddMarker(50.0000005, 19, '', '', 'b');\n"
            "WriteLn(m.MergedMarkersCount); WriteLn(m.GetHTML);\n"
            "m.MergeMarkers := False; m.Clear; m.AddMarker(50, 19, '', '', 'a'); m.AddMarker(50.0000005, 19, '', '', "
            "'b');\n"
            "WriteLn(m.MergedMarkersCount); WriteLn(m.GetHTML); m.Free;");
    ASSERT_TRUE(merged.starts_with("1\n")) << merged;
    const size_t second = merged.find("\n0\n");
    ASSERT_NE(std::string::npos, second) << merged;
    EXPECT_EQ(1u, Count(merged.substr(0, second), "L.marker("));
    EXPECT_EQ(1u, Count(merged.substr(0, second), "'a<hr>b'"));
    EXPECT_EQ(2u, Count(merged.substr(second), "L.marker("));
    EXPECT_EQ(0u, Count(merged.substr(second), "<hr>"));

    // The layer check: the same place in another layer is another marker (A and B each merge
    // once, then A again).
    EXPECT_EQ("1 2 3\n",
              Run("m2 := TLeafletMap2.Create; m2.AddMarker(6, 6, '', 'A'); m2.AddMarker(6, 6, '', 'B');\n"
                  "Write(m2.MergedMarkersCount, ' '); m2.Free;\n"
                  "m2 := TLeafletMap2.Create; m2.MergeMarkersCheckLayer := True; m2.AddMarker(6, 6, '', 'A');\n"
                  "m2.AddMarker(6, 6, '', 'B'); m2.AddMarker(6, 6, '', 'A'); m2.AddMarker(6, 6, '', 'B');\n"
                  "Write(m2.MergedMarkersCount, ' '); m2.AddMarker(6, 6, '', 'A');"
                  "WriteLn(m2.MergedMarkersCount); m2.Free;"));

    // Blank icons and repeated layers are ignored; Clear keeps title, icons and layers.
    // The page's bytes as written: UTF-8 (the harness would read them as the script's page).
    const std::string page = test::RunScriptBytes(
        engine_,
        "var m: TLeafletMap; begin m := TLeafletMap.Create; m.Title := 'Tytuł mapy'; m.AddIcon('', 'x'); "
        "m.AddIcon('pusta', ' ');\n"
        "m.AddIcon('ikona', 'L.icon({})'); m.AddLayer('A'); m.AddLayer(' a ', False); m.AddLayer('');\n"
        "m.AddMarker(1, 2, 'ikona', 'A', 'tt'); m.Clear; WriteLn(m.GetHTML); m.Free; end.");
    EXPECT_EQ(1u, Count(page, "<title>Tytu\xC5\x82 mapy</title>"));
    EXPECT_EQ(1u, Count(page, "var ikona=L.icon({});"));
    EXPECT_EQ(0u, Count(page, "var pusta"));
    EXPECT_EQ(0u, Count(page, "var =x"));
    EXPECT_EQ(1u, Count(page, "layerControl.addOverlay(group0, 'A');"));
    EXPECT_EQ(1u, Count(page, "var group0 = L.layerGroup().addTo(map);"));
    EXPECT_EQ(0u, Count(page, "group1"));
    EXPECT_EQ(0u, Count(page, "L.marker("));

    // Icon names of the record map.
    EXPECT_EQ("ico_2_255_0_150_Ab\n",
              Run("m2 := TLeafletMap2.Create; WriteLn(m2.GetIcon(255, 0, 'A b!', 1.5, 2)); m2.Free;"));
}

TEST_F(PagesBinding, DefaultMapFilesGoToTheTemporaryFolder) {
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TMPDIR", dir_.path.c_str(), 1);
    const std::string out =
        Run("m := TLeafletMap.Create; m.Title := 'pierwsza'; m.Execute(''); m.Free;\n"
            "m2 := TLeafletMap2.Create; WriteLn(m2.SaveToFile('')); m2.Free;");
    if (old != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    const std::string file = (dir_.path / "map.html").string();
    EXPECT_EQ(file + "\n", out);
    // The second page replaced the first.
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(0u, Count(orvix::test::ReadFile(file), "pierwsza"));
}

// The builder's documents from scripts, each after a line with its name, compared whole.
TEST_F(PagesBinding, HtmlBuilderDocumentsMatchTheirGolden) {
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {
        {"a fresh document", ""},
        {"content escaped, then raw", "h.P('a<b'); h.ContentEscapeHTML := False; h.P('a<b');"},
        {"line breaks", "h.Br; h.Br(0); h.Br(2); h.Br(1, False); h.P('x');"},
        {"indentation of DivOpen, P, DivClose",
         "h.DivOpen('class=\"k\"'); h.P('w'); h.DivOpen; h.P('g'); h.DivClose; "
         "h.DivClose; h.P('po');"},
        {"closings appended to the line",
         "h.DivOpen; h.DivOpen('', False); h.Div_('x', '', False); h.DivClose(False); "
         "h.DivClose; h.TagOpen('table'); h.TagOpen('tr'); h.Tag('td', 'x'); "
         "h.TagClose('tr', False); h.TagClose('table', False); h.P('po');"},
        {"a self-closed tag", "h.Write(h.GetTagBegin('br', '', True)); h.Write(h.GetTagBegin('br'));"},
    };
    std::string all;
    for (const Case& c : cases) {
        all += std::string("== ") + c.name + "\n";
        all += Run(std::string("h := THTMLBuilder.Create; ") + c.body + " Write(h.ToString); h.Free;");
    }
    all += "== charset names\n";
    all +=
        Run("h := THTMLBuilder.Create; WriteLn(h.Charset); h.Charset := 'nieznany'; WriteLn(h.Charset); "
            "h.Charset := ''; WriteLn(h.Charset); h.Charset := 'utf8'; WriteLn(h.Charset); "
            "h.Charset := 'iso-8859-2'; WriteLn(h.Charset); h.Charset := '  '; WriteLn(h.Charset); h.Free;");
    EXPECT_TRUE(orvix::test::MatchesGolden("scripting/html_builder.txt", all));
}

}  // namespace
}  // namespace orvix::scripting
