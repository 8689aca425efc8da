// The crmlist domain: register windows of the desktop client. In the service each tool checks its
// arguments and answers that only the desktop application can do it.
#pragma once

#include "ai/tools/AIToolsCrmForm.h"

namespace orvix {

class TAIToolCrmShowListArgs : public TAIToolCrmObjectArgs {
public:
    using TAIToolCrmObjectArgs::TAIToolCrmObjectArgs;
};
ORVIX_AI_TOOL_ARGS(TAIToolCrmDescribeListFiltersArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmDescribeListColumnsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmSetListFiltersArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmSetListColumnsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmRefreshListArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmGetListRowsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmSelectListRowsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmSetFilterVisibilityArgs);

ORVIX_AI_TOOL(TAIToolCrmShowList, TAIToolCrmShowForm);
ORVIX_AI_TOOL(TAIToolCrmDescribeListFilters, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmDescribeListColumns, TAIToolDesktopOnly);
ORVIX_AI_TOOL_CHECKED(TAIToolCrmSetListFilters, TAIToolDesktopOnly);
ORVIX_AI_TOOL_CHECKED(TAIToolCrmSetListColumns, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmListWindows, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmRefreshList, TAIToolDesktopOnly);
ORVIX_AI_TOOL_CHECKED(TAIToolCrmGetListRows, TAIToolDesktopOnly);
ORVIX_AI_TOOL_CHECKED(TAIToolCrmSelectListRows, TAIToolDesktopOnly);
ORVIX_AI_TOOL_CHECKED(TAIToolCrmSetFilterVisibility, TAIToolDesktopOnly);

}  // namespace orvix
