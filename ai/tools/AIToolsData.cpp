#include "ai/tools/AIToolsData.h"

namespace orvix {

// The arguments of these tools are declared with their work; until then any object passes.
#define ORVIX_AI_DATA_TOOL(Name, code, caption, risk, args, work_dir)                                       \
    Name::Name() { Init(code, caption, caption, risk, args, nullptr, false, kRequiresOperator, work_dir); } \
    void Name::DefineArgs(TJSONSchema&) {}

ORVIX_AI_DATA_TOOL(TAIToolDataListViews, "data_list_views", "Lista widoków danych"_wa, 1, nullptr, false)
ORVIX_AI_DATA_TOOL(TAIToolDataDescribeView, "data_describe_view", "Opisz kolumny widoku danych", 1,
                   ArgsClassOf<TAIToolDataDescribeViewArgs>(), false)
ORVIX_AI_DATA_TOOL(TAIToolDataQueryView, "data_query_view", "Odpytaj widok danych"_wa, 2,
                   ArgsClassOf<TAIToolDataQueryViewArgs>(), false)
ORVIX_AI_DATA_TOOL(TAIToolDataSaveColumn, "data_save_column", "Zapisz kolumnę binarną do plików"_wa, 3,
                   ArgsClassOf<TAIToolDataSaveColumnArgs>(), kRequiresWorkDir)
ORVIX_AI_DATA_TOOL(TAIToolDataExportView, "data_export_view", "Eksportuj widok danych do pliku"_wa, 3,
                   ArgsClassOf<TAIToolDataExportViewArgs>(), kRequiresWorkDir)
ORVIX_AI_DATA_TOOL(TAIToolDataCheckViews, "data_check_views", "Sprawdź widoki danych"_wa, 3,
                   ArgsClassOf<TAIToolDataCheckViewsArgs>(), false)
ORVIX_AI_DATA_TOOL(TAIToolBriefGetData, "brief_get_data", "Dane do podsumowania kartoteki", 2,
                   ArgsClassOf<TAIToolBriefGetDataArgs>(), false)
ORVIX_AI_DATA_TOOL(TAIToolResourceCheckAvailability, "resource_check_availability", "Sprawdź dostępność zasobów"_wa, 1,
                   ArgsClassOf<TAIToolResourceCheckAvailabilityArgs>(), false)

#undef ORVIX_AI_DATA_TOOL

}  // namespace orvix
