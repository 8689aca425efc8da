// The AI client's HTTP(S) over the service's HTTP layer (verified TLS 1.2 or later, http and https
// only, a read time-out on silence, the stop flag checked during transfers), with the keys kept
// to their service on redirects; retries of overloaded services and the request/token windows.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "ai/AIClient.h"
#include "ai/AIClientInternal.h"
#include "ai/AIWireFormat.h"
#include "platform/net/Http.h"
#include "platform/rtl/ProcessSetting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/config/Config.h"

namespace orvix {

namespace {

// Sends the AI client's requests and paces them. HttpRequest builds the headers, performs the
// transfer, waits and repeats on overload statuses, and turns what goes wrong into exceptions,
// some with fixed marker texts such as __ABORTED__ and __TIMEOUT__. WaitForSendSlot holds a
// request back until the request and token windows have room and returns the index of its entry,
// whose reserved token count SettleSlot later replaces. GetModelList and GetModelInfo make one
// attempt through HttpRequest and catch its exceptions: the first reports through SetError, the
// second through the log and a false answer. The waits sleep in short steps, so that a stop
// request ends them early.
constexpr int kMaxRedirects = 10;
// Length of the sliding window. An entry leaves it once it is 60000 ms old, so the limits hold for
// the last minute, not for a calendar minute.
constexpr uint32_t kWindowMs = 60000;

// Unset (0) until the configuration is read: the default then.
ProcessSetting<int64_t> g_http_body_limit;

// Names are compared without regard to case and an existing entry is overwritten, so the last
// caller wins. HttpRequest relies on this: defaults first, then the key headers, then the custom
// ones.
void SetHeader(std::vector<TAIHttpHeader>& headers, std::string_view name, std::string_view value) {
    for (auto& h : headers)
        if (SameText(h.name, name)) {
            h.value = value;
            return;
        }
    headers.push_back({std::string(name), std::string(value)});
}

// The text is lowered but the part is not, so the part must be passed in lower case or it is not
// found.
bool ContainsLower(std::string_view text, std::string_view part) {
    return AnsiLowerCase(text).find(part) != std::string::npos;
}

}  // namespace

void SetAIHttpBodyLimit(int64_t bytes) { g_http_body_limit.Set(bytes); }

int64_t GetAIHttpBodyLimit() {
    const int64_t limit = g_http_body_limit.Get();
    // Zero and negative settings fall back to the default as well, so a configured 0 does not mean
    // unlimited.
    return limit > 0 ? limit : kDefaultAIHttpBodyLimit;
}

void RegisterAIClientSettings() {
    static std::once_flag registered;
    // Guards against a second listener when registration is called again.
    std::call_once(registered, [] {
        // The setting is in KiB and is widened before the multiplication, so large values do not
        // overflow 32 bits: 2048 becomes 2097152 bytes.
        AddConfigListener(
            [](const TConfig& config) { SetAIHttpBodyLimit(static_cast<int64_t>(config.AI_HTTP_BODY_LIMIT) * 1024); });
    });
}

// Two sources can stop the client: its own flag and an optional one lent from outside, which must
// outlive its use here.
bool TAIClient::Aborted() const { return abort_.load() || (stop_flag_ != nullptr && stop_flag_->load()); }

// Sleeps in steps of at most 50 ms and looks at the stop flags before each: 120 ms runs as 50, 50
// and 20. It returns early without saying so, therefore callers check Aborted() afterwards.
void TAIClient::AbortableSleep(int64_t ms) {
    while (ms > 0 && !Aborted()) {
        auto step = static_cast<uint32_t>(std::min<int64_t>(ms, 50));
        if (SleepHook)
            SleepHook(step);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
        ms -= step;
    }
}

// Returns the raw body of a 2xx answer and throws for the rest. A null body leaves the request's
// default method, while an empty but present one is still sent as a POST.
std::string TAIClient::HttpRequest(const std::string& url, const std::string* body, bool retries) {
    std::vector<TAIHttpHeader> headers;
    headers.push_back({"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)"});
    headers.push_back({"Accept", "application/json"});
    if (body != nullptr) headers.push_back({"Content-Type", "application/json; charset=utf-8"});
    for (const auto& header : Wire().KeyHeaders(api_key_)) SetHeader(headers, header.name, header.value);
    for (int i = 0; i < custom_headers_.Count(); ++i) {
        const auto& entry = custom_headers_[i];
        // Split at the first equals sign, so a value may contain more of them: X-A=b=c gives X-A
        // with the value b=c. Entries without a sign or without a name are skipped.
        auto eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        SetHeader(headers, Win1250ToUtf8(entry.substr(0, eq)), Win1250ToUtf8(entry.substr(eq + 1)));
    }

    net::HttpRequest request;
    request.url = url;
    if (body != nullptr) {
        request.method = "POST";
        request.body = *body;
    }
    for (const auto& h : headers) {
        // The keys stay with the service they belong to: a redirect elsewhere gets none of them.
        bool credential = SameText(h.name, "Authorization") || SameText(h.name, "x-api-key");
        // A custom header may carry a key under a name of its own, so a name found in the custom
        // list is marked as a credential too.
        for (int i = 0; i < custom_headers_.Count() && !credential; ++i)
            credential = SameText(custom_headers_.Names(i), h.name);
        request.headers.push_back({h.name, h.value, credential});
    }
    request.max_redirects = kMaxRedirects;
    request.post_redirect_becomes_get = true;
    if (!TlsCaFile.empty()) request.ca_file = Win1250ToUtf8(TlsCaFile);
    // At least one second, also for a zero or negative setting. The same span then limits the
    // silence during the transfer.
    request.connect_timeout_ms = std::max(1, timeout_sec_) * 1000L;
    request.silence_ms = request.connect_timeout_ms;
    request.aborted = [this] { return Aborted(); };
    // A service that never ends its answer must not fill the memory.
    request.max_body = GetAIHttpBodyLimit();

    // Counts the repeats already made, not the requests: with max_retries_ at 3, up to four
    // requests go out.
    int attempt = 0;
    for (;;) {
        net::HttpResponse reply;
        if (!net::HttpPerform(request, reply)) {
            if (reply.failure == net::HttpFailure::kTooManyRedirects)
                throw Exception("Zbyt wiele przekierowan: " + MaskUrlKey(reply.url));
            // Tested before the message is examined, so that a stop by the user is not reported as
            // a time-out or a lost connection.
            if (Aborted()) throw Exception("__ABORTED__");
            std::string message = reply.error_text + ": " + reply.error_detail;
            // The prefixes supply the very words searched for below, so a failure recognised by
            // its kind gets its marker whatever the library's text says. Changing their wording
            // would break that.
            if (net::HttpTimedOut(reply)) message = "Read timed out: " + message;
            if (net::HttpCouldNotConnect(reply)) message = "Could not connect: " + message;
            // Comes before the connection test: a connection attempt that timed out contains both
            // words and is reported as __TIMEOUT__.
            if (ContainsLower(message, "timeout") || ContainsLower(message, "timed out"))
                throw Exception("__TIMEOUT__");
            if (ContainsLower(message, "connect") || ContainsLower(message, "refused"))
                throw Exception("__NOCONNECT__:" + MaskUrlKey(url));
            throw Exception(message);
        }
        // Checked before the status, since a 2xx answer cut off at the limit must not be returned
        // as if it were complete.
        if (reply.over_limit)
            throw Exception(std::string("Odpowiedź serwera przekracza limit "_w) + std::to_string(request.max_body) +
                            std::string(" bajtów ([AI] HTTP_BODY_LIMIT); pobieranie przerwano."_w));
        const AnsiString retry_after = net::HttpHeaderValue(reply.headers, "Retry-After");
        if (reply.status >= 200 && reply.status < 300) return reply.body;
        bool retryable = reply.status == 429 || reply.status == 503 || reply.status == 529;
        // The status goes out as an exception when the caller wants no repeats, when it is not an
        // overload status, or when the repeats are used up. Control characters in the body are
        // escaped, so they cannot break up the message.
        if (!retries || !retryable || attempt >= max_retries_)
            throw Exception("HTTP " + IntToStr(reply.status) + ": " +
                            aiclient::FromUtf8(ControlCharactersEscaped(reply.body)));
        int seconds = -1;
        {
            double parsed = 0;
            AnsiString trimmed = Trim(retry_after);
            // Accepts plain digits, at most nine of them, so that the number fits an int. The date
            // form of Retry-After, or a 0, leaves seconds at -1 and the local backoff applies.
            if (!trimmed.empty() &&
                std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                trimmed.size() < 10) {
                parsed = std::stod(trimmed);
                if (parsed >= 1) seconds = static_cast<int>(parsed);
            }
        }
        // The local backoff doubles from one second: 1000, 2000, 4000, 8000, 16000, then 30000 as
        // the ceiling. A wait named by the service is not held to that ceiling.
        int64_t delay = seconds >= 1 ? int64_t{seconds} * 1000 : std::min<int64_t>(int64_t{1000} << attempt, 30000);
        if (Deadline > 0) {
            // Times count in days, hence the 86400000 ms. With 5 s left, a delay of 8000 becomes
            // 5000; a deadline already past gives 0 and the next attempt follows at once.
            auto remaining = static_cast<int64_t>((Deadline - clock_->Now()) * 86400000.0);
            delay = std::clamp<int64_t>(remaining, 0, delay);
        }
        ++attempt;
        if (log_level_ > 0)
            LogWrite("~~ " + TimeText() + "  RTY  HTTP " + IntToStr(reply.status) + "  " +
                     (seconds >= 1 ? "(Retry-After: " + IntToStr(seconds) + "s)" : AnsiString("(backoff lokalny)")) +
                     "  proba " + IntToStr(attempt) + "/" + IntToStr(max_retries_) + "  czekam " + IntToStr(delay) +
                     "ms\r\n");
        AbortableSleep(delay);
        if (Aborted()) throw Exception("__ABORTED__");
    }
}

// Blocks until a request of the reserved size may go out. The index returned is a position in
// window_ and has to be settled before the next call, because dropping aged entries shifts the
// positions. It is -1 when no limit is set.
int TAIClient::WaitForSendSlot(int64_t reserved) {
    const bool limited = max_rpm_ > 0 || max_tpm_ > 0;
    for (;;) {
        int64_t wait = 0;
        const uint32_t now = Tick();
        auto until_aged = [&](const WindowEntry& e) {
            // Unsigned subtraction stays right when the tick counter wraps: tick 4294967196 and
            // now 100 give an age of 200.
            uint32_t age = now - e.tick;
            return age >= kWindowMs ? int64_t{0} : int64_t{kWindowMs - age};
        };
        if (limited) {
            // Entries are appended in sending order, so after this the front is the oldest one
            // still counting.
            std::erase_if(window_, [&](const WindowEntry& e) { return now - e.tick >= kWindowMs; });
            if (max_rpm_ >= 1 && static_cast<int>(window_.size()) >= max_rpm_) wait = until_aged(window_.front());
            if (max_tpm_ > 0) {
                // Adds the new request to the whole window, then takes entries off from the oldest
                // until it fits. With a limit of 1000, 300 reserved and entries of 400 and 500,
                // the sum is 1200; without the first it is 800, so the wait lasts until that one
                // ages out.
                int64_t sum = reserved;
                for (const auto& e : window_) sum += e.tokens;
                if (sum > max_tpm_) {
                    bool fits = false;
                    for (const auto& e : window_) {
                        sum -= e.tokens;
                        if (sum <= max_tpm_) {
                            wait = std::max(wait, until_aged(e));
                            fits = true;
                            break;
                        }
                    }
                    // The request exceeds the limit by itself. It waits for the window to empty
                    // and then goes out alone, instead of waiting forever.
                    if (!fits && !window_.empty()) wait = std::max(wait, until_aged(window_.back()));
                }
            }
        }
        if (sent_before_) {
            // Spreads requests even without limits, by 500 ms at most: 240 a minute gives 250 ms,
            // 60 a minute would give 1000 and is cut to 500.
            int64_t gap = max_rpm_ >= 1 ? 60000 / max_rpm_ : 500;
            gap = std::min<int64_t>(gap, 500);
            int64_t since = static_cast<uint32_t>(now - last_send_tick_);
            if (since < gap) wait = std::max(wait, gap - since);
        }
        if (wait <= 0) break;
        // The wait is an estimate, so the loop then measures everything again with a new tick.
        AbortableSleep(wait);
        if (Aborted()) throw Exception("__ABORTED__");
    }
    int index = -1;
    const uint32_t now = Tick();
    if (limited) {
        if (window_.size() == window_.capacity()) window_.reserve(std::max<size_t>(16, window_.capacity() * 2));
        window_.push_back({now, reserved});
        index = static_cast<int>(window_.size()) - 1;
    }
    last_send_tick_ = now;
    sent_before_ = true;
    return index;
}

// Puts the real token count in place of the estimate, so later waits reckon with it. The -1 of an
// unlimited client passes through without effect.
void TAIClient::SettleSlot(int index, int64_t tokens) {
    if (index < 0 || index >= static_cast<int>(window_.size())) return;
    window_[index].tokens = tokens;
}

// Returns the model names separated by commas. An empty result can also mean an empty list, so
// error_code_, cleared at the start, tells the cases apart.
AnsiString TAIClient::GetModelList() {
    error_.clear();
    error_code_ = 0;
    if (base_url_.empty()) {
        SetError("Nie ustawiono adresu API (BaseURL).", AI_ERROR_CONFIG);
        return {};
    }
    if (wire_ == nullptr) {
        SetError("Pobieranie listy modeli nie jest obslugiwane dla tego formatu API.", AI_ERROR_CONFIG);
        return {};
    }
    const std::string url = wire_->ModelListUrl(Endpoint());
    try {
        std::string body = HttpRequest(url, nullptr, false);
        AnsiString parse_error;
        auto root = aiclient::ParseAnswer(body, parse_error);
        if (!root) {
            SetError("Nie udalo sie sparsowac odpowiedzi serwera (pusta/niepoprawna odpowiedz JSON).", AI_ERROR_PARSE);
            return {};
        }
        if (root->SelfType() != jsObject) {
            SetError("Odpowiedz serwera nie jest obiektem JSON.", AI_ERROR_PARSE);
            return {};
        }
        auto* object = static_cast<TlkJSONobject*>(root.get());
        TlkJSONbase* list = object->FieldByName(u"data");
        if (list == nullptr) list = object->FieldByName(u"models");
        if (list == nullptr || list->SelfType() != jsList) {
            SetError("Odpowiedz serwera nie zawiera oczekiwanego pola z lista modeli (\"data\"/\"models\").",
                     AI_ERROR_PARSE);
            return {};
        }
        AnsiString out;
        for (int i = 0; i < list->Count(); ++i) {
            auto* item = list->Child(i);
            // One odd element is passed over and does not spoil the rest of the list.
            if (item == nullptr || item->SelfType() != jsObject) continue;
            auto* element = static_cast<TlkJSONobject*>(item);
            AnsiString id;
            if (auto* v = element->FieldByName(u"id"); v != nullptr && v->SelfType() == jsString)
                id = aiclient::FromWide(static_cast<TlkJSONstring*>(v)->Value());
            else if (auto* n = element->FieldByName(u"name"); n != nullptr && n->SelfType() == jsString) {
                id = aiclient::FromWide(static_cast<TlkJSONstring*>(n)->Value());
                // The prefix is cut from the fallback name: models/abc becomes abc. An id that is
                // a string is taken as it stands.
                if (id.rfind("models/", 0) == 0) id.erase(0, 7);
            }
            if (id.empty()) continue;
            if (!out.empty()) out += ",";
            // Quoted as in CSV, so a comma, space or quote inside a name does not split it: a"b
            // becomes "a""b".
            if (id.find_first_of(", \"") != AnsiString::npos)
                out += "\"" + StringReplace(id, "\"", "\"\"", rfReplaceAll) + "\"";
            else
                out += id;
        }
        return out;
    } catch (const std::exception& e) {
        SetError("Blad pobierania listy modeli: " + ExceptionText(e), AI_ERROR_EXCEPTION);
        return {};
    }
}

bool TAIClient::GetModelInfo(const AnsiString& model_id, AnsiString& display_name, AnsiString& owner,
                             int64_t& input_limit, int64_t& output_limit) {
    // Cleared before the first return, so a refused call does not leave the caller's old values in
    // place.
    display_name.clear();
    owner.clear();
    input_limit = 0;
    output_limit = 0;
    if (base_url_.empty() || model_id.empty() || wire_ == nullptr) return false;
    const std::string url = wire_->ModelInfoUrl(Endpoint(), model_id);
    try {
        AnsiString parse_error;
        auto root = aiclient::ParseAnswer(HttpRequest(url, nullptr, false), parse_error);
        if (!root || root->SelfType() != jsObject) return false;
        auto* object = static_cast<TlkJSONobject*>(root.get());
        auto text = [&](std::u16string_view name) {
            auto* v = object->FieldByName(name);
            return v != nullptr && v->SelfType() == jsString
                       ? aiclient::FromWide(static_cast<TlkJSONstring*>(v)->Value())
                       : AnsiString();
        };
        // A missing field and one of another type both give 0, so 0 has to be read as unknown.
        // Fractions are cut off.
        auto number = [&](std::u16string_view name) {
            auto* v = object->FieldByName(name);
            return v != nullptr && v->SelfType() == jsNumber
                       ? static_cast<int64_t>(static_cast<TlkJSONnumber*>(v)->Value())
                       : int64_t{0};
        };
        // Services name this field differently; the id is the last resort.
        display_name = text(u"display_name");
        if (display_name.empty()) display_name = text(u"displayName");
        if (display_name.empty()) display_name = text(u"id");
        owner = text(u"owned_by");
        input_limit = number(u"inputTokenLimit");
        output_limit = number(u"outputTokenLimit");
        return true;
    } catch (const std::exception& e) {
        // The details are optional: a failure only answers false.
        LogWrite("!! GetModelInfo: " + ExceptionText(e) + "\r\n");
        return false;
    }
}

}  // namespace orvix
