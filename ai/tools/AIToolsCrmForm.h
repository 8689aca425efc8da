// The crmform domain: record forms and cards of the desktop client. In the service each tool
// checks its arguments and answers that the form could not be opened or that only the desktop
// application can do it.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

// Arguments that name a CRM object type (its symbolic name).
class TAIToolCrmObjectArgs : public TAIToolArgs {
public:
    using TAIToolArgs::TAIToolArgs;
};

// The object_type argument: described by the object-type help text, limited to the synonyms.
void AddObjectTypeArg(TJSONSchema& schema);
// The unknown-type message for an object type that no synonym names, else empty.
AnsiString UnknownObjectTypeError(const AnsiString& object_type);

class TAIToolCrmShowFormAddArgs : public TAIToolCrmObjectArgs {
public:
    using TAIToolCrmObjectArgs::TAIToolCrmObjectArgs;
};
class TAIToolCrmShowFormViewArgs : public TAIToolCrmObjectArgs {
public:
    using TAIToolCrmObjectArgs::TAIToolCrmObjectArgs;
};
class TAIToolCrmShowFormEditArgs : public TAIToolCrmObjectArgs {
public:
    using TAIToolCrmObjectArgs::TAIToolCrmObjectArgs;
};
ORVIX_AI_TOOL_ARGS(TAIToolCrmShowCardArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmDescribeFormFieldsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmSetFormFieldsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolCrmRunActionArgs);

// The three form openers: an unknown type, else the tool's own failure text.
class TAIToolCrmShowForm : public TAIToolDesktopOnly {
protected:
    explicit TAIToolCrmShowForm(std::string_view failure) : TAIToolDesktopOnly(failure) {}
    AnsiString CheckArgs(TAIToolArgs& args) override;
};

ORVIX_AI_TOOL(TAIToolCrmShowFormAdd, TAIToolCrmShowForm);
ORVIX_AI_TOOL(TAIToolCrmShowFormView, TAIToolCrmShowForm);
ORVIX_AI_TOOL(TAIToolCrmShowFormEdit, TAIToolCrmShowForm);
ORVIX_AI_TOOL_CHECKED(TAIToolCrmShowCard, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmDescribeFormFields, TAIToolDesktopOnly);
ORVIX_AI_TOOL_CHECKED(TAIToolCrmSetFormFields, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmRunAction, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmAddAttachments, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmListAttachments, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmRemoveAttachments, TAIToolDesktopOnly);
ORVIX_AI_TOOL(TAIToolCrmGetFormFields, TAIToolDesktopOnly);

}  // namespace orvix
