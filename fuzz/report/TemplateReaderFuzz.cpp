// Templates come from the database: reading any bytes must end in a template, perhaps with
// errors, and the memo texts it holds must split and translate without fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/report/Report.h"
#include "platform/report/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    orvix::report::Template t = orvix::report::ReadTemplate(xml);
    std::vector<std::string> data_sets;
    for (const auto& d : t.data_sets) data_sets.push_back(d.name);
    std::vector<std::string> variables, bands;
    for (const auto& v : t.variables) variables.push_back(v.name);
    for (const auto& p : t.pages)
        for (const auto& b : p.bands) bands.push_back(b.name);
    for (const auto& p : t.pages)
        for (const auto& b : p.bands)
            for (const auto& v : b.views)
                for (const auto& part : orvix::report::SplitMemoText(v.text))
                    if (part.is_expression) {
                        orvix::report::TranslateExpression(part.text, data_sets, variables);
                        orvix::report::FindAggregates(part.text, bands);
                    }
    orvix::report::TranslateExpression(t.script, data_sets, variables, true);
    return 0;
}
