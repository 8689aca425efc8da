// The dashboards' registration module, TDashboardRTTIFunctions: the element classes, the constants
// and the global functions Dashboard, PermissionWhere and PermissionJoins in every script engine,
// one dispatch for every member, and ownership of the dashboards the script makes. Programs add it
// to the engine's module list right after the script API module.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/script/Engine.h"

namespace orvix::dashboards {

class TDashboard;
class TDashboardObj;

inline constexpr const char* kDashboardModule = "TDashboardRTTIFunctions";

// Adds TDashboardRTTIFunctions to the engine's module list (once per program, after
// scripting::AddScriptApiModule()).
void AddDashboardModule();

// The key of Dashboard(aTitle, aNo): "t" + the CRC-32 of the trimmed, upper-cased title in hex,
// then "-" + aNo when it is above 0.
std::string DashboardKey(std::string_view title, int number);

class TDashboardRTTIFunctions : public script::RegistrationModule {
public:
    explicit TDashboardRTTIFunctions(script::Engine& engine);
    ~TDashboardRTTIFunctions() override;

    // Serves a global function (no instance) or a member of an element.
    void CallMethod(script::Call& call);
    // The script's reference to an element, made on first use.
    script::Value Handle(TDashboardObj* element);
    TDashboard* CreateDashboard(std::string_view title, int number);
    // A dashboard the script frees: its elements' references go with it.
    void FreeDashboard(TDashboard* dashboard);
    const std::vector<TDashboard*>& Dashboards() const { return dashboards_; }

private:
    script::Engine& engine_;
    std::vector<TDashboard*> dashboards_;  // owned, in creation order
    std::unordered_map<const TDashboardObj*, script::Value> handles_;
};

}  // namespace orvix::dashboards
