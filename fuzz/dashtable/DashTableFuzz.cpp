// Feeds arbitrary bytes to the JSON table reader and to the template and markdown scanners of the
// dashboard outputs: nothing raises, nothing reads past the end, and every cell the reader gives is
// a piece of its input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dashboards/format/DashFormat.h"
#include "dashboards/format/DashTable.h"
#include "service/helpers/TextBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    using namespace orvix::dashboards;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TDashTable table;
    const bool ok = table.LoadFromJson(text);
    if (ok != (table.ColumnCount() > 0)) std::abort();
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = -1; c <= table.ColumnCount(); ++c)
            if (table.Cell(r, c).size() > size) std::abort();
    // The same bytes as templates over the table they made, and as e-mail markdown.
    TAITextBuilder builder(64);
    ExpandCellTemplate(builder, text, &table, true, 0);
    ExpandCellTemplate(builder, text, &table, false, table.RowCount() - 1);
    ExpandHtmlTemplate(builder, text, &table, true);
    ExpandHtmlTemplate(builder, text, nullptr, false);
    MarkdownToMailHtml(builder, text);
    ParseMailRules({std::string(text)}, &table);
    SqlParams params{{"ids", std::string(text.substr(0, 64))}};
    ExpandListParams(text, params, "IDS");
    JsonFieldText(text, "op");
    return 0;
}
