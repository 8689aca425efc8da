/*
 * Streams blob contents between a Firebird transaction and memory or standard streams, one segment
 * at a time. Both classes demand a connected database and an active transaction, then hold a raw
 * blob handle in which zero means closed. Reading runs forward once: ReadAll and CopyTo loop over
 * Read until it gives 0, so they return only what earlier reads left. Writing goes through Write,
 * and the id comes out only from a successful Close; a writer destroyed before that discards its
 * blob.
 */
#include "platform/db/Blob.h"

#include <istream>
#include <ostream>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/FbApi.h"
#include "platform/db/Transaction.h"

namespace orvix::db {

namespace {

// The largest segment the API takes in one call.
constexpr size_t kSegment = 32768;

ISC_QUAD ToQuad(BlobId id) {
    ISC_QUAD q;
    q.gds_quad_high = id.high;
    q.gds_quad_low = id.low;
    return q;
}

void RequireActive(Database& database, Transaction& transaction) {
    if (!database.Connected()) throw EDatabaseError("Database not connected");
    if (!transaction.Active()) throw EDatabaseError("Transaction is not active");
}

}  // namespace

BlobReader::BlobReader(Database& database, Transaction& transaction, BlobId id) {
    RequireActive(database, transaction);
    ISC_QUAD quad = ToQuad(id);
    detail::Status st;
    isc_open_blob2(st.get(), detail::RawHandles::Of(database), detail::RawHandles::Of(transaction), &handle_, &quad, 0,
                   nullptr);
    detail::Check(st);
}

// Errors are dropped here because a destructor must not throw; call Close to see them.
BlobReader::~BlobReader() {
    if (handle_) {
        detail::Status st;
        isc_close_blob(st.get(), &handle_);
    }
}

size_t BlobReader::Read(char* buffer, size_t max) {
    if (eof_ || handle_ == 0 || max == 0) return 0;
    // The API counts in an unsigned short, so the request is capped: 70000 asks for 65535 instead
    // of wrapping to 4464.
    unsigned short want = static_cast<unsigned short>(max > 65535 ? 65535 : max);
    unsigned short got = 0;
    detail::Status st;
    ISC_STATUS rc = isc_get_segment(st.get(), &handle_, &got, want, buffer);
    if (rc == isc_segstr_eof) {
        eof_ = true;
        return 0;
    }
    // isc_segment only says the segment goes on in the next call.
    if (rc != 0 && rc != isc_segment) detail::Check(st);
    return got;
}

std::string BlobReader::ReadAll() {
    std::string out;
    int64_t total = TotalLength();
    // The length only sizes the reservation; an unreported one (-1) just skips it.
    if (total > 0) out.reserve(static_cast<size_t>(total));
    std::vector<char> buf(kSegment);
    for (size_t n; (n = Read(buf.data(), buf.size())) > 0;) out.append(buf.data(), n);
    return out;
}

void BlobReader::CopyTo(std::ostream& out) {
    std::vector<char> buf(kSegment);
    for (size_t n; (n = Read(buf.data(), buf.size())) > 0;) out.write(buf.data(), static_cast<std::streamsize>(n));
}

int64_t BlobReader::TotalLength() {
    static const char items[] = {isc_info_blob_total_length};
    unsigned char result[32];
    detail::Status st;
    isc_blob_info(st.get(), &handle_, sizeof items, items, sizeof result, reinterpret_cast<char*>(result));
    detail::Check(st);
    if (result[0] != isc_info_blob_total_length) return -1;
    // The reply is a tag byte, a two-byte length and then the value: for a four-byte value, bytes
    // 1-2 hold 4 and bytes 3-6 the number.
    int len = static_cast<int>(detail::ReadInfoInt(result + 1, 2));
    return detail::ReadInfoInt(result + 3, len);
}

void BlobReader::Close() {
    if (!handle_) return;
    detail::Status st;
    isc_close_blob(st.get(), &handle_);
    // Zeroed before the check, so that a failed close isn't repeated by the destructor.
    handle_ = 0;
    detail::Check(st);
}

BlobWriter::BlobWriter(Database& database, Transaction& transaction, int sub_type) {
    RequireActive(database, transaction);
    detail::ParamBuffer bpb(isc_bpb_version1);
    // For sub_type 1 each tag is followed by length 1 and value 1.
    if (sub_type != 0) {  // same source and target type: no filter, just the stored sub-type
        for (unsigned char tag : {isc_bpb_source_type, isc_bpb_target_type}) {
            bpb.AddTag(tag);
            bpb.AddTag(1);
            bpb.AddTag(static_cast<unsigned char>(sub_type));
        }
    }
    ISC_QUAD quad{};
    detail::Status st;
    isc_create_blob2(st.get(), detail::RawHandles::Of(database), detail::RawHandles::Of(transaction), &handle_, &quad,
                     bpb.size(), bpb.data());
    detail::Check(st);
    id_.high = quad.gds_quad_high;
    id_.low = quad.gds_quad_low;
}

BlobWriter::~BlobWriter() {
    if (handle_) {
        detail::Status st;
        isc_cancel_blob(st.get(), &handle_);
    }
}

void BlobWriter::Write(const char* data, size_t size) {
    if (!handle_) throw EDatabaseError("Blob is closed");
    // 70000 bytes go out as 32768, 32768 and 4464; size 0 writes nothing. If a segment fails, the
    // earlier ones stay in the still open blob.
    while (size > 0) {
        unsigned short n = static_cast<unsigned short>(size > kSegment ? kSegment : size);
        detail::Status st;
        isc_put_segment(st.get(), &handle_, n, data);
        detail::Check(st);
        data += n;
        size -= n;
    }
}

void BlobWriter::CopyFrom(std::istream& in) {
    std::vector<char> buf(kSegment);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read usually comes up short and fails the stream, yet gcount still holds the
        // tail, which must be written before the loop ends.
        std::streamsize n = in.gcount();
        if (n > 0) Write(buf.data(), static_cast<size_t>(n));
    }
}

BlobId BlobWriter::Close() {
    if (!handle_) throw EDatabaseError("Blob is closed");
    detail::Status st;
    isc_close_blob(st.get(), &handle_);
    handle_ = 0;
    detail::Check(st);
    return id_;
}

}  // namespace orvix::db
