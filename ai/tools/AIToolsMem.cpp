#include "ai/tools/AIToolsMem.h"

namespace orvix {

namespace {

constexpr bool kOperator = true;

void AddTemat(TJSONSchema& s) {
    s.AddString("temat", "Krótka etykieta wpisu (np. STANOWISKO_PRACY), do celów opisowych/listowania."_wa, true);
}

}  // namespace

TAIToolMemCreateContent::TAIToolMemCreateContent() {
    Init("mem_create_content", "Zapisz nową pamięć o użytkowniku"_wa,
         WithResultLine("Zapisuje nowy fakt albo regułę o użytkowniku - tylko dla czegoś nowego; zmianę wpisu już "
                        "widocznego w pamięci zapisz przez mem_update_content."_wa,
                        "Wynik: {int id}"),
         1, ArgsClassOf<TAIToolMemCreateContentArgs>(), nullptr, false, kOperator);
}

void TAIToolMemCreateContent::DefineArgs(TJSONSchema& s) {
    AddTemat(s);
    s.AddString("content", "Zwięzła treść faktu/reguły, plain text, bez markdown, bez pustych linii w środku."_wa,
                true);
    s.SetAdditionalProperties(false);
}

TAIToolMemUpdateContent::TAIToolMemUpdateContent() {
    Init("mem_update_content", "Zaktualizuj pamięć o użytkowniku"_wa,
         WithResultLine("Zastępuje treść istniejącego wpisu pamięci pełną, scaloną treścią."_wa, "Wynik: {int id}"), 1,
         ArgsClassOf<TAIToolMemUpdateContentArgs>(), nullptr, false, kOperator);
}

void TAIToolMemUpdateContent::DefineArgs(TJSONSchema& s) {
    s.AddInteger("id", "Id wpisu pamięci."_wa, true);
    AddTemat(s);
    s.AddString("content",
                "Zwięzła, pełna i scalona treść faktu/reguły, plain text, bez markdown, bez pustych linii w środku."_wa,
                true);
    s.SetAdditionalProperties(false);
}

TAIToolMemDeleteContent::TAIToolMemDeleteContent() {
    Init("mem_delete_content", "Usuń pamięć o użytkowniku"_wa,
         WithResultLine("Usuwa wpisy pamięci o podanych id."_wa, "Wynik: {items: [{int id, bool deleted}, ...]}"), 1,
         ArgsClassOf<TAIToolMemDeleteContentArgs>(), nullptr, false, kOperator);
}

void TAIToolMemDeleteContent::DefineArgs(TJSONSchema& s) {
    s.AddArray("ids", "Id wpisów pamięci do usunięcia."_wa, jspInteger, true);
    s.SetAdditionalProperties(false);
}

}  // namespace orvix
