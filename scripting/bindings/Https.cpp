// THTTPS: GET and POST over TLS with a client certificate. Nothing raises towards the script:
// each call answers a Boolean and leaves the reason of a failure in ErrorMsg.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/net/Http.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/Win1250.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"
#include "scriptlib/http/ScriptHttp.h"
#include "service/helpers/PathMap.h"

namespace orvix::scripting {

namespace {

constexpr std::string_view kNotSetUp = "Przed użyciem obiektu THTTPS należy go skonfigurować metodą Setup!"_w;

// A request runs in a fixed order: SetUpChecked, NewCall, Send. The settings made by Setup, the
// cookie jar and the last error text live in the object, so one instance carries its session from
// call to call.
class THTTPS {
public:
    bool Setup(const AnsiString& root, const AnsiString& cert, const AnsiString& key, const AnsiString& password,
               int32_t read_timeout, int32_t connect_timeout) {
        error_.clear();
        // The jar doubles as the mark that Setup has run, which SetUpChecked tests. A repeated
        // Setup keeps the existing jar, so cookies already collected survive a change of
        // certificate.
        if (!cookies_) cookies_ = std::make_unique<net::HttpCookieJar>();
        root_ = FilePath(root);
        cert_ = FilePath(cert);
        key_ = FilePath(key);
        password_ = Win1250ToUtf8(password);
        // Zero or less keeps the library's own.
        if (read_timeout > 0) read_timeout_ms_ = read_timeout;
        if (connect_timeout > 0) connect_timeout_ms_ = connect_timeout;
        return true;
    }

    const AnsiString& ErrorMsg() const { return error_; }

    bool Get(const AnsiString& url, std::string& response) {
        // Send assigns the response only on success, so clearing it first gives a refused or
        // failed call an empty text and not the caller's old one.
        response.clear();
        if (!SetUpChecked()) return false;
        return Send(NewCall("GET", url, {}), response);
    }

    bool Post(const AnsiString& url, AnsiString data, std::string& response) {
        response.clear();
        if (!SetUpChecked()) return false;
        return Send(NewCall("POST", url, std::move(data)), response);
    }

    // True needs three things at once: the request succeeded, every write and the close succeeded,
    // and the path still names something other than a folder.
    bool GetToFile(const AnsiString& url, const AnsiString& file_name) {
        if (!SetUpChecked()) return false;
        // The file is made before the request: a failed request leaves it empty.
        // A device or /dev/stdout takes the body where it stands; a fifo, a socket or a folder is refused.
        const std::filesystem::path target = LocalPath(file_name);
        FileWriteResult opened;
        const int fd = OpenFileChecked(target, FileOpening{}, &opened);
        if (fd < 0) {
            error_ = "Cannot create file \"" + file_name + "\". " + opened.reason;
            return false;
        }
        // The body goes to the file as it comes, however large; only a successful answer's (a
        // redirect's or an error's page is not the document).
        printouts::ScriptHttpCall call = NewCall("GET", url, {});
        int write_errno = 0;  // the first failed write's or the close's: a full disk says so
        // The lambda holds references to fd and write_errno in this frame, so it may run only
        // while Send is running, before the descriptor is closed.
        call.sink = [&](long status, std::string_view data) {
            // The data of such an answer is dropped but reported as taken: a 404 page leaves the
            // file empty and is not counted as a write error.
            if (status < 200 || status > 299) return true;
            while (!data.empty()) {
                // One write may take only part of the data: if 4096 of 10000 bytes go out, the
                // loop comes round again with the remaining 5904.
                const ssize_t n = ::write(fd, data.data(), data.size());
                if (n <= 0) {
                    // A write that returns 0 sets no errno, so EIO stands in; otherwise
                    // write_errno would stay 0 and pass for success.
                    write_errno = n < 0 ? errno : EIO;
                    return false;
                }
                data.remove_prefix(static_cast<size_t>(n));
            }
            return true;
        };
        std::string unused;
        const bool ok = Send(std::move(call), unused);
        struct stat made {};
        // Both the open descriptor and the path must be a regular file before anything is
        // truncated, so a device is left alone.
        const bool regular = ::fstat(fd, &made) == 0 && S_ISREG(made.st_mode) && NamesRegularFile(target);
        // Drops the part of a body that arrived before the failure: 3000 bytes received and then a
        // broken connection end as an empty file. It needs the open descriptor, so it comes before
        // close.
        if (!ok && regular && ::ftruncate(fd, 0) != 0 && write_errno == 0) write_errno = errno;
        // Some file systems report a failed write only at close. An earlier error is kept, as it
        // is nearer the cause.
        if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
        const bool written = write_errno == 0;
        // Replaces whatever text Send left, so that a full disk is reported as such and not as an
        // interrupted transfer.
        if (!written) error_ = WriteErrorText(file_name, std::generic_category().message(write_errno));
        struct stat st {};
        return ok && written && ::stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

private:
    // An empty name stays empty and is not mapped to a path, so a certificate or key that was not
    // given remains recognisable as absent.
    static std::string FilePath(const AnsiString& name) {
        return name.empty() ? std::string() : LocalPath(name).string();
    }

    bool SetUpChecked() {
        if (!cookies_) {
            error_ = AnsiString(kNotSetUp);
            return false;
        }
        // Wipes the previous call's error, so an old text cannot be taken for the result of this
        // one.
        error_.clear();
        return true;
    }

    printouts::ScriptHttpCall NewCall(const char* method, const AnsiString& url, AnsiString data) const {
        printouts::ScriptHttpCall call;
        call.url = url;
        call.method = method;
        call.body = std::move(data);
        call.accept = "text/html, */*";
        call.content_type = "application/x-www-form-urlencoded";
        call.user_agent = printouts::kScriptUserAgent;
        // A plain pointer: the jar stays owned by this object and must outlive the call. All
        // requests share it.
        call.cookies = cookies_.get();
        call.ca_file = root_;
        call.client_cert = cert_;
        call.client_key = key_;
        call.client_key_password = password_;
        call.silence_ms = read_timeout_ms_;
        call.connect_timeout_ms = connect_timeout_ms_;
        return call;
    }

    // Takes the call by value because it is used up by the request; error_ is handed over to
    // receive the reason of a failure.
    bool Send(printouts::ScriptHttpCall call, std::string& response) {
        net::HttpResponse answer;
        if (!printouts::ScriptHttp(std::move(call), answer, error_)) return false;
        response = std::move(answer.body);
        return true;
    }

    std::unique_ptr<net::HttpCookieJar> cookies_;  // none until Setup
    std::string root_, cert_, key_, password_;
    int64_t read_timeout_ms_ = 0;
    int64_t connect_timeout_ms_ = 0;
    AnsiString error_;
};

}  // namespace

void RegisterHttpsFamily(script::Engine& e) {
    auto cls = e.AddClass("THTTPS", "TObject");
    // Each script object gets a THTTPS of its own, so cookies, certificates and error texts are
    // not shared between instances.
    cls.AfterConstruction([](script::Engine& engine, const script::Value& instance) {
        engine.SetNative(instance, std::make_shared<THTTPS>());
    });
    cls.Method(
        "function Setup(const aRootCertFile : String; const aCertFile : String; const aKeyFile : String; "
        "aCertPass : String; aReadTimeout : Integer = 0; aConnectTimeout : Integer = 0) : Boolean",
        [](script::Call& c) {
            const AnsiString root = StrictText(c.args[0]), cert = StrictText(c.args[1]), key = StrictText(c.args[2]),
                             password = StrictText(c.args[3]);
            const int32_t read_timeout = IntegerArg(c.args[4]), connect_timeout = IntegerArg(c.args[5]);
            c.result = Self<THTTPS>(c).Setup(root, cert, key, password, read_timeout, connect_timeout);
        });
    cls.Method("function ErrorMsg : String",
               [](script::Call& c) { c.result = TextResult(Self<THTTPS>(c).ErrorMsg()); });
    cls.Method("function Get(const aURL : String; var aResponse : String) : Boolean", [](script::Call& c) {
        const AnsiString url = StrictText(c.args[0]);
        // The result is dropped: the old content of aResponse has no part in the request, and only
        // the conversion itself is wanted, before anything is sent.
        StrictText(c.args[1]);
        std::string response;
        c.result = Self<THTTPS>(c).Get(url, response);
        // Written back after a failure too, so the script's variable then becomes empty.
        c.args[1] = TextResult(std::move(response));
    });
    cls.Method("function GetToFile(const aURL : String; const aFileName : String) : Boolean", [](script::Call& c) {
        const AnsiString url = StrictText(c.args[0]), file_name = StrictText(c.args[1]);
        c.result = Self<THTTPS>(c).GetToFile(url, file_name);
    });
    cls.Method("function Post(const aURL : String; const aData : String; var aResponse : String) : Boolean",
               [](script::Call& c) {
                   const AnsiString url = StrictText(c.args[0]);
                   // Not const, so that the body can be moved through Post into the call without
                   // another copy.
                   AnsiString data = StrictText(c.args[1]);
                   StrictText(c.args[2]);
                   std::string response;
                   c.result = Self<THTTPS>(c).Post(url, std::move(data), response);
                   c.args[2] = TextResult(std::move(response));
               });
}

}  // namespace orvix::scripting
