// The simple XML classes from scripts: the read surface over documents loaded from text and from
// real files in UTF-8, UTF-16 and the Polish 8-bit pages, defaults of missing names, writes that
// change nothing, handles that die with a reload or the document, and bad input.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/CodePage.h"
#include "platform/script/Engine.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting {
namespace {

using script::Engine;
using test::Quoted;
using test::RunScript;

class XmlBinding : public ::testing::Test {
protected:
    void SetUp() override { engine_.RegisterModules(); }
    std::string Run(const std::string& body) {
        return RunScript(engine_,
                         "var x: TJvSimpleXml; r, e: TJvSimpleXmlElem; l: TJvSimpleXmlElems; s: String; i: Integer;\n"
                         "begin\nx := TJvSimpleXml.Create(nil);\ntry\n" +
                             body + "\nfinally\nx.Free;\nend;\nend.");
    }
    Engine engine_;
    orvix::test::TempDir dir_{"orvix-xml"};
};

TEST_F(XmlBinding, ReadSurfaceOfADocument) {
    const std::string doc =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"urn:s\"><a id=\"7\" x:lang=\"pl\">jeden</a><b/>"
        "<c><d>2</d><d>3</d></c></soap:Envelope>";
    const std::string load = "x.LoadFromString(" + Quoted(doc) + "); r := x.Root;";
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"a fresh document has a nameless root without children",
         "r := x.Root; WriteLn('[', r.Name, '] ', r.ChildsCount, ' ', r.Items.Count, ' [', r.Value, ']');",
         "[] 1 0 []\n"},
        {"two leaf children: ChildsCount 3, Items.Count 2",
         "x.LoadFromString('<r><a/><b/></r>'); WriteLn(x.Root.ChildsCount, ' ', x.Root.Items.Count);", "3 2\n"},
        {"names, prefixes and the whole subtree",
         load + "WriteLn(r.Schema, ' ', r.Name, ' ', r.ChildsCount, ' ', r.Items.Count, ' ', r.PropCount);",
         "soap Envelope 6 3 1\n"},
        {"items by position, by name, and the same handle twice",
         load + "e := r.Items[0]; WriteLn(e.Name, ' ', e.Value, ' ', r.Items.ItemNamed['c'].Items[1].Value, ' ', "
                "r.Items.Item[2].Name, ' ', r.Items[0] = e);",
         "a jeden 3 c TRUE\n"},
        {"attributes by position and by name",
         load + "e := r.Items[0]; WriteLn(e.PropCount, ' ', e.PropName[0], '=', e.PropValue['id'], ' ', "
                "e.PropSchema[1], ':', e.PropName[1], '=', e.PropValue['lang']);",
         "2 id=7 x:lang=pl\n"},
        {"Value of a missing name: the default, else empty",
         load + "WriteLn(r.Items.Value('a'), '|', r.Items.Value('zz', 'brak'), '|', r.Items.Value('zz'), '|');",
         "jeden|brak||\n"},
        {"missing names and positions out of range",
         load + "e := r.Items[0]; WriteLn(r.Items.ItemNamed['zz'] = nil, ' ', r.Items[3] = nil, ' ', "
                "r.Items[-1] = nil, ' [', e.PropValue['zz'], '][', e.PropName[5], '][', e.PropSchema[-1], ']');",
         "TRUE TRUE TRUE [][][]\n"},
        {"writes of read-only members change nothing",
         load + "e := r.Items[0]; x.Root := e; r.Items := nil; r.ChildsCount := 1; r.PropCount := 9; "
                "r.Items.Count := 0; r.Items.Item[0] := nil; e.PropValue['id'] := '8'; "
                "WriteLn(x.Root.Name, ' ', r.ChildsCount, ' ', r.Items.Count, ' ', e.PropValue['id'], ' ', "
                "r.PropCount);",
         "Envelope 6 3 7 1\n"},
        {"Name, Schema and Value are writable",
         load + "e := r.Items[0]; e.Name := 'nowy'; e.Value := 'dwa'; r.Schema := 'env'; "
                "WriteLn(r.Items.ItemNamed['nowy'].Value, ' ', r.Schema, ':', r.Name);",
         "dwa env:Envelope\n"},
        {"a Polish text in the script's own page",
         "x.LoadFromString('<r n=\"żółw\">zażółć</r>'); WriteLn(x.Root.Value, ' ', x.Root.PropValue['n']);",
         "zażółć żółw\n"},
        {"entities of a document type are never expanded",
         "x.LoadFromString('<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&amp;&e;</r>'); "
         "WriteLn(x.Root.Value);",
         "&&e;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Run(c.body));
    }
}

TEST_F(XmlBinding, FilesInTheirEncodings) {
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>zażółć</r>";
    std::string utf16 = "\xFF\xFE";
    for (char16_t ch : text) {
        utf16 += static_cast<char>(ch & 0xFF);
        utf16 += static_cast<char>(ch >> 8);
    }
    std::string latin2, cp1250;
    EncodeCodePage(u"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r a=\"ś\">zażółć</r>", kCodePageIso88592,
                   Unmappable::kReplace, latin2);
    EncodeCodePage(u"<?xml version='1.0' encoding='windows-1250'?><r a=\"ś\">zażółć</r>", kCodePageWin1250,
                   Unmappable::kReplace, cp1250);
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<r a=\"ś\">zażółć</r>", "zażółć ś\n"},
        {"UTF-8 without a declaration", "<r a=\"ś\">zażółć</r>", "zażółć ś\n"},
        {"UTF-16", utf16, "zażółć \n"},
        {"ISO-8859-2", latin2, "zażółć ś\n"},
        {"windows-1250", cp1250, "zażółć ś\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_.Write("doc.xml", c.bytes);
        EXPECT_EQ(c.expected,
                  Run("x.LoadFromFile(" + Quoted(file) + "); WriteLn(x.Root.Value, ' ', x.Root.PropValue['a']);"));
        // Setting FileName loads the file as well.
        EXPECT_EQ(c.expected,
                  Run("x.FileName := " + Quoted(file) + "; WriteLn(x.Root.Value, ' ', x.Root.PropValue['a']);"));
    }
}

TEST_F(XmlBinding, BadInputRaisesAndHandlesDieWithTheirDocument) {
    const std::string missing = (dir_.path / "brak.xml").string();
    EXPECT_EQ("RUN: Cannot open file \"" + missing + "\". No such file or directory",
              Run("x.LoadFromFile(" + Quoted(missing) + ");"));
    EXPECT_EQ("RUN: Invalid XML: Start-end tags mismatch (offset 8)", Run("x.LoadFromString('<r><a></r>');"));
    EXPECT_EQ("RUN: Invalid XML: No document element found (offset 3)", Run("x.LoadFromString('   ');"));
    // A failed load leaves an empty document behind.
    EXPECT_EQ("1 []\n", Run("try x.LoadFromString('<r>'); except end; WriteLn(x.Root.ChildsCount, ' [', "
                            "x.Root.Name, ']');"));
    // Element and list handles die when the document is reloaded: the script sees a freed object.
    EXPECT_EQ("a\nRUN: Access violation: object was freed",
              Run("x.LoadFromString('<r><a/></r>'); e := x.Root.Items[0]; WriteLn(e.Name); "
                  "x.LoadFromString('<r><b/></r>'); WriteLn(e.Name);"));
    EXPECT_EQ("RUN: Access violation: object was freed",
              Run("x.LoadFromString('<r><a/></r>'); l := x.Root.Items; x.LoadFromString('<r/>'); WriteLn(l.Count);"));
    // Freeing the document frees the handles it gave out.
    const size_t before = engine_.LiveObjects();
    EXPECT_EQ("", RunScript(engine_,
                            "var x: TJvSimpleXml; e: TJvSimpleXmlElem; begin x := TJvSimpleXml.Create(nil); "
                            "x.LoadFromString('<r><a/><b/></r>'); e := x.Root.Items[1]; x.Free; end."));
    EXPECT_EQ(before, engine_.LiveObjects());
    // The owner may be left out, or given.
    EXPECT_EQ("r r\n", RunScript(engine_,
                                 "var x, y: TJvSimpleXml; begin x := TJvSimpleXml.Create; y := "
                                 "TJvSimpleXml.Create(x); x.LoadFromString('<r/>'); y.LoadFromString('<r/>'); "
                                 "WriteLn(x.Root.Name, ' ', y.Root.Name); y.Free; x.Free; end."));
}

TEST_F(XmlBinding, DeepAndWideDocuments) {
    constexpr int kDepth = 200000;
    std::string doc;
    doc.reserve(kDepth * 8);
    for (int i = 0; i < kDepth; ++i) doc += "<a>";
    for (int i = 0; i < kDepth; ++i) doc += "</a>";
    const std::string file = dir_.Write("deep.xml", doc);
    EXPECT_EQ(std::to_string(kDepth) + "\n", Run("x.LoadFromFile(" + Quoted(file) + "); WriteLn(x.Root.ChildsCount);"));
    // Every child of a wide list by position.
    constexpr int kWidth = 100000;
    std::string wide = "<r>";
    for (int k = 0; k < kWidth; ++k) wide += "<e>" + std::to_string(k % 10) + "</e>";
    wide += "</r>";
    const std::string wide_file = dir_.Write("wide.xml", wide);
    EXPECT_EQ("100000 450000\n",
              RunScript(engine_,
                        "var x: TJvSimpleXml; l: TJvSimpleXmlElems; i, n: Integer; begin "
                        "x := TJvSimpleXml.Create(nil); x.LoadFromFile(" +
                            Quoted(wide_file) +
                            "); l := x.Root.Items; n := 0; for i := 0 to l.Count - 1 do "
                            "n := n + Length(l[i].Name) * StrToInt(l[i].Value); WriteLn(l.Count, ' ', n); "
                            "x.Free; end."));
}

}  // namespace
}  // namespace orvix::scripting
