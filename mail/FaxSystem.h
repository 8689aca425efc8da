// Fax by e-mail: the bulk mailer turns a fax addressee into a message for one of the supported
// gateway kinds (the number normalised, the gateway's address, and for some kinds the subject
// and body the gateway reads). Also the HTML additions the mailer puts into the bodies the
// CRM's editor writes (head content and a closing text, with the addressee row's id).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// The fixed addresses of the gateway services of kinds 3, 4 and 5 (settings of the service).
struct TFaxGateways {
    std::string_view kind3;
    std::string_view kind4;
    std::string_view kind5;
};

// Stateless, like the class of class functions it ports. Texts are Windows-1250.
class TFaxSystem {
public:
    // Digits and the letter W (either case) only, in order.
    static AnsiString KeepDialChars(std::string_view text);
    // Every occurrence of the pattern removed, letter case ignored.
    static AnsiString RemoveAll(std::string_view text, std::string_view pattern);
    static AnsiString StripPrefix(std::string_view text, std::string_view prefix);
    static AnsiString EnsurePrefix(std::string_view text, std::string_view prefix);
    // The kind does not change the number; it is taken for the callers' symmetry.
    static AnsiString NormalizeFaxNumber(int kind, std::string_view number, std::string_view sending_prefix,
                                         std::string_view country_prefix);
    // The gateway's To address (empty for kind 0 and unknown kinds); subject and body are
    // replaced where the kind says so. The number dialled is the dialling code and the number.
    static AnsiString FaxAddress(int kind, const TFaxGateways& gateways, std::string_view dialling_code,
                                 std::string_view gateway_parameter, std::string_view sending_prefix,
                                 std::string_view country_prefix, std::string_view number, WideString& subject,
                                 WideString& body);
};

// Puts the head content and the closing text into an HTML body at the editor's markers (its marker
// comment before "</head>" and before the final "</body></html>"), "$ID$" in either replaced by the
// row id. A body without the markers is left as it is.
void ApplyHtmlAdditions(std::string& html, std::string_view editor_marker, std::string_view head_content,
                        std::string_view closing_text, int64_t row_id);

}  // namespace orvix
