// The text tile (a template filled from its optional source) and the stacked-bar tile.
#include <utility>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

void TDashboardText::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "text");
    JsonAddStr(f, "text", text_template);
    CloseJsonAt(f, start, '{', '}');
}

std::string TDashboardStacked::StackedLabel() const { return "Pasek „"_wa + title + "”"_wa; }

void TDashboardStacked::SetFormat(int value) {
    CheckFormat(StackedLabel(), value);
    format = value;
}

void TDashboardStacked::SetDecimals(int count, int minimum) {
    CheckDecimals(StackedLabel(), count, minimum);
    decimals = count;
    decimals_min = minimum;
}

void TDashboardStacked::Validate() {
    TDashboardTile::Validate();
    if (source_key.empty() || label_column.empty() || value_column.empty())
        throw Exception(StackedLabel() +
                        ": potrzebne źródło oraz kolumny etykiety i wartości (SetLabel, SetValue)."_wa);
}

void TDashboardStacked::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "stacked");
    JsonAddStr(f, "label", label_column);
    JsonAddStr(f, "value", value_column);
    JsonAddStr(f, "sub", sub_column);
    JsonAddStr(f, "note", note);
    if (format != 0) JsonAddStr(f, "format", FormatWord(format));
    if (!range_first.IsEmpty())
        JsonAddRaw(f, "colorRange", "[" + JsonVariant(range_first) + "," + JsonVariant(range_last) + "]");
    JsonAddDecimals(f, decimals, decimals_min);
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
