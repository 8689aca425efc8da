// TParametry: the configuration parameters as one thread sees them. Built from the definition
// table, it reads a parameter on demand from PARAMETRY (global, per operator, per database copy)
// or from the registry store, converts it to the parameter's type, falls back to the default and
// caches what it read. Each data module owns one set, created on its own thread; code handed no
// set reaches the calling thread's one through CurrentParametry.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Variant.h"
#include "service/config/IParametryU.h"

namespace orvix {

namespace db {
class Database;
}
class RegistryStore;

class TParametry final : public IParametry {
public:
    // The select of the service's data modules: NAME first, then the context parameters.
    static constexpr std::string_view kServiceSelectSQL =
        "SELECT ID,NAME,WARTINTEGER,WARTFLOAT,WARTSTRING,WARTBLOBSTRING,FN_BLBSIZE(WARTBLOBSTRING) BLOBSIZE,"
        "IDOPERATORADOD,DATADOD,IDOPERATORAMOD,DATAMOD FROM PARAMETRY WHERE NAME=:NAME AND "
        "IDOPERATORA=:IDOPERATORA AND IDREPKOPIE=:IDREPKOPIE";
    // Registry key of the parameters common to all databases.
    static constexpr std::string_view kServiceRegistryPrefix = "\\Software\\Duvant\\Orvix\\Parametry\\";
    // The read transaction is committed after this long without a read.
    static constexpr std::chrono::milliseconds kIdleCommit{3600000};

    // Builds the set and registers it for the calling thread. A bad definition (missing keys, a
    // name over 50 characters, a misplaced PARENT, a duplicate name) raises orvix::Exception.
    explicit TParametry(std::span<const std::string_view> definitions);
    ~TParametry();
    TParametry(const TParametry&) = delete;
    TParametry& operator=(const TParametry&) = delete;

    void SetSelectSQL(std::string sql);
    // Binds the read transaction and the select to the connection (nothing when already bound
    // to it). The connection must outlive the set or be unbound with SetDatabase(nullptr).
    void SetDatabase(db::Database* database);
    // An integer the select's further parameters are filled from, by name.
    void SetContextValue(std::string_view name, int32_t value);
    void SetRegistryPrefix(std::string prefix);
    void SetRegistrySuffix(std::string suffix);
    // The store the registry-level parameters are read from (root HKEY_CURRENT_USER); the
    // process-wide store unless set.
    void SetRegistry(RegistryStore* registry);

    // What the service's data modules do once their connection is up: the service select, the
    // database, IDREPKOPIE = the copy number, the operator -1, the registry prefix and the
    // database file name as the suffix.
    void BindService(db::Database& database, int32_t database_copy);
    // The part of a database name after the last path or drive delimiter, backslashes as "/".
    static std::string DatabaseFileSuffix(std::string_view database_name);

    Variant GetValue(std::string_view name) override;
    Variant GetValueDef(std::string_view name, const Variant& def) override;

    // Parameters held, the shadows of the parent rule included.
    int Count() const;
    bool Exists(std::string_view name) const;
    // ID of the PARAMETRY row the last database read of the parameter found; -1 when none.
    int32_t RowId(std::string_view name) const;

    // The clock of the idle commit; tests replace it.
    using TickSource = std::function<std::chrono::steady_clock::time_point()>;
    void SetTickSource(TickSource ticks);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The set registered for the calling thread, or nullptr when the thread has none.
IParametry* CurrentParametry();

}  // namespace orvix
