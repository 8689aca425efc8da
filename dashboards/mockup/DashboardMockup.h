// Mock-ups: the offline page of a dashboard with its personal and business data replaced by
// stable fake values, so that a dashboard can be shown without real customers. The anonymiser
// classes a value by its column's name, invents a fake of that kind, and uses the same fake
// wherever the value appears in the page; a leak check refuses the page when a real value
// survived in a text the script wrote itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dashboards/model/DashboardDefU.h"

namespace orvix::dashboards {

class TDashMockup {
public:
    // keep: the comma list of columns whose values stay; salt: fresh random text per mock-up.
    TDashMockup(std::string_view keep, bool mask_numbers, std::string salt);

    void AddGeoColumn(std::string_view column);
    void AddKnownValue(std::string_view value);
    // Registers the script-written texts of a definition JSON (strings that are not real values).
    void ScanDefinition(std::string_view json);
    std::string MaskValue(std::string_view value, std::string_view column);
    std::string MaskNumber(std::string_view number, std::string_view column) const;
    bool TryGetMasked(std::string_view value, std::string& fake) const;
    // Every JSON string value that is a real value with a fake becomes that fake.
    std::string MaskText(std::string_view json) const;
    // Lines naming real values found in the texts; "" when clean.
    std::string LeakReport(std::string_view definition, std::string_view other) const;
    // Registers map coordinates as geo columns and masks the option lists of filters and form
    // fields, so the definition JSON can be rewritten consistently.
    void Prepare(TDashboard& dashboard);

    bool IsKept(std::string_view column) const;

private:
    enum Class {
        kEmail,
        kDigits,
        kFullName,
        kSurname,
        kFirstName,
        kTown,
        kStreet,
        kAddress,
        kCompany,
        kFreeText,
        kUnclassified
    };
    static Class ClassOf(std::string_view column);
    uint32_t Hash(std::string_view text) const;
    std::string Invent(Class cls, std::string_view value, uint32_t h) const;
    bool Taken(std::string_view candidate) const;  // an issued fake or a real value with one
    int ColumnSlot(const std::string& column);
    // Index into fakes_ of a real value (letter case ignored), -1 for none.
    int FindReal(std::string_view value) const;

    std::string salt_;
    std::string keep_;
    bool mask_numbers_;
    std::string geo_ = ",";
    // Sorted by the upper-cased value: binary search ignoring case.
    struct Real {
        std::string key, value;
        int fake;
    };
    std::vector<Real> reals_;
    struct Fake {
        std::string value;
        int column;
    };
    std::vector<Fake> fakes_;
    std::vector<std::string> issued_;  // upper-cased, sorted
    struct Column {
        std::string name;
        int counter = 0;
    };
    std::vector<Column> columns_;
    std::vector<std::string> known_;
    std::vector<std::string> definition_texts_;  // upper-cased, sorted, unique
};

// The message that refuses a mock-up with real values in script-written texts.
std::string MockupLeakMessage(std::string_view report);

// A source table with its cells masked; "" for blank input. Raises when the text is no table.
std::string MockupTableJson(TDashMockup& mockup, std::string_view json, std::string_view source);

// Fresh salt: random, the time and the instance (a host may install Hooks().mockup_salt).
std::string NewMockupSalt(const void* instance);

struct PageAssets;
// The mock-up page (UTF-8); one mock-up of a dashboard at a time.
std::string BuildMockupHtml(TDashboard& dashboard, std::string_view tabs, const PageAssets& assets);
// Builds the mock-up first, then writes it: the given name, or "Makieta <title> <time>.html".
std::string SaveMockupHtml(TDashboard& dashboard, std::string_view file_name, std::string_view tabs,
                           const PageAssets& assets);

}  // namespace orvix::dashboards
