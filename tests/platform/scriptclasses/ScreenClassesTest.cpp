// A script that names a class of the screen (a form, control, dialog, menu or chart) does not
// compile, and the error says the service has none; where a host declares such a type for its
// functions' results, a variable of it still compiles.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"

namespace orvix::scriptclasses {
namespace {

using script::Engine;

std::string CompileError(Engine& e, const std::string& text) {
    if (e.Compile(Utf8ToWin1250(text))) return "compiled";
    return Win1250ToUtf8(e.error().message) + " @" + std::to_string(e.error().line) + ":" +
           std::to_string(e.error().column);
}

std::string Unavailable(const std::string& cls) {
    return "Klasa \"" + cls +
           "\" nie jest dostępna w usłudze: usługa nie ma ekranu (formularzy, kontrolek, okien dialogowych, menu "
           "ani wykresów).";
}

TEST(ScreenClasses, NamingOneIsACompileErrorThatSaysSo) {
    Engine e;
    e.RegisterModules();
    struct Case {
        const char* script;
        const char* cls;
        const char* where;
    };
    const Case kCases[] = {
        {"var B: TButton; begin end.", "TButton", " @1:15"},
        {"var D: TObject; begin D := TOpenDialog.Create(nil); end.", "TOpenDialog", " @1:28"},
        {"var O: TObject; begin if O is TChart then WriteLn(1); end.", "TChart", " @1:28"},
        {"var O: TObject; begin O := O as TDBGrid; end.", "TDBGrid", " @1:30"},
        {"procedure P(M: TMainMenu); begin end; begin end.", "TMainMenu", " @1:25"},
        {"var L: array of TLabel; begin end.", "TLabel", " @1:23"},
        {"begin TPopupMenu.Create(nil).Free; end.", "TPopupMenu", " @1:7"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Unavailable(c.cls) + c.where, CompileError(e, c.script));
    }
    // The engine's own classes and a script's own names stay as they are.
    EXPECT_EQ("compiled", CompileError(e, "var TButton: Integer; L: TStringList; begin TButton := 1; end."));
    EXPECT_EQ("Unknown type: \"TNieMa\" @1:14", CompileError(e, "var X: TNieMa; begin end."));
}

TEST(ScreenClasses, AHostsDeclaredTypeKeepsItsVariablesButNothingMore) {
    Engine e;
    e.RegisterModules();
    // As the script library declares the result of its desktop functions.
    e.AddClass("TForm", "TComponent");
    e.AddFunction("function Kartoteka(aID: Integer): TForm", [](script::Call& c) { c.result = int32_t{0}; });
    EXPECT_EQ("compiled", CompileError(e, "var F: TForm; begin F := Kartoteka(1); if F <> nil then F.Free; end."));
    EXPECT_EQ(Unavailable("TForm") + " @1:33", CompileError(e, "var F: TForm; begin F := nil; F.ShowModal; end."));
    EXPECT_EQ(Unavailable("TForm") + " @1:26", CompileError(e, "var F: TForm; begin F := TForm.Create(nil); end."));
}

}  // namespace
}  // namespace orvix::scriptclasses
