// What the received-mail tests share: the corpus of incoming_fixtures.py and the peer's own
// mailboxes box1..box7, each owned by one test suite.
#pragma once

#include "tests/mail/MailTestSupport.h"

namespace orvix::mailtest {

inline void MakeIncomingFixtures(const fs::path& folder) {
    RunForOutput({"/usr/bin/python3", SourceDir() + "/tests/mail/incoming_fixtures.py", folder.string()});
}

inline fs::path BoxMaildir(const std::string& box) {
    return fs::path(PeerEnv("ORVIX_TEST_POP3_HOMES")) / box / "Maildir";
}

// Empties the mailbox and delivers the fixtures in order (tmp, then new, as mail delivery does).
inline void FillMailbox(const std::string& box, const std::vector<std::string>& names) {
    const fs::path maildir = BoxMaildir(box);
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(maildir / sub)) fs::remove(entry.path());
    test::TempDir fixtures("orvix-pop3-eml");
    MakeIncomingFixtures(fixtures.path);
    int n = 0;
    for (const std::string& name : names) {
        const std::string file = std::to_string(::getpid()) + "." + std::to_string(++n) + ".incoming";
        fs::copy_file(fixtures.path / name, maildir / "tmp" / file);
        fs::permissions(maildir / "tmp" / file, fs::perms::others_read, fs::perm_options::add);
        fs::rename(maildir / "tmp" / file, maildir / "new" / file);
    }
}

}  // namespace orvix::mailtest
