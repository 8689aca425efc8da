// The web UI kit of the internal pages on its own demonstration page, in headless Chromium: both
// themes, the table's sorting and the page's own scripts; and the script text made safe to embed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ai/data/qpui/QpUiU.h"
#include "platform/image/Picture.h"
#include "platform/text/Escape.h"
#include "tests/support/Chromium.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

TEST(QpUi, BothThemesRender) {
    // The kit's demonstration page, in the light theme and with the dark one chosen.
    test::TempDir dir("orvix-qpui");
    const std::string page = QpUiDemoPage();
    std::string dark = page;
    const std::string body = "<body class=\"qp dok-strona\">";
    dark.replace(dark.find(body), body.size(), "<body class=\"qp dok-strona\" data-motyw=\"ciemny\">");
    std::map<std::string, TBitmap> shots;
    for (const auto& [name, html] : {std::pair{"jasny", page}, std::pair{"ciemny", dark}}) {
        const auto path = dir.path / (std::string(name) + ".html");
        const auto png = dir.path / (std::string(name) + ".png");
        test::WriteFile(path, html);
        test::ChromiumRun({"--window-size=800,600", "--screenshot=" + png.string()}, "file://" + path.string());
        shots.emplace(name, DecodePicture(test::ReadFile(png), 4000000));
    }
    auto mean_brightness = [](const TBitmap& shot) {
        uint64_t sum = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) {
                uint32_t rgb = shot.Pixel(x, y);
                sum += (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF);
            }
        return sum / static_cast<uint64_t>(shot.Width() * shot.Height());
    };
    const TBitmap& light = shots.at("jasny");
    const TBitmap& darker = shots.at("ciemny");
    ASSERT_EQ(800, light.Width());
    ASSERT_EQ(800, darker.Width());
    EXPECT_GT(mean_brightness(light), 600u);
    EXPECT_LT(mean_brightness(darker), 200u);
}

TEST(QpUi, ScriptTextCannotCloseItsElement) {
    EXPECT_EQ("a<\\/script>b<\\/SCRIPT >", ScriptEndEscaped("a</script>b</SCRIPT >", kScriptEndLettersKeptRules));
}

TEST(QpUi, DemoPageRunsWithoutErrors) {
    test::TempDir dir("orvix-qpui");
    std::string page = QpUiDemoPage();
    page.insert(page.find("<head>") + 6,
                "<script>window.bledyStrony=[];window.onerror=function(m){window.bledyStrony.push(String(m));};"
                "</script>");
    page.insert(page.rfind("</body>"),
                "<script>window.addEventListener('load',function(){setTimeout(function(){"
                "document.querySelector('#demo thead th').click();"
                "var p=document.createElement('pre');p.id='wynik';p.textContent='\\nkolejnosc='+"
                "Array.prototype.map.call(document.querySelectorAll('#demo tbody tr'),function(w){"
                "return w.cells[0].textContent;}).join(',')+'\\nspis='+document.querySelectorAll('.dok-lista a')"
                ".length+'\\nbledy='+window.bledyStrony.join('|')+'\\n';document.body.appendChild(p);},0);});"
                "</script>");
    const auto path = dir.path / "demo.html";
    test::WriteFile(path, page);
    std::map<std::string, std::string> results =
        test::DriverResults(test::ChromiumRun({"--dump-dom"}, "file://" + path.string()));
    EXPECT_EQ("1,2,10", results["kolejnosc"]);
    EXPECT_EQ("2", results["spis"]);
    EXPECT_EQ("", results["bledy"]);
}

}  // namespace
}  // namespace orvix
