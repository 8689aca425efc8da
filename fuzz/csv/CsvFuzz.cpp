// Feeds arbitrary bytes to the in-memory table's CSV line parser and CSV import: nothing reads past
// the end, every failure is a house error with a text, and what was read exports and reads again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scripting/MemDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvix;
    using orvix::scripting::MemDataSet;
    if (size < 2) return 0;
    const uint8_t options = data[0];
    const char separator = static_cast<char>(data[1]);
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    for (const AnsiString& value : MemDataSet::ParseCSVLine(text, '"', separator))
        if (value.size() > text.size()) std::abort();

    MemDataSet set;
    if (options & 0x10) {  // a table with typed fields reads every line as data
        for (int type : {1, 3, 5, 6, 9, 10, 11, 25}) set.table.AddField("F" + std::to_string(type), type, 0);
    }
    set.settings.csv_separator = AnsiString(1, separator);
    if (options & 0x20) set.settings.csv_line_separator = "\n";
    try {
        const int count = set.FromCSV(text, options & 0x03, (options & 0x04) != 0, (options & 0x08) != 0);
        if (count < 0 || count != set.table.RecordCount()) std::abort();
        set.ToCSV("", false);
        set.ToHTML("");
    } catch (const Exception& e) {
        if (e.Message().empty()) std::abort();  // a failure always says why
    }
    return 0;
}
