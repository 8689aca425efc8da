// The link domain: the product's record links orvix://<table>/<id>?<parameters>. The desktop
// client parses, builds and opens them; the service declares them and answers that only the full
// application can do it.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolLinkParseUrlArgs);
ORVIX_AI_TOOL_ARGS(TAIToolLinkBuildUrlArgs);
ORVIX_AI_TOOL_ARGS(TAIToolLinkOpenUrlArgs);

// The link tools are the only ones with a result schema.
#define ORVIX_AI_LINK_TOOL(Name)                         \
    class Name final : public TAIToolDesktopOnly {       \
    public:                                              \
        Name();                                          \
        void DefineArgs(TJSONSchema& schema) override;   \
        void DefineResult(TJSONSchema& schema) override; \
    }

ORVIX_AI_LINK_TOOL(TAIToolLinkParseUrl);
ORVIX_AI_LINK_TOOL(TAIToolLinkBuildUrl);
ORVIX_AI_LINK_TOOL(TAIToolLinkOpenUrl);

#undef ORVIX_AI_LINK_TOOL

}  // namespace orvix
