// Passing a received message on: the message is fetched whole from the mailbox's POP3 server,
// its From, Reply-To, Sender and Message-ID lines are rewritten so that it comes from the
// mailbox and answers reach its writer, and it is sent unchanged otherwise to a list of
// addresses through the mailbox's SMTP server. Used by the auto-responder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/MimeParser.h"
#include "mail/Pop3Client.h"
#include "mail/WyslijWiadomosc.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

// The mailbox columns forwarding uses: the POP3 side and the SMTP side with the address.
struct TForwardSkrzynka {
    AnsiString POP3;
    AnsiString LOGIN;
    AnsiString PASWD;  // decoded: a secret
    int32_t SSL = 0;
    TSmtpSkrzynka Smtp;

    template <class Box>
    static TForwardSkrzynka Of(const Box& box) {
        TForwardSkrzynka out;
        out.POP3 = box.POP3;
        out.LOGIN = box.LOGIN;
        out.PASWD = box.PASWD;
        out.SSL = box.SSL;
        out.Smtp = TSmtpSkrzynka::Of(box);
        return out;
    }
};

// Rewrites the list as its valid addresses, sorted without repeats (letter case ignored), each
// followed by CR LF. Blanks, tabs, commas, semicolons and line ends separate; double quotes
// group. False for a blank list (left as it is) or when some item was not an address.
bool ValidateRecipientList(AnsiString& list);

// The login forwarding fetches with: USER/PASS, host and port from the host text (110 by default).
// Its security codes are its own, not the readers' (ConfigureIdPOP3): 0 takes STLS when the server
// offers it (a failed handshake fails the login), any other code speaks TLS from the first byte.
// The forwarding mailboxes were set up against this mapping.
void ConfigureForwardPop3(TPOP3Client& client, std::string_view host_text, std::string_view user,
                          std::string_view password, int security);

// Logs in (ConfigureForwardPop3) and gives the number of messages, -1 when the login or the
// status fails. Raises orvix::Exception "(n) text" for a failure at step n (0 settings, 1 login,
// 2 status).
int OpenForwardPop3(TPOP3Client& client, const TForwardSkrzynka& box);

// The message's text with its header rewritten: From the mailbox, Reply-To the writer (the
// writer's address when it has one), no Sender, a new Message-ID from the token when it had
// one. Only the header section is touched; folded fields are replaced whole.
std::vector<std::string> RewriteForwardedMessage(const std::vector<std::string>& lines, const TMimeMessage& parsed,
                                                 std::string_view mailbox_email, int64_t sender_token, TDateTime now);

// Forwards message `number` of the mailbox to the addresses of `forward_list`. True when the
// SMTP server took it; `note` records what went where, `error` why it failed ("(step) ...").
bool ForwardMessage(const TForwardSkrzynka& box, int64_t sender_token, std::string_view forward_list, int number,
                    AnsiString& note, AnsiString& error);

}  // namespace orvix
