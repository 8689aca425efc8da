// Errors of the Firebird access layer: Firebird's own message text with its SQLCODE and GDS codes,
// so that callers can log the text as the server wrote it and tell errors apart by code.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Exception.h"

namespace orvix::db {

class EDatabaseError : public orvix::Exception {
public:
    // An error of the layer itself (no status vector): both codes are 0.
    explicit EDatabaseError(std::string message) : Exception(std::move(message)) {}
    EDatabaseError(std::string message, int sql_code, std::vector<int> gds_codes)
        : Exception(std::move(message)), sql_code_(sql_code), gds_codes_(std::move(gds_codes)) {}

    const char* ClassName() const noexcept override { return "EDatabaseError"; }

    // The SQLCODE Firebird maps the status to (negative for errors), 0 for the layer's own errors.
    int SQLCode() const noexcept { return sql_code_; }
    // The first GDS code of the status vector (isc_... constants, e.g. 335544569), 0 when none.
    int IBErrorCode() const noexcept { return gds_codes_.empty() ? 0 : gds_codes_.front(); }
    // Every GDS code of the status vector, in order.
    const std::vector<int>& GdsCodes() const noexcept { return gds_codes_; }
    bool HasGdsCode(int code) const noexcept {
        for (int c : gds_codes_)
            if (c == code) return true;
        return false;
    }

private:
    int sql_code_ = 0;
    std::vector<int> gds_codes_;
};

// A few GDS codes callers test for (values of ibase.h, so callers need not include it).
namespace gds {
inline constexpr int kNetworkError = 335544721;        // isc_network_error
inline constexpr int kLostConnection = 335544741;      // isc_lost_db_connection
inline constexpr int kShutdown = 335544528;            // isc_shutdown
inline constexpr int kAttachmentShutdown = 335544856;  // isc_att_shutdown
inline constexpr int kCancelled = 335544794;           // isc_cancelled
inline constexpr int kLoginFailed = 335544472;         // isc_login
inline constexpr int kIoError = 335544344;             // isc_io_error
inline constexpr int kDeadlock = 335544336;            // isc_deadlock
inline constexpr int kLockConflict = 335544345;        // isc_lock_conflict
inline constexpr int kUpdateConflict = 335544451;      // isc_update_conflict
inline constexpr int kUniqueKeyViolation = 335544665;  // isc_unique_key_violation
inline constexpr int kNoPrivileges = 335544352;        // isc_no_priv
inline constexpr int kSyntaxError = 335544634;         // isc_dsql_token_unk_err
// "Database already opened with engine instance, incompatible with current": another process's
// embedded engine holds the file.
inline constexpr int kAlreadyOpened = 335545107;  // isc_already_opened
}  // namespace gds

// What a program run by hand says when `error` is that of a database file another process holds
// open (gds::kAlreadyOpened), in UTF-8: what is wrong and what to do. Empty for any other error.
// `database` is the name as the command line gave it (UTF-8).
std::string HeldOpenAdvice(const EDatabaseError& error, const std::string& database);

}  // namespace orvix::db
