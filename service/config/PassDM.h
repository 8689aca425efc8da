// The administrator's password of the CRM database, read once per process from PARAMETRY
// through the reader login of low privilege. Used by the scheduler thread only.
#pragma once

#include <mutex>
#include <string>

#include "platform/rtl/Win1250.h"
#include "service/config/Config.h"

namespace orvix {

class TPassDM {
public:
    // True when the password is known (read now or earlier in this process). The database
    // name is host + path, with a ':' put between when the host has none.
    bool ReadSysdbaPassword(const AnsiString& host, const AnsiString& path, const TSecrets& secrets,
                            const TConfig& config);
    const AnsiString& Password() const { return password_; }
    const AnsiString& LastError() const { return last_error_; }

    // Forgets the password (tests run several databases in one process).
    void Reset();

private:
    std::mutex mutex_;
    AnsiString password_;
    bool known_ = false;
    AnsiString last_error_;
};

// The single reader of the process.
TPassDM& PassDM();

}  // namespace orvix
