#include "ai/data/check/AIToolsDataCheck.h"

#include <chrono>
#include <cmath>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataExec.h"
#include "ai/tools/AIToolsAI.h"
#include "ai/workdir/WorkDir.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/PathMap.h"

namespace orvix {

namespace {

constexpr std::string_view kDefaultDocName = "widoki_ai.html";

constexpr std::string_view kCheckDescription =
    "Kontrola wszystkich widoków danych (data_*) przed wydaniem wersji: definicja (opisy, kolumny wymagane, "
    "SZUKAJ, etykieta, uprawnienie eksportu) oraz baza - każde zapytanie, jakie widok potrafi zbudować, jest "
    "kompilowane w Firebirdzie, a typ każdej kolumny porównywany z typem z bazy. Nie zwraca danych, tylko listę "
    "problemów. Narzędzie dla twórcy widoków, nie do odpowiadania na pytania o dane. Z \"doc\": true dodatkowo "
    "zapisuje dokumentację HTML wszystkich widoków (z polami dodatkowymi tej instalacji) w katalogu roboczym - "
    "gotowy plik pokaż w odpowiedzi jako link Markdown [nazwa pliku](file:nazwa pliku), z pola \"docFilename\". "
    "Pole \"docPath\" (pełna ścieżka) pojawia się wyłącznie, gdy narzędzie woła lokalny klient MCP. Poziom "
    "\"config\" to uwagi o konfiguracji pól dodatkowych tej instalacji (poprawia się je w Orvixie, nie w kodzie) - "
    "nie wpływają na \"ok\". Poziom \"naming\" to odstępstwa od zasad nazw kolumn (reguły N01..N07: wzorzec "
    "klucza, ta sama kolumna źródłowa = ten sam klucz we wszystkich widokach, kolejność id + obiekt) - też nie "
    "wpływają na \"ok\"."_w;
constexpr std::string_view kCheckResult =
    "Wynik: {bool ok, int errors, int warnings, int config, int naming, int views, int queries, object[] problems "
    "{string level (\"error\"|\"warning\"|\"config\"|\"naming\"), string view, string message}, object[] perView "
    "{string view, int errors, int warnings, int config, int naming, int queries, int ms}, string docFilename?, "
    "string docPath?}";

void AddJSONText(TlkJSONobject& object, std::u16string_view name, std::string_view text) {
    object.AddString(name, Win1250ToWide(text));
}

void AddCount(TlkJSONobject& object, std::u16string_view name, int value) {
    object.AddDouble(name, static_cast<double>(value));
}

AnsiString Joined(const TStringList& items) {
    AnsiString text;
    for (int i = 0; i < items.Count(); ++i) {
        if (i > 0) text += ", ";
        text += items[i];
    }
    return text;
}

// The operator a filter check uses: eq when the column takes any, else the first allowed of the
// order below; none when only the relation operators are allowed.
bool FilterOperator(const TAIDataColumn& column, int& op) {
    if (column.allowed_ops == 0) {
        op = aoEq;
        return true;
    }
    for (int candidate : {aoEq, aoContains, aoStarting, aoGt, aoGte, aoLt, aoLte, aoIn, aoNe})
        if ((column.allowed_ops & AIDataOpBit(candidate)) != 0) {
            op = candidate;
            return true;
        }
    return false;
}

// The first allowed value (its code), else a value every kind accepts.
AnsiString SampleValue(const TAIDataColumn& column) {
    if (!Trim(column.allowed_values).empty()) {
        TStringList items;
        items.SetCommaText(column.allowed_values);
        if (items.Count() > 0) {
            const AnsiString& item = items[0];
            size_t equals = item.find('=');
            return equals == AnsiString::npos ? item : item.substr(0, equals);
        }
    }
    return AIDataKindOfType(column.field_type) == 0 ? "x" : "0";
}

std::unique_ptr<TAIDataCompiledQuery> Compile(TAIDataView& view, const TStringList& columns,
                                              const std::vector<std::unique_ptr<TAIDataFilterNode>>& filters,
                                              const IKontekstOperatora& context, AnsiString& error,
                                              std::string_view binary_column = {},
                                              const std::vector<TAIDataAggItem>& aggregates = {}) {
    return view.CompileQuery(columns, filters, {}, 1, 0, context, error, binary_column, aggregates, {}, "");
}

}  // namespace

AnsiString AIDataCheckTypeText(int declared_kind, int returned_kind, bool& serious) {
    constexpr int kString = 0, kInteger = 1, kNumber = 2, kBoolean = 3, kDate = 4, kDateTime = 5, kTime = 6, kOther = 7;
    serious = false;
    if (declared_kind == returned_kind || (declared_kind == kNumber && returned_kind == kInteger) ||
        ((declared_kind == kDate || declared_kind == kDateTime) &&
         (returned_kind == kDate || returned_kind == kDateTime)) ||
        (declared_kind == kBoolean && returned_kind == kInteger))
        return {};
    AnsiString text =
        "kod deklaruje " + AIDataKindName(declared_kind) + ", baza zwraca " + AIDataKindName(returned_kind);
    serious = !(declared_kind == kString && returned_kind != kOther);
    if (!serious)
        text += AnsiString(" - zadziała, ale model dostanie wartość jako tekst"_w);
    else if (declared_kind == kInteger)
        text += AnsiString(" - ułamki zostaną utracone albo typ w JSON będzie zły (CAST AS INTEGER?)"_w);
    else if (declared_kind >= kNumber && declared_kind <= kTime)
        text += AnsiString(" - filtry i sortowanie po tej kolumnie zadziałają inaczej, niż opisano modelowi"_w);
    return text;
}

void TCheckRun::AddProblem(std::string_view level, std::string_view view, std::string_view message) {
    auto item = TlkJSONobject::NewObject(false);
    AddJSONText(*item, u"level", level);
    AddJSONText(*item, u"view", view);
    AddJSONText(*item, u"message", message);
    problems_.AddObject(std::move(item));
}

void TCheckRun::AddError(std::string_view view, std::string_view message) {
    ++errors;
    AddProblem("error", view, message);
}

void TCheckRun::AddWarning(std::string_view view, std::string_view message) {
    ++warnings;
    AddProblem("warning", view, message);
}

void TCheckRun::AddConfig(std::string_view view, std::string_view message) {
    ++config;
    AddProblem("config", view, message);
}

void TCheckRun::AddNaming(std::string_view view, std::string_view message) {
    ++naming;
    AddProblem("naming", view, message);
}

bool TCheckRun::PrepareQuery(const TAIDataView& view, const TAIDataCompiledQuery& query, std::string_view label,
                             std::string_view code, TStringList* fields) {
    ++queries;
    TStringList types;
    AnsiString error;
    if (!AIDataQueryColumnTypes(query, types, error)) {
        AddError(view.Code(), view.Code() + ": [" + AnsiString(code) + "] " + AnsiString(label) +
                                  " - Firebird: " + error + "\r\nSQL: " + query.SQLWithValues());
        return false;
    }
    if (fields != nullptr) fields->Assign(types);
    return true;
}

void TCheckRun::CheckDatabase(TAIDataView& view) {
    const AnsiString& code = view.Code();
    const AnsiString prefix = code + ": ";
    if (!view.IsAccessible(&context_)) {
        AddWarning(code, prefix +
                             AnsiString("[B00] widok niesprawdzony w bazie - operator nie ma do niego dostępu "
                                        "(brak uprawnienia "_w) +
                             view.ViewRight() + ").");
        return;
    }
    TStringList all, unchecked;
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& column = view.Columns(i);
        if (!column.IsAccessible(&context_))
            unchecked.Add(column.key);
        else if (column.selectable && !column.binary)
            all.Add(column.key);
    }
    if (unchecked.Count() > 0)
        AddWarning(code, prefix + AnsiString("[B00] kolumny niesprawdzone - operator nie ma do nich dostępu: "_w) +
                             Joined(unchecked) + ".");
    if (all.Count() == 0) {
        AddError(code, prefix + AnsiString("[B01] żadna kolumna nie jest dostępna do wybrania."_w));
        return;
    }

    AnsiString error;
    if (auto query = Compile(view, all, {}, context_, error); !query) {
        AddError(code, prefix + AnsiString("[B01] nie da się zbudować zapytania o wszystkie kolumny: "_w) + error);
    } else {
        TStringList fields;
        if (PrepareQuery(view, *query, "zapytanie o wszystkie kolumny", "B02", &fields)) {
            for (int column = 0; column < query->OutColumnCount(); ++column) {
                const TAIDataOutColumn& out = query->OutColumns(column);
                const AnsiString column_prefix = code + "." + out.name + ": ";
                int index = -1;
                for (int i = 0; i < fields.Count() && index < 0; ++i)
                    if (SameText(fields.Names(i), out.name)) index = i;
                if (index < 0) {
                    AddError(code,
                             column_prefix + "[B03] Firebird nie zwraca pola o tej nazwie (alias kolumny w SELECT?).");
                    continue;
                }
                bool serious = false;
                AnsiString text =
                    AIDataCheckTypeText(AIDataKindOfType(out.field_type),
                                        AIDataKindOfType(StrToIntDef(fields.ValueFromIndex(index), 0)), serious);
                if (text.empty()) continue;
                if (serious)
                    AddError(code, column_prefix + "[B04] " + text + ".");
                else
                    AddWarning(code, column_prefix + "[B05] " + text + ".");
            }
            ++queries;
            std::vector<TStringList> rows;
            if (!AIDataExecQuery(*query, rows, error))
                AddError(code, prefix + AnsiString("[B06] zapytanie o wszystkie kolumny kompiluje się, "_w) +
                                   "ale nie wykonuje: " + error);
        }
    }

    TStringList first;
    first.Add(all[0]);
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& column = view.Columns(i);
        int op = aoEq;
        if (!column.filterable || !column.IsAccessible(&context_) || !FilterOperator(column, op)) continue;
        std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
        filters.push_back(TAIDataFilterNode::Create(column.key, op));
        filters.back()->AddValue(SampleValue(column));
        const AnsiString name = AIDataOpName(op);
        if (auto query = Compile(view, first, filters, context_, error))
            PrepareQuery(view, *query, "filtr " + DoubleQuoted(name) + " na kolumnie " + column.key, "B07", nullptr);
        else
            AddError(code, code + "." + column.key + AnsiString(": [B07] nie da się zbudować filtra "_w) +
                               DoubleQuoted(name) + ": " + error);
    }
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& column = view.Columns(i);
        if (!column.groupable || !column.selectable || column.binary || !column.IsAccessible(&context_)) continue;
        TStringList group;
        group.Add(column.key);
        std::vector<TAIDataAggItem> count(1);
        count[0].func = agCount;
        if (auto query = Compile(view, group, {}, context_, error, {}, count))
            PrepareQuery(view, *query, "grupowanie po kolumnie " + column.key, "B08", nullptr);
        else
            AddError(code,
                     code + "." + column.key + AnsiString(": [B08] nie da się zbudować "_w) + "grupowania: " + error);
    }
    const bool has_id = view.FindColumn("ID") != nullptr;
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& column = view.Columns(i);
        if (!column.binary || !column.IsAccessible(&context_)) continue;
        TStringList columns;
        if (has_id) columns.Add("ID");
        columns.Add(column.key);
        if (auto query = Compile(view, columns, {}, context_, error, column.key))
            PrepareQuery(view, *query, "kolumna binarna " + column.key, "B09", nullptr);
        else
            AddError(code, code + "." + column.key + AnsiString(": [B09] nie da się zbudować "_w) +
                               AnsiString("zapytania o kolumnę binarną: "_w) + error);
    }
}

TAIToolDataCheckViews::TAIToolDataCheckViews() : TAIToolDataCheckViews((EnsureViewsRegistered(), AIDataViews())) {}

TAIToolDataCheckViews::TAIToolDataCheckViews(TAIDataViewRegistry& registry) : TAIDataTool(registry) {
    Init("data_check_views", "Sprawdź widoki danych"_wa,
         AnsiString(kCheckDescription) + "\r\n" + AnsiString(kCheckResult), 3, ArgsClassOf<TAIToolDataCheckViewsArgs>(),
         nullptr, false, kRequiresOperator, false);
}

void TAIToolDataCheckViews::DefineArgs(TJSONSchema& s) {
    s.AddString("view", "Kod jednego widoku do sprawdzenia. Pomiń, żeby sprawdzić wszystkie widoki."_wa);
    const AnsiString codes = Views().CodeList();
    if (!Trim(codes).empty()) s.SetEnum("view", codes);
    s.AddBoolean("doc",
                 "True = dodatkowo zapisz dokumentację HTML WSZYSTKICH widoków w katalogu roboczym (niezależnie od "
                 "\"view\")."_wa,
                 false, false);
    s.AddString("filename",
                "Tylko z \"doc\": nazwa pliku HTML. Pomiń, żeby użyć \"widoki_ai.html\" (istniejący plik zostanie "
                "nadpisany)."_wa);
    s.SetAdditionalProperties(false);
}

bool TAIToolDataCheckViews::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolDataCheckViewsArgs&>(base_args);
    if (IdOperatora() <= 0) {
        error = AnsiString("To narzędzie wymaga kontekstu operatora."_w);
        return false;
    }
    TAIDataViewRegistry& registry = Views();
    const AnsiString only = Trim(args.View());
    if (!only.empty() && registry.FindView(only) == nullptr) {
        error = "Nieznany widok \"" + only + AnsiString("\". Dostępne: "_w) + registry.CodeList() + ".";
        return false;
    }
    const bool doc = args.Doc();
    AnsiString doc_name, doc_path;
    if (doc) {
        const AnsiString work_dir = Trim(WorkDir());
        std::error_code exists_error;
        if (work_dir.empty() || !std::filesystem::is_directory(LocalPath(work_dir), exists_error)) {
            error = AnsiString(
                "Dokumentacja (\"doc\") wymaga katalogu roboczego AI - ustaw go w parametrach (C_KNF_AI_WORKDIR) "
                "albo wywołaj kontrolę bez \"doc\"."_w);
            return false;
        }
        doc_name = Trim(args.FileName());
        if (doc_name.empty()) doc_name = AnsiString(kDefaultDocName);
        if (doc_name.size() < 5 || !SameText(std::string_view(doc_name).substr(doc_name.size() - 5), ".html"))
            doc_name += ".html";
        if (!ResolveWorkFileName(work_dir, doc_name, doc_path, error)) return false;
    }
    IKontekstOperatoraPtr context = OperatorContext(error);
    if (!context) return false;

    TlkJSONlist* problems = result.AddArrayField("problems");
    TCheckRun run(*context, *problems);
    TlkJSONlist* per_view = result.AddArrayField("perView");
    for (int i = 0; i < registry.Count(); ++i) registry.Views(i).EnsurePrepared(*context);
    int checked = 0;
    for (int i = 0; i < registry.Count(); ++i) {
        TAIDataView& view = registry.Views(i);
        if (!only.empty() && !SameText(view.Code(), only)) continue;
        ++checked;
        const int errors = run.errors, warnings = run.warnings, config = run.config, naming = run.naming,
                  queries = run.queries;
        const auto start = std::chrono::steady_clock::now();
        TStringList definition_errors, definition_warnings, notes, naming_notes;
        CheckViewDefinition(view, definition_errors, definition_warnings, notes);
        for (int k = 0; k < definition_errors.Count(); ++k) run.AddError(view.Code(), definition_errors[k]);
        for (int k = 0; k < definition_warnings.Count(); ++k) run.AddWarning(view.Code(), definition_warnings[k]);
        CheckViewNaming(view, naming_notes);
        for (int k = 0; k < naming_notes.Count(); ++k) run.AddNaming(view.Code(), naming_notes[k]);
        run.CheckDatabase(view);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        auto item = TlkJSONobject::NewObject(false);
        AddJSONText(*item, u"view", view.Code());
        AddCount(*item, u"errors", run.errors - errors);
        AddCount(*item, u"warnings", run.warnings - warnings);
        AddCount(*item, u"config", run.config - config);
        AddCount(*item, u"naming", run.naming - naming);
        AddCount(*item, u"queries", run.queries - queries);
        AddCount(*item, u"ms", static_cast<int>(std::lround(ms)));
        per_view->AddObject(std::move(item));
    }
    result.SetParam("ok", run.errors == 0);
    result.SetParam("errors", static_cast<int32_t>(run.errors));
    result.SetParam("warnings", static_cast<int32_t>(run.warnings));
    result.SetParam("config", static_cast<int32_t>(run.config));
    result.SetParam("naming", static_cast<int32_t>(run.naming));
    result.SetParam("views", static_cast<int32_t>(checked));
    result.SetParam("queries", static_cast<int32_t>(run.queries));
    if (doc) {
        WriteViewDocumentation(registry, doc_path);
        result.SetParam("docFilename", doc_name);
        if (ExposePaths()) result.SetParam("docPath", doc_path);
    }
    return true;
}

}  // namespace orvix
