// The links tile (actions as a list, buttons or chips) and the gauge (one value against a maximum).
#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

// ---- Links ------------------------------------------------------------------------------------
TDashboardAction* TDashboardLinks::AddLink(std::string_view caption, std::string_view icon_name) {
    // The new action is returned for the caller to fill in, and it is read only when AppendJson
    // runs, so changes made after this call still reach the page. Links are written in the order
    // they were added.
    TDashboardAction* a = dashboard->Make<TDashboardAction>(std::string(caption), std::string(icon_name));
    links.push_back(a);
    return a;
}

void TDashboardLinks::SetStyle(int value) {
    if (value < 0 || value > 2)
        throw Exception("Linki „"_wa + title + "”: nieznany wygląd "_wa + IntToStr(value) +
                        " (użyj lsList, lsButtons, lsChips)."_wa);
    style = value;
}

// A links tile needs no source of its own, only at least one link.
void TDashboardLinks::Validate() {
    TDashboardTile::Validate();
    if (links.empty()) throw Exception(Label() + ": brak linków (AddLink)."_wa);
}

void TDashboardLinks::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "links");
    static const char* const kStyles[] = {"list", "buttons", "chips"};
    // Style 0 is the plain list and is expressed by leaving the key out, so "list" fills index 0
    // only to keep the other words at their values.
    if (style >= 1 && style <= 2) JsonAddStr(f, "style", kStyles[style]);
    JsonAddArray(f, "links", links, [](std::string& out, const TDashboardAction* a) { out += ActionJson(*a); });
    CloseJsonAt(f, start, '{', '}');
}

// ---- Gauge ------------------------------------------------------------------------------------
std::string TDashboardGauge::GaugeLabel() const { return "Licznik „"_wa + title + "”"_wa; }

void TDashboardGauge::SetFormat(int value) {
    // Runs before the assignment so that a format it rejects with an exception never replaces the
    // stored one.
    CheckFormat(GaugeLabel(), value);
    format = value;
}

void TDashboardGauge::SetShape(int value) {
    if (value < 0 || value > 2)
        throw Exception(GaugeLabel() + ": nieznany kształt "_wa + IntToStr(value) + " (użyj gsArc, gsRing, gsBar)."_wa);
    shape = value;
}

void TDashboardGauge::SetDecimals(int count, int minimum) {
    CheckDecimals(GaugeLabel(), count, minimum);
    decimals = count;
    decimals_min = minimum;
}

// Only the source is required; the maximum and the goal may stay unset, and AppendJson then leaves
// their keys out.
void TDashboardGauge::Validate() {
    TDashboardTile::Validate();
    if (source_key.empty()) throw Exception(GaugeLabel() + ": potrzebne źródło danych."_wa);
}

void TDashboardGauge::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "gauge");
    JsonAddStr(f, "value", value_column);
    if (!maximum.IsEmpty()) JsonAddRaw(f, "max", JsonVariant(maximum));
    if (!goal.IsEmpty()) JsonAddRaw(f, "goal", JsonVariant(goal));
    // Format 0 writes no key here, unlike in list fields, where 0 is written and a negative value
    // means unset.
    if (format != 0) JsonAddStr(f, "format", FormatWord(format));
    JsonAddStr(f, "sub", sub);
    static const char* const kShapes[] = {"arc", "ring", "bar"};
    // The shape is passed on even when it is 0, unlike the style of the links tile. A value
    // outside 0 to 2 falls back to "arc", so the array is not read past its end.
    JsonAddStr(f, "shape", kShapes[shape >= 0 && shape <= 2 ? shape : 0]);
    JsonAddDecimals(f, decimals, decimals_min);
    // The colour part comes back as ready text and is appended as it is, so it has to be added
    // before CloseJsonAt closes the object.
    f += WriteColorJson({});
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
