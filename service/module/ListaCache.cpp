/*
 * Holds message flags per mailbox and message id behind one mutex; PutList has to give a mailbox
 * its list before Put may add to it, and after Clear it has to do so again.
 */
#include "service/module/ListaCache.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

void TListaCache::Put(int mailbox_id, std::string_view message_id, int32_t flags) {
    std::lock_guard lock(mutex_);
    auto list = lists_.find(mailbox_id);
    if (list == lists_.end())
        throw Exception("TListaCache.Put - brak listy UIDL dla poczty o ID: " + IntToStr(mailbox_id));
    list->second[std::string(message_id)] |= flags;
}

void TListaCache::PutList(int mailbox_id, const TStringList& list) {
    std::unordered_map<std::string, int32_t> ids;
    ids.reserve(list.Count());
    // An id listed twice gets the flags of both, so objects 1 and 4 give 5. The map is built
    // before the lock is taken, so other threads wait only while it is put in place.
    for (int i = 0; i < list.Count(); ++i) ids[list[i]] |= static_cast<int32_t>(list.Objects(i));
    std::lock_guard lock(mutex_);
    lists_[mailbox_id] = std::move(ids);
}

int32_t TListaCache::Get(int mailbox_id, std::string_view message_id) const {
    std::lock_guard lock(mutex_);
    auto list = lists_.find(mailbox_id);
    if (list == lists_.end()) return 0;
    auto id = list->second.find(std::string(message_id));
    return id == list->second.end() ? 0 : id->second;
}

bool TListaCache::Loaded(int mailbox_id) const {
    std::lock_guard lock(mutex_);
    auto list = lists_.find(mailbox_id);
    return list != lists_.end() && !list->second.empty();
}

void TListaCache::Clear() {
    std::lock_guard lock(mutex_);
    lists_.clear();
}

}  // namespace orvix
