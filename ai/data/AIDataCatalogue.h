// The view catalogue: fills a registry with the views of the view units once, adds the key
// aliases that keep older column keys working, and holds the definition and naming rules the view
// checker reports.
#pragma once

#include <mutex>
#include <span>

#include "ai/data/AIDataView.h"
#include "platform/rtl/Classes.h"

namespace orvix {

// A view unit's registration procedure.
using TAIDataViewUnit = void (*)(TAIDataViewRegistry&);

// The once-flag and the lock of one registry's catalogue. The flag is set before the work starts,
// so a registration that raised is not tried again (std::call_once would retry).
struct TAIDataCatalogueState {
    std::mutex lock;
    bool registered = false;
};

// Registers the units' views in order, then the key aliases; once per state.
void EnsureViewsRegistered(TAIDataViewRegistry& registry, std::span<const TAIDataViewUnit> units,
                           TAIDataCatalogueState& state);
// The process's catalogue: AIDataViews() with the units built into the program.
void EnsureViewsRegistered();
std::span<const TAIDataViewUnit> AIDataViewUnits();

// Applies the key-alias table to the registered views (a pair is skipped when its view is not
// registered, its old key is still a column or its new key is gone).
void RegisterViewKeyAliases(TAIDataViewRegistry& registry);
// The key-alias table: one text per view, "code:OLD=NEW,...".
std::span<const std::string_view> AIDataKeyAliasTexts();

void CheckViewDefinition(const TAIDataView& view, TStringList& errors, TStringList& warnings, TStringList& notes);
// Compares the view with every view of its registry.
void CheckViewNaming(const TAIDataView& view, TStringList& warnings);

}  // namespace orvix
