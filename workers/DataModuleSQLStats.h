// The statistics of one run of the SQL script task: server counters of the task's connection
// before and after the script, the tables it changed and the report the task writes to ZWLOG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Win1250.h"

namespace orvix {

namespace db {
class Database;
}

// The scheduler's list of user tables, "id=NAME" per line.
using TTableList = std::vector<AnsiString>;

// The changes of one table.
struct TModyfikacje {
    int64_t inserts = 0;
    int64_t updates = 0;
    int64_t deletes = 0;
};

// The statistics of one run: server counters of the connection before and after the script.
class TStats {
public:
    TStats(db::Database& database, std::shared_ptr<const TTableList> tables);
    // Reads the counters into the before values.
    void Snapshot();
    // Adds what changed since the snapshot.
    void Accumulate();
    // "Zmiany w bazie:" with the user tables the script changed, then "Statystyki wykonania:".
    AnsiString Report() const;

    struct Counters {
        int64_t marks = 0, reads = 0, writes = 0, fetches = 0, seq_reads = 0, idx_reads = 0, memory = 0;
        // relation id -> count
        std::vector<std::pair<int, int64_t>> inserts, updates, deletes;
    };
    // The connection's counters now.
    static Counters Read(db::Database& database);

private:
    db::Database& database_;
    std::shared_ptr<const TTableList> tables_;
    Counters before_;
    Counters delta_;
    // Per table, in the order the counters first listed it.
    std::vector<std::pair<int, TModyfikacje>> changes_;
};

}  // namespace orvix
