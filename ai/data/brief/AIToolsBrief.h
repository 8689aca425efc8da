// The AI tools of the customer brief and of resource availability. "brief_get_data" gives the
// model, in one call, a customer's header and up to sixteen areas (alerts, statistics, columns,
// items); "resource_check_availability" tells which resources are free in a time window. Both read
// the calling thread's database in one read-only transaction and write nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "ai/AITool.h"
#include "ai/data/AIDataView.h"
#include "ai/data/brief/AIToolsBriefCore.h"
#include "ai/tools/AIToolsCommon.h"
#include "platform/rtl/Clock.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolBriefGetDataArgs);
ORVIX_AI_TOOL_ARGS(TAIToolResourceCheckAvailabilityArgs);

// The operator context of a call's operator (UtworzKontekstOperatora unless a test gives its own).
using TAIOperatorContextFactory = std::function<IKontekstOperatoraPtr(int32_t)>;

// One row of the area table.
struct TAIBriefAreaDef {
    std::string_view name;
    int bit;
    bool short_list;
    int (*availability)(const IKontekstOperatora&, TAIDataViewRegistry&);
    void (*collector)(const TAIBriefKontekst&, TlkJSONlist&);
};
inline constexpr int kAIBriefAreaCount = 16;
// The area table: the order in which areas are collected, of the sections in "areas" and of the
// entries in "unavailable".
extern const TAIBriefAreaDef AIBriefAreas[kAIBriefAreaCount];
// "config;all;korespondencja;...".
AnsiString BriefAreaNames();

// A parameter of the calling thread's set as an integer: empty or not a number gives the default,
// anything else is held within [minimum, maximum].
int64_t BriefParamInt(std::string_view key, int64_t default_value, int64_t minimum, int64_t maximum);
bool BriefAreaSelected(TAIToolArgs& args, std::string_view name, int bit, int64_t configured);

class TAIToolBriefGetData final : public TAITool {
public:
    explicit TAIToolBriefGetData(std::shared_ptr<TClock> clock = DefaultClock());
    void DefineArgs(TJSONSchema& schema) override;
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;

    void SetContextFactory(TAIOperatorContextFactory factory) { context_factory_ = std::move(factory); }
    void SetViews(TAIDataViewRegistry& views) { views_ = &views; }
    // Told of every statement a call opens, with its parameters bound (for measurement).
    void SetStatementTrace(std::function<void(const db::Statement&)> trace) { trace_ = std::move(trace); }

private:
    std::shared_ptr<TClock> clock_;
    std::function<void(const db::Statement&)> trace_;
    TAIOperatorContextFactory context_factory_;
    TAIDataViewRegistry* views_ = nullptr;
};

class TAIToolResourceCheckAvailability final : public TAITool {
public:
    TAIToolResourceCheckAvailability();
    void DefineArgs(TJSONSchema& schema) override;
    bool Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) override;

    void SetContextFactory(TAIOperatorContextFactory factory) { context_factory_ = std::move(factory); }

private:
    TAIOperatorContextFactory context_factory_;
};

}  // namespace orvix
