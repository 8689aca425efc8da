#include "workers/DataModuleSQLStats.h"

#include <ibase.h>

#include <cstdio>
#include <utility>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "service/NumberWords.h"

namespace orvix {

namespace {

void AddPairs(std::vector<std::pair<int, int64_t>>& out, const char* data, int length) {
    for (int at = 0; at + 6 <= length; at += 6) {
        const int relation = static_cast<int>(isc_vax_integer(data + at, 2));
        const int64_t count = isc_vax_integer(data + at + 2, 4);
        out.emplace_back(relation, count);
    }
}

int64_t Count(const std::vector<std::pair<int, int64_t>>& pairs, int relation) {
    for (const auto& [id, count] : pairs)
        if (id == relation) return count;
    return 0;
}

int64_t Sum(const std::vector<std::pair<int, int64_t>>& pairs) {
    int64_t total = 0;
    for (const auto& pair : pairs) total += pair.second;
    return total;
}

}  // namespace

TStats::TStats(db::Database& database, std::shared_ptr<const TTableList> tables)
    : database_(database), tables_(std::move(tables)) {}

TStats::Counters TStats::Read(db::Database& database) {
    static const char kItems[] = {isc_info_marks,          isc_info_reads,         isc_info_writes,
                                  isc_info_fetches,        isc_info_read_seq_count, isc_info_read_idx_count,
                                  isc_info_current_memory, isc_info_insert_count,  isc_info_update_count,
                                  isc_info_delete_count,   isc_info_end};
    std::vector<char> buffer(16 * 1024);
    ISC_STATUS_ARRAY status{};
    for (;;) {
        if (isc_database_info(status, database.HandlePtr(), sizeof kItems, kItems, static_cast<short>(buffer.size()),
                              buffer.data()) != 0)
            throw db::EDatabaseError("isc_database_info failed");
        // A truncated answer is asked again with more room.
        bool truncated = false;
        for (std::size_t at = 0; at < buffer.size() && buffer[at] != isc_info_end;) {
            if (buffer[at] == isc_info_truncated) {
                truncated = true;
                break;
            }
            if (at + 3 > buffer.size()) break;
            const int length = static_cast<int>(isc_vax_integer(buffer.data() + at + 1, 2));
            at += 3 + static_cast<std::size_t>(length);
        }
        if (!truncated || buffer.size() >= 32000) break;
        buffer.resize(32000);
    }
    Counters c;
    for (std::size_t at = 0; at + 3 <= buffer.size() && buffer[at] != isc_info_end && buffer[at] != isc_info_truncated;) {
        const char item = buffer[at];
        const int length = static_cast<int>(isc_vax_integer(buffer.data() + at + 1, 2));
        const char* data = buffer.data() + at + 3;
        if (at + 3 + static_cast<std::size_t>(length) > buffer.size()) break;
        auto number = [&] { return static_cast<int64_t>(isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(data), static_cast<short>(length))); };
        switch (item) {
            case isc_info_marks: c.marks = number(); break;
            case isc_info_reads: c.reads = number(); break;
            case isc_info_writes: c.writes = number(); break;
            case isc_info_fetches: c.fetches = number(); break;
            case isc_info_current_memory: c.memory = number(); break;
            case isc_info_read_seq_count: {
                std::vector<std::pair<int, int64_t>> pairs;
                AddPairs(pairs, data, length);
                c.seq_reads = Sum(pairs);
                break;
            }
            case isc_info_read_idx_count: {
                std::vector<std::pair<int, int64_t>> pairs;
                AddPairs(pairs, data, length);
                c.idx_reads = Sum(pairs);
                break;
            }
            case isc_info_insert_count: AddPairs(c.inserts, data, length); break;
            case isc_info_update_count: AddPairs(c.updates, data, length); break;
            case isc_info_delete_count: AddPairs(c.deletes, data, length); break;
            default: break;
        }
        at += 3 + static_cast<std::size_t>(length);
    }
    return c;
}

void TStats::Snapshot() {
    before_ = Read(database_);
}

void TStats::Accumulate() {
    const Counters now = Read(database_);
    delta_.marks += now.marks - before_.marks;
    delta_.reads += now.reads - before_.reads;
    delta_.writes += now.writes - before_.writes;
    delta_.fetches += now.fetches - before_.fetches;
    delta_.seq_reads += now.seq_reads - before_.seq_reads;
    delta_.idx_reads += now.idx_reads - before_.idx_reads;
    delta_.memory += now.memory - before_.memory;
    // The per-table counts of the connection include every earlier change made on it (the
    // service's own log rows among them): only the difference is the script's.
    auto entry = [this](int relation) -> TModyfikacje& {
        for (auto& [id, m] : changes_)
            if (id == relation) return m;
        changes_.emplace_back(relation, TModyfikacje{});
        return changes_.back().second;
    };
    for (const auto& [id, count] : now.inserts)
        if (count != Count(before_.inserts, id)) entry(id).inserts += count - Count(before_.inserts, id);
    for (const auto& [id, count] : now.updates)
        if (count != Count(before_.updates, id)) entry(id).updates += count - Count(before_.updates, id);
    for (const auto& [id, count] : now.deletes)
        if (count != Count(before_.deletes, id)) entry(id).deletes += count - Count(before_.deletes, id);
}

AnsiString TStats::Report() const {
    auto table_name = [this](int relation) -> const AnsiString* {
        if (!tables_) return nullptr;
        const std::string key = std::to_string(relation) + "=";
        for (const auto& line : *tables_)
            if (line.rfind(key, 0) == 0) return &line;
        return nullptr;
    };
    int64_t inserts = 0, updates = 0, deletes = 0;
    AnsiString tables_block;
    for (const auto& [id, m] : changes_) {
        const AnsiString* line = table_name(id);
        if (line == nullptr) continue;  // system tables
        inserts += m.inserts;
        updates += m.updates;
        deletes += m.deletes;
        tables_block += " - " + line->substr(line->find('=') + 1) + ": " +
                        PluralForm(m.inserts, "wpis", "wpisy", "wpisów"_w, true) + ", " +
                        PluralForm(m.updates, "aktualizacja", "aktualizacje", "aktualizacji", true) + ", " +
                        PluralForm(m.deletes, "usunięcie"_w, "usunięcia"_w, "usunięć"_w, true) + "\r\n";
    }
    AnsiString text;
    if (inserts + updates + deletes > 0) text = "Zmiany w bazie:\r\n" + tables_block;
    auto line = [](const char* format, auto... values) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(values)...);
        return AnsiString(buffer);
    };
    text += "\r\nStatystyki wykonania:";
    text += "\r\n" + line(" - %lld fetches, %lld marks, %lld reads, %lld writes", delta_.fetches, delta_.marks,
                          delta_.reads, delta_.writes);
    text += "\r\n" + line(" - %lld inserts, %lld updates, %lld deletes", inserts, updates, deletes);
    text += "\r\n" + line(" - %lld index read, %lld sequential read", delta_.idx_reads, delta_.seq_reads);
    text += "\r\n" + line(" - delta memory %lld bytes", delta_.memory);
    return text;
}

}  // namespace orvix
