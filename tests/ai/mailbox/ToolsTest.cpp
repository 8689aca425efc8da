// The mailbox tools' entry points: the gate that refuses every thread but the main one (which is
// what the service's tools always meet) and the argument checks that answer before the core works.
#include <gtest/gtest.h>

#include <thread>

#include "ai/mailbox/AIMailboxTools.h"
#include "platform/messages/Messages.h"

namespace orvix {
namespace {

std::unique_ptr<TlkJSONobject> Args(std::string_view json) {
    auto parsed = TlkJSON::ParseJsonUtf8(json);
    EXPECT_TRUE(parsed && parsed->SelfType() == jsObject) << json;
    return std::unique_ptr<TlkJSONobject>(static_cast<TlkJSONobject*>(parsed.release()));
}

using Entry = std::function<TAIMbxToolAnswer(TAIMailbox&, const TlkJSONobject&)>;

const std::pair<const char*, Entry> kTools[] = {
    {"mailbox_list_accounts", MailboxListAccounts},
    {"mailbox_list_messages", MailboxListMessages},
    {"mailbox_read_message", MailboxReadMessage},
    {"mailbox_save_attachment",
     [](TAIMailbox& core, const TlkJSONobject& args) { return MailboxSaveAttachment(core, args, "/tmp", false); }},
    {"mailbox_update_message", MailboxUpdateMessage},
    {"mailbox_delete_message", MailboxDeleteMessage},
};

TEST(AIMailboxTools, WorkerThreadsAreRefusedTheCore) {
    SyncQueue::Instance().SetMainThread();
    SetMailboxCoreFactory(nullptr);
    const auto args = Args(R"({"mailbox":"a@b.pl","uidl":"1","uidls":["1"],"part_id":"2"})");
    for (const auto& [name, entry] : kTools) {
        SCOPED_TRACE(name);
        TAIMbxToolAnswer answer;
        std::thread worker([&] { answer = RunMailboxTool(12, [&](TAIMailbox& core) { return entry(core, *args); }); });
        worker.join();
        EXPECT_TRUE(answer.Error);
        EXPECT_EQ(answer.Text, "Rdzeń poczty można przygotować tylko w wątku głównym programu."_w);
        // On the main thread this program has no factory either.
        answer = RunMailboxTool(12, [&](TAIMailbox& core) { return entry(core, *args); });
        EXPECT_TRUE(answer.Error);
        EXPECT_EQ(answer.Text, "Poczta AI nie jest skonfigurowana w tym programie."_w);
    }
    // Even with a factory installed, a worker thread is refused before the factory is asked.
    int made = 0;
    SetMailboxCoreFactory([&](int op) {
        ++made;
        TAIMailboxSettings settings;
        settings.OperatorId = op;
        return std::make_unique<TAIMailbox>(settings);
    });
    TAIMbxToolAnswer answer;
    std::thread worker(
        [&] { answer = RunMailboxTool(12, [&](TAIMailbox& core) { return MailboxListAccounts(core, *args); }); });
    worker.join();
    EXPECT_EQ(answer.Text, "Rdzeń poczty można przygotować tylko w wątku głównym programu."_w);
    EXPECT_EQ(made, 0);
    SetMailboxCoreFactory(nullptr);
    FreeMailboxCore();
}

TEST(AIMailboxTools, ArgumentsCheckedBeforeTheCoreWorks) {
    TAIMailbox core(TAIMailboxSettings{});  // no executor, no POP3 client: any work would fail otherwise
    struct Case {
        const char* name;
        Entry entry;
        const char* args;
        std::string expected;
    };
    std::string many = R"({"mailbox":"a@b.pl","uidls":[)";
    for (int i = 0; i < 101; ++i) many += (i ? ",\"u" : "\"u") + std::to_string(i) + "\"";
    many += "]}";
    const Case kCases[] = {
        {"unknown status", MailboxListMessages, R"({"status":"new"})",
         "Nieznany status \"new\" - dozwolone: unread, read, all."},
        {"30th of February", MailboxListMessages, R"({"since":"2026-02-30"})",
         "Nieczytelna data since \"2026-02-30\" - podaj RRRR-MM-DD."},
        {"unknown part", MailboxReadMessage, R"({"mailbox":"a@b.pl","uidl":"1","parts":["text","body"]})",
         std::string("Nieznana część \"body\" - dozwolone: headers, text, html, attachments."_w)},
        {"blank UIDLs", MailboxDeleteMessage, R"({"mailbox":"a@b.pl","uidls":["  ",""]})",
         "Podaj mailbox i co najmniej jeden uidl (z mailbox_list_messages)."},
        {"no mailbox", MailboxDeleteMessage, R"({"mailbox":" ","uidls":["1"]})",
         "Podaj mailbox i co najmniej jeden uidl (z mailbox_list_messages)."},
        {"101 UIDLs", MailboxDeleteMessage, many.c_str(),
         std::string("Najwyżej 100 wiadomości w jednym wywołaniu - podziel listę."_w)},
        // Past the checks, the core's own failure reaches the model as its message.
        {"valid status in capitals reaches the core", MailboxListMessages, R"({"status":"Read","since":""})",
         std::string("Poczta AI nie ma połączenia z bazą danych."_w)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto answer = c.entry(core, *Args(c.args));
        EXPECT_TRUE(answer.Error);
        EXPECT_EQ(answer.Text, c.expected);
    }
}

}  // namespace
}  // namespace orvix
