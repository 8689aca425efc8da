#include "ai/tools/AIToolsMem.h"

#include "ai/tools/AIToolsDb.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

namespace {

void AddTemat(TJSONSchema& s) {
    s.AddString("temat", "Krótka etykieta wpisu (np. STANOWISKO_PRACY), do celów opisowych/listowania."_wa, true);
}

}  // namespace

AnsiString MemTematText(std::string_view temat) { return UpperCase(Trim(temat)); }

AnsiString MemContentText(std::string_view content) {
    AnsiString text = Trim(content);
    // Each pass shortens every run of three or more line breaks; repeat until none is left.
    constexpr std::string_view kThree = "\r\n\r\n\r\n";
    while (text.find(kThree) != std::string::npos) text = StringReplace(text, kThree, "\r\n\r\n", rfReplaceAll);
    return text;
}

// ---- mem_create_content ----

TAIToolMemCreateContent::TAIToolMemCreateContent() {
    Init(
        "mem_create_content", "Zapisz nową pamięć o użytkowniku"_wa,
        WithResultLine(
            "Zapisuje nowy fakt albo regułę o użytkowniku - tylko dla czegoś nowego. Gdy informacja aktualizuje, poprawia albo uzupełnia wpis widoczny już w sekcji pamięci promptu albo zapisany wcześniej w tej rozmowie, użyj mem_update_content z tym samym id zamiast tworzyć duplikat. Treść pisz zwięźle, zwykłym tekstem, bez markdown i bez pustych linii."_wa,
            "Wynik: {int id}"),
        1, ArgsClassOf<TAIToolMemCreateContentArgs>(), ResultClassOf<TAIToolMemCreateContentResult>(), false,
        kRequiresOperator);
}

void TAIToolMemCreateContent::DefineArgs(TJSONSchema& s) {
    AddTemat(s);
    s.AddString("content", "Zwięzła treść faktu/reguły, plain text, bez markdown, bez pustych linii w środku."_wa,
                true);
    s.SetAdditionalProperties(false);
}

bool TAIToolMemCreateContent::Execute(TAIToolArgs& base_args, TAIToolResult& base_result, AnsiString& error) {
    auto& args = static_cast<TAIToolMemCreateContentArgs&>(base_args);
    const AnsiString temat = MemTematText(args.Temat());
    const AnsiString content = MemContentText(args.Content());
    int32_t id = 0;
    if (!InThreadTransaction("Nie udało się zapisać pamięci: "_w, false, error, [&](db::Transaction& tr) {
            db::Database& database = *IBThreadDB_Get();
            id = static_cast<int32_t>(IBGenId(&database, "AIMEM_ID", &tr, 1));
            db::Statement q(database, tr,
                            "INSERT INTO AIMEM (ID, IDOPERATORA, DATA, TEMAT, CONTENT, USUNIETY) "
                            "VALUES (:ID, :IDOPERATORA, CURRENT_TIMESTAMP, :TEMAT, :CONTENT, 0)");
            q.ParamByName("ID").SetInteger(id);
            q.ParamByName("IDOPERATORA").SetInteger(IdOperatora());
            q.ParamByName("TEMAT").SetString(temat);
            q.ParamByName("CONTENT").SetString(content);
            q.ExecQuery();
        }))
        return false;
    static_cast<TAIToolMemCreateContentResult&>(base_result).SetId(id);
    return true;
}

// ---- mem_update_content ----

TAIToolMemUpdateContent::TAIToolMemUpdateContent() {
    Init(
        "mem_update_content", "Zaktualizuj pamięć o użytkowniku"_wa,
        WithResultLine(
            "Zastępuje treść istniejącego wpisu pamięci (id z sekcji pamięci promptu albo z mem_create_content w tej rozmowie) - podaj pełną, scaloną wersję, nie starą i nową obok siebie. Treść pisz zwięźle, zwykłym tekstem, bez markdown i bez pustych linii. Id, które nie istnieje, należy do kogoś innego albo zostało usunięte, kończy się błędem - wtedy właściwe jest mem_create_content."_wa,
            "Wynik: {int id}"),
        1, ArgsClassOf<TAIToolMemUpdateContentArgs>(), ResultClassOf<TAIToolMemUpdateContentResult>(), false,
        kRequiresOperator);
}

void TAIToolMemUpdateContent::DefineArgs(TJSONSchema& s) {
    s.AddInteger("id", "Id wpisu pamięci."_wa, true);
    AddTemat(s);
    s.AddString("content",
                "Zwięzła, pełna i scalona treść faktu/reguły, plain text, bez markdown, bez pustych linii w środku."_wa,
                true);
    s.SetAdditionalProperties(false);
}

bool TAIToolMemUpdateContent::Execute(TAIToolArgs& base_args, TAIToolResult& base_result, AnsiString& error) {
    auto& args = static_cast<TAIToolMemUpdateContentArgs&>(base_args);
    const int32_t id = args.Id();
    const AnsiString temat = MemTematText(args.Temat());
    const AnsiString content = MemContentText(args.Content());
    int64_t changed = 0;
    if (!InThreadTransaction("Nie udało się zaktualizować pamięci: "_w, false, error, [&](db::Transaction& tr) {
            db::Statement q(*IBThreadDB_Get(), tr,
                            "UPDATE AIMEM SET TEMAT = :TEMAT, CONTENT = :CONTENT, DATA = CURRENT_TIMESTAMP "
                            "WHERE ID = :ID AND IDOPERATORA = :IDOPERATORA AND USUNIETY = 0");
            q.ParamByName("TEMAT").SetString(temat);
            q.ParamByName("CONTENT").SetString(content);
            q.ParamByName("ID").SetInteger(id);
            q.ParamByName("IDOPERATORA").SetInteger(IdOperatora());
            q.ExecQuery();
            changed = q.RowsAffected();
        }))
        return false;
    if (changed == 0) {
        error = "Wpis pamięci o podanym id nie istnieje (albo został usunięty)."_wa;
        return false;
    }
    static_cast<TAIToolMemUpdateContentResult&>(base_result).SetId(id);
    return true;
}

// ---- mem_delete_content ----

TAIToolMemDeleteContent::TAIToolMemDeleteContent() {
    Init(
        "mem_delete_content", "Usuń pamięć o użytkowniku"_wa,
        WithResultLine(
            "Usuwa wpisy pamięci o podanych id - gdy użytkownik prosi, żeby coś zapomnieć; kilka id w jednym wywołaniu."_wa,
            "Wynik: {items: [{int id, bool deleted}, ...]}"),
        1, ArgsClassOf<TAIToolMemDeleteContentArgs>(), nullptr, false, kRequiresOperator);
}

void TAIToolMemDeleteContent::DefineArgs(TJSONSchema& s) {
    s.AddArray("ids", "Id wpisów pamięci do usunięcia."_wa, jspInteger, true);
    s.SetAdditionalProperties(false);
}

bool TAIToolMemDeleteContent::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolMemDeleteContentArgs&>(base_args);
    const int count = args.IdCount();
    if (count == 0) {
        error = "Podaj co najmniej jeden identyfikator wpisu pamięci."_wa;
        return false;
    }
    // On a failure the call's answer is the error text alone, so the list may be filled as we go.
    TlkJSONlist* items = result.AddArrayField("items");
    // One transaction for all ids: a failure midway leaves every entry as it was.
    return InThreadTransaction("Nie udało się usunąć pamięci: "_w, false, error, [&](db::Transaction& tr) {
        db::Statement q(*IBThreadDB_Get(), tr,
                        "UPDATE AIMEM SET USUNIETY = 1, DATA = CURRENT_TIMESTAMP "
                        "WHERE ID = :ID AND IDOPERATORA = :IDOPERATORA AND USUNIETY = 0");
        for (int i = 0; i < count; ++i) {
            const int32_t id = args.Id(i);
            if (id <= 0) continue;
            q.ParamByName("ID").SetInteger(id);
            q.ParamByName("IDOPERATORA").SetInteger(IdOperatora());
            q.ExecQuery();
            auto item = TlkJSONobject::NewObject(true);
            item->AddInt(u"id", id);
            item->AddBool(u"deleted", q.RowsAffected() > 0);
            items->AddObject(std::move(item));
        }
    });
}

}  // namespace orvix
