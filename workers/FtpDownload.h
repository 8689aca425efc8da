// One file fetched from an FTP server (passive mode, with time-outs) for the bulk mailer's
// attachments. The password goes to the server only; it never appears in an error text.
#pragma once

#include <functional>
#include <string>

namespace orvix {

struct TFtpDownload {
    std::string host;  // a name or address, with ":port" when not 21
    std::string user;
    std::string password;
    std::string remote_path;  // on the server, without the leading "/"
    int connect_timeout_s = 30;
    int stall_timeout_s = 60;  // a transfer with no data for this long is given up
    // Asked while the transfer runs; true aborts it.
    std::function<bool()> stopping;
};

// Writes the file to local_path (through a temporary name, so a failed fetch leaves nothing);
// false with a short reason in error otherwise.
bool FtpDownloadFile(const TFtpDownload& request, const std::string& local_path, std::string& error);

}  // namespace orvix
