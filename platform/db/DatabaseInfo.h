// Information about an attached database, the counterpart of IBX's TIBDatabaseInfo: the
// attachment's per-table record counters (reads, inserts, updates, deletes, ...), its page I/O and
// memory counters, and the database's page size, size, ODS version, sweep interval, buffers and
// SQL dialect.
// Counters count since the attachment was made.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvix::db {

class Database;

// Per-relation counter: relation id (RDB$RELATION_ID) -> count. Relations without activity are absent.
using RelationCounts = std::map<int, int64_t>;

struct TableCounts {
    int relation_id = 0;
    std::string table;  // RDB$RELATION_NAME, trimmed
    int64_t sequential_reads = 0;
    int64_t indexed_reads = 0;
    int64_t inserts = 0;
    int64_t updates = 0;
    int64_t deletes = 0;
};

// The attachment's activity counters read in one round trip, so they belong to one moment.
struct ActivitySnapshot {
    int64_t marks = 0, reads = 0, writes = 0, fetches = 0, current_memory = 0;
    RelationCounts seq_reads, idx_reads, inserts, updates, deletes;
};

class DatabaseInfo {
public:
    explicit DatabaseInfo(Database& database) : database_(database) {}

    ActivitySnapshot Activity();

    RelationCounts ReadSeqCount();
    RelationCounts ReadIdxCount();
    RelationCounts InsertCount();
    RelationCounts UpdateCount();
    RelationCounts DeleteCount();

    int64_t Fetches();
    int64_t Marks();
    int64_t Reads();
    int64_t Writes();
    int64_t CurrentMemory();
    int64_t MaxMemory();

    int64_t PageSize();
    int64_t Allocation();  // pages allocated; the database size is PageSize() * Allocation()
    int OdsVersion();      // major
    int OdsMinorVersion();
    int64_t SweepInterval();
    int64_t NumBuffers();
    // The dialect the database was created with (IBX's DBSQLDialect): 1 for the CRM's.
    int DbSqlDialect();

    // The names of the tables by relation id (user tables only unless system is set), read in a
    // read-only transaction of its own.
    std::map<int, std::string> RelationNames(bool include_system = false);
    // The record counters of this attachment for the named (user) tables that had activity, in
    // relation id order.
    std::vector<TableCounts> Tables();

private:
    int64_t Number(unsigned char item);
    RelationCounts Counts(unsigned char item);
    Database& database_;
};

}  // namespace orvix::db
