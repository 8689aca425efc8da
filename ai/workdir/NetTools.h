// The work of the network tools: net_fetch_url answers an HTTP(S) address to the model,
// net_save_url writes the answer into a file of the work directory. Each call makes its own
// libcurl handle; redirects are followed here, hop by hop, so that 303 turns into GET and
// credentials stay with the host they were given for. Only http and https; certificates are
// verified (against the system's store or a CA file).
#pragma once

#include <string>

#include "json/uLkJSON.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

struct NetToolOptions {
    // PEM file (a path here, UTF-8) of the CAs a server's certificate is checked against, as the AI
    // client's TlsCaFile; empty: the system's store.
    std::string ca_file;
    int connect_timeout_ms = 30000;
    // A server that sends nothing for this long ends the call.
    int read_timeout_ms = 30000;
};

bool NetFetchUrl(const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error,
                 const NetToolOptions& options = {});
bool NetSaveUrl(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error,
                const NetToolOptions& options = {});
// net_serve_file, net_start_server and net_stop_server: the desktop client's local server is not
// part of the service, so each answers that.
bool NetLocalServerTool(AnsiString& error);

}  // namespace orvix
