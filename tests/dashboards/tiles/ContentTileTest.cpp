// HTML, image and file tiles without the database, MIME sniffing and data URIs, and the notice
// banner: messages byte for byte, defaults, colours, remember modes and the until moment.
#include <gtest/gtest.h>

#include "dashboards/script/DashboardRTTI.h"
#include "tests/dashboards/ContentTileScript.h"

namespace orvix::dashboards {
namespace {

// Each row runs a short script and compares the whole text of the resulting message, so a changed
// dash, quotation mark or full stop in a message fails here. The notice rows pin two different
// colour checks: SetColor accepts just the five colours its message lists and refuses even the
// named constant dcSoft, while SetIcon answers the unknown number 40 with the general colour
// message. Both file rows quote the rejected source back, so 'zalacznik15', which has the right
// word but no colon, is refused the same way as 'plik:15'.
TEST(ContentTiles, MessagesByteForByte) {
    test::ExpectContentMessages({
        {"blank HTML template", "D.AddHtml('  ');", "Kafelek HTML: pusty szablon.", true},
        {"blank image source", "D.AddImage(' ');", "Obrazek: brak adresu obrazka (pierwszy parametr AddImage).", true},
        {"file source plik:15", "D.AddFile('plik:15');",
         "Plik: źródło AddFile – zalacznik:<ID> albo dokument:<ID> (jest: „plik:15”).", true},
        {"attachment without a colon", "D.AddFile('zalacznik15');",
         "Plik: źródło AddFile – zalacznik:<ID> albo dokument:<ID> (jest: „zalacznik15”).", true},
        {"blank notice", "D.AddNotice('  ');", "AddNotice – podaj tekst belki."},
        {"notice colour dcSoft", "D.AddNotice('a').SetColor(dcSoft);",
         "AddNotice.SetColor – dozwolone kolory belki: dcWarning, dcAccent, dcOk, dcDanger, dcNeutral."},
        {"notice colour 0", "D.AddNotice('a').SetColor(0);",
         "AddNotice.SetColor – dozwolone kolory belki: dcWarning, dcAccent, dcOk, dcDanger, dcNeutral."},
        {"notice icon colour unknown", "D.AddNotice('a').SetIcon('info', 40);",
         "Nieznany kolor 40 (użyj stałej dc...)."},
        {"notice remember 3", "D.AddNotice('a').SetRemember(3);",
         "AddNotice.SetRemember – użyj stałej nrNone, nrDay albo nrForever."},
        {"notice remember -1", "D.AddNotice('a').SetRemember(-1);",
         "AddNotice.SetRemember – użyj stałej nrNone, nrDay albo nrForever."},
    });
}

// The third column is text the tile's JSON must contain, and the fourth is text it must not
// contain, where empty means no such check. The placeholder {NAZWA} is expected unfilled in the
// template. A caption reaches the same key whether it comes as the fourth argument of AddImage or
// through SetCaption, and an image given no width gets 12.
TEST(ContentTiles, SourcesThatNeedNoDatabase) {
    test::ExpectContentFragments({
        {"html template", "D.AddHtml('<b>{NAZWA}</b>', 6, 'q').SetAlign(haCenter);",
         "\"type\":\"html\",\"source\":\"q\",\"align\":\"center\",\"width\":6,\"uses\":[],\"template\":\"<b>{NAZWA}</"
         "b>\"}",
         ""},
        {"image by URL as given", "D.AddImage('https://x/logo.png', 4, 'Logo', 'Nasze logo');",
         "\"type\":\"image\",\"title\":\"Logo\",\"width\":4,\"src\":\"https://x/logo.png\",\"caption\":\"Nasze logo\"}",
         ""},
        {"image caption by SetCaption", "D.AddImage('/obrazy/a.png').SetCaption('Mapa');",
         "\"width\":12,\"src\":\"/obrazy/a.png\",\"caption\":\"Mapa\"}", ""},
    });
}

// The source has a leading blank and a capital D, so Validate passes only if the kind is trimmed
// and compared without regard to case.
TEST(ContentTiles, DocumentKindIgnoresCase) {
    script::Engine e;
    // The assertion stops the test on any script message, so front() below is not reached after a
    // failed script, when the list of dashboards might be empty.
    ASSERT_EQ("", test::RunContentScript(e, "D.AddFile(' Dokument:15', 3).SetFileName('a.pdf').SetImageSize(200);"));
    for (const auto& obj : test::ModuleOf(e).Dashboards().front()->objects)
        if (auto* file = dynamic_cast<TDashboardFile*>(obj.get())) {
            EXPECT_NO_THROW(file->Validate());
            EXPECT_EQ(200, file->image_size);
            EXPECT_EQ("a.pdf", file->file_name);
        }
}

// Content decides first and the name's extension is the fallback: GIF bytes in x.pdf give
// image/gif. Extensions match in any case, as A.JPEG and umowa.DOCX show, the latter behind a
// Windows path. When neither helps, as with "scan" or "hello" in a.7z, the answer is
// application/octet-stream.
TEST(ContentTiles, MimeTypeByContentThenName) {
    struct Case {
        std::string content, name, mime;
    };
    // The RIFF row passes an explicit length because a plain literal would end at its first zero
    // byte, leaving four characters. The 16 bytes are RIFF, four zeros, WEBPVP8 and the literal's
    // own terminator.
    const Case cases[] = {
        {"\xFF\xD8\xFF\xE0", "a.bin", "image/jpeg"},
        {"\xFF\xD8\xFF", "a.bin", "application/octet-stream"},  // three bytes are not enough
        {"\x89PNG\r\n", "", "image/png"},
        {"GIF89a", "x.pdf", "image/gif"},
        {"BMxx", "", "image/bmp"},
        {std::string("RIFF\0\0\0\0WEBPVP8", 16), "", "image/webp"},
        {"%PDF-1.7", "scan", "application/pdf"},
        {"", "A.JPEG", "image/jpeg"},
        {"", "C:\\Dok\\umowa.DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"", "a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"", "a.xls", "application/vnd.ms-excel"},
        {"", "a.doc", "application/msword"},
        {"", "a.xml", "application/xml"},
        {"", "a.txt", "text/plain"},
        {"", "a.csv", "text/csv"},
        {"", "a.zip", "application/zip"},
        {"", "a.webp", "image/webp"},
        {"", "a.bmp", "image/bmp"},
        {"", "a.gif", "image/gif"},
        {"", "a.png", "image/png"},
        {"", "scan", "application/octet-stream"},
        {"hello", "a.7z", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.mime, SniffMimeType(c.content, c.name)) << c.name;
}

TEST(ContentTiles, PictureToDataUri) {
    // Eight signature bytes and 100 filler bytes make 108, which encode to 144 base64 characters.
    // That is long enough for an encoder that breaks lines at 64 or 76 characters to show itself
    // in the line-break check below.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, '\x01');
    DataUri uri = ImageToDataUri(png, "a.png", 1600);
    // rfind with position 0 tests for a prefix only. The eleventh character, "o", carries the last
    // four bits of the signature and the top two bits of the first filler byte; a filler of 0x40
    // or more would change it.
    EXPECT_EQ(0u, uri.uri.rfind("data:image/png;base64,iVBORw0KGgo", 0)) << uri.uri;
    EXPECT_EQ(std::string::npos, uri.uri.find_first_of("\r\n"));
    EXPECT_TRUE(uri.error.empty());

    // A file that is not a picture gives an empty URI and an error naming the file. The error text
    // is Windows-1250, hence the conversion before it is compared with this UTF-8 literal.
    uri = ImageToDataUri("%PDF-1.4", "umowa.pdf", 1600);
    EXPECT_EQ("", uri.uri);
    EXPECT_EQ("Plik nie jest obrazkiem (umowa.pdf).", Win1250ToUtf8(uri.error));

    // A resize hook gets the largest side; its picture replaces the stored one and is sniffed again.
    int asked = 0;
    // The hook captures the local variable asked by reference, so it must not stay installed once
    // this test returns.
    Hooks().image_resize = [&](const std::string&, int side) -> std::optional<std::string> {
        asked = side;
        return std::string("GIF89a");
    };
    uri = ImageToDataUri(png, "a.png", 800);
    EXPECT_EQ(800, asked);
    // The six bytes of GIF89a encode to exactly eight characters without padding, so the whole URI
    // can be compared. The type is image/gif although the name still says a.png.
    EXPECT_EQ("data:image/gif;base64,R0lGODlh", uri.uri);
    // A hook that fails keeps the stored picture.
    Hooks().image_resize = [](const std::string&, int) -> std::optional<std::string> {
        // The exception has to be caught inside ImageToDataUri; if it escaped, the test would fail
        // at the call below.
        throw std::runtime_error("no codec");
    };
    EXPECT_EQ(0u, ImageToDataUri(png, "a.png", 800).uri.rfind("data:image/png;base64,", 0));
    // Hooks() is shared by the whole process, so without this reset later tests would run with the
    // throwing hook.
    Hooks() = DashboardHooks();
}

// Cuts the notices out of the definition JSON, without the leading comma, or returns an empty
// string when the key is absent. The cut ends at ",\"refreshPolicy\"", so a new key written
// between the two would end up in the result and break the comparisons below.
std::string Notices(TDashboard& d) {
    const std::string json = Win1250ToUtf8(WriteDefinitionJson(d));
    const size_t at = json.find(",\"notices\":");
    if (at == std::string::npos) return "";
    return json.substr(at + 1, json.find(",\"refreshPolicy\"") - at - 1);
}

TEST(Notices, DefaultsColoursAndRememberModes) {
    script::Engine e;
    // The second notice sets everything and the third makes its calls in another order, yet both
    // must come out in the same key order: text, title, icon, iconColor, color, closable,
    // remember. A plain notice writes only its text and the default colour warn. The blanks around
    // ' info ' are trimmed, and an icon given no colour writes no iconColor.
    ASSERT_EQ("", test::RunContentScript(
                      e,
                      "D.AddKpi('K').SetFixedValue(1); D.AddNotice('Przerwa w pracy');"
                      " D.AddNotice('Nowa wersja').SetTitle('Uwaga').SetIcon(' info ', dcAccent).SetColor(dcOk)"
                      ".SetClosable(False).SetRemember(nrDay);"
                      " D.AddNotice('Raz').SetColor(dcNeutral).SetRemember(nrForever).SetIcon('x');"));
    TDashboard& d = *test::ModuleOf(e).Dashboards().front();
    PrepareDashboardBuild(d);
    EXPECT_EQ(
        "\"notices\":[{\"text\":\"Przerwa w pracy\",\"color\":\"warn\"},"
        "{\"text\":\"Nowa wersja\",\"title\":\"Uwaga\",\"icon\":\"info\",\"iconColor\":\"accent\",\"color\":\"ok\","
        "\"closable\":false,\"remember\":\"day\"},"
        "{\"text\":\"Raz\",\"icon\":\"x\",\"color\":\"neutral\",\"remember\":\"forever\"}]",
        Notices(d));
}

// A date without a time keeps the notice for that whole day, while a date with a time ends it at
// that moment. Both notices share one date, so only the time part tells them apart.
TEST(Notices, UntilAWholeDateLastsThatDay) {
    script::Engine e;
    ASSERT_EQ("", test::RunContentScript(
                      e,
                      "D.AddKpi('K').SetFixedValue(1); D.AddNotice('Do końca dnia').SetUntil(EncodeDate(2025, 3, 10));"
                      " D.AddNotice('Do południa').SetUntil(EncodeDate(2025, 3, 10) + EncodeTime(12, 0, 0, 0));"));
    TDashboard& d = *test::ModuleOf(e).Dashboards().front();
    PrepareDashboardBuild(d);
    const TDateTime day = EncodeDate(2025, 3, 10);
    // TDateTime counts days, so 11.0 / 24 is 11:00, an hour before the second notice ends. The
    // clock is set after PrepareDashboardBuild, so this is the last value assigned before the JSON
    // is written.
    d.now = day + 11.0 / 24;
    EXPECT_EQ(
        "\"notices\":[{\"text\":\"Do końca dnia\",\"color\":\"warn\"},{\"text\":\"Do południa\",\"color\":\"warn\"}]",
        Notices(d));
    // 86370 of 86400 seconds is 23:59:30: the noon notice is gone and the whole-day one still
    // stands.
    d.now = day + (23 * 3600 + 59 * 60 + 30) / 86400.0;
    EXPECT_EQ("\"notices\":[{\"text\":\"Do końca dnia\",\"color\":\"warn\"}]", Notices(d));
    // Midnight of the next day is already too late, so the end of the day is exclusive.
    d.now = day + 1;
    EXPECT_EQ("", Notices(d));  // nothing at all, not an empty array
    EXPECT_EQ(std::string::npos, WriteDefinitionJson(d).find("notices"));
}

}  // namespace
}  // namespace orvix::dashboards
