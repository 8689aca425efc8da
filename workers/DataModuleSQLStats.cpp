#include "workers/DataModuleSQLStats.h"

#include <cstdio>
#include <utility>

#include "platform/db/Database.h"
#include "platform/db/DatabaseInfo.h"
#include "platform/db/Error.h"
#include "service/helpers/NumberWords.h"

namespace orvix {

namespace {

int64_t Count(const std::vector<std::pair<int, int64_t>>& pairs, int relation) {
    for (const auto& [id, count] : pairs)
        if (id == relation) return count;
    return 0;
}

}  // namespace

TStats::TStats(db::Database& database, std::shared_ptr<const TTableList> tables)
    : database_(database), tables_(std::move(tables)) {}

TStats::Counters TStats::Read(db::Database& database) {
    db::ActivitySnapshot now = db::DatabaseInfo(database).Activity();
    auto sum = [](const db::RelationCounts& counts) {
        int64_t total = 0;
        for (const auto& [id, count] : counts) total += count;
        return total;
    };
    Counters c;
    c.marks = now.marks;
    c.reads = now.reads;
    c.writes = now.writes;
    c.fetches = now.fetches;
    c.memory = now.current_memory;
    c.seq_reads = sum(now.seq_reads);
    c.idx_reads = sum(now.idx_reads);
    c.inserts.assign(now.inserts.begin(), now.inserts.end());
    c.updates.assign(now.updates.begin(), now.updates.end());
    c.deletes.assign(now.deletes.begin(), now.deletes.end());
    return c;
}

void TStats::Snapshot() { before_ = Read(database_); }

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
