// The data-view and brief tools: controlled reads of the system's data views. Declared here with
// their codes, captions, risk levels and requirements; their work comes with the data-view part
// of the service.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolDataDescribeViewArgs);
ORVIX_AI_TOOL_ARGS(TAIToolDataQueryViewArgs);
ORVIX_AI_TOOL_ARGS(TAIToolDataSaveColumnArgs);
ORVIX_AI_TOOL_ARGS(TAIToolDataExportViewArgs);
ORVIX_AI_TOOL_ARGS(TAIToolDataCheckViewsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolBriefGetDataArgs);
ORVIX_AI_TOOL_ARGS(TAIToolResourceCheckAvailabilityArgs);

ORVIX_AI_TOOL(TAIToolDataListViews, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolDataDescribeView, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolDataQueryView, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolDataSaveColumn, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolDataExportView, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolDataCheckViews, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolBriefGetData, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolResourceCheckAvailability, TAIToolNotAvailable);

}  // namespace orvix
