#include "ai/tools/AIToolsLink.h"

namespace orvix {

TAIToolLinkParseUrl::TAIToolLinkParseUrl() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("link_parse_url", "Rozbierz link orvix://",
         "Rozbiera link orvix://<numer tabeli>/<id rekordu>?<parametry> (np. orvix://25/123?action=view) na "
         "części, niczego nie wykonując."_wa,
         0, ArgsClassOf<TAIToolLinkParseUrlArgs>());
}

void TAIToolLinkParseUrl::DefineArgs(TJSONSchema& s) {
    s.AddString("url", "Link orvix://."_wa, true);
    s.SetAdditionalProperties(false);
}

void TAIToolLinkParseUrl::DefineResult(TJSONSchema& s) {
    s.AddBoolean("valid", "Czy link jest poprawny."_wa, true);
    s.AddInteger("tableId", "Numer tabeli."_wa);
    s.AddString("object_type", "Typ obiektu (pierwszy synonim)."_wa);
    s.AddInteger("id", "Id rekordu."_wa);
    s.AddString("action", "Akcja (surowa wartość)."_wa);
    s.AddArrayOfObject("params", "Parametry w kolejności z linku."_wa,
                       R"({"type":"object","properties":{"key":{"type":"string"},"value":{"type":"string"}},)"
                       R"("required":["key","value"]})");
}

TAIToolLinkBuildUrl::TAIToolLinkBuildUrl() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("link_build_url", "Zbuduj link orvix://",
         "Buduje link orvix:// do obiektu systemu - do wklejenia w wiadomość albo do pamięci."_wa, 0,
         ArgsClassOf<TAIToolLinkBuildUrlArgs>());
}

void TAIToolLinkBuildUrl::DefineArgs(TJSONSchema& s) {
    s.AddString("object_type", "Typ obiektu.", true);
    s.AddInteger("id", "Id rekordu."_wa, false, -1);
    s.AddString("action", "Akcja."_wa);
    s.SetEnum("action", "view;edit;add;list;card;open;run;preview;print;export");
    s.AddArray("params", "Parametry, każdy jako \"NazwaPola=Wartosc\"."_wa, jspString);
    s.SetAdditionalProperties(false);
}

void TAIToolLinkBuildUrl::DefineResult(TJSONSchema& s) { s.AddString("link", "Link orvix://."_wa, true); }

TAIToolLinkOpenUrl::TAIToolLinkOpenUrl() : TAIToolDesktopOnly(kDesktopOnlyB) {
    Init("link_open_url", "Otworz link orvix://",
         "Otwiera link orvix:// dokładnie tak, jakby kliknął go użytkownik."_wa, 2,
         ArgsClassOf<TAIToolLinkOpenUrlArgs>(), nullptr, true);
}

void TAIToolLinkOpenUrl::DefineArgs(TJSONSchema& s) {
    s.AddString("url", "Link orvix://."_wa, true);
    s.SetAdditionalProperties(false);
}

void TAIToolLinkOpenUrl::DefineResult(TJSONSchema& s) { s.AddBoolean("opened", "Czy link otwarto."_wa, true); }

}  // namespace orvix
