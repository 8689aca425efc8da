#include "workers/FtpDownload.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace orvix {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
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
    const std::string partial = local_path + ".part";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + partial;
        return false;
    }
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
    curl_easy_setopt(c, CURLOPT_WRITEDATA, file.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    const CURLcode result = curl_easy_perform(c);
    const bool closed = std::fclose(file.release()) == 0;
    std::error_code ec;
    if (result != CURLE_OK || !closed) {
        std::filesystem::remove(partial, ec);
        error = message[0] != '\0' ? message : curl_easy_strerror(result);
        return false;
    }
    std::filesystem::rename(partial, local_path, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        error = "cannot rename " + partial;
        return false;
    }
    return true;
}

}  // namespace orvix
