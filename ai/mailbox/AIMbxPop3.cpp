#include "ai/mailbox/AIMbxPop3.h"

#include <cstdlib>
#include <sstream>

#include "mail/Pop3Client.h"

namespace orvix {

namespace {

class TAIMbxOrvixPop3Client : public TAIMbxPop3Client {
public:
    explicit TAIMbxOrvixPop3Client(TAIMbxPop3Options options) : options_(std::move(options)) {
        client_.SetStopFlag(&stop_);
    }

    void Connect(const TAIMbxAccount& account, int, int) override {
        ConfigureIdPOP3(client_, account.Pop3Host, options_.DefaultPort, account.Ssl, account.Password, account.Login);
        client_.Tls.ca_file = options_.CaFile;
        if (Timeout > 0) client_.ConnectTimeoutMs = client_.ReadTimeoutMs = Timeout;
        // The error text names the server's reply or the connection's fault, never the password.
        if (!client_.Connect()) throw EAIMailbox("pop3_connect", client_.ErrorText());
    }
    void Quit() override { client_.Disconnect(); }
    void Abort() override { stop_ = true; }
    void Stat(int& count, int64_t& total_size) override { Check(client_.Stat(count, total_size)); }
    void Uidl(std::vector<std::pair<std::string, int>>& list) override {
        TUidlListing lines;
        Check(client_.UidlListing(lines));
        list.clear();
        for (std::size_t i = 0; i < lines.Count(); ++i) {
            int number = 0;
            std::string uidl;
            if (Split(std::string(lines.Line(i)), number, uidl)) list.emplace_back(uidl, number);
        }
    }
    int FindNumber(const std::string& uidl, int number_hint) override {
        if (number_hint > 0) {
            std::string reply;
            int number = 0;
            std::string found;
            if (client_.UidlOf(number_hint, reply) && Split(reply, number, found) && found == uidl) return number_hint;
        }
        std::vector<std::pair<std::string, int>> list;
        Uidl(list);
        for (const auto& [id, number] : list)
            if (id == uidl) return number;
        return 0;
    }
    int64_t List(int number) override {
        std::string reply;
        Check(client_.ListOf(number, reply));
        std::istringstream in(reply);
        int n = 0;
        int64_t size = 0;
        in >> n >> size;
        return size;
    }
    std::string Top(int number) override {
        std::string text;
        Check(client_.Top(number, 0, text));
        return text;
    }
    std::string Retr(int number) override {
        std::string text;
        Check(client_.Retrieve(number, text));
        return text;
    }
    void Dele(int number) override { Check(client_.Delete(number)); }

private:
    void Check(bool ok) {
        if (!ok) throw Exception(client_.ErrorText());
    }
    static bool Split(const std::string& line, int& number, std::string& uidl) {
        std::istringstream in(line);
        return static_cast<bool>(in >> number >> uidl);
    }

    TAIMbxPop3Options options_;
    std::atomic<bool> stop_{false};
    TPOP3Client client_;
};

}  // namespace

TAIMbxPop3ClientClass AIMbxOrvixPop3ClientClass(TAIMbxPop3Options options) {
    return [options](int) -> std::unique_ptr<TAIMbxPop3Client> {
        return std::make_unique<TAIMbxOrvixPop3Client>(options);
    };
}

}  // namespace orvix
