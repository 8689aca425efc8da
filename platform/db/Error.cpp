/*
 * Builds an EDatabaseError from a Firebird status vector and words the advice for a database file
 * held open elsewhere. MakeError walks the vector twice, once for the GDS codes and once for the
 * message text, and Raise throws the result. HeldOpenAdvice works later, on the finished error, by
 * looking for a code among those collected.
 */
#include "platform/db/Error.h"

#include <filesystem>

#include "platform/db/FbApi.h"
#include "platform/rtl/Win1250.h"

namespace orvix::db {

// A literal in Error.h that differs from the client header's constant stops the build here,
// instead of making a test by code silently miss.
static_assert(gds::kNetworkError == isc_network_error);
static_assert(gds::kLostConnection == isc_lost_db_connection);
static_assert(gds::kShutdown == isc_shutdown);
static_assert(gds::kAttachmentShutdown == isc_att_shutdown);
static_assert(gds::kCancelled == isc_cancelled);
static_assert(gds::kLoginFailed == isc_login);
static_assert(gds::kIoError == isc_io_error);
static_assert(gds::kDeadlock == isc_deadlock);
static_assert(gds::kLockConflict == isc_lock_conflict);
static_assert(gds::kUniqueKeyViolation == isc_unique_key_violation);
static_assert(gds::kNoPrivileges == isc_no_priv);
static_assert(gds::kSyntaxError == isc_dsql_token_unk_err);
static_assert(gds::kAlreadyOpened == isc_already_opened);

std::string HeldOpenAdvice(const EDatabaseError& error, const std::string& database) {
    // The code may stand anywhere in the vector, not just first.
    if (!error.HasGdsCode(gds::kAlreadyOpened)) return {};
    std::error_code ec;
    // The error_code overload reports failure without throwing; the advice then shows the name as
    // given. With /srv as working directory, data/a.fdb becomes /srv/data/a.fdb.
    const std::filesystem::path absolute = std::filesystem::absolute(database, ec);
    return "cannot open " + database +
           ": another process holds the file open. Embedded Firebird lets one process at a time open a database "
           "file, and a service running on it keeps it open. Stop that service, or let every program reach the "
           "database through a Firebird server (the service's Worker.ini with DBHOST=127.0.0.1:, here " +
           "127.0.0.1:" + (ec ? database : absolute.string()) + ").";
}

namespace detail {

EDatabaseError MakeError(const ISC_STATUS* status) {
    std::vector<int> codes;
    // The vector is a run of a kind word followed by its argument, closed by isc_arg_end, which
    // must be present. For gds, 335544569, number, 7, end, the walk steps over two pairs and
    // collects 335544569.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        ISC_STATUS kind = *p++;
        switch (kind) {
            case isc_arg_gds:
                codes.push_back(static_cast<int>(*p++));
                break;
            case isc_arg_cstring:  // length, pointer
                // Skipping one word would leave the string pointer to be taken for the next kind,
                // and the walk would lose its place.
                p += 2;
                break;
            default:  // every other argument kind is one word
                ++p;
                break;
        }
    }
    std::string text;
    char line[1024];
    // fb_interpret advances the pointer it is given and returns 0 when no message is left, so it
    // gets a copy and status still points to the start for isc_sqlcode.
    const ISC_STATUS* walker = status;
    while (fb_interpret(line, sizeof line, &walker) > 0) {
        if (!text.empty()) text += "\r\n";
        // File names come in UTF-8 (the layer passes them so), texts of the database in its
        // Windows-1250: each line ends up in Windows-1250.
        text += Utf8OrAnsiToWin1250(line);
    }
    if (text.empty()) text = "Unknown Firebird error";
    int sql_code = static_cast<int>(isc_sqlcode(status));
    return EDatabaseError(std::move(text), sql_code, std::move(codes));
}

void Raise(const ISC_STATUS* status) { throw MakeError(status); }

}  // namespace detail
}  // namespace orvix::db
