// What the built-in tools that work on the CRM database share: a short transaction on the
// connection registered for the calling thread, and result texts from its columns. Only the
// tools' own sources include it.
#pragma once

#include <exception>
#include <string_view>

#include "ai/AIShared.h"
#include "ai/tools/AIToolsCommon.h"
#include "service/config/IBUtils.h"

namespace orvix {

// Runs work(transaction) in a transaction of its own (read committed, record versions, no wait)
// on the thread's connection: committed after it, rolled back when it raises. Any error, a thread
// without a connection included, fails the call with the prefix before the error's text.
template <typename Work>
bool InThreadTransaction(std::string_view prefix, bool read_only, AnsiString& error, Work&& work) {
    try {
        IBInTransaction(IBThreadDB_Get(), read_only, work);
        return true;
    } catch (const std::exception& e) {
        error = AnsiString(prefix) + e.what();
        return false;
    }
}

using ai::AddText;
using ai::FieldText;

}  // namespace orvix
