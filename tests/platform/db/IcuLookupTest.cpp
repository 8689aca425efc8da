// The program's dlopen answers the engine's search for ICU: names that exist nowhere fail at once
// with the loader's usual error, the installed ICU and every other library load as before, and the
// engine still finds ICU for its collations.
#include <dlfcn.h>
#include <glob.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/DbTestSupport.h"

using namespace orvix;
using namespace orvix::db;
using orvix::testing::EmbeddedDatabaseTest;

namespace {

// The name of the installed ICU common library, as the engine asks for it (libicuuc.so.72).
std::string InstalledIcuName() {
    glob_t matches{};
    std::string name;
    for (const char* pattern : {"/usr/lib/*/libicuuc.so.[0-9]*", "/lib/*/libicuuc.so.[0-9]*"}) {
        if (name.empty() && glob(pattern, 0, nullptr, &matches) == 0) {
            for (size_t i = 0; i < matches.gl_pathc && name.empty(); ++i) {
                std::string path = matches.gl_pathv[i];
                std::string base = path.substr(path.rfind('/') + 1);
                if (base.find('.', sizeof("libicuuc.so.") - 1) == std::string::npos) name = base;
            }
        }
        globfree(&matches);
    }
    return name;
}

}  // namespace

TEST(IcuLookup, MissingIcuNamesFailWithTheLoadersError) {
    for (const char* name : {"libicuuc.so.79_9", "libicui18n.so.3.0", "libicuuc.so.1"}) {
        SCOPED_TRACE(name);
        dlerror();
        EXPECT_EQ(dlopen(name, RTLD_LAZY), nullptr);
        const char* error = dlerror();
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find(name), std::string::npos) << error;
        EXPECT_NE(std::string(error).find("No such file"), std::string::npos) << error;
        // Asked by path: the loader's cache was not searched.
        EXPECT_NE(std::string(error).find(std::string("/") + name), std::string::npos) << error;
    }
}

TEST(IcuLookup, InstalledIcuAndOtherLibrariesLoad) {
    const std::string icu = InstalledIcuName();
    ASSERT_FALSE(icu.empty()) << "no ICU library installed";
    for (const std::string& name :
         {icu, std::string("libicui18n") + icu.substr(sizeof("libicuuc") - 1), std::string("libm.so.6")}) {
        SCOPED_TRACE(name);
        void* handle = dlopen(name.c_str(), RTLD_LAZY);
        ASSERT_NE(handle, nullptr) << dlerror();
        dlclose(handle);
    }
    // Not a library at all: still the loader's own answer.
    EXPECT_EQ(dlopen("liborvix-no-such-library.so", RTLD_LAZY), nullptr);
}

TEST_F(EmbeddedDatabaseTest, EngineFindsIcuForUnicodeCollations) {
    Transaction t(DB());
    t.StartTransaction();
    Statement q(DB(), t, "SELECT COUNT(*) FROM RDB$DATABASE WHERE _UTF8 'orvix' COLLATE UNICODE_CI = _UTF8 'ORVIX'");
    q.ExecQuery();
    EXPECT_EQ(q.FieldByName("COUNT").AsInteger(), 1);
}
