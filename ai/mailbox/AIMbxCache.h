// What the AI mailbox already knows about one operator's messages on the POP3 servers: status
// bits and sizes per UIDL (kept in small state files), raw header blocks (one file per message)
// and, in memory only, the CRM contact owning a sender address. Shared by the POP3 task threads
// of one operation, so every map is guarded by one lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ai/mailbox/AIMbxTypes.h"

namespace orvix {

// The mailbox address trimmed and lower-cased.
std::string AIMbxMailboxKey(std::string_view mailbox);
// The lower-case address with the characters file names cannot hold replaced by "_".
std::string AIMbxSafeMailboxName(std::string_view mailbox);
// Every byte of the UIDL as two upper-case hexadecimal digits.
std::string AIMbxUidlKey(std::string_view uidl);

inline constexpr int kMbxStatusRead = 1;
inline constexpr int kMbxStatusDeleted = 8;

class TAIMbxCache {
public:
    // `directory` is a prefix used as given (it ends with a separator); empty keeps everything
    // in memory.
    TAIMbxCache(std::string directory, int operator_id, bool case_sensitive_addresses = false);

    bool GetStatus(std::string_view mailbox, std::string_view uidl, int& bits);
    void SetStatus(std::string_view mailbox, std::string_view uidl, int bits);
    int64_t GetSize(std::string_view mailbox, std::string_view uidl);
    void PutSize(std::string_view mailbox, std::string_view uidl, int64_t size);
    bool GetHeader(std::string_view mailbox, std::string_view uidl, std::string& header) const;
    void PutHeader(std::string_view mailbox, std::string_view uidl, std::string_view header) const;
    // Drops what the server no longer has, once per mailbox in the cache's life.
    void Prune(std::string_view mailbox, const std::vector<std::string>& server_uidls);
    bool GetSender(std::string_view address, TAIMbxSenderInfo& info);
    void PutSender(std::string_view address, const TAIMbxSenderInfo& info);
    // Writes the dirty state files; raises Exception when a file cannot be written.
    void Flush();

    std::string StatusFileName(std::string_view mailbox) const;
    std::string SizeFileName(std::string_view mailbox) const;
    std::string HeaderFileName(std::string_view mailbox, std::string_view uidl) const;

private:
    using KeyList = std::map<std::string, int64_t>;  // sorted by UIDL key
    KeyList& StatusList(const std::string& key, std::string_view mailbox);
    KeyList& SizeList(const std::string& key, std::string_view mailbox);
    std::string SenderKey(std::string_view address) const;

    const std::string directory_;
    const int operator_id_;
    const bool case_sensitive_addresses_;
    std::mutex lock_;
    std::map<std::string, KeyList> status_lists_;
    std::map<std::string, KeyList> size_lists_;
    std::map<std::string, TAIMbxSenderInfo> senders_;
    std::set<std::string> dirty_status_, dirty_size_, pruned_;
    std::map<std::string, std::string> file_names_;  // mailbox key -> safe name, for Flush
};

}  // namespace orvix
