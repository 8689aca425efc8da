// Blobs read and written in segments, so that large contents never need one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace orvix::db {

class Database;
class Transaction;

// A blob id as Firebird stores it in a row (ISC_QUAD).
struct BlobId {
    int32_t high = 0;
    uint32_t low = 0;
    bool operator==(const BlobId&) const = default;
};

class BlobReader {
public:
    BlobReader(Database& database, Transaction& transaction, BlobId id);
    ~BlobReader();
    BlobReader(const BlobReader&) = delete;
    BlobReader& operator=(const BlobReader&) = delete;

    // Up to max bytes of the next piece; 0 at the end.
    size_t Read(char* buffer, size_t max);
    std::string ReadAll();
    void CopyTo(std::ostream& out);
    // Total length as the engine reports it.
    int64_t TotalLength();
    void Close();

private:
    unsigned int handle_ = 0;
    bool eof_ = false;
};

class BlobWriter {
public:
    // sub_type 0 binary, 1 text.
    BlobWriter(Database& database, Transaction& transaction, int sub_type = 0);
    ~BlobWriter();  // an unclosed blob is cancelled
    BlobWriter(const BlobWriter&) = delete;
    BlobWriter& operator=(const BlobWriter&) = delete;

    void Write(const char* data, size_t size);  // split into segments
    void Write(const std::string& data) { Write(data.data(), data.size()); }
    void CopyFrom(std::istream& in);
    // Closes the blob; the id can then be stored in a row within the same transaction.
    BlobId Close();

private:
    unsigned int handle_ = 0;
    BlobId id_;
};

}  // namespace orvix::db
