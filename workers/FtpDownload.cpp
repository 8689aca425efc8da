#include "workers/FtpDownload.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "platform/rtl/AtomicFile.h"

namespace orvix {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// What the server sends, into the file's new version; a short count ends the transfer.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return static_cast<AtomicFile*>(file)->Write(std::string_view(data, size * count), nullptr) ? size * count : 0;
}

int Progress(void* request, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* r = static_cast<const TFtpDownload*>(request);
    return r->stopping && r->stopping() ? 1 : 0;
}

// Each segment of the path escaped; "/" kept as the separator.
std::string EscapedPath(CURL* curl, const std::string& path) {
    std::string out;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string segment = path.substr(from, slash - from);
        char* escaped = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
        if (escaped != nullptr) {
            out += escaped;
            curl_free(escaped);
        }
        if (slash < path.size()) out += '/';
        from = slash + 1;
    }
    return out;
}

}  // namespace

bool FtpDownloadFile(const TFtpDownload& request, const std::string& local_path, std::string& error) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        error = "libcurl";
        return false;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        error = "libcurl";
        return false;
    }
    AtomicFile file(local_path);
    if (!file.Open(&error)) return false;
    const std::string url = "ftp://" + request.host + "/" + EscapedPath(curl.get(), request.remote_path);
    char message[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);  // passive mode, EPSV then PASV
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout_s));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout_s));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &file);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        error = message[0] != '\0' ? message : curl_easy_strerror(result);
        return false;
    }
    return file.Commit(&error);
}

}  // namespace orvix
