// Internal to platform/db: the Firebird C API, status checks and parameter-buffer builders.
// Public headers never include this, so callers do not see ibase.h.
#pragma once

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"

// Exported by the Firebird 3 client but missing from its ibase.h: the legacy handle of an
// attachment made through the object API.
extern "C" ISC_STATUS ISC_EXPORT fb_get_database_handle(ISC_STATUS*, isc_db_handle*, void*);

namespace orvix::db::detail {

static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>, "the layer stores handles as unsigned int");

struct Status {
    ISC_STATUS_ARRAY vector{};
    ISC_STATUS* get() { return vector; }
    bool Failed() const { return vector[0] == 1 && vector[1] != 0; }
};

// Builds the error from a status vector: fb_interpret's lines joined by CR LF, the SQLCODE and the GDS codes.
EDatabaseError MakeError(const ISC_STATUS* status);
[[noreturn]] void Raise(const ISC_STATUS* status);

// Reads the loader's library folders for the engine's ICU search (IcuLookup.cpp) before the engine
// runs; calling it also puts that file's dlopen into every program that reaches the engine.
void PrepareIcuLookup();
inline void Check(Status& status) {
    if (status.Failed()) Raise(status.vector);
}

// The object API, for what the C API cannot do safely: attachments (so that events can use the
// object interface) and events. A status of the object API and its conversion into our error.
class ObjectStatus {
public:
    ObjectStatus() : status_(Firebird::fb_get_master_interface()->getStatus()), wrapper_(status_) {}
    ~ObjectStatus() { status_->dispose(); }
    ObjectStatus(const ObjectStatus&) = delete;
    ObjectStatus& operator=(const ObjectStatus&) = delete;
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool Failed() const { return (status_->getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    EDatabaseError Error() const { return MakeError(status_->getErrors()); }
    void Check() const {
        if (Failed()) throw Error();
    }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// File names reach the client library in UTF-8 (isc_dpb_utf8_filename / isc_spb_utf8_filename).
// Firebird turns them into the system's character set with a converter it makes once per process
// from the C library's codeset of that moment; under the "C" locale (a service started without
// LANG) that is ASCII and a Polish letter fails. Each call that passes a file name runs inside this
// scope, which gives its thread a UTF-8 character-type locale and leaves the process's alone.
class Utf8FileNames {
public:
    Utf8FileNames();
    ~Utf8FileNames();
    Utf8FileNames(const Utf8FileNames&) = delete;
    Utf8FileNames& operator=(const Utf8FileNames&) = delete;

private:
    void* previous_ = nullptr;  // locale_t of the thread before
};

// Database and blob parameter buffers: a version byte, then clumplets.
class ParamBuffer {
public:
    explicit ParamBuffer(char version) { bytes_.push_back(version); }
    ParamBuffer() = default;
    void AddTag(unsigned char tag) { bytes_.push_back(static_cast<char>(tag)); }
    void AddString(unsigned char tag, std::string_view value) {  // one-byte length
        bytes_.push_back(static_cast<char>(tag));
        bytes_.push_back(static_cast<char>(value.size() > 255 ? 255 : value.size()));
        bytes_.append(value.substr(0, 255));
    }
    void AddInt(unsigned char tag, uint32_t value) {  // length byte 4, then little-endian
        bytes_.push_back(static_cast<char>(tag));
        bytes_.push_back(4);
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    const char* data() const { return bytes_.data(); }
    short size() const { return static_cast<short>(bytes_.size()); }
    unsigned short usize() const { return static_cast<unsigned short>(bytes_.size()); }

private:
    std::string bytes_;
};

// The raw handles of the layer's objects, for the layer's code that is not one of their friend
// classes; no public header gives them out.
struct RawHandles {
    static unsigned int* Of(Database& database) { return database.HandlePtr(); }
    static unsigned int* Of(Transaction& transaction) { return transaction.HandlePtr(); }
};

// Little-endian integers in info buffers.
inline int64_t ReadInfoInt(const unsigned char* p, int length) {
    return isc_portable_integer(p, static_cast<short>(length));
}

}  // namespace orvix::db::detail

#include "platform/rtl/DateTime.h"

namespace orvix::db::detail {

// ISC_DATE counts days from 1858-11-17; TDateTime from 1899-12-30, which is day 15018 there.
inline constexpr int kIscDateOf18991230 = 15018;

ISC_TIMESTAMP ToTimestamp(TDateTime value);
TDateTime FromTimestamp(ISC_DATE date, ISC_TIME time);

}  // namespace orvix::db::detail
