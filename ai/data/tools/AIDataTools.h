// The data tools of the AI client: the model lists the data views the operator may use, learns
// the columns of one, queries it with the structured query, saves one binary column of chosen
// rows into files and exports a query into a CSV, JSON or XML file of the work directory. They
// run on the calling worker thread with the database registered for it; every failure is one
// text for the model. RegisterAIDataTools binds them to the built-in tool registry.
#pragma once

#include <cstdint>

#include "ai/AITool.h"
#include "ai/data/AIDataView.h"
#include "ai/tools/AIToolsCommon.h"

namespace orvix {

// Binds the six data tools (the view checker among them, over the process's views), the customer
// brief and the resource availability tool to their rows of the built-in tool registry. Called
// once at start, beside RegisterAISystemTools; the registry refuses to register tools while a row
// is unbound.
void RegisterAIDataTools();

class TAIToolDataDescribeViewArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    AnsiString View() const { return GetValue("view"); }
};

class TAIToolDataQueryViewArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
    AnsiString View() const { return GetValue("view"); }
    // The schema's default when absent (100 for a query, none for an export: 0).
    int32_t Limit() const { return GetValueInt("limit"); }
    int32_t Offset() const { return GetValueInt("offset"); }
};

class TAIToolDataExportViewArgs : public TAIToolDataQueryViewArgs {
public:
    using TAIToolDataQueryViewArgs::TAIToolDataQueryViewArgs;
    AnsiString Format() const { return GetValue("format"); }
    AnsiString FileName() const { return GetValue("filename"); }
};

class TAIToolDataSaveColumnArgs : public TAIToolIdListArgs {
public:
    using TAIToolIdListArgs::TAIToolIdListArgs;
    AnsiString View() const { return GetValue("view"); }
    AnsiString Column() const { return GetValue("column"); }
    int FileNameCount() const { return GetArrayCount("filenames"); }
    AnsiString FileName(int index) const { return GetArrayStringItem("filenames", index); }
};

// What every data tool shares: the view registry it reads (the process's, or a test's) and the
// operator of the call.
class TAIDataTool : public TAITool {
public:
    TAIDataViewRegistry& Views() const { return registry_; }

protected:
    explicit TAIDataTool(TAIDataViewRegistry& registry) : registry_(registry) {}
    // The operator context of the call's operator; nullptr with the error text when the call has
    // no operator or the context cannot be read.
    IKontekstOperatoraPtr OperatorContext(AnsiString& error) const;
    // The call's operator context and the view of that code (letter case ignored) when the
    // operator may use it; nullptr with the error text. A view that is missing and one that is
    // hidden get the same text.
    TAIDataView* CallView(const AnsiString& code, IKontekstOperatoraPtr& context, AnsiString& error) const;
    // The view's one-time preparation (with this operator's settings when it is the first); false
    // with the error text.
    static bool Prepare(TAIDataView& view, const IKontekstOperatora& context, AnsiString& error);

private:
    TAIDataViewRegistry& registry_;
};

// Each tool has two constructors: without arguments it reads the process's views (registered
// first), the other reads the registry it is given.
#define ORVIX_AI_DATA_TOOL(Name)                                                            \
    class Name final : public TAIDataTool {                                                 \
    public:                                                                                 \
        Name();                                                                             \
        explicit Name(TAIDataViewRegistry& registry);                                       \
        void DefineArgs(TJSONSchema& schema) override;                                      \
        bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override; \
    }

ORVIX_AI_DATA_TOOL(TAIToolDataListViews);
ORVIX_AI_DATA_TOOL(TAIToolDataDescribeView);
ORVIX_AI_DATA_TOOL(TAIToolDataQueryView);
ORVIX_AI_DATA_TOOL(TAIToolDataSaveColumn);
ORVIX_AI_DATA_TOOL(TAIToolDataExportView);

#undef ORVIX_AI_DATA_TOOL

}  // namespace orvix
