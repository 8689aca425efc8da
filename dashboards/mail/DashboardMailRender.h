// The state of one e-mail render and the markup helpers its page and data tiles share. Nothing here
// outlives the render: the table cache, the transaction, the image counter and the pending KPI row.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dashboards/format/DashTable.h"
#include "dashboards/model/DashboardDefU.h"
#include "dashboards/page/DashboardOffline.h"
#include "service/helpers/TextBuilder.h"

namespace orvix::dashboards::mail {

inline constexpr const char* kFont = "font-family:'Segoe UI',Arial,Helvetica,sans-serif;";
inline constexpr const char* kTable =
    "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"";

// "#rrggbb" of palette colour n (1..6).
std::string PaletteColor(int n);
// The colour of a word (ColorToHex), or "" unless it is "#" and hex digits: a colour read from the
// data cannot break out of the style attribute it goes into.
std::string DataColor(std::string_view word, bool strong);

// One series of a chart as the e-mail reads it from the data.
struct MailSeries {
    std::string name, caption;
    int column = -1;
    std::vector<double> values;
    std::vector<bool> nulls;
};

// Removes a picture file the page does not keep.
void RemoveMailFile(const std::string& file);

class MailRender {
public:
    MailRender(TDashboard& dashboard, int image_mode, std::string prefix, std::string folder);
    ~MailRender();
    MailRender(const MailRender&) = delete;
    MailRender& operator=(const MailRender&) = delete;

    // The whole page in Windows-1250.
    std::string Build(std::string_view tabs);
    std::string images;  // the image list

    // ---- Markup helpers.
    void MailEscape(std::string_view text);
    void MailRowOpen();
    void MailRowClose();
    void MailSpacer(int height);
    void MailTextRow(std::string_view style, std::string_view text);
    void MailCardOpen(std::string_view color);
    void MailCardClose();
    void MailTileTitle(const TDashboardTile& tile);
    void MailNote(std::string_view text);
    void MailError(std::string_view text);
    void MailProgressBar(std::string_view color, int height, double percent);
    std::string ExpandFilterPlaceholders(std::string_view text) const;
    std::string MailImageFile(std::string_view extension);
    void WriteMailImage(const std::string& file, std::string_view mime, int width, std::string_view alt, int height);
    void WriteMailImageSource(std::string_view source, std::string_view alt);
    void TileFilterLine(const TDashboardTile& tile);

    // The data of a tile: cached per source and parameter set; none for a tile without a source.
    const TDashTable* MailTileTable(const TDashboardTile& tile);

    // ---- Tiles.
    void RenderMailTile(TDashboardTile& tile);
    void WriteMailKpiRow();
    void WriteMailKpi(TDashboardKpi& tile);
    void WriteMailChart(const TDashboardChart& tile, const TDashTable& table);
    void WriteMailTable(const TDashboardTable& tile, const TDashTable& table);
    void WriteMailList(const TDashboardList& tile, const TDashTable& table);
    void WriteMailGauge(const TDashboardGauge& tile, const TDashTable& table);
    void WriteMailStacked(const TDashboardStacked& tile, const TDashTable& table);
    std::string KpiCompareCaption(const TDashboardTile& tile) const;
    // The chart as a picture through the chart hook; false when there is no hook or no picture.
    bool WriteChartPicture(const TDashboardChart& tile, const std::vector<std::string>& labels,
                           const std::vector<MailSeries>& series, const std::vector<int>& category_colors);

    TAITextBuilder b;
    TDashboard& d;
    TDateTime as_of = 0;
    std::vector<TDashboardFilter*> filters;  // in effect: the dashboard's, the tab's, the section's
    std::vector<TDashboardKpi*> kpi_row;

private:
    std::string FilterValueText(const TDashboardFilter& filter) const;
    std::string FilterLineText(const TDashboardFilter& filter) const;
    std::string FilterItems(const TDashboardBar& bar, bool tile) const;
    void BarFilterLine(const TDashboardBar& bar);
    void WriteNotices();
    void WriteMailText(TDashboardText* text, std::string_view padding);
    void WriteSectionItems(const TDashboardContainer& container);
    bool TakesPart(const TDashboardBar& bar) const;
    void WriteLinks(const TDashboardLinks& tile);
    void WriteFile(TDashboardFile& tile);
    void RunSource(TDashTable& table, const TDashboardTile& tile, const SqlParams& params);

    int image_mode_;
    int image_counter_ = 0;
    std::string prefix_, folder_;
    std::map<std::string, std::unique_ptr<TDashTable>> cache_;
    BuildTransaction transaction_;
};

}  // namespace orvix::dashboards::mail
