// The POP3 message ids the auto-responder has already seen, per mailbox, with their flags.
// One cache per scheduler thread, shared by all its workers between their runs.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/Classes.h"

namespace orvix {

class TListaCache {
public:
    // Adds the message id with the flags, or ORs the flags into those it has. A mailbox the
    // cache holds no list for raises "TListaCache.Put - brak listy UIDL dla poczty o ID: " + id.
    void Put(int mailbox_id, std::string_view message_id, int32_t flags);
    // The mailbox's list: each item a message id with its flags as the item's object. Replaces
    // a list the mailbox had, so a reload after an empty list takes effect.
    void PutList(int mailbox_id, const TStringList& list);
    // The flags of the message id; 0 when the mailbox or the id is unknown.
    int32_t Get(int mailbox_id, std::string_view message_id) const;
    // The mailbox has a list with at least one message id.
    bool Loaded(int mailbox_id) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    // Message ids compare exactly: POP3 servers tell ids apart by case.
    std::map<int, std::unordered_map<std::string, int32_t>> lists_;
};

}  // namespace orvix
