// The operations of the mailbox core that the mailbox tools call, and the database lookups they
// share. UIDLs and addresses always reach the database as bound parameters.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "ai/mailbox/AICommonMail.h"
#include "ai/mailbox/AIMailbox.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/TextConversions.h"

namespace orvix {

namespace {

// Used both as the size of one IN list and as the size of a state batch in ListTask, so 250 UIDLs
// go to the database as queries of 100, 100 and 50 values.
constexpr std::size_t kSlice = 100;
// How many headers a text search looks through in one mailbox before it gives up. Giving up marks
// the result Incomplete, so the caller can tell "not found" from "not searched to the end".
constexpr int kSearchScanLimit = 1000;

// "IN (:P0, :P1, ...)" for the slice, its names and values appended.
std::string InList(const std::string& prefix, const std::vector<std::string>& items, std::size_t from,
                   std::size_t count, std::vector<std::string>& names, std::vector<Variant>& values) {
    // The text starts at the bracket; the word IN comes from the caller. With prefix "U", from 100
    // and count 2 it gives "(:U0, :U1)" bound to items[100] and items[101]. Numbering restarts at
    // 0 in each call, so two lists in one query need different prefixes. A count of 0 would give
    // "()", which the callers avoid by not looping over empty input.
    std::string sql = "(";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        sql += (i ? ", :" : ":") + name;
        names.push_back(name);
        values.emplace_back(items[from + i]);
    }
    return sql + ")";
}

// UTF-8 cut to at most `limit` bytes without splitting a character.
std::string CutUtf8(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // The text is longer than the limit here, so text[end] is a real byte. Bytes of the form
    // 10xxxxxx continue a character, so the cut moves back to its first byte. With a limit of 250
    // and a two-byte character at bytes 249 and 250, end drops to 249 and the whole character is
    // left out.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Adds nothing to the base: the STAT figures are written into the context's own copy of Account
// and copied back by ListAccounts after the tasks have run.
struct TAIMbxStatsCtx : TAIMbxTaskCtx {};

// Input and output of listing one mailbox. Each mailbox has its own context, so a task writes to
// its own Result and ListMessages merges them once RunTasks has returned.
struct TAIMbxListCtx : TAIMbxTaskCtx {
    // 0 lists unread messages, 1 lists read ones, and other values let both through.
    int Mode = 0;
    int Limit = 0;
    TDateTime Since = 0;
    // Already folded by FoldPolishLower; ListTask compares it with text folded the same way. Empty
    // means no text filter.
    WideString Search;
    TAIMbxMessageList Result;
};

// What has to outlive the message on the server: the data for its history row, and the path of its
// copy, which stays empty when no copy was asked for.
struct TAIMbxDeletedItem {
    std::string MessageId;
    std::string Subject;
    std::string BackupPath;
};

// Deleted pairs a UIDL with its item and counts as true once the session has ended with QUIT.
// Reasons holds "uidl=text" lines for messages the task passed over; DeleteMessages finds them
// again by that prefix.
struct TAIMbxDeleteCtx : TAIMbxTaskCtx {
    bool Backup = false;
    std::vector<std::string> Uidls;
    std::vector<std::pair<std::string, TAIMbxDeletedItem>> Deleted;
    std::vector<std::string> Reasons;
};

// Runs one operation inside the frame; the failure passing through is logged by EndOperation.
template <typename F>
void Framed(TAIMailbox& core, const std::string& name, F&& body) {
    // Stands outside the try, so a failure to begin is not followed by an EndOperation for an
    // operation that did not start.
    core.BeginOperation(name);
    try {
        body();
    } catch (const std::exception& e) {
        // EndOperation gets the exception for the log, then the bare throw passes on the same
        // object, so callers still see its original type, such as EAIMailbox with its code.
        core.EndOperation(&e);
        throw;
    }
    core.EndOperation(nullptr);
}

}  // namespace

// ---- Lookups ----

void TAIMailbox::LookupStates(const TAIMbxAccount& account, const std::vector<std::string>& uidls,
                              std::map<std::string, int>& correspondence, const std::string& job_name) {
    // Results go two ways: the status bits into the shared cache, where ListTask reads them back,
    // and correspondence ids into the caller's map. A UIDL with no row changes neither, so
    // ListTask then treats it as unread unless the cache says otherwise.
    RunDbJob(job_name, [&](TAIMbxDbAccess& db) {
        for (std::size_t from = 0; from < uidls.size(); from += kSlice) {
            std::vector<std::string> names;
            std::vector<Variant> values;
            std::string sql = "SELECT UIDL, STATUS, IDKORESPONDENCJI FROM POCZTAHEAD WHERE UIDL IN " +
                              InList("U", uidls, from, std::min(kSlice, uidls.size() - from), names, values);
            // Without this condition, a history row of the same UIDL from another mailbox also
            // counts. The name and its value are added together because the two lists run in
            // parallel.
            if (settings_.HistoryByMailbox) {
                sql += " AND EMAIL = :EMAIL";
                names.push_back("EMAIL");
                values.emplace_back(account.Email);
            }
            TAIMbxRows rows;
            db.Query(sql, names, values, rows);
            for (int r = 0; r < rows.Count(); ++r) {
                const std::string uidl = rows.Str(r, "UIDL");
                cache_.SetStatus(account.Email, uidl, rows.Int(r, "STATUS", 0));
                const int id = rows.Int(r, "IDKORESPONDENCJI", -1);
                // UpdateMessage and DeleteMessages store -1 in this column, so only positive
                // values are taken as real ids.
                if (id > 0) correspondence[uidl] = id;
            }
        }
    });
}

// Writes straight into the messages behind the pointers, so the container that owns them must not
// grow or move its elements during the call. A message with no row keeps the assignment fields it
// came with.
void TAIMailbox::LookupAssignments(const std::string& mailbox, std::vector<TAIMbxMessage*>& messages,
                                   const std::string& job_name) {
    if (messages.empty()) return;
    RunDbJob(job_name, [&](TAIMbxDbAccess& db) {
        for (std::size_t from = 0; from < messages.size(); from += kSlice) {
            const std::size_t count = std::min(kSlice, messages.size() - from);
            std::vector<std::string> uidls;
            for (std::size_t i = 0; i < count; ++i) uidls.push_back(messages[from + i]->Uidl);
            // EMAIL is put in first and InList appends the UIDLs after it, to both lists alike,
            // which keeps each name beside its value.
            std::vector<std::string> names{"EMAIL"};
            std::vector<Variant> values{Variant(mailbox)};
            Log("baza: przypisania - zapytanie");
            // The order by ID matters when a message has several rows: each later row overwrites
            // the earlier one in the loop below, so the highest ID wins. UpdateMessage picks the
            // same row by sorting downwards and taking the first.
            const std::string sql =
                "SELECT PP.UIDL, PP.IDPRZYPISANEGO, PP.IDKOLORU, PP.INFO, "
                "  O1.IMIE || ' ' || O1.NAZWISKO PRZYPISANY FROM POCZTAPRZYP PP "
                "LEFT JOIN OPERATOR O1 ON O1.ID = PP.IDPRZYPISANEGO WHERE PP.EMAIL = :EMAIL AND PP.UIDL IN " +
                InList("U", uidls, 0, count, names, values) + " ORDER BY PP.ID";
            TAIMbxRows rows;
            db.Query(sql, names, values, rows);
            Log("baza: przypisania - wierszy " + std::to_string(rows.Count()));
            for (int r = 0; r < rows.Count(); ++r) {
                const std::string uidl = rows.Str(r, "UIDL");
                // The scan does not stop at the first hit, so if the same UIDL was requested
                // twice, both entries are filled. It covers one slice, at most 100 messages for
                // each row.
                for (std::size_t i = 0; i < count; ++i) {
                    TAIMbxMessage& m = *messages[from + i];
                    if (m.Uidl != uidl) continue;
                    m.AssignedId = rows.Int(r, "IDPRZYPISANEGO", -1);
                    // An id below 1 means nobody is assigned, and the name is then left blank.
                    // Names and notes come from the database in Windows-1250 and are held as
                    // UTF-8, so code that builds Windows-1250 error texts from them has to convert
                    // them back.
                    m.AssignedName = m.AssignedId >= 1 ? Win1250ToUtf8(Trim(rows.Str(r, "PRZYPISANY"))) : "";
                    m.ColorId = rows.Int(r, "IDKOLORU", -1);
                    m.Info = Win1250ToUtf8(rows.Str(r, "INFO"));
                }
            }
        }
    });
}

// Matches senders to contacts in steps: take what the cache knows, query the remaining addresses,
// then hand the rows out. SenderMatch ends as 1 for a single contact and 2 for several, with the
// choices in Candidates. It stays 0 when nothing was found or the message has no sender address.
void TAIMailbox::LookupSenders(std::vector<TAIMbxMessage*>& messages, const std::string& job_name) {
    const bool exact = settings_.CaseSensitiveAddresses;
    // The key for the wanted set, the bound values and the map of matches. All of them must go
    // through the same function, or a row that the query found would not be matched to its message
    // again.
    const auto normal = [&](const std::string& a) { return exact ? Trim(a) : AnsiLowerCase(Trim(a)); };
    const auto take_single = [](TAIMbxMessage& m, const TAIMbxSenderInfo& s) {
        m.SenderMatch = 1;
        m.AddressId = s.AddressId;
        m.ContactId = s.ContactId;
        m.CustomerId = s.CustomerId;
        m.CustomerShortName = s.CustomerShortName;
        m.CustomerName = s.CustomerName;
        m.ContactName = s.ContactName;
    };
    // A set, so a sender with thirty messages in the list is asked for once.
    std::set<std::string> wanted;
    for (TAIMbxMessage* m : messages) {
        if (m->FromAddress.empty()) continue;
        TAIMbxSenderInfo info;
        if (cache_.GetSender(m->FromAddress, info))
            take_single(*m, info);
        else
            wanted.insert(normal(m->FromAddress));
    }
    if (wanted.empty()) return;
    const std::vector<std::string> addresses(wanted.begin(), wanted.end());
    std::map<std::string, TAIMbxSenderList> matches;
    RunDbJob(job_name, [&](TAIMbxDbAccess& db) {
        for (std::size_t from = 0; from < addresses.size(); from += kSlice) {
            std::vector<std::string> names;
            std::vector<Variant> values;
            const std::string list =
                InList("A", addresses, from, std::min(kSlice, addresses.size() - from), names, values);
            // Deleted addresses, deleted or archived contacts and deleted customers are left out.
            // A contact without a customer has NULL in the KH columns because of the LEFT JOIN;
            // COALESCE turns that into 0, so the contact is kept. When case does not matter, the
            // column is lowered on both the select and the compare side, to fit the lowered keys.
            const std::string sql =
                std::string(exact ? "SELECT AE.ID IDADRESUEMAIL, KO.ID IDADRESATA, KO.IDKONTRAHENTA, AE.EMAIL, "
                                  : "SELECT AE.ID IDADRESUEMAIL, KO.ID IDADRESATA, KO.IDKONTRAHENTA, "
                                    "LOWER(AE.EMAIL) EMAIL, ") +
                "  KO.KONTAKT, KH.SKROTNAZWY, KH.PELNANAZWA FROM ADRESYEMAIL AE "
                "JOIN KONTAKTY KO ON KO.ID = AE.IDADRESATA "
                "LEFT JOIN KONTRAHENT KH ON KH.ID = KO.IDKONTRAHENTA "
                "WHERE AE.USUNIETY = 0 AND KO.USUNIETY = 0 AND KO.ARC = 0 "
                "  AND COALESCE(KH.USUNIETY, 0) = 0 " +
                (exact ? "  AND AE.EMAIL IN " : "  AND LOWER(AE.EMAIL) IN ") + list;
            TAIMbxRows rows;
            db.Query(sql, names, values, rows);
            for (int r = 0; r < rows.Count(); ++r) {
                TAIMbxSenderInfo s;
                s.AddressId = rows.Int(r, "IDADRESUEMAIL", -1);
                s.ContactId = rows.Int(r, "IDADRESATA", -1);
                s.CustomerId = rows.Int(r, "IDKONTRAHENTA", -1);
                s.CustomerShortName = Win1250ToUtf8(rows.Str(r, "SKROTNAZWY"));
                s.CustomerName = Win1250ToUtf8(rows.Str(r, "PELNANAZWA"));
                s.ContactName = Win1250ToUtf8(rows.Str(r, "KONTAKT"));
                // Rows are collected under the address, so the length of the list tells later
                // whether the sender is clear or ambiguous.
                matches[normal(rows.Str(r, "EMAIL"))].push_back(std::move(s));
            }
        }
    });
    // Only clear matches are cached. Unknown and ambiguous addresses are queried again next time,
    // so a contact added or removed in between is noticed.
    for (const auto& [address, list] : matches)
        if (list.size() == 1) cache_.PutSender(address, list.front());
    for (TAIMbxMessage* m : messages) {
        // Messages already settled from the cache have SenderMatch 1 and are skipped. This also
        // means the caller must pass messages whose SenderMatch is still 0.
        if (m->SenderMatch != 0 || m->FromAddress.empty()) continue;
        const auto it = matches.find(normal(m->FromAddress));
        if (it == matches.end()) continue;
        if (it->second.size() == 1) {
            take_single(*m, it->second.front());
        } else {
            m->SenderMatch = 2;
            m->Candidates = it->second;
        }
    }
}

// ---- ListAccounts ----

void TAIMailbox::ListAccounts(TAIMbxAccountList& accounts, bool with_stats) {
    Framed(*this, std::string("ListAccounts") + (with_stats ? " (statystyki)" : ""), [&] {
        LoadAccounts(accounts);
        // A configuration error becomes the visible status even without statistics, and the same
        // field keeps the account out of the polling below.
        for (int i = 0; i < accounts.Count(); ++i)
            if (!accounts[i].ConfigError.empty()) accounts[i].StatusText = accounts[i].ConfigError;
        if (with_stats && accounts.Count() > 0) {
            std::vector<std::unique_ptr<TAIMbxStatsCtx>> contexts;
            std::vector<TAIMbxTaskCtx*> tasks;
            std::vector<int> owners;
            for (int i = 0; i < accounts.Count(); ++i) {
                TAIMbxAccount& a = accounts[i];
                // Polls the accounts ticked for receiving; an operator's only account is polled
                // even when it is not ticked.
                if (!a.ConfigError.empty() || !(a.Checked || accounts.Count() == 1)) continue;
                // An account with a recent failed attempt is not contacted again here; it gets
                // that failure as its status text, so a dead server does not hold up the whole
                // list.
                const std::string recent = RecentConnectError(a.Email);
                if (!recent.empty()) {
                    a.StatusText = "pominięta - nieudana próba o "_wa + recent;
                    continue;
                }
                auto ctx = std::make_unique<TAIMbxStatsCtx>();
                // The task works on a copy of the account. The caller's list is touched only after
                // RunTasks has returned, in the loop that copies the figures back.
                ctx->Account = a;
                tasks.push_back(ctx.get());
                // Ties task k to its row in accounts, since skipped accounts make the two indexes
                // drift apart. With four accounts and the second one skipped, owners is {0, 2, 3}.
                // The tasks list holds bare pointers, while contexts owns the objects and keeps
                // them at a fixed address as it grows.
                owners.push_back(i);
                contexts.push_back(std::move(ctx));
            }
            RunTasks(tasks, [&](TAIMbxTaskCtx& t) {
                ClientGuard client{*this, NewPop3Client()};
                Log(t.Account.Email + " (" + t.Account.Pop3Host + "): łączenie"_wa);
                client->Connect(t.Account, settings_.ConnectArg1, settings_.ConnectArg2);
                Log(t.Account.Email + ": połączono, STAT"_wa);
                int count = 0;
                int64_t size = 0;
                client->Stat(count, size);
                Log(t.Account.Email + ": STAT " + std::to_string(count) + " wiadomości"_wa);
                t.Account.StatsOk = true;
                t.Account.MessageCount = count;
                t.Account.TotalSize = size;
            });
            // A failed task delivers its message as the status text and leaves the account's
            // figures untouched; a successful one delivers the figures and leaves the status text
            // alone.
            for (std::size_t k = 0; k < tasks.size(); ++k) {
                RememberConnectResult(*tasks[k]);
                TAIMbxAccount& a = accounts[owners[k]];
                if (tasks[k]->Failed) {
                    a.StatusText = tasks[k]->Message;
                } else {
                    a.StatsOk = tasks[k]->Account.StatsOk;
                    a.MessageCount = tasks[k]->Account.MessageCount;
                    a.TotalSize = tasks[k]->Account.TotalSize;
                }
            }
        }
        CheckAbort();
    });
}

// ---- ListMessages ----

void TAIMailbox::ListTask(TAIMbxTaskCtx& t) {
    // Valid because ListMessages, which passes this method to RunTasks, fills its task list with
    // TAIMbxListCtx objects.
    auto& ctx = static_cast<TAIMbxListCtx&>(t);
    const TAIMbxAccount& account = ctx.Account;
    ClientGuard client{*this, NewPop3Client()};
    Log(account.Email + " (" + account.Pop3Host + "): łączenie"_wa);
    client->Connect(account, settings_.ConnectArg1, settings_.ConnectArg2);
    Log(account.Email + ": połączono, UIDL"_wa);
    std::vector<std::pair<std::string, int>> list;
    client->Uidl(list);
    Log(account.Email + ": UIDL " + std::to_string(list.size()) + " wiadomości"_wa);
    std::vector<std::string> server_uidls;
    for (const auto& [uidl, number] : list) server_uidls.push_back(uidl);
    // Runs before the walk, with the complete list the server has just given, so the cache lookups
    // below work against the messages that exist now.
    cache_.Prune(account.Email, server_uidls);
    Log(account.Email + ": kesz wyczyszczony");
    int walked = 0, batches = 0, headers_from_server = 0, sizes_from_server = 0, examined = 0;
    int covered_down_to = static_cast<int>(list.size());  // entries at or above this index have a state batch
    std::map<std::string, int> correspondence;
    // Walks from the end of the list, where a POP3 server normally has the latest arrivals. The
    // early stops for Limit and Since depend on this direction.
    for (int index = static_cast<int>(list.size()) - 1; index >= 0; --index) {
        CheckAbort();
        ++walked;
        // Fetches states ahead of the walk, a batch at a time, instead of one query per message.
        // With 250 unknown messages the first pass at index 249 collects 249 to 150 and sets
        // covered_down_to to 150; the next query comes at index 149. An early stop thus saves the
        // batches for older mail.
        if (index < covered_down_to) {
            std::vector<std::string> batch;
            int k = index;
            for (; k >= 0 && batch.size() < kSlice; --k) {
                // A message cached as read needs no query. Unknown and unread ones are asked for
                // on each listing, because their state in the database may have changed since.
                // Skipped entries do not count towards the 100, so one batch can span far more of
                // the list.
                int bits = 0;
                if (!cache_.GetStatus(account.Email, list[static_cast<std::size_t>(k)].first, bits) ||
                    (bits & kMbxStatusRead) == 0)
                    batch.push_back(list[static_cast<std::size_t>(k)].first);
            }
            covered_down_to = k + 1;
            if (!batch.empty()) {
                ++batches;
                LookupStates(account, batch, correspondence,
                             account.Email + " stan " + std::to_string(batch.size()) + " UIDL (partia " +
                                 std::to_string(batches) + ")");
            }
        }
        const auto& [uidl, number] = list[static_cast<std::size_t>(index)];
        // Remembered for DeleteMessages, which offers the number to FindNumber as a starting hint.
        // It is stored before the filters, so messages that do not reach the result get one too.
        SetMessageNumber(MessageKey(account.Email, uidl), number);
        int status = 0;
        cache_.GetStatus(account.Email, uidl, status);
        const bool read = (status & kMbxStatusRead) != 0;
        // Filtering comes before the header is fetched, so a message of the wrong state costs no
        // TOP command.
        if ((ctx.Mode == 0 && read) || (ctx.Mode == 1 && !read)) continue;
        std::string header;
        if (!cache_.GetHeader(account.Email, uidl, header)) {
            header = client->Top(number);
            ++headers_from_server;
            cache_.PutHeader(account.Email, uidl, header);
        }
        TAIMailMessage parsed;
        parsed.Parse(header, true);
        // Ends the walk, not just this message: everything further down is taken to be older. A
        // message without a usable date has Date 0 and neither stops the walk nor is filtered out,
        // and a Since of 0 turns the test off.
        if (ctx.Since > 0 && parsed.Date > 0 && parsed.Date < ctx.Since) break;
        if (!ctx.Search.empty()) {
            // The search covers subject, recipients, copies and the first sender, with spaces
            // between so that a match does not run from one field into the next by accident. The
            // message text is not searched, as only the header was fetched.
            WideString haystack =
                parsed.Subject + u" " + AIMailAddressesText(parsed.To) + u" " + AIMailAddressesText(parsed.Cc);
            if (!parsed.From.empty() && !parsed.From[0].Address.empty())
                haystack += u" " + parsed.From[0].Name + u" " + Win1250ToWide(parsed.From[0].Address);
            ++examined;
            if (FoldPolishLower(haystack).find(ctx.Search) == WideString::npos) {
                // The limit is tested on a miss, so a hit on the thousandth header is still added.
                // Headers dropped earlier by the read filter are not counted in examined.
                if (examined >= kSearchScanLimit) {
                    ctx.Result.Incomplete = true;
                    break;
                }
                continue;
            }
        }
        TAIMbxMessage m;
        m.Mailbox = account.Email;
        m.AccountId = account.Id;
        m.Uidl = uidl;
        m.Number = number;
        m.MessageId = parsed.MessageId;
        if (!parsed.From.empty()) {
            m.FromName = WideToUtf8(parsed.From[0].Name);
            m.FromAddress = parsed.From[0].Address;
        }
        m.To = WideToUtf8(AIMailAddressesText(parsed.To));
        m.Cc = WideToUtf8(AIMailAddressesText(parsed.Cc));
        m.Subject = WideToUtf8(parsed.Subject);
        m.Date = parsed.Date;
        m.Size = cache_.GetSize(account.Email, uidl);
        // Zero or less means the size is not cached yet; LIST is then asked for this one message
        // and the answer kept for later listings.
        if (m.Size <= 0) {
            m.Size = client->List(number);
            ++sizes_from_server;
            cache_.PutSize(account.Email, uidl, m.Size);
        }
        m.HasAttachments = parsed.HasAttachments();
        m.Status = status;
        m.Read = read;
        if (const auto it = correspondence.find(uidl); it != correspondence.end()) m.CorrespondenceId = it->second;
        ctx.Result.Items.push_back(std::move(m));
        // The limit holds for each mailbox separately, since this task cannot know what the others
        // find. Three mailboxes with a limit of 50 may bring 150 messages, and ListMessages cuts
        // them after sorting.
        if (static_cast<int>(ctx.Result.Items.size()) >= ctx.Limit) break;
    }
    Log(account.Email + ": przejrzane " + std::to_string(walked) + ", partie stanu " + std::to_string(batches) +
        ", nagłówki z serwera "_wa + std::to_string(headers_from_server) + ", LIST n " +
        std::to_string(sizes_from_server) + ", w wyniku " + std::to_string(ctx.Result.Items.size()));
}

// Chooses the mailboxes, runs one ListTask for each, then adds assignments and senders and merges
// the lists. A mailbox that fails becomes an "address=text" line in result.Errors while the others
// still deliver; the call throws when no mailbox could be read. With only_mine the filter comes
// after each mailbox's limit, so fewer than limit messages may come back.
void TAIMailbox::ListMessages(const std::vector<std::string>& mailboxes, int mode, std::u16string_view search,
                              TAIMbxMessageList& result, bool only_mine, TDateTime since, int limit) {
    std::string joined;
    for (const auto& m : mailboxes) joined += (joined.empty() ? "" : ",") + m;
    Framed(*this, "ListMessages " + (mailboxes.empty() ? "domyślna"_wa : joined) + " limit " + std::to_string(limit), [&] {
        result.Clear();
        // Values below 1 become 50 and values above 500 become 500, so ListTask can count on a
        // limit of at least 1.
        if (limit < 1) limit = 50;
        if (limit > 500) limit = 500;
        TAIMbxAccountList accounts;
        LoadAccounts(accounts);
        std::vector<TAIMbxAccount> chosen;
        if (!mailboxes.empty()) {
            // Called for its check of each name; the returned account is not used, because the
            // loop below gathers the accounts itself.
            for (const auto& name : mailboxes) FindAccount(accounts, name);
            // Accounts form the outer loop, so the result follows the order of the accounts, and a
            // mailbox named twice, or in different letter case, is opened once.
            for (int i = 0; i < accounts.Count(); ++i)
                for (const auto& name : mailboxes)
                    if (AnsiLowerCase(Trim(name)) == AnsiLowerCase(accounts[i].Email)) {
                        chosen.push_back(accounts[i]);
                        break;
                    }
        } else {
            for (int i = 0; i < accounts.Count(); ++i)
                if (accounts[i].Checked) chosen.push_back(accounts[i]);
            // With no names given and nothing ticked, the first account marked as default for
            // receiving is used, then an operator's sole account. If neither exists, the error
            // lists the available addresses so that the caller can name one.
            if (chosen.empty()) {
                const TAIMbxAccount* pick = nullptr;
                for (int i = 0; i < accounts.Count() && !pick; ++i)
                    if (accounts[i].Options & kMbxOptionReceiveDefault) pick = &accounts[i];
                if (!pick && accounts.Count() == 1) pick = &accounts[0];
                if (!pick) {
                    std::string names;
                    for (int i = 0; i < accounts.Count(); ++i) names += (names.empty() ? "" : ", ") + accounts[i].Email;
                    throw EAIMailbox(
                        "argument",
                        "Nie podano skrzynki, a żadna skrzynka operatora nie ma zaznaczonego „Pobieraj” ani nie jest domyślnym kontem do odbioru. Podaj skrzynkę (mailbox) - dostępne: "_wa +
                            names + ".");
                }
                // This is the one mailbox the call would read, so its configuration error is
                // thrown at once instead of being gathered in result.Errors.
                if (!pick->ConfigError.empty()) throw EAIMailbox("mailbox_duplicate", pick->ConfigError);
                chosen.push_back(*pick);
            }
        }
        // Keeps the first error for an address and drops later ones. The "=" belongs to the
        // compared prefix, so an address that merely begins like another is not mistaken for it.
        const auto add_error = [&](const std::string& address, const std::string& text) {
            for (const auto& e : result.Errors)
                if (e.rfind(address + "=", 0) == 0) return;
            result.Errors.push_back(address + "=" + text);
        };
        std::erase_if(chosen, [&](const TAIMbxAccount& a) {
            if (a.ConfigError.empty()) return false;
            add_error(a.Email, a.ConfigError);
            return true;
        });
        // Applies only when several mailboxes are left. A single one is tried even after a recent
        // failure, which is how the caller can force a new attempt, as the error text tells them.
        if (chosen.size() > 1)
            std::erase_if(chosen, [&](const TAIMbxAccount& a) {
                const std::string recent = RecentConnectError(a.Email);
                if (recent.empty()) return false;
                result.Errors.push_back(a.Email + "=pominięta - nieudana próba o "_wa + recent +
                                        ". Ponowna próba tylko, gdy ta skrzynka zostanie podana sama."_wa);
                return true;
            });
        // Reached when the filters above removed every mailbox, in which case their errors are
        // thrown together, or when the operator had no account to choose from.
        if (chosen.empty()) {
            if (!result.Errors.empty()) {
                std::string all;
                for (const auto& e : result.Errors) all += (all.empty() ? "" : " ") + e;
                throw EAIMailbox("pop3", all);
            }
            throw EAIMailbox("mailbox_unknown",
                             "Operator nie ma żadnej skrzynki z ustawionym odbiorem poczty (POP3)."_wa);
        }
        std::vector<std::unique_ptr<TAIMbxListCtx>> contexts;
        std::vector<TAIMbxTaskCtx*> tasks;
        // Folded once here with the function that ListTask applies to each message, so letter case
        // and Polish letters are treated alike on both sides.
        const WideString folded = FoldPolishLower(search);
        for (const auto& a : chosen) {
            auto ctx = std::make_unique<TAIMbxListCtx>();
            ctx->Account = a;
            ctx->Mode = mode;
            ctx->Limit = limit;
            ctx->Since = since;
            ctx->Search = folded;
            tasks.push_back(ctx.get());
            contexts.push_back(std::move(ctx));
        }
        RunTasks(tasks, [&](TAIMbxTaskCtx& t) { ListTask(t); });
        CheckAbort();
        int succeeded = 0;
        // Runs after all the tasks, one mailbox after another, so result is filled without tasks
        // competing for it.
        for (auto& ctx : contexts) {
            RememberConnectResult(*ctx);
            if (ctx->Failed) {
                Log(ctx->Account.Email + ": BŁĄD "_wa + ctx->ClassName + ": " + ctx->Message);
                result.Errors.push_back(ctx->Account.Email + "=" + ctx->Message);
                continue;
            }
            ++succeeded;
            if (ctx->Result.Incomplete) result.Incomplete = true;
            // These pointers lead into the context's own list and are valid until its messages are
            // moved into result below; the lookup has to come first, also because the only_mine
            // test needs AssignedId.
            std::vector<TAIMbxMessage*> messages;
            for (auto& m : ctx->Result.Items) messages.push_back(&m);
            LookupAssignments(ctx->Account.Email, messages,
                              ctx->Account.Email + " przypisania " + std::to_string(messages.size()));
            for (auto& m : ctx->Result.Items)
                if (!only_mine || m.AssignedId == settings_.OperatorId) result.Items.push_back(std::move(m));
        }
        if (succeeded == 0) {
            std::string all;
            for (const auto& e : result.Errors) all += (all.empty() ? "" : " ") + e;
            throw EAIMailbox("pop3", "Nie udało się odczytać żadnej skrzynki: "_wa + all);
        }
        // Collected once result.Items has stopped growing, since each push_back could have moved
        // its elements, and used before the sort rearranges them. Asking for all mailboxes
        // together means a sender who wrote to several of them is queried once.
        std::vector<TAIMbxMessage*> all_messages;
        for (auto& m : result.Items) all_messages.push_back(&m);
        LookupSenders(all_messages, "nadawcy " + std::to_string(all_messages.size()));
        // Newest first. Being stable, the sort leaves messages with equal dates in mailbox order.
        // The cut to limit must follow it, or the newest messages of a later mailbox could be
        // lost.
        std::stable_sort(result.Items.begin(), result.Items.end(),
                         [](const TAIMbxMessage& a, const TAIMbxMessage& b) { return a.Date > b.Date; });
        if (static_cast<int>(result.Items.size()) > limit) result.Items.resize(static_cast<std::size_t>(limit));
        Log("wynik: " + std::to_string(result.Items.size()) + " wiadomości, błędy "_wa +
            std::to_string(result.Errors.size()));
        Log("zwalnianie");
    });
}

// ---- ReadMessage ----

void TAIMailbox::ReadMessage(const std::string& mailbox, const std::string& uidl, TAIMbxBody& body, int max_chars,
                             int parts) {
    // parts is a set of bits that choose what is filled: 1 adds all raw headers, 2 the text, 4 the
    // HTML, 8 the attachment list, 16 the sender match and the right to act. A value of 10 thus
    // gives text and attachments. The basic fields and the short header block are filled whatever
    // the bits say.
    Framed(*this, "ReadMessage " + mailbox + " " + uidl, [&] {
        body.Clear();
        TAIMbxAccountList accounts;
        LoadAccounts(accounts);
        const TAIMbxAccount account = FindAccount(accounts, mailbox);
        TAIMailMessage msg;
        msg.Parse(GetRawMessage(account, uidl), false);
        body.Mailbox = account.Email;
        body.Uidl = uidl;
        if (!msg.From.empty()) {
            body.FromName = WideToUtf8(msg.From[0].Name);
            body.FromAddress = msg.From[0].Address;
        }
        body.To = AIMailBareAddresses(msg.To);
        body.Cc = AIMailBareAddresses(msg.Cc);
        body.Subject = WideToUtf8(msg.Subject);
        body.Date = msg.Date;
        body.MessageId = msg.MessageId;
        TAIMailAddressList reply_to;
        AIMailParseAddresses(msg.Headers().RawValue("reply-to"), msg.DefaultCodePage, reply_to);
        body.ReplyTo = AIMailBareAddresses(reply_to);
        WideString headers =
            u"Od: " + AIMailAddressesText(msg.From) + u"\r\nDo: " + AIMailAddressesText(msg.To) + u"\r\n";
        if (!msg.Cc.empty()) headers += u"DW: " + AIMailAddressesText(msg.Cc) + u"\r\n";
        if (msg.Date > 0) headers += u"Data: " + Utf8ToWide(AIMbxFormatDate(msg.Date)) + u"\r\n";
        headers += u"Temat: " + msg.Subject + u"\r\n";
        if (parts & 1) {
            headers += u"\r\n";
            const TAIMailHeaders& all = msg.Headers();
            for (int i = 0; i < all.Count(); ++i)
                headers += Utf8ToWide(all.Name(i)) + u": " + AIMailDecodeHeader(all.Raw(i), 0) + u"\r\n";
        }
        body.Headers = WideToUtf8(headers);
        // Counts UTF-16 units before the conversion, not the bytes of the UTF-8 result, and
        // applies to text and HTML separately. Truncated is set if either was shortened. A
        // max_chars of 0 or less means no limit.
        const auto cut = [&](WideString text) {
            if (max_chars > 0 && text.size() > static_cast<std::size_t>(max_chars)) {
                text.resize(static_cast<std::size_t>(max_chars));
                body.Truncated = true;
            }
            return WideToUtf8(text);
        };
        if (parts & 2) body.Text = cut(msg.Text());
        if (parts & 4) body.Html = cut(msg.Html());
        if (parts & 8) {
            std::set<std::string> used;
            for (const TAIMailPart* part : msg.Attachments()) {
                TAIMbxAttachment a;
                a.PartId = part->PartId;
                a.FileName = WideToUtf8(AIMailSafeFileName(part->DisplayFileName(), &used));
                a.MimeType = part->ContentType;
                a.Size = static_cast<int64_t>(part->Body.size());
                a.ContentId = part->ContentId;
                body.Attachments.push_back(std::move(a));
            }
        }
        if (parts & 16) {
            // A stand-alone list entry, so that the lookups written for lists also serve one
            // message. What they find is copied into body afterwards.
            TAIMbxMessage listed;
            listed.Mailbox = account.Email;
            listed.Uidl = uidl;
            listed.FromAddress = body.FromAddress;
            std::vector<TAIMbxMessage*> one{&listed};
            LookupAssignments(account.Email, one, "przypisanie " + uidl);
            if (!listed.FromAddress.empty()) LookupSenders(one, "nadawca " + uidl);
            body.SenderMatch = listed.SenderMatch;
            body.CustomerId = listed.CustomerId;
            body.ContactId = listed.ContactId;
            body.AddressId = listed.AddressId;
            body.Candidates = listed.Candidates;
            body.AssignedId = listed.AssignedId;
            // Matters only for mailboxes that need assignment. With OperatorId 7, a message
            // assigned to 9 is refused, one assigned to 7 is allowed, and an unassigned one
            // depends on MayActOnUnassigned. UpdateMessage and DeleteMessages apply the same rule,
            // so a change to it belongs in all of these places. Without bit 16 no check is made
            // and MayAct keeps the value from Clear.
            if ((account.Options & kMbxOptionNeedsAssignment) && listed.AssignedId != settings_.OperatorId) {
                if (listed.AssignedId > 0) {
                    body.MayAct = false;
                    body.Reason = "Wiadomość ma przypisanego innego operatora ("_wa +
                                  Utf8ToWin1250(listed.AssignedName) + ") - tylko on może na niej działać."_wa;
                } else if (!settings_.MayActOnUnassigned) {
                    body.MayAct = false;
                    body.Reason = "Brak uprawnienia: „Akcje na wiadomościach e-mail nie przypisanych” - skrzynka "_wa +
                                  account.Email + " wymaga przypisania wiadomości do operatora."_wa;
                }
            }
        }
    });
}

// ---- SaveAttachment ----

std::string TAIMailbox::SaveAttachment(const std::string& mailbox, const std::string& uidl, const std::string& folder,
                                       const std::string& part_id) {
    std::string path;
    Framed(*this, "SaveAttachment " + mailbox + " " + uidl + " " + part_id, [&] {
        TAIMbxAccountList accounts;
        LoadAccounts(accounts);
        const TAIMbxAccount account = FindAccount(accounts, mailbox);
        TAIMailMessage msg;
        msg.Parse(GetRawMessage(account, uidl), false);
        const TAIMailPart* part = msg.FindPart(part_id);
        // A multipart is a container for other parts and has no content of its own to save, so it
        // is reported like an unknown part.
        if (part == nullptr || part->IsMultipart())
            throw EAIMailbox("message_not_found",
                             "Wiadomość nie ma części \""_wa + part_id + "\" - podaj partId z listy załączników."_wa);
        std::string dir = folder;
        // An empty folder stays empty, which makes the path relative to the current directory.
        if (!dir.empty() && dir.back() != '/') dir += '/';
        // The name comes from the message: made safe, it cannot leave the folder.
        const std::string name = WideToUtf8(AIMailSafeFileName(part->DisplayFileName()));
        std::string base = name, extension;
        // Splits at the last dot so that a counter can go before the extension: "report.pdf"
        // becomes "report (2).pdf". A dot in first place is not an extension, so ".profile"
        // becomes ".profile (2)".
        if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
            base = name.substr(0, dot);
            extension = name.substr(dot);
        }
        path = dir + name;
        int fd = -1;
        // O_EXCL makes checking and creating one step, so an existing file is not overwritten even
        // if another process creates it at the same moment. A taken name leads to the next number,
        // starting with 2; any other error ends the loop with fd below 0. Mode 0600 keeps the file
        // to its owner.
        for (int n = 2;; ++n) {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0 || errno != EEXIST) break;
            path = dir + base + " (" + std::to_string(n) + ")" + extension;
        }
        if (fd < 0)
            throw EAIMailbox("internal", "Nie udało się utworzyć pliku \""_wa + path + "\": " + std::strerror(errno));
        bool ok = WriteAll(fd, part->Body);
        const int saved_errno = errno;
        if (::close(fd) != 0) ok = false;
        if (!ok)
            throw EAIMailbox("internal",
                             "Nie udało się zapisać pliku \""_wa + path + "\": " + std::strerror(saved_errno));
    });
    return path;
}

// ---- UpdateMessage ----

void TAIMailbox::UpdateMessage(const std::string& mailbox, const std::string& uidl, TAIMbxUpdateResult& result,
                               const TAIMbxChange& change) {
    // Reads the header first, then does all checks and writes in one database job. Each check that
    // can refuse or ask for confirmation comes before the transaction starts, so a refused call
    // has written nothing.
    Framed(*this, "UpdateMessage " + mailbox + " " + uidl, [&] {
        TAIMbxAccountList accounts;
        LoadAccounts(accounts);
        const TAIMbxAccount account = FindAccount(accounts, mailbox);
        if (!change.MarkRead && !change.ChangeAssignment && !change.ChangeColor && !change.ChangeNote)
            throw EAIMailbox("argument", "Nie podano żadnej zmiany do zapisania."_wa);
        TAIMailMessage parsed;
        // Subject, sender and date are copied into the assignment row. They are fetched before the
        // job starts, so the database is not kept busy while a mail server may have to answer.
        parsed.Parse(GetHeaders(account, uidl), true);
        const std::string subject = WideToUtf8(parsed.Subject);
        const std::string message_id = parsed.MessageId;
        std::string sender_name, sender_address;
        if (!parsed.From.empty()) {
            sender_name = WideToUtf8(parsed.From[0].Name);
            sender_address = parsed.From[0].Address;
        }
        // A message without a usable date is stored with the current time.
        const TDateTime date = parsed.Date > 0 ? parsed.Date : Now();
        const std::string address = account.Email;
        const int op = settings_.OperatorId;
        RunDbJob("zapis zmiany " + uidl, [&](TAIMbxDbAccess& db) {
            // Starts blank, so Done stays false on every way out that does not get past Commit.
            result = TAIMbxUpdateResult();
            const std::string sender_text =
                sender_name.empty() ? "<" + sender_address + ">" : sender_name + " <" + sender_address + ">";
            TAIMbxRows rows;
            // Sorted downwards, so row 0 is the latest row, the same one LookupAssignments ends up
            // with. If there is none, row_id stays -1 and the first change below inserts one.
            db.Query(
                "SELECT PP.ID, PP.IDPRZYPISANEGO, O1.IMIE || ' ' || O1.NAZWISKO PRZYPISANY FROM POCZTAPRZYP PP "
                "LEFT JOIN OPERATOR O1 ON O1.ID = PP.IDPRZYPISANEGO WHERE PP.UIDL = :UIDL AND PP.EMAIL = :EMAIL "
                "ORDER BY PP.ID DESC",
                {"UIDL", "EMAIL"}, {Variant(uidl), Variant(address)}, rows);
            int row_id = -1, current = -1;
            std::string current_name;
            if (rows.Count() > 0) {
                row_id = rows.Int(0, "ID", -1);
                current = rows.Int(0, "IDPRZYPISANEGO", -1);
                current_name = Trim(rows.Str(0, "PRZYPISANY"));
            }
            const auto refuse = [&](const std::string& text) {
                result.Message = text;
                throw EAIMailbox("not_allowed", text);
            };
            if (change.MarkRead && (account.Options & kMbxOptionNeedsAssignment) && current != op) {
                if (current > 0)
                    refuse("Wiadomość ma przypisanego innego operatora ("_wa + current_name +
                           ") - tylko on może ją oznaczać."_wa);
                if (!settings_.MayActOnUnassigned)
                    refuse("Brak uprawnienia: „Akcje na wiadomościach e-mail nie przypisanych” - skrzynka "_wa +
                           address + " wymaga przypisania wiadomości do operatora."_wa);
            }
            // Anything below 1 means "nobody" and is brought to -1, the value used for an
            // unassigned message. Removing an assignment that does not exist therefore counts as
            // no change and writes nothing.
            const int new_assignee = change.NewAssignee < 1 ? -1 : change.NewAssignee;
            const bool assignment_changes = change.ChangeAssignment && new_assignee != current;
            // Taking over or clearing an existing assignment needs the right and then a
            // confirmation; assigning a message that nobody holds needs neither.
            if (assignment_changes && current > 0) {
                if (!settings_.MayChangeAssignment)
                    refuse("Wiadomość jest już przypisana do operatora "_wa + current_name +
                           ". Nie masz uprawnienia do zmiany przypisania."_wa);
                // Not an error: the call returns with NeedsConfirmation set and Done false, and
                // none of the requested changes is saved, including the read mark, colour and
                // note. The caller repeats the call with Confirmed set.
                if (!change.Confirmed) {
                    result.NeedsConfirmation = true;
                    result.Message = "Wiadomość jest już przypisana do operatora "_wa + current_name +
                                     ". Zmiana przypisania wymaga potwierdzenia operatora."_wa;
                    return;
                }
            }
            db.StartTransaction();
            // The subject is UTF-8, so it is cut by CutUtf8 to leave no broken character at the
            // end.
            const std::string subject_cut = CutUtf8(subject, 250);
            if (change.MarkRead)
                db.Execute(
                    "EXECUTE PROCEDURE SP_INSERT_POCZTAHEAD(:UIDL, :MSGID, :STATUS, :IDOPERATORA, "
                    "  :IDKORESPONDENCJI, :IDPOCZTAKONF, :TEMAT, :EMAIL)",
                    {"UIDL", "MSGID", "STATUS", "IDOPERATORA", "IDKORESPONDENCJI", "IDPOCZTAKONF", "TEMAT", "EMAIL"},
                    {Variant(uidl.substr(0, 100)), Variant(message_id.substr(0, 250)), Variant(int32_t{1}),
                     Variant(int32_t{op}), Variant(int32_t{-1}), Variant(int32_t{account.Id}), Variant(subject_cut),
                     Variant(address.substr(0, 100))});
            // The ID is generated inside the INSERT, so it is read back as the highest ID for this
            // message. Storing it in row_id lets the later steps update the same row: a new
            // assignee and a colour for a message without a row give one INSERT and one UPDATE,
            // not two rows.
            const auto insert_row = [&](int assignee, int color, const std::string& note) {
                db.Execute(
                    "INSERT INTO POCZTAPRZYP (ID, UIDL, EMAIL, IDPRZYPISANEGO, IDOPERATORAMOD, DATAMOD, TEMAT, "
                    "  DATAWIADOMOSCI, NADAWCA, IDKOLORU, INFO) VALUES (GEN_ID(POCZTAPRZYP_ID, 1), :UIDL, :EMAIL, "
                    ":IDPRZYPISANEGO, :IDOPERATORAMOD,   CURRENT_TIMESTAMP, :TEMAT, :DATAWIADOMOSCI, :NADAWCA, "
                    ":IDKOLORU, :INFO)",
                    {"UIDL", "EMAIL", "IDPRZYPISANEGO", "IDOPERATORAMOD", "TEMAT", "DATAWIADOMOSCI", "NADAWCA",
                     "IDKOLORU", "INFO"},
                    {Variant(uidl), Variant(address), Variant(int32_t{assignee}), Variant(int32_t{op}),
                     Variant(subject_cut), Variant::FromDateTime(date), Variant(Utf8ToWin1250(sender_text)),
                     Variant(int32_t{color}), Variant(note)});
                TAIMbxRows ids;
                db.Query("SELECT ID FROM POCZTAPRZYP WHERE UIDL = :UIDL AND EMAIL = :EMAIL ORDER BY ID DESC",
                         {"UIDL", "EMAIL"}, {Variant(uidl), Variant(address)}, ids);
                row_id = ids.Count() > 0 ? ids.Int(0, "ID", -1) : -1;
            };
            bool notice_due = false;
            if (assignment_changes) {
                if (row_id < 0)
                    insert_row(new_assignee, -1, "");
                else
                    db.Execute(
                        "UPDATE POCZTAPRZYP SET IDPRZYPISANEGO = :IDPRZYPISANEGO, IDOPERATORAMOD = :IDOPERATORAMOD,"
                        "   DATAMOD = CURRENT_TIMESTAMP WHERE ID = :ID",
                        {"IDPRZYPISANEGO", "IDOPERATORAMOD", "ID"},
                        {Variant(int32_t{new_assignee}), Variant(int32_t{op}), Variant(int32_t{row_id})});
                // A notice is due when another operator receives the message, not when the
                // assignment is cleared or when operators assign it to themselves.
                notice_due = new_assignee >= 1 && new_assignee != op;
            }
            if (change.ChangeColor) {
                if (row_id < 0)
                    insert_row(-1, change.ColorId, "");
                else
                    db.Execute("UPDATE POCZTAPRZYP SET IDKOLORU = :IDKOLORU WHERE ID = :ID", {"IDKOLORU", "ID"},
                               {Variant(int32_t{change.ColorId}), Variant(int32_t{row_id})});
            }
            if (change.ChangeNote) {
                // Stored in Windows-1250, which is what LookupAssignments converts from when it
                // reads the note back.
                const std::string note = Utf8ToWin1250(change.Note);
                if (row_id < 0)
                    insert_row(-1, -1, note);
                else
                    db.Execute("UPDATE POCZTAPRZYP SET INFO = :INFO WHERE ID = :ID", {"INFO", "ID"},
                               {Variant(note), Variant(int32_t{row_id})});
            }
            if (notice_due && settings_.AssignNotifyCallback) {
                std::string notice_subject, notice_body;
                // The callback writes the subject and text of the notice and returns false to send
                // none. The notice is added in the same transaction as the assignment, so one is
                // not kept without the other.
                if (settings_.AssignNotifyCallback(new_assignee, address, subject, date, sender_name, sender_address,
                                                   notice_subject, notice_body)) {
                    db.Execute(
                        "EXECUTE PROCEDURE SP_DODAJWIADOMOSC(:AIDOPERATORA, :AIDTYPU, :AIDADRESATA, :AIDGRUPY,"
                        "   :APRIORYTET, :ADATAAKTYWACJI, :AIDOBIEKTU, :ATEMAT, :ATRESC, :AIDTABELI, :AIDRODZAJU)",
                        {"AIDOPERATORA", "AIDTYPU", "AIDADRESATA", "AIDGRUPY", "APRIORYTET", "ADATAAKTYWACJI",
                         "AIDOBIEKTU", "ATEMAT", "ATRESC", "AIDTABELI", "AIDRODZAJU"},
                        {Variant(int32_t{op}), Variant(int32_t{1}), Variant(int32_t{new_assignee}),
                         Variant(int32_t{-1}), Variant(int32_t{0}), Variant::FromDateTime(Now()), Variant(int32_t{-1}),
                         Variant(notice_subject.substr(0, 250)), Variant(notice_body), Variant(int32_t{-1}),
                         Variant(int32_t{0})});
                    db.Execute("EXECUTE PROCEDURE EVENT(:NAZWA)", {"NAZWA"}, {Variant("WIADOMOSCHEAD")});
                }
            }
            db.Commit();
            // The shared cache is changed only after the commit. Marked earlier, a failed save
            // would leave the message looking read in listings, and ListTask does not ask the
            // database again about messages cached as read.
            if (change.MarkRead) cache_.SetStatus(address, uidl, kMbxStatusRead);
            result.Done = true;
        });
    });
}

// ---- DeleteMessages ----

void TAIMailbox::DeleteMessages(const std::string& mailbox, const std::vector<std::string>& uidls,
                                std::vector<std::string>* backup_paths, bool backup,
                                std::vector<std::string>& reasons) {
    // Works in stages: sort out refused messages, copy and delete the rest in one POP3 session,
    // write the history, then report on each requested message. Refusals and failed copies concern
    // single messages and end up in reasons, while a failed session throws and deletes nothing.
    Framed(*this, "DeleteMessages " + mailbox + " " + std::to_string(uidls.size()), [&] {
        reasons.clear();
        if (backup_paths) backup_paths->clear();
        if (!settings_.MayDeleteFromServer)
            throw EAIMailbox("not_allowed",
                             "Brak uprawnienia: „Usuwanie wiadomości z serwera” - nic nie zostało usunięte."_wa);
        TAIMbxAccountList accounts;
        LoadAccounts(accounts);
        const TAIMbxAccount account = FindAccount(accounts, mailbox);
        TAIMbxDeleteCtx task;
        task.Account = account;
        // Copies need the callback that names their files, so Backup is on only when that callback
        // is set.
        task.Backup = backup && static_cast<bool>(settings_.BackupNameCallback);
        std::vector<TAIMbxMessage> requested;
        // Blank entries are dropped and get no line in reasons. The trimmed UIDL is the one used
        // from here on, in the report as well.
        for (const auto& u : uidls) {
            const std::string uidl = Trim(u);
            if (uidl.empty()) continue;
            TAIMbxMessage m;
            m.Mailbox = account.Email;
            m.Uidl = uidl;
            requested.push_back(std::move(m));
        }
        std::map<std::string, std::string> refused;
        // Without a need for assignment the query is skipped, and the loop below then lets every
        // message through.
        if ((account.Options & kMbxOptionNeedsAssignment) && !requested.empty()) {
            std::vector<TAIMbxMessage*> pointers;
            for (auto& m : requested) pointers.push_back(&m);
            LookupAssignments(account.Email, pointers,
                              account.Email + " przypisania do usunięcia "_wa + std::to_string(pointers.size()));
        }
        for (const auto& m : requested) {
            if (account.Options & kMbxOptionNeedsAssignment) {
                if (m.AssignedId > 0 && m.AssignedId != settings_.OperatorId) {
                    refused[m.Uidl] = "przypisana do innego operatora (" + Utf8ToWin1250(m.AssignedName) + ")";
                    continue;
                }
                if (m.AssignedId <= 0 && !settings_.MayActOnUnassigned) {
                    refused[m.Uidl] =
                        "skrzynka wymaga przypisania, a operator nie ma uprawnienia do akcji na nieprzypisanych"_wa;
                    continue;
                }
            }
            task.Uidls.push_back(m.Uidl);
        }
        if (!task.Uidls.empty()) {
            RunTasks({&task}, [&](TAIMbxTaskCtx& t) {
                auto& ctx = static_cast<TAIMbxDeleteCtx&>(t);
                ClientGuard client{*this, NewPop3Client()};
                Log(ctx.Account.Email + " (" + ctx.Account.Pop3Host + "): łączenie (usuwanie "_wa +
                    std::to_string(ctx.Uidls.size()) + ")");
                try {
                    client->Connect(ctx.Account, settings_.ConnectArg1, settings_.ConnectArg2);
                    for (const auto& uidl : ctx.Uidls) {
                        CheckAbort();
                        const std::string key = MessageKey(ctx.Account.Email, uidl);
                        // The remembered number is passed along with the UIDL because POP3 numbers
                        // belong to one session and may have shifted since the listing.
                        const int number = client->FindNumber(uidl, GetMessageNumber(key));
                        if (number <= 0) {
                            // A message that is already gone is noted and the rest go on; it does
                            // not count as a failed operation.
                            ctx.Reasons.push_back(uidl + "=nie ma jej już na serwerze"_wa);
                            continue;
                        }
                        std::string header;
                        if (!cache_.GetHeader(ctx.Account.Email, uidl, header)) header = client->Top(number);
                        TAIMailMessage parsed;
                        parsed.Parse(header, true);
                        TAIMbxDeletedItem item;
                        item.MessageId = parsed.MessageId;
                        item.Subject = WideToUtf8(parsed.Subject);
                        if (ctx.Backup) {
                            std::string failure;
                            try {
                                // A date of 1 or less is treated as missing and replaced by the
                                // current time, so the callback has a usable date for the file
                                // name.
                                const TDateTime date = parsed.Date <= 1 ? Now() : parsed.Date;
                                settings_.BackupNameCallback(item.MessageId.substr(0, 255), uidl, date,
                                                             ctx.Account.Login, item.BackupPath);
                                if (item.BackupPath.empty()) {
                                    failure = "pusta nazwa pliku";
                                } else {
                                    // The whole message is fetched before the file is opened, so a
                                    // failed download leaves a file that already has this name as
                                    // it was.
                                    const std::string raw = client->Retr(number);
                                    // The message leaves the server once its copy is there: only a
                                    // regular file holds one (never a device, nor a fifo that would
                                    // hold the write up).
                                    int fd = ::open(item.BackupPath.c_str(),
                                                    O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
                                    struct stat st {};
                                    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
                                        ::close(fd);
                                        fd = -1;
                                        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
                                    }
                                    // O_TRUNC is absent from the open call because the target is
                                    // not yet known to be a regular file then. Its old content is
                                    // removed here, once that has been checked.
                                    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
                                        // Kept because close may change errno, and the text of the
                                        // failure is built from errno below.
                                        const int error_number = errno;
                                        ::close(fd);
                                        fd = -1;
                                        errno = error_number;
                                    }
                                    if (fd < 0) {
                                        failure = std::strerror(errno);
                                    } else {
                                        // A short count is treated as a failure just like an
                                        // error, and so is a failed close, so a partial copy keeps
                                        // the message on the server.
                                        const ssize_t n = ::write(fd, raw.data(), raw.size());
                                        if (::close(fd) != 0 || n != static_cast<ssize_t>(raw.size()))
                                            failure = "zapis pliku nie powiódł się"_wa;
                                    }
                                }
                            } catch (const EAIMailbox&) {
                                // An error of the mailbox itself, such as one from the POP3
                                // session, ends the whole task. Other exceptions concern this copy
                                // alone, become its failure text, and the loop goes on with the
                                // next message.
                                throw;
                            } catch (const std::exception& e) {
                                failure = ExceptionText(e);
                            }
                            if (!failure.empty()) {
                                Log(ctx.Account.Email + ": kopia " + uidl + " nieudana - " + failure);
                                ctx.Reasons.push_back(uidl + "=nie usunięta - nie udało się zapisać kopii ("_wa +
                                                      failure + ")");
                                // Skips DELE, so a message whose copy failed stays on the server.
                                continue;
                            }
                        }
                        ctx.Deleted.emplace_back(uidl, item);
                        client->Dele(number);
                    }
                    // In POP3, DELE only marks a message, and the marks take effect when the
                    // session ends with QUIT. Until then a broken connection leaves the mailbox as
                    // it was.
                    client->Quit();  // the server deletes them now
                } catch (...) {
                    // Without a completed QUIT the marked messages do not count as deleted, so the
                    // list is emptied and neither the history nor the report mentions them as
                    // gone.
                    ctx.Deleted.clear();
                    throw;
                }
                Log(ctx.Account.Email + ": usunięto "_wa + std::to_string(ctx.Deleted.size()));
            });
            CheckAbort();
            if (task.Failed) throw EAIMailbox(task.Code, "Nic nie zostało usunięte - "_wa + task.Message);
            if (!task.Deleted.empty()) {
                try {
                    RunDbJob(
                        account.Email + " usunięte "_wa + std::to_string(task.Deleted.size()), [&](TAIMbxDbAccess& db) {
                            try {
                                db.StartTransaction();
                                // One history row per message with the deleted status, all in one
                                // transaction, so either every deletion of this call is recorded
                                // or none is.
                                for (const auto& [uidl, item] : task.Deleted)
                                    db.Execute(
                                        "EXECUTE PROCEDURE SP_INSERT_POCZTAHEAD(:UIDL, :MSGID, :STATUS, "
                                        ":IDOPERATORA,   :IDKORESPONDENCJI, :IDPOCZTAKONF, :TEMAT, :EMAIL)",
                                        {"UIDL", "MSGID", "STATUS", "IDOPERATORA", "IDKORESPONDENCJI", "IDPOCZTAKONF",
                                         "TEMAT", "EMAIL"},
                                        {Variant(uidl.substr(0, 100)), Variant(item.MessageId.substr(0, 250)),
                                         Variant(int32_t{kMbxStatusDeleted}), Variant(int32_t{settings_.OperatorId}),
                                         Variant(int32_t{-1}), Variant(int32_t{account.Id}),
                                         Variant(CutUtf8(item.Subject, 250)), Variant(account.Email.substr(0, 100))});
                                db.Commit();
                            } catch (...) {
                                if (db.InTransaction()) db.Rollback();
                                throw;
                            }
                        });
                } catch (const EAIMailbox& e) {
                    // The messages have already left the server and this cannot be undone, so the
                    // error carries the code "db" and says that the deletion itself went through.
                    throw EAIMailbox(
                        "db", "Wiadomości ("_wa + std::to_string(task.Deleted.size()) +
                                  ") usunięto z serwera, ale zapis w historii skrzynki (POCZTAHEAD) się nie udał: "_wa +
                                  e.Message());
                }
            }
        }
        // Gives one line per requested message, in the order of the request. The outcome is looked
        // for among the deleted, then the refused, then the task's reasons, with a general "not
        // deleted" text as the last resort.
        int deleted = 0;
        for (const auto& m : requested) {
            const auto done = std::find_if(task.Deleted.begin(), task.Deleted.end(),
                                           [&](const auto& d) { return d.first == m.Uidl; });
            if (done != task.Deleted.end()) {
                ++deleted;
                reasons.push_back(m.Uidl + "=ok");
                if (backup_paths && !done->second.BackupPath.empty())
                    backup_paths->push_back(m.Uidl + "=" + done->second.BackupPath);
                continue;
            }
            if (const auto r = refused.find(m.Uidl); r != refused.end()) {
                reasons.push_back(m.Uidl + "=" + r->second);
                continue;
            }
            // The "=" is part of the compared prefix, so UIDL "12" does not pick up the line of
            // "123=...".
            const auto recorded = std::find_if(task.Reasons.begin(), task.Reasons.end(), [&](const std::string& line) {
                return line.rfind(m.Uidl + "=", 0) == 0;
            });
            reasons.push_back(recorded != task.Reasons.end() ? *recorded : m.Uidl + "=nie usunięta"_wa);
        }
        Log("usuwanie: " + std::to_string(deleted) + " z " + std::to_string(requested.size()));
    });
}

// ---- DescribeCached ----

void TAIMailbox::DescribeCached(const std::string& mailbox, const std::vector<std::string>& uidls,
                                std::vector<std::string>& lines) {
    // Works from the cache alone, with no server or database call. Each UIDL gives exactly one
    // line, unknown ones included, so lines[i] belongs to uidls[i]. The mailbox is passed to the
    // cache as given, whereas the listing stores headers under the account's Email.
    lines.clear();
    for (const auto& uidl : uidls) {
        std::string header;
        if (!cache_.GetHeader(mailbox, uidl, header)) {
            lines.push_back("(nagłówek nieznany - wiadomości nie było na ostatniej liście)"_wa);
            continue;
        }
        TAIMailMessage parsed;
        parsed.Parse(header, true);
        const std::string text = AIMbxFormatDate(parsed.Date) + " | " + WideToUtf8(AIMailAddressesText(parsed.From)) +
                                 " | " + WideToUtf8(parsed.Subject);
        // The pieces are joined as UTF-8 and converted together, so the caller gets Windows-1250
        // lines.
        lines.push_back(Utf8ToWin1250(text));
    }
}

}  // namespace orvix
