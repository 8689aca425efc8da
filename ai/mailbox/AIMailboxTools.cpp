#include "ai/mailbox/AIMailboxTools.h"

#include "platform/rtl/SysUtils.h"
#include "service/helpers/IsoDateTime.h"
#include "service/helpers/TextConversions.h"

namespace orvix {

namespace {

// Mail texts (UTF-8) pass through the program code page, losing what it lacks, as the desktop's do.
std::u16string Utf8ViaCodePage(std::string_view utf8) { return Win1250ToWide(WideToCodePage(Utf8ToWide(utf8), 1250)); }
std::u16string FromAnsi(std::string_view ansi) { return Win1250ToWide(ansi); }

bool Has(const TlkJSONobject& args, std::u16string_view name) {
    auto* value = const_cast<TlkJSONobject&>(args).Field(name);
    return value != nullptr && value->SelfType() != jsNull;
}

std::vector<std::string> TrimmedItems(const TlkJSONobject& args, std::string_view name) {
    std::vector<std::string> items;
    const TlkJSONbase* list = args.GetList(name);
    if (list == nullptr || list->SelfType() != jsList) return items;
    const auto& l = static_cast<const TlkJSONlist&>(*list);
    for (int i = 0; i < l.Count(); ++i) {
        std::string item = Trim(l.GetString(i));
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

TAIMbxToolAnswer Result(const TlkJSONobject& result) { return {TlkJSON::AsString(&result), false}; }
TAIMbxToolAnswer Failure(std::string text) { return {std::move(text), true}; }

// Runs a tool body; the core's failures (and any other) reach the model as their message.
template <typename F>
TAIMbxToolAnswer Guarded(F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        return Failure(ExceptionText(e));
    }
}

void AddSender(TlkJSONobject& out, int customer_id, std::string_view customer, int contact_id, std::string_view contact,
               int address_id) {
    out.AddInt(u"idKontrahenta", customer_id);
    out.AddString(u"kontrahent", Utf8ViaCodePage(customer));
    out.AddInt(u"idKontaktu", contact_id);
    out.AddString(u"kontakt", Utf8ViaCodePage(contact));
    out.AddInt(u"idAdresuEmail", address_id);
}

}  // namespace

TAIMbxToolAnswer MailboxListAccounts(TAIMailbox& core, const TlkJSONobject& args) {
    return Guarded([&] {
        TAIMbxAccountList accounts;
        core.ListAccounts(accounts, args.GetBoolean("with_stats"));
        bool any_checked = false;
        for (int i = 0; i < accounts.Count(); ++i) any_checked |= accounts[i].Checked;
        const bool all = args.GetBoolean("all");
        auto list = TlkJSONlist::NewList();
        for (int i = 0; i < accounts.Count(); ++i) {
            const TAIMbxAccount& a = accounts[i];
            if (!all && any_checked && !a.Checked) continue;
            auto item = TlkJSONobject::NewObject();
            item->AddString(u"email", FromAnsi(a.Email));
            item->AddString(u"name", Utf8ViaCodePage(a.SenderName));
            item->AddBool(u"default", a.IsDefault);
            item->AddBool(u"receiveDefault", (a.Options & kMbxOptionReceiveDefault) != 0);
            item->AddBool(u"checked", a.Checked);
            if (a.StatsOk) {
                item->AddInt(u"messages", a.MessageCount);
                item->AddInt(u"size", static_cast<int32_t>(a.TotalSize));
            }
            if (!a.StatusText.empty()) item->AddString(u"error", FromAnsi(a.StatusText));
            list->AddObject(std::move(item));
        }
        TlkJSONobject result;
        result.AddObject(u"accounts", std::move(list));
        return Result(result);
    });
}

TAIMbxToolAnswer MailboxListMessages(TAIMailbox& core, const TlkJSONobject& args) {
    return Guarded([&] {
        const std::string status = LowerCase(Trim(args.GetString("status")));
        int mode = 0;
        if (status == "all")
            mode = 2;
        else if (status == "read")
            mode = 1;
        else if (!status.empty() && status != "unread")
            return Failure("Nieznany status \"" + Trim(args.GetString("status")) +
                           "\" - dozwolone: unread, read, all.");
        const std::string since_text = Trim(args.GetString("since"));
        TDateTime since = 0;
        if (!since_text.empty() && !TryParseIsoDate(since_text, since) && !TryParseIsoDateTime(since_text, since))
            return Failure("Nieczytelna data since \"" + since_text + "\" - podaj RRRR-MM-DD.");
        const int limit = Has(args, u"limit") ? args.GetInt("limit") : 20;
        TAIMbxMessageList messages;
        core.ListMessages(TrimmedItems(args, "mailbox"), mode, Win1250ToWide(Trim(args.GetString("search"))), messages,
                          args.GetBoolean("assigned_to_me"), since, limit);
        auto list = TlkJSONlist::NewList();
        for (const auto& m : messages.Items) {
            auto item = TlkJSONobject::NewObject();
            item->AddString(u"mailbox", FromAnsi(m.Mailbox));
            item->AddString(u"uidl", FromAnsi(m.Uidl));
            item->AddString(u"date", FromAnsi(AIMbxFormatDate(m.Date)));
            item->AddString(u"fromName", Utf8ViaCodePage(m.FromName));
            item->AddString(u"from", FromAnsi(m.FromAddress));
            item->AddString(u"to", Utf8ViaCodePage(m.To));
            if (!m.Cc.empty()) item->AddString(u"cc", Utf8ViaCodePage(m.Cc));
            item->AddString(u"subject", Utf8ViaCodePage(m.Subject));
            item->AddInt(u"size", static_cast<int32_t>(m.Size));
            item->AddBool(u"attachments", m.HasAttachments);
            item->AddBool(u"read", m.Read);
            if (m.CorrespondenceId > 0) item->AddInt(u"idKorespondencji", m.CorrespondenceId);
            if (m.AssignedId > 0) {
                item->AddInt(u"assignedId", m.AssignedId);
                item->AddString(u"assignedName", Utf8ViaCodePage(m.AssignedName));
            }
            if (m.ColorId > 0) item->AddInt(u"flag", m.ColorId);
            if (!m.Info.empty()) item->AddString(u"info", Utf8ViaCodePage(m.Info));
            if (m.SenderMatch == 1) {
                item->AddString(u"sender", u"one");
                AddSender(*item, m.CustomerId, m.CustomerName, m.ContactId, m.ContactName, m.AddressId);
            } else if (m.SenderMatch == 2) {
                item->AddString(u"sender", u"many");
                auto candidates = TlkJSONlist::NewList();
                for (std::size_t i = 0; i < m.Candidates.size() && i < 10; ++i) {
                    const auto& c = m.Candidates[i];
                    auto candidate = TlkJSONobject::NewObject();
                    AddSender(*candidate, c.CustomerId, c.CustomerName, c.ContactId, c.ContactName, c.AddressId);
                    candidates->AddObject(std::move(candidate));
                }
                item->AddObject(u"candidates", std::move(candidates));
            } else {
                item->AddString(u"sender", u"none");
            }
            list->AddObject(std::move(item));
        }
        auto errors = TlkJSONlist::NewList();
        for (const auto& line : messages.Errors) {
            const auto eq = line.find('=');
            auto error = TlkJSONobject::NewObject();
            error->AddString(u"mailbox", FromAnsi(line.substr(0, eq)));
            error->AddString(u"error", FromAnsi(eq == std::string::npos ? "" : line.substr(eq + 1)));
            errors->AddObject(std::move(error));
        }
        TlkJSONobject result;
        result.AddObject(u"messages", std::move(list));
        result.AddObject(u"errors", std::move(errors));
        result.AddBool(u"incomplete", messages.Incomplete);
        return Result(result);
    });
}

TAIMbxToolAnswer MailboxReadMessage(TAIMailbox& core, const TlkJSONobject& args) {
    return Guarded([&] {
        int parts = 0;
        for (const auto& item : TrimmedItems(args, "parts")) {
            const std::string part = LowerCase(item);
            if (part == "headers")
                parts |= 1;
            else if (part == "text")
                parts |= 2;
            else if (part == "html")
                parts |= 4;
            else if (part == "attachments")
                parts |= 8;
            else
                return Failure("Nieznana część \""_wa + item + "\" - dozwolone: headers, text, html, attachments.");
        }
        if (parts == 0) parts = 2 | 8;
        const int max_chars = Has(args, u"max_chars") ? args.GetInt("max_chars") : 20000;
        TAIMbxBody body;
        core.ReadMessage(Trim(args.GetString("mailbox")), args.GetString("uidl"), body, max_chars, parts);
        TlkJSONobject result;
        result.AddString(u"mailbox", FromAnsi(body.Mailbox));
        result.AddString(u"uidl", FromAnsi(body.Uidl));
        result.AddString(u"headers", Utf8ViaCodePage(body.Headers));
        if (parts & 2) result.AddString(u"text", Utf8ViaCodePage(body.Text));
        if (parts & 4) result.AddString(u"html", Utf8ViaCodePage(body.Html));
        result.AddBool(u"truncated", body.Truncated);
        if (parts & 8) {
            auto list = TlkJSONlist::NewList();
            for (const auto& a : body.Attachments) {
                auto item = TlkJSONobject::NewObject();
                item->AddString(u"partId", FromAnsi(a.PartId));
                item->AddString(u"name", Utf8ViaCodePage(a.FileName));
                item->AddString(u"mime", FromAnsi(a.MimeType));
                item->AddInt(u"size", static_cast<int32_t>(a.Size));
                if (!a.ContentId.empty()) item->AddString(u"cid", FromAnsi(a.ContentId));
                list->AddObject(std::move(item));
            }
            result.AddObject(u"attachments", std::move(list));
        }
        return Result(result);
    });
}

TAIMbxToolAnswer MailboxSaveAttachment(TAIMailbox& core, const TlkJSONobject& args, const std::string& work_dir,
                                       bool expose_paths) {
    return Guarded([&] {
        const std::string path = core.SaveAttachment(Trim(args.GetString("mailbox")), args.GetString("uidl"), work_dir,
                                                     Trim(args.GetString("part_id")));
        TlkJSONobject result;
        result.AddString(u"filename", Utf8ToWide(path.substr(path.find_last_of('/') + 1)));
        if (expose_paths) result.AddString(u"path", Utf8ToWide(path));
        return Result(result);
    });
}

TAIMbxToolAnswer MailboxUpdateMessage(TAIMailbox& core, const TlkJSONobject& args) {
    return Guarded([&] {
        TAIMbxChange change;
        change.MarkRead = Has(args, u"read") && args.GetBoolean("read");
        if (Has(args, u"assign_to")) {
            change.ChangeAssignment = true;
            change.NewAssignee = args.GetInt("assign_to");
        }
        if (Has(args, u"flag")) {
            change.ChangeColor = true;
            change.ColorId = args.GetInt("flag") <= 0 ? -1 : args.GetInt("flag");
        }
        if (Has(args, u"info")) {
            change.ChangeNote = true;
            change.Note = Win1250ToUtf8(args.GetString("info"));
        }
        TAIMbxUpdateResult update;
        core.UpdateMessage(Trim(args.GetString("mailbox")), args.GetString("uidl"), update, change);
        TlkJSONobject result;
        result.AddBool(u"done", update.Done);
        result.AddBool(u"needsConfirmation", update.NeedsConfirmation);
        result.AddString(u"message", update.Done ? u"Zapisano." : FromAnsi(update.Message));
        return Result(result);
    });
}

TAIMbxToolAnswer MailboxDeleteMessage(TAIMailbox& core, const TlkJSONobject& args) {
    return Guarded([&] {
        const std::string mailbox = Trim(args.GetString("mailbox"));
        const std::vector<std::string> uidls = TrimmedItems(args, "uidls");
        if (mailbox.empty() || uidls.empty())
            return Failure("Podaj mailbox i co najmniej jeden uidl (z mailbox_list_messages).");
        if (uidls.size() > 100) return Failure("Najwyżej 100 wiadomości w jednym wywołaniu - podziel listę."_wa);
        const bool backup = Has(args, u"backup") ? args.GetBoolean("backup") : true;
        std::vector<std::string> paths, reasons;
        core.DeleteMessages(mailbox, uidls, &paths, backup, reasons);
        auto list = TlkJSONlist::NewList();
        int deleted = 0;
        for (const auto& line : reasons) {
            const auto eq = line.find('=');
            const std::string uidl = line.substr(0, eq);
            const std::string text = line.substr(eq + 1);
            auto item = TlkJSONobject::NewObject();
            item->AddString(u"uidl", FromAnsi(uidl));
            item->AddString(u"result", FromAnsi(text));
            for (const auto& p : paths)
                if (p.rfind(uidl + "=", 0) == 0) item->AddString(u"backup", Utf8ToWide(p.substr(uidl.size() + 1)));
            if (text == "ok") ++deleted;
            list->AddObject(std::move(item));
        }
        TlkJSONobject result;
        result.AddInt(u"deleted", deleted);
        result.AddObject(u"results", std::move(list));
        return Result(result);
    });
}

TAIMbxToolAnswer RunMailboxTool(int operator_id, const std::function<TAIMbxToolAnswer(TAIMailbox&)>& tool) {
    TAIMailbox* core = nullptr;
    try {
        core = &GetMailboxCore(operator_id);
    } catch (const std::exception& e) {
        return Failure(ExceptionText(e));
    }
    TAIMbxToolAnswer answer;
    try {
        answer = tool(*core);
    } catch (const std::exception& e) {
        answer = Failure(ExceptionText(e));
    }
    ReleaseMailboxCore();
    return answer;
}

}  // namespace orvix
