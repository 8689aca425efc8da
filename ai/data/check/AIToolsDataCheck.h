// The view author's check before a release (data_check_views): the definition and naming rules of
// every view, then every kind of query a view can build, prepared against the live database, and
// with "doc" a documentation page of all views in the work directory.
#pragma once

#include <string>

#include "ai/data/AIDataQuery.h"
#include "ai/data/tools/AIDataTools.h"
#include "json/uLkJSON.h"
#include "platform/rtl/DateTime.h"

namespace orvix {

class TAIToolDataCheckViewsArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    AnsiString View() const { return GetValue("view"); }
    bool Doc() const { return GetValueBool("doc"); }
    AnsiString FileName() const { return GetValue("filename"); }
};

class TAIToolDataCheckViews final : public TAIDataTool {
public:
    TAIToolDataCheckViews();
    explicit TAIToolDataCheckViews(TAIDataViewRegistry& registry);
    void DefineArgs(TJSONSchema& schema) override;
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;
};

// One run of the checker: the problems it files (into the result's array) and its counters.
class TCheckRun {
public:
    TCheckRun(const IKontekstOperatora& context, TlkJSONlist& problems) : context_(context), problems_(problems) {}

    void AddProblem(std::string_view level, std::string_view view, std::string_view message);
    void AddError(std::string_view view, std::string_view message);
    void AddWarning(std::string_view view, std::string_view message);
    void AddConfig(std::string_view view, std::string_view message);
    void AddNaming(std::string_view view, std::string_view message);
    // Counts one query and prepares it; a refusal is filed as an error. The returned fields
    // ("NAME=code") go into fields when given.
    bool PrepareQuery(const TAIDataView& view, const TAIDataCompiledQuery& query, std::string_view label,
                      std::string_view code, TStringList* fields);
    // The database checks [B00] to [B09] of one view.
    void CheckDatabase(TAIDataView& view);

    int errors = 0, warnings = 0, config = 0, queries = 0, naming = 0;

private:
    const IKontekstOperatora& context_;
    TlkJSONlist& problems_;
};

// The text of a mismatch between the declared data kind and the one the database returns (empty
// when they agree); serious tells an error from a warning.
AnsiString AIDataCheckTypeText(int declared_kind, int returned_kind, bool& serious);

// The documentation page of every view of the registry, in UTF-8, as generated at that time.
std::string ViewDocumentationHtml(const TAIDataViewRegistry& registry, TDateTime generated);
// Writes the page into the file at path (created, or emptied when it exists; a symbolic link at the
// path is refused); raises on a failure of the file.
void WriteViewDocumentation(const TAIDataViewRegistry& registry, const AnsiString& path);

}  // namespace orvix
