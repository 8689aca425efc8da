// The source probes' scanner on code written to fool it: quotes and braces in comments, raw
// strings, escaped quotes, digit separators, spliced lines, skipped groups, literals over lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceScan.h"

namespace orvix::layout {
namespace {

using Check = void (*)(const std::vector<Token>&, const std::string&, std::vector<Finding>&);

void Catches(const std::vector<Token>& tokens, const std::string& file, std::vector<Finding>& findings) {
    CheckCatchBlocks(tokens, file, RaisingFunctions(tokens), findings);
}

// Tokenizing alone: what the tokenizer itself reports.
void NoCheck(const std::vector<Token>&, const std::string&, std::vector<Finding>&) {}

struct Case {
    const char* name;
    const char* source;
    std::vector<int> lines;  // where findings are expected
};

// Each case's source tokenized and checked: the findings come on the expected lines.
template <std::size_t N>
void ExpectFindings(const Case (&cases)[N], Check check) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Finding> findings;
        std::vector<Token> tokens = Tokenize(c.source, "x.cpp", findings);
        check(tokens, "x.cpp", findings);
        std::vector<int> lines;
        std::string text;
        for (const Finding& f : findings) {
            lines.push_back(f.line);
            text += std::to_string(f.line) + ": " + f.message + "\n";
        }
        EXPECT_EQ(c.lines, lines) << text;
    }
}

TEST(SourceScanTest, EncodingMarks) {
    const Case kCases[] = {
        {"unmarked", "auto s = \"zażółć\";", {1}},
        {"windows-1250 mark", "auto s = \"zażółć\"_w;", {}},
        {"owned windows-1250 mark", "auto s = \"zażółć\"_wa;", {}},
        {"utf-8 mark", "auto s = \"zażółć\"_u8;", {}},
        {"another suffix is no mark", "auto s = \"zażółć\"s;", {1}},
        {"ascii needs no mark", "auto s = \"zazolc\";", {}},
        {"line comment", "// \"zażółć\" isn't code\nint x;", {}},
        {"block comment over lines", "/* it's \"ą\"\n \" */ int x = 1;", {}},
        {"unmarked after a block comment", "/* \" */ auto s = \"ą\";", {1}},
        {"raw string with quotes", "auto s = R\"x(a \"ą\" )\" b)x\"_w;", {}},
        {"raw string unmarked", "auto s = R\"(ą)\";", {1}},
        {"raw string hides a comment and an apostrophe", "auto r = R\"(it's // \" not)\"; auto t = \"ł\";", {1}},
        {"raw string over lines", "auto r = R\"(\n\"\nł)\"_w; auto t = \"ł\";", {3}},
        {"escaped quote", "auto s = \"a \\\" ą\";", {1}},
        {"escaped backslash ends the literal", "auto s = \"a \\\\\" \"ą\"_w;", {}},
        {"escaped quote then another literal", "auto s = \"\\\"\"; auto t = \"ń\";", {1}},
        {"joined over lines, marked at the end", "auto s = \"ą \"\n    \"b\"_w;", {}},
        {"joined over lines, unmarked", "auto s = \"a \"\n    \"ą\";", {2}},
        {"joined across a comment", "auto s = \"ą\" /* c */ \"b\"_u8;", {}},
        {"spliced literal", "auto s = \"ą \\\n b\";", {1}},
        {"spliced comment", "// comment \\\n \"ą\"\nint x;", {}},
        {"digit separators", "int n = 1'000'000; auto s = \"ą\";", {1}},
        {"character literal with a quote", "char c = '\\''; char d = '\"'; auto s = \"ą\";", {1}},
        {"if 0 group", "#if 0\n\"ą\" it's\n#endif\nint x;", {}},
        {"if 0 with else", "#if 0\nit's\n#else\nauto s = \"ą\";\n#endif", {4}},
        {"nested if in an if 0 group", "#if 0\n#ifdef X\n\"ą\"\n#endif\n\"ę\"\n#endif\nauto s = \"ł\";", {7}},
        {"error text", "#error don't\nauto s = \"ą\";", {2}},
        {"header name", "#include \"ą.h\"\nint x;", {}},
        {"define", "#define T \"ą\"", {1}},
        {"typed literals",
         "auto a = u\"ą\"; auto b = U\"ą\"; auto c = L\"ą\"; auto d = u8\"ą\"; auto e = uR\"(ą)\";",
         {}},
        {"char literal", "int c = 'ą';", {1}},
        {"utf-16 char literal", "char16_t c = u'ą';", {}},
        {"identifier ending in u", "int mu = 0; auto s = mu\"ą\"_w;", {}},
        {"two on a line", "f(\"ą\", \"ę\"_w, \"ó\");", {1, 1}},
    };
    ExpectFindings(kCases, CheckEncodingMarks);
}

TEST(SourceScanTest, UnterminatedTextIsAFinding) {
    const Case kCases[] = {
        {"string", "auto s = \"abc;\nint x;", {1}},
        {"raw string", "auto s = R\"x(abc)\";", {1}},
        {"comment", "int x; /* open", {1}},
        {"if 0", "#if 0\nint x;", {1}},
    };
    ExpectFindings(kCases, NoCheck);
}

TEST(SourceScanTest, CatchBlocks) {
    const Case kCases[] = {
        {"empty", "void f() {\n try { g(); } catch (...) {}\n}", {2}},
        {"only a comment", "void f() {\n try { g(); }\n catch (...) { /* nothing */ }\n}", {3}},
        {"returns a default", "bool f() {\n try { g(); } catch (const std::exception&) { return false; }\n}", {2}},
        {"rethrows", "void f() { try { g(); } catch (...) { cleanup(); throw; } }", {}},
        {"wraps", "void f() { try { g(); } catch (const Exception& e) { throw EFoo(e.Message()); } }", {}},
        {"logs", "void f() { try { g(); } catch (const std::exception&) { LogSwallowed(\"f\"); } }", {}},
        {"hands the text on",
         "bool f(std::string& error) {\n try { g(); } catch (const std::exception& e) {\n"
         " error = e.what(); return false; }\n}",
         {}},
        {"a member of the handler's name",
         "void f() { try { g(); } catch (const std::exception& e) { x.e = 1; } }",
         {1}},
        {"hands the exception over",
         "void f() { try { g(); } catch (...) { error_ = std::current_exception(); } }",
         {}},
        {"out of memory", "void f() { try { g(); } catch (const std::bad_alloc&) { rt.OutOfMemory(); } }", {}},
        {"out of memory, empty", "void f() { try { g(); } catch (const std::bad_alloc&) {} }", {1}},
        {"Def form",
         "int VarToIntDef(const Variant& v, int def) {\n try { return v.AsInteger(); }\n"
         " catch (const Exception&) { return def; }\n}",
         {}},
        {"Try form", "bool TryRead(int& out) { try { out = g(); return true; } catch (...) { return false; } }", {}},
        {"default outside a Def form", "int Read(int def) { try { return g(); } catch (...) { return def; } }", {1}},
        {"marker",
         "void f() { try { g(); } catch (...) {\n // error-policy: reported as the parser's own text\n"
         " error = \"nieznany\"; } }",
         {}},
        {"ordinary comment", "void f() { try { g(); } catch (...) {\n // the parser failed\n error = \"x\"; } }", {1}},
        {"marker inside a sentence",
         "void f() { try { g(); } catch (...) {\n // no error-policy: here\n n = 1; } }",
         {1}},
        {"marker in a block comment", "void f() { try { g(); } catch (...) {\n /* error-policy: why */ n = 1; } }", {}},
        {"raising helper",
         "[[noreturn]] void Fail(const char*);\nvoid f() { try { g(); } catch (...) { Fail(\"x\"); } }",
         {}},
        {"in comments and strings", "// catch (...) {}\nconst char* s = \"catch (...) {}\";\n/* catch (...) {} */", {}},
        {"nested handler answers for itself",
         "void f() {\n try { g(); } catch (...) {\n try { h(); } catch (...) { throw; }\n }\n}",
         {2}},
        {"outer handler that logs, inner that swallows",
         "void f() {\n try { g(); } catch (...) {\n LogSwallowed(\"f\");\n try { h(); } catch (...) { n = 1; }\n }\n}",
         {4}},
        {"in a class body", "class C {\n void f() { try { g(); } catch (...) {} }\n};", {2}},
    };
    ExpectFindings(kCases, Catches);
}

TEST(SourceScanTest, CrossingFunctions) {
    const Case kCases[] = {
        {"bare signature", "std::string F(const std::string& text) {\n return Win1250ToUtf8(text);\n}", {1, 1}},
        {"typed signature", "Utf8String F(const AnsiString& text) { return Win1250ToUtf8(text); }", {}},
        {"sides mixed up", "AnsiString F(const Utf8String& text) {\n return Win1250ToUtf8(text);\n}", {2, 2}},
        {"the name says", "std::string AnsiToUtf8Text(std::string_view ansi) { return Win1250ToUtf8(ansi); }", {}},
        {"parameter name says", "void Send(std::string_view utf8) { Write(Utf8ToWin1250(utf8)); }", {}},
        {"a lambda's return", "void F() {\n auto f = [](const AnsiString& a) { return Win1250ToUtf8(a); };\n}", {}},
        {"qualified converter", "std::string F(const AnsiString& a) { return orvix::Win1250ToUtf8(a); }", {1}},
        {"converted in part", "void F(const std::string& a) { Write(Win1250ToUtf8(a.substr(1))); }", {}},
        {"either encoding taken", "std::string F(std::string_view text) { return Utf8OrAnsiToWin1250(text); }", {1}},
        {"after constructor initializers",
         "class C {\n C() : a_{1}, b_(2) { }\n int a_, b_;\n};\nstd::string G(const std::string& t) {\n"
         " return Utf8ToWin1250(t);\n}",
         {5, 5}},
        {"after an initializer and an enum",
         "static const int k[] = {1, 2};\nenum class E { A, B };\nvoid H(std::string_view s) { W(Win1250ToUtf8(s)); }",
         {3}},
        {"program's main", "int main(int argc, char** argv) { return Run(Utf8ToWin1250(argv[1])); }", {}},
    };
    ExpectFindings(kCases, CheckCrossingFunctions);
}

TEST(SourceScanTest, ThreadStarts) {
    const Case kCases[] = {
        {"temporary", "void f() {\n std::thread([] { g(); }).detach();\n}", {2}},
        {"named", "std::thread worker(run, 1);", {1}},
        {"braced", "auto t = std::jthread{run};", {1}},
        {"async", "auto f = std::async(std::launch::async, run);", {1}},
        {"through the helper", "auto t = StartThread(run, 1);", {}},
        {"empty objects and types",
         "std::thread t; std::thread u{}; std::vector<std::thread> v; std::thread::id i;",
         {}},
        {"in a comment or a string", "// std::thread(run)\nconst char* s = \"std::thread(run)\";", {}},
    };
    ExpectFindings(kCases, CheckThreadStarts);
}

TEST(SourceScanTest, Escapers) {
    const Case kCases[] = {
        {"markup entities",
         "switch (c) {\n case '<': out += \"&lt;\"; break;\n case '\\'': out += \"&#39;\";\n}",
         {2, 3}},
        {"a reference to a control character in hexadecimal", "out += \"&#x0D;\";", {1}},
        {"backslash escapes of a writer", "case '\"':\n out += \"\\\\\\\"\";\n case '\\n': out += \"\\\\n\";", {2, 3}},
        {"a \\u escape", "out += \"\\\\u00\"; out += \"\\\\u2028\";", {1, 1}},
        {"a script-end guard", "text.replace(at, 8, \"<\\\\/script\");", {1}},
        {"a reader of backslash escapes", "switch (e) {\n case 'b':\n  out += '\\b';\n  break;\n}", {2}},
        {"a percent escape", "out += '%';\nAppendHexByte(out, b);\nstd::snprintf(p, 4, \"%%%02X\", b);", {1, 3}},
        {"text, paths and separators",
         "page += \"&#10003;&nbsp;\"; a.find_first_of(\"\\\\/\"); p.rfind(\"\\\\\\\\\", 0);"
         "out += '%'; s += \"&amp; more\"; case 'b': return 1;",
         {}},
        {"in a comment", "// out += \"&lt;\";\n/* case 'b': '\\b' */", {}},
    };
    ExpectFindings(kCases, CheckEscapers);
}

TEST(SourceScanTest, FunctionDefinitionsAtEveryLevel) {
    const char* source =
        "namespace a {\n"
        "struct S {\n"
        "    S(int x) : x_{x}, y_(x) {}\n"
        "    bool operator==(const S& o) const { return x_ == o.x_; }\n"
        "    int x_, y_;\n"
        "public:\n"
        "    int Get() const noexcept { return x_; }\n"
        "};\n"
        "enum class E { A };\n"
        "static const int kTable[] = {1, 2};\n"
        "auto l = [](int v) { return v; };\n"
        "int Free(int v = [] { return 1; }()) {\n"
        "    if (v) { return 1; }\n"
        "    return 0;\n"
        "}\n"
        "extern \"C\" {\n"
        "void Plain() {}\n"
        "}\n"
        "}  // namespace a\n";
    std::vector<Finding> findings;
    std::vector<std::string> names;
    for (const FunctionDefinition& f : FunctionDefinitions(Tokenize(source, "x.cpp", findings)))
        names.push_back(f.name + ":" + std::to_string(f.line));
    EXPECT_EQ((std::vector<std::string>{"S:3", "operator==:4", "Get:7", "Free:12", "Plain:17"}), names);
    EXPECT_TRUE(findings.empty());
}

}  // namespace
}  // namespace orvix::layout
