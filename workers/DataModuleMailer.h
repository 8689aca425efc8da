// TdmMailer: the task module of type 8 ("Mailer"). It sends the CRM's queued correspondence:
// the due mailings (KORESPONDENCJA) with their addressee rows (KORESPONDENCJADZIENNIK) and
// attachments (ZALACZNIKI), as e-mails or as faxes through e-mail gateways, from the owner's
// mailbox, paced, within a per-run limit; it records the outcome per addressee and per mailing
// and tells the owner by an internal message when something failed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/config/PocztaKonf.h"
#include "service/module/BaseUnit.h"

namespace orvix {

// The task's settings, from its PARAMETRY (NAME=VALUE items in comma-text form).
struct TMailerKonfig {
    int interval_const_ms = 4000;
    int interval_var_ms = 4000;
    std::vector<int> bazy;  // database copies; empty: all
    int limit_ilosc = 0;    // 0 or less: no limit
    int limit_czas_min = 1440;

    // Any of the five keys missing or not a number: all five take their defaults.
    static TMailerKonfig Parse(std::string_view parameters);
};

// One mailing's row as the due-mailing query gives it.
struct TKorespondencjaRow {
    int id = 0;
    int operator_id = 0;
    Utf8String temat;          // stored as UTF-8
    AnsiString temat_slownik;  // the dictionary subject
    TDateTime wysylka_termin = 0;
    int kind = 0;  // IDTYPAKCJI: 2 e-mail, 3 fax
    int priorytet = 0;
    int potwierdz = 0;
    int archiwizuj = 0;
};

// One addressee row of a mailing.
struct TAdresatRow {
    int id = 0;
    int jak_wyslano = -1;
    AnsiString adres_obcy;
    AnsiString adres_orvix;
    Utf8String uwagi;  // plain body, UTF-8
    std::string uwagi_html;
    int root_id = 0;
    int email_tryb = 0;
    AnsiString kontakt;
    AnsiString fax;
    AnsiString fax_kierunek;
};

// The message being built for one mailing.
struct TKorespondencja {
    int mailing_id = 0;
    std::string html_body;
    AnsiString html_head, html_suffix;  // the HTML additions, read once per mailing
    WideString text_body;
    WideString subject;          // of the mailing
    WideString message_subject;  // of the current message (a fax gateway may replace it)
    AnsiString temp_dir;
    std::vector<AnsiString> attachments;
    std::vector<AnsiString> inline_images;  // "content id=path"
    std::vector<AnsiString> to_names, to_addresses, cc_names, cc_addresses, bcc_names, bcc_addresses;
    bool read_receipt = false;
    int priority = 0;
    int root_id = 0;
    int email_tryb = 0;
    int archive = 0;
    // An attachment could not be fetched: every row of the mailing fails instead of going out
    // without it.
    bool attachment_error = false;
    TPocztaKonfRecord box;
};

class TdmMailer : public TdmBase {
public:
    explicit TdmMailer(const TModuleArgs& args);
    ~TdmMailer() override;

    bool SprawdzKonfiguracje() override { return true; }
    AnsiString KonfiguracjaKomunikat() override { return {}; }
    int DoWork() override;
    int HeldLockId() const override { return lock_id_ > 0 ? lock_id_.load() : 0; }

    int SentCount() const { return sent_count_; }

    // The pause after each message. The default waits on the real clock and returns early when
    // the task is asked to stop; tests put a fake clock's step here.
    using PauseFn = std::function<void(int milliseconds)>;
    void SetPause(PauseFn pause) { pause_ = std::move(pause); }

private:
    bool PobierzPocztaKonf();
    bool PrzetworzKorespondencja();
    bool SprawdzKierunek(const TKorespondencjaRow& mailing);
    bool SprawdzJakWyslano(const TKorespondencjaRow& mailing);
    int WyslijKorespondencje(const TKorespondencjaRow& mailing, AnsiString& error_text);
    bool Load(const TKorespondencjaRow& mailing, const std::vector<TAdresatRow>& rows, std::size_t& current,
              std::vector<int>& ids, AnsiString& error_text);
    bool PobierzZalaczniki(const TKorespondencjaRow& mailing);
    WideString TematWiadomosci(const TKorespondencjaRow& mailing);
    void UaktualnijStatusWysylkaInfo(int mailing_id, int status, const AnsiString& info);
    void UaktualnijWysylkaInfo(int row_id, const AnsiString& info);
    bool UaktualnijStatusKorespondencjaDziennik(const std::vector<int>& ids, int outcome, const AnsiString& info,
                                                int archive);
    void ZapiszInfoReplyForward(int root_id, bool reply);
    void ZakonczKorespondencje(const TKorespondencjaRow& mailing, const AnsiString& error_text);
    void WyslijWiadomosc(int operator_id, int mailing_id, const AnsiString& detail, const AnsiString& subject,
                         int priority);

    std::vector<TAdresatRow> ReadAddressees(int mailing_id);
    // The addressee rows of a mailing, grouped by a column: the number of groups and the
    // value of the first.
    void CountGroups(int mailing_id, const char* column, int& groups, int& first, bool& has_minus_one);
    bool Stopping() const;
    void Pause();
    AnsiString Param(const char* name, const AnsiString& def);
    int ParamInt(const char* name, int def);
    // Attachment helpers: a unique base name inside the mailing's folder and the checks.
    AnsiString TargetName(std::string_view name, std::string_view fallback);
    bool LinkedFileAllowed(const AnsiString& nazwa, std::string& local);
    bool FetchFtp(const AnsiString& nazwa, AnsiString& local_path);

    TMailerKonfig konfig_;
    TPocztaKonf boxes_;
    int sent_count_ = 0;
    std::atomic<int> lock_id_{-1};
    std::unique_ptr<TKorespondencja> message_;
    std::vector<AnsiString> used_names_;
    PauseFn pause_;
    std::mt19937 random_;
};

// Registers TdmMailer with the task-module factory.
void RegisterDataModuleMailer();

}  // namespace orvix
