// Feeds arbitrary query JSON to the reader and the compiler on the test views: nothing may raise
// or crash, a refusal always says why, and in a compiled query every ":NAME" outside string
// literals is one of its parameters and every parameter is used.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "ai/data/AIDataQuery.h"
#include "json/uLkJSON.h"
#include "tests/ai/data/TestViews.h"

namespace {

using namespace orvix;

std::set<std::string> ParameterReferences(const std::string& sql) {
    std::set<std::string> names;
    bool quoted = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'') quoted = !quoted;
        if (quoted || c != ':') continue;
        size_t end = i + 1;
        while (end < sql.size() && (isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_')) ++end;
        if (end == i + 1) std::abort();  // a colon that names nothing
        names.insert(UpperCase(sql.substr(i + 1, end - i - 1)));
        i = end - 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TAIDataViewRegistry* registry = [] {
        auto* r = new TAIDataViewRegistry();
        orvix::testing::RegisterTestViews(*r);
        return r;
    }();
    static orvix::testing::TestContext context(101, {"f11"}, {"102"}, {"501", "502"});
    try {
        std::string_view text(reinterpret_cast<const char*>(data), size);
        AnsiString parse_error;
        auto args = TlkJSON::ParseJson(text, 65001, parse_error);
        if (!args) return 0;
        for (std::string_view code : {"kontrahenci", "fakhead", "fakdetail", "ksef"}) {
            TAIDataView& view = *registry->FindView(code);
            std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
            std::vector<TAIDataAggItem> aggregates;
            std::vector<TAIDataHavingItem> having;
            std::vector<TAIDataSortItem> sort;
            AnsiString error;
            if (!AIDataReadFilters(args.get(), filters, error) ||
                !AIDataReadAggregates(args.get(), aggregates, error) || !AIDataReadHaving(args.get(), having, error) ||
                !AIDataReadSort(args.get(), sort, error)) {
                if (error.empty()) std::abort();
                return 0;
            }
            TStringList columns;
            if (args->SelfType() == jsObject)
                if (auto* list = static_cast<TlkJSONobject*>(args.get())->FieldByName(u"columns"))
                    for (int i = 0; i < list->Count(); ++i) columns.Add(VarToStr(list->Child(i)->Value()));
            auto query = view.CompileQuery(columns, filters, sort, 50, 0, context, error, "", aggregates, having, "");
            if (!query) {
                if (error.empty()) std::abort();
                continue;
            }
            std::set<std::string> declared;
            for (const auto& param : query->params)
                if (!declared.insert(UpperCase(param.name)).second) std::abort();  // a name given twice
            if (ParameterReferences(query->sql) != declared) std::abort();
            query->SQLWithValues();
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
