/*
 * Reads facts and counters of an attached Firebird database and turns the raw answers into
 * numbers, per-relation maps and rows. Single values and single counter maps go through Query, one
 * engine call per getter, while Activity asks for its whole set in one QueryItems call. QueryItems
 * does the parsing of the item buffer for both paths. Tables joins five separate counter calls
 * with the names that RelationNames reads by SQL. The class holds only a reference to the
 * database, which must outlive it and be connected when a method runs.
 */
#include "platform/db/DatabaseInfo.h"

#include <map>
#include <vector>

#include "platform/db/AsciiText.h"
#include "platform/db/Database.h"
#include "platform/db/FbApi.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace orvix::db {

namespace {

// The answers to several info items in one call; the buffer grows until they fit.
std::map<unsigned char, std::vector<unsigned char>> QueryItems(Database& database, const std::vector<char>& wanted) {
    if (!database.Connected()) throw EDatabaseError("Database not connected");
    std::vector<char> items = wanted;
    items.push_back(isc_info_end);
    // Sizes run 1024, 4096, 16384 and then 65536, which is capped to 32767 because the API takes
    // the length as a short. The capped pass either returns or throws, so the loop ends.
    for (size_t size = 1024;; size *= 4) {
        const size_t capped = size > 32767 ? 32767 : size;
        std::vector<unsigned char> buf(capped);
        detail::Status st;
        isc_database_info(st.get(), detail::RawHandles::Of(database), static_cast<short>(items.size()), items.data(),
                          static_cast<short>(capped), reinterpret_cast<char*>(buf.data()));
        detail::Check(st);
        // Declared inside the loop, so a truncated attempt leaves nothing behind and the next one
        // parses a full answer afresh.
        std::map<unsigned char, std::vector<unsigned char>> answers;
        bool truncated = false;
        // An entry is one item byte, a 2-byte length and that many data bytes. An item with a
        // 4-byte value takes 7 bytes, so the next entry starts at 7.
        for (size_t at = 0; at < buf.size() && buf[at] != isc_info_end;) {
            // The item byte and both length bytes must lie inside the buffer before the length is
            // read.
            if (buf[at] == isc_info_truncated || at + 3 > buf.size()) {
                truncated = true;
                break;
            }
            const size_t len = static_cast<size_t>(detail::ReadInfoInt(buf.data() + at + 1, 2));
            // A length that runs past the buffer counts as truncation too, so no data is copied
            // from beyond its end.
            if (at + 3 + len > buf.size()) {
                truncated = true;
                break;
            }
            answers[buf[at]] = std::vector<unsigned char>(buf.begin() + static_cast<long>(at + 3),
                                                          buf.begin() + static_cast<long>(at + 3 + len));
            at += 3 + len;
        }
        if (truncated) {
            if (capped < 32767) continue;
            throw EDatabaseError("Database information does not fit the answer buffer");
        }
        // Callers index the result without looking, so a missing item has to fail here; otherwise
        // it would read as an empty value. The cast matches the unsigned map keys where char is
        // signed.
        for (char item : wanted)
            if (!answers.count(static_cast<unsigned char>(item)))
                throw EDatabaseError("Database information item " + std::to_string(static_cast<unsigned char>(item)) +
                                     " not reported");
        return answers;
    }
}

std::vector<unsigned char> Query(Database& database, unsigned char item) {
    // The map cannot be empty here, since QueryItems throws when the requested item was not
    // answered.
    return QueryItems(database, {static_cast<char>(item)}).begin()->second;
}

// Each entry: the relation id in 2 bytes and its count in 4.
RelationCounts ParseCounts(const std::vector<unsigned char>& v) {
    RelationCounts counts;
    // The bound admits whole entries only: 14 bytes give entries at 0 and 6, and the last two
    // bytes are ignored. An empty answer gives an empty map.
    for (size_t p = 0; p + 6 <= v.size(); p += 6)
        counts[static_cast<int>(detail::ReadInfoInt(v.data() + p, 2))] = detail::ReadInfoInt(v.data() + p + 2, 4);
    return counts;
}

}  // namespace

int64_t DatabaseInfo::Number(unsigned char item) {
    std::vector<unsigned char> v = Query(database_, item);
    // The answer's own length sets the width of the integer, so the same code reads values of
    // different sizes.
    return detail::ReadInfoInt(v.data(), static_cast<int>(v.size()));
}

RelationCounts DatabaseInfo::Counts(unsigned char item) { return ParseCounts(Query(database_, item)); }

ActivitySnapshot DatabaseInfo::Activity() {
    auto a = QueryItems(database_, {isc_info_marks, isc_info_reads, isc_info_writes, isc_info_fetches,
                                    isc_info_current_memory, isc_info_read_seq_count, isc_info_read_idx_count,
                                    isc_info_insert_count, isc_info_update_count, isc_info_delete_count});
    // Takes the item as char, as the request list holds it, and casts it back to find the map key.
    // The lookup adds no empty entry, because QueryItems has checked all the requested items.
    auto number = [&](char item) {
        const auto& v = a[static_cast<unsigned char>(item)];
        return detail::ReadInfoInt(v.data(), static_cast<int>(v.size()));
    };
    ActivitySnapshot s;
    s.marks = number(isc_info_marks);
    s.reads = number(isc_info_reads);
    s.writes = number(isc_info_writes);
    s.fetches = number(isc_info_fetches);
    s.current_memory = number(isc_info_current_memory);
    s.seq_reads = ParseCounts(a[isc_info_read_seq_count]);
    s.idx_reads = ParseCounts(a[isc_info_read_idx_count]);
    s.inserts = ParseCounts(a[isc_info_insert_count]);
    s.updates = ParseCounts(a[isc_info_update_count]);
    s.deletes = ParseCounts(a[isc_info_delete_count]);
    return s;
}

// These getters make one engine call apiece, so values from successive calls can differ by
// whatever the attachment did in between.
RelationCounts DatabaseInfo::ReadSeqCount() { return Counts(isc_info_read_seq_count); }
RelationCounts DatabaseInfo::ReadIdxCount() { return Counts(isc_info_read_idx_count); }
RelationCounts DatabaseInfo::InsertCount() { return Counts(isc_info_insert_count); }
RelationCounts DatabaseInfo::UpdateCount() { return Counts(isc_info_update_count); }
RelationCounts DatabaseInfo::DeleteCount() { return Counts(isc_info_delete_count); }

int64_t DatabaseInfo::Fetches() { return Number(isc_info_fetches); }
int64_t DatabaseInfo::Marks() { return Number(isc_info_marks); }
int64_t DatabaseInfo::Reads() { return Number(isc_info_reads); }
int64_t DatabaseInfo::Writes() { return Number(isc_info_writes); }
int64_t DatabaseInfo::CurrentMemory() { return Number(isc_info_current_memory); }
int64_t DatabaseInfo::MaxMemory() { return Number(isc_info_max_memory); }
int64_t DatabaseInfo::PageSize() { return Number(isc_info_page_size); }
int64_t DatabaseInfo::Allocation() { return Number(isc_info_allocation); }
int DatabaseInfo::OdsVersion() { return static_cast<int>(Number(isc_info_ods_version)); }
int DatabaseInfo::OdsMinorVersion() { return static_cast<int>(Number(isc_info_ods_minor_version)); }
int64_t DatabaseInfo::SweepInterval() { return Number(isc_info_sweep_interval); }
int64_t DatabaseInfo::NumBuffers() { return Number(isc_info_num_buffers); }
int DatabaseInfo::DbSqlDialect() { return static_cast<int>(Number(isc_info_db_sql_dialect)); }

std::map<int, std::string> DatabaseInfo::RelationNames(bool include_system) {
    Transaction t(database_, Transaction::ReadCommitted(true));
    t.StartTransaction();
    // COALESCE makes a null system flag count as 0, so such relations are kept as user tables.
    Statement q(database_, t,
                std::string("SELECT RDB$RELATION_ID, RDB$RELATION_NAME FROM RDB$RELATIONS") +
                    (include_system ? "" : " WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0") + " ORDER BY 1");
    std::map<int, std::string> names;
    // Relation names are stored as blank-padded CHAR, so they are trimmed before use as plain
    // text.
    for (q.ExecQuery(); !q.Eof(); q.Next()) names[q.Fields(0).AsInteger()] = detail::TrimRight(q.Fields(1).AsString());
    // The cursor is closed before the commit ends the transaction it reads in.
    q.Close();
    t.Commit();
    return names;
}

std::vector<TableCounts> DatabaseInfo::Tables() {
    std::map<int, TableCounts> by_id;
    // Adds one kind of counter to the rows through a pointer to member. The first sight of an id
    // creates a row of zeros, so a relation with 5 inserts and no other activity ends up with
    // inserts 5 and the rest 0.
    auto merge = [&](const RelationCounts& counts, int64_t TableCounts::*field) {
        for (const auto& [id, n] : counts) {
            by_id[id].relation_id = id;
            by_id[id].*field = n;
        }
    };
    merge(ReadSeqCount(), &TableCounts::sequential_reads);
    merge(ReadIdxCount(), &TableCounts::indexed_reads);
    merge(InsertCount(), &TableCounts::inserts);
    merge(UpdateCount(), &TableCounts::updates);
    merge(DeleteCount(), &TableCounts::deletes);
    // Only user tables are named here, which makes this map the filter for the loop below.
    std::map<int, std::string> names = RelationNames(false);
    std::vector<TableCounts> tables;
    for (auto& [id, counts] : by_id) {
        auto it = names.find(id);
        // Drops counters whose id has no name in the map: system tables, including those the name
        // query itself reads, and relations that no longer exist.
        if (it == names.end()) continue;
        counts.table = it->second;
        tables.push_back(counts);
    }
    return tables;
}

}  // namespace orvix::db
