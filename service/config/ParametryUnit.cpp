/*
 * Parses quoted comma-text definitions into named parameters and answers value requests by
 * starting from the converted default and overlaying what a database row or registry value
 * supplies. GetValue finds the entry, Load picks the source from LEVEL, and a missing row of a
 * PARENT parameter leads back into GetValue for its "_" shadow. Database reads share one
 * transaction and one statement, so the select text and the connection must be set before the
 * first of them. The mutex guards only the list of threads; a set's own state has no lock and must
 * not be used by two threads at once.
 */
#include "service/config/ParametryUnit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "platform/text/Escape.h"

namespace orvix {

namespace {

// A PARENT parameter's name may hold at most 49 characters, because its shadow puts "_" in front
// and passes the same check.
constexpr std::size_t kMaxNameLength = 50;

// Text to Boolean for defaults: the words the configuration screens have always accepted.
bool TextToBoolean(std::string_view text) {
    // An empty DEFAULT of a TYPE=0 parameter raises instead of meaning False. This happens when
    // the value is first requested, not when the set is built.
    if (text.empty()) throw Exception(std::string("Nieprawidłowa wartość (pusta)"_w));
    const std::string upper = UpperCase(text);
    for (std::string_view yes : {"TAK", "YES", "ON", "1", "TRUE", "PRAWDA"})
        if (upper == yes) return true;
    for (std::string_view no : {"NIE", "NO", "OFF", "0", "FALSE"})
        if (upper == no) return false;
    // The letter Ł lies outside ASCII, so this word is compared after AnsiUpperCase and not with
    // the plain list above.
    if (AnsiUpperCase(text) == "FAŁSZ"_w) return false;
    throw Exception(std::string("Nieprawidłowa wartość "_w) + DoubleQuoted(text) +
                    std::string(" (oczekiwana wartość logiczna)"_w));
}

// The calling threads' sets, process-wide.
struct ThreadEntry {
    std::thread::id thread;
    TParametry* set;
};
std::mutex g_registry_mutex;
// The pointers are not owned: the constructor of a set enters it and the destructor takes it out.
std::vector<ThreadEntry> g_registry;

// A thread has at most one entry. A second set built on the same thread replaces the first, and
// destroying the second leaves the thread with none, as the first is not put back.
void RegisterForThread(TParametry* set) {
    std::lock_guard lock(g_registry_mutex);
    const auto me = std::this_thread::get_id();
    for (auto& entry : g_registry)
        if (entry.thread == me) {
            entry.set = set;
            return;
        }
    g_registry.push_back({me, set});
}

void UnregisterSet(TParametry* set) {
    // Every entry of this set goes, not only the calling thread's: a set destroyed on another
    // thread must not leave its creator pointing to freed memory.
    std::lock_guard lock(g_registry_mutex);
    std::erase_if(g_registry, [set](const ThreadEntry& e) { return e.set == set; });
}

}  // namespace

// The lock covers the lookup alone. The caller gets a bare pointer that is valid only while the
// set lives.
IParametry* CurrentParametry() {
    std::lock_guard lock(g_registry_mutex);
    const auto me = std::this_thread::get_id();
    for (const auto& entry : g_registry)
        if (entry.thread == me) return entry.set;
    return nullptr;
}

// One parsed definition with its cached state. The definition stays a list of KEY=value items, so
// a flag counts as set only when its text is exactly "1".
struct TParametr {
    TStringList definition;
    // Null marks a parameter not read yet; GetValue takes its first-read path on it.
    Variant value = Variant::Null();
    int32_t row_id = -1;

    std::string Key(std::string_view key) const { return definition.Values(key); }
    bool Flag(std::string_view key) const { return definition.Values(key) == "1"; }
};

struct TParametry::Impl {
    TStringList names;  // sorted, case-insensitive; object = index into parameters
    std::vector<std::unique_ptr<TParametr>> parameters;
    TStringList context;
    std::string select_sql;
    // Not owned; null while the set is unbound.
    db::Database* database = nullptr;
    std::unique_ptr<db::Transaction> transaction;
    // Built on the transaction above, so it is declared after it and is destroyed first.
    std::unique_ptr<db::Statement> query;
    RegistryStore* registry = &RegistryStore::Default();
    std::string registry_prefix;
    std::string registry_suffix;
    TickSource ticks = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point last_use{};

    void Add(std::string_view raw);
    TParametr* Find(std::string_view name) const;
    Variant ConvertDefault(const TParametr& p) const;
    void Load(TParametry& owner, TParametr& p, std::string_view name, Variant& v);
    void LoadFromDatabase(TParametr& p, Variant& v);
    void LoadFromRegistry(const TParametr& p, const std::string& key, std::string_view name, Variant& v) const;
    void EnsureTransaction();
    void Unbind();
};

// Checks one definition, adds its shadow first when PARENT is set, then stores the parameter and
// enters its name in the sorted list. A duplicate name raises from the list, which the constructor
// turns into a configuration error.
void TParametry::Impl::Add(std::string_view raw) {
    auto p = std::make_unique<TParametr>();
    p->definition.SetCommaText(raw);
    for (std::string_view key : {"NAME", "FULLNAME", "TYPE", "LEVEL", "DEFAULT"})
        if (p->definition.IndexOfName(key) < 0)
            throw Exception(std::string("Nie określono wszystkich pól wymaganych "_w) + DoubleQuoted(raw));
    if (p->Flag("VISIBLE"))
        for (std::string_view key : {"SUBTYPE", "READONLY", "CATEGORY", "HINT", "VALUES"})
            if (p->definition.IndexOfName(key) < 0)
                throw Exception(
                    std::string("Nie określono wszystkich pól wymaganych dla parametru widocznego w interfejsie "_w) +
                    DoubleQuoted(raw));
    const std::string key_name = p->Key("NAME");
    if (key_name.size() > kMaxNameLength)
        throw Exception(std::string("Zbyt długa nazwa parametru: "_w) + DoubleQuoted(key_name));

    // The list name is cut from the raw text: NAME stands first, each item quoted.
    std::string list_name = key_name;
    // For "NAME=ABC","FULLNAME=x" the first equals sign is at 5 and the first quote with a comma
    // at 9, so the three characters from 6 on give ABC.
    const auto eq = raw.find('=');
    const auto end = raw.find("\",");
    if (eq != std::string_view::npos && end != std::string_view::npos && end > eq)
        list_name = std::string(raw.substr(eq + 1, end - eq - 1));

    if (p->Flag("PARENT")) {
        // Load asks for the shadow only at LEVEL 2 after a missing row, so PARENT has a meaning
        // only for parameters kept per operator in the database.
        if (!p->Flag("IDOPERATORA") || p->Key("LEVEL") != "2")
            throw Exception(
                std::string("Parametr nadrzędny może występować tylko dla parametrów specyficznych dla operatora "
                            "zapisywanych w bazie ("_w) +
                DoubleQuoted(key_name) + ")");
        // The shadow is the same parameter read from the global row.
        std::string shadow(raw);
        // Only the first match in the raw text changes, which keeps a later item holding the same
        // text intact.
        auto replace_first = [&shadow](const std::string& from, const std::string& to) {
            const auto at = shadow.find(from);
            if (at != std::string::npos) shadow.replace(at, from.size(), to);
        };
        replace_first("NAME=" + key_name, "NAME=_" + key_name);
        replace_first("IDOPERATORA=1", "IDOPERATORA=0");
        // Clearing PARENT ends the recursion: the shadow passes through Add once and makes no
        // shadow of its own.
        replace_first("PARENT=1", "PARENT=0");
        Add(shadow);
    }
    parameters.push_back(std::move(p));
    // The list may reorder its names, but the index stored with each one stays right because
    // parameters only grows at its end.
    names.AddObject(list_name, static_cast<TStringList::ObjectRef>(parameters.size() - 1));
}

TParametr* TParametry::Impl::Find(std::string_view name) const {
    int index = 0;
    if (!names.Find(name, index)) return nullptr;
    return parameters[static_cast<std::size_t>(names.Objects(index))].get();
}

// TYPE selects the result: 0 Boolean, 1 integer, 2 float, 3 and 4 text. An unknown TYPE gives
// Null, and an integer or float that cannot be parsed gives 0.
Variant TParametry::Impl::ConvertDefault(const TParametr& p) const {
    const std::string type = p.Key("TYPE");
    const std::string def = p.Key("DEFAULT");
    if (type == "1") return Variant(StrToIntDef(def, 0));
    if (type == "0") return Variant(TextToBoolean(def));
    if (type == "2") {
        // Defaults are written with either separator; both mean the decimal one.
        std::string text = def;
        const char sep = FormatSettings().DecimalSeparator;
        // Both "0,5" and "0.5" become one half under either system separator.
        for (char& c : text)
            if (c == ',' || c == '.') c = sep;
        double value = 0;
        if (TryStrToFloat(text, value)) return Variant(value);
        return Variant(int32_t{0});
    }
    if (type == "3" || type == "4") return Variant(def);
    return Variant::Null();
}

void TParametry::Impl::EnsureTransaction() {
    if (database == nullptr || !transaction)
        throw db::EDatabaseError("No databases are listed in transaction component");
    const auto now = ticks();
    // No timer runs; the next read checks the age. With the last read at 10:00, a read at 10:59
    // reuses the transaction, while one at 11:00 commits it and starts another.
    if (transaction->Active() && now - last_use >= kIdleCommit) transaction->Commit();
    if (!transaction->Active()) transaction->StartTransaction();
    last_use = now;
}

// Overwrites v only when a row is found and read, so the caller passes in the value to fall back
// on. The row id tells Load whether a row was there.
void TParametry::Impl::LoadFromDatabase(TParametr& p, Variant& v) {
    if (!query) throw db::EDatabaseError("No databases are listed in transaction component");
    query->Close();
    if (query->SQL() != select_sql) query->SetSQL(select_sql);
    for (int i = 0; i < query->ParamCount(); ++i) {
        db::Param& param = query->Params(i);
        if (i == 0) {
            // The stored name is the definition's: a caller's spelling may differ in case.
            param.SetString(p.Key("NAME"));
            continue;
        }
        int32_t value = -1;
        // A select parameter takes its context value only if the definition sets the flag of the
        // same name. With IDREPKOPIE=1, IDOPERATORA=0 and a context copy of 3, the select gets 3
        // and -1.
        if (p.Flag(param.Name())) {
            const int at = context.IndexOfName(param.Name());
            if (at >= 0) value = StrToIntDef(context.ValueFromIndex(at), -1);
        }
        param.SetInteger(value);
    }
    // Stays outside the try block, so a failure to start the transaction reaches the caller, while
    // a failed read is only logged.
    EnsureTransaction();
    try {
        query->ExecQuery();
        if (query->Eof()) {
            p.row_id = -1;
        } else {
            p.row_id = query->FieldByName("ID").AsInteger();
            const std::string type = p.Key("TYPE");
            if (type == "1") {
                v = Variant(query->FieldByName("WARTINTEGER").AsInteger());
            } else if (type == "0") {
                // Only 1 is True here, whereas a registry number is True for anything but 0.
                v = Variant(query->FieldByName("WARTINTEGER").AsInteger() == 1);
            } else if (type == "2") {
                v = Variant(query->FieldByName("WARTFLOAT").AsDouble());
            } else if (type == "3") {
                v = Variant(query->FieldByName("WARTSTRING").AsString());
            } else if (type == "4") {
                // Files kept in the database: the value is the stored file's name, the content
                // stays in the blob.
                const std::string subtype = p.Key("SUBTYPE");
                if (subtype == "11" || subtype == "13")
                    v = Variant(query->FieldByName("WARTSTRING").AsString());
                else
                    v = Variant(query->FieldByName("WARTBLOBSTRING").AsString());
            }
        }
        // Closes the cursor but leaves the transaction active for the next read.
        query->Close();
    } catch (const Exception&) {
        // A row that cannot be read leaves the value it had: a broken row must not stop a task.
        LogSwallowed("TParametry " + p.Key("NAME"));
        query->Close();
    }
}

void TParametry::Impl::LoadFromRegistry(const TParametr& p, const std::string& key, std::string_view name,
                                        Variant& v) const {
    const std::optional<RegValue> value = registry->Read(HKEY_CURRENT_USER, key, name);
    // A missing value is no error: v keeps what the caller put in.
    if (!value) return;
    auto wrong_kind = [&name]() { return Exception("Invalid data type for '" + std::string(name) + "'"); };
    const std::string type = p.Key("TYPE");
    if (type == "1" || type == "0") {
        // A value of the wrong kind or size raises to the caller of GetValue, unlike a database
        // row that cannot be read.
        if (value->type != RegType::DWord || value->data.size() != 4) throw wrong_kind();
        uint32_t raw = 0;
        // The bytes are stored lowest first, so the loop runs from the last one down: 01 02 00 00
        // gives 0x0201, which is 513.
        for (int i = 3; i >= 0; --i)
            raw = (raw << 8) | static_cast<unsigned char>(value->data[static_cast<std::size_t>(i)]);
        const auto number = static_cast<int32_t>(raw);
        v = type == "1" ? Variant(number) : Variant(number != 0);
    } else if (type == "2") {
        if (value->type != RegType::Binary || value->data.size() != sizeof(double)) throw wrong_kind();
        double number = 0;
        std::memcpy(&number, value->data.data(), sizeof number);
        v = Variant(number);
    } else if (type == "3" || type == "4") {
        if (value->type != RegType::String) throw wrong_kind();
        v = Variant(value->data);
    }
}

// LEVEL 2 reads the database, 1 the registry key with the database suffix, 0 the key common to all
// databases. Any other level leaves v alone.
void TParametry::Impl::Load(TParametry& owner, TParametr& p, std::string_view name, Variant& v) {
    const std::string level = p.Key("LEVEL");
    if (level == "2") {
        LoadFromDatabase(p, v);
        // The shadow has the same DEFAULT, so the result is the global row's value or, without
        // that row, the default.
        if (p.row_id == -1 && p.Flag("PARENT")) v = owner.GetValue("_" + p.Key("NAME"));
    } else if (level == "1") {
        LoadFromRegistry(p, registry_prefix + registry_suffix, name, v);
    } else if (level == "0") {
        LoadFromRegistry(p, registry_prefix, name, v);
    }
}

void TParametry::Impl::Unbind() {
    // The statement goes before the transaction it was built on.
    query.reset();
    if (transaction && transaction->Active()) {
        try {
            transaction->Commit();
        } catch (const Exception&) {
            // The connection may already be gone; the transaction dies with it.
            LogSwallowed("TParametry.Unbind");
        }
    }
    transaction.reset();
    database = nullptr;
}

TParametry::TParametry(std::span<const std::string_view> definitions) : impl_(std::make_unique<Impl>()) {
    impl_->names.SetSorted(true);
    impl_->names.SetCaseSensitive(false);
    impl_->names.Duplicates = TDuplicates::dupError;
    // Leaves room for shadows of up to half the definitions; more of them only cost a
    // reallocation.
    impl_->parameters.reserve(definitions.size() * 3 / 2);
    for (std::string_view raw : definitions) {
        try {
            impl_->Add(raw);
        } catch (const EStringListError& e) {
            throw Exception(std::string("Wystąpił problem w czasie inicjowania konfiguracji. Prawdopodobnie zdublowana "
                                        "nazwa parametru."_w) +
                            "\r\n" + e.Message());
        }
    }
    // Registration comes last, so a constructor that raises leaves no pointer to a half-built set.
    RegisterForThread(this);
}

TParametry::~TParametry() {
    // Leaves the registry first, so CurrentParametry cannot hand out a set that is being taken
    // apart.
    UnregisterSet(this);
    impl_->Unbind();
}

void TParametry::SetSelectSQL(std::string sql) { impl_->select_sql = std::move(sql); }

void TParametry::SetDatabase(db::Database* database) {
    // Binding the same connection again keeps the open transaction and its idle time.
    if (impl_->database == database && (database == nullptr || impl_->transaction)) return;
    impl_->Unbind();
    if (database == nullptr) return;
    impl_->database = database;
    impl_->transaction = std::make_unique<db::Transaction>(*database, db::Transaction::ReadCommitted(true));
    impl_->query = std::make_unique<db::Statement>(*database, *impl_->transaction);
}

// Replaces an entry of the same name, so binding again does not pile up duplicates.
void TParametry::SetContextValue(std::string_view name, int32_t value) {
    const int at = impl_->context.IndexOfName(name);
    const std::string item = std::string(name) + "=" + IntToStr(value);
    if (at >= 0)
        impl_->context.Put(at, item);
    else
        impl_->context.Add(item);
}

void TParametry::SetRegistry(RegistryStore* registry) {
    impl_->registry = registry != nullptr ? registry : &RegistryStore::Default();
}

void TParametry::SetRegistryPrefix(std::string prefix) { impl_->registry_prefix = std::move(prefix); }

void TParametry::SetRegistrySuffix(std::string suffix) { impl_->registry_suffix = std::move(suffix); }

std::string TParametry::DatabaseFileSuffix(std::string_view database_name) {
    // "srv:C:\dane\baza.fdb" gives "baza.fdb"; a name without a delimiter is returned whole.
    const auto at = database_name.find_last_of("\\/:");
    std::string file(at == std::string_view::npos ? database_name : database_name.substr(at + 1));
    std::replace(file.begin(), file.end(), '\\', '/');
    return file;
}

void TParametry::BindService(db::Database& database, int32_t database_copy) {
    SetSelectSQL(std::string(kServiceSelectSQL));
    SetDatabase(&database);
    SetContextValue("IDREPKOPIE", database_copy);
    SetContextValue("IDOPERATORA", -1);
    SetContextValue("IDOPERATORADOD", -1);
    SetContextValue("IDOPERATORAMOD", -1);
    SetRegistryPrefix(std::string(kServiceRegistryPrefix));
    SetRegistrySuffix(DatabaseFileSuffix(database.DatabaseName()));
}

Variant TParametry::GetValue(std::string_view name) {
    TParametr* p = impl_->Find(name);
    if (p == nullptr) throw Exception(std::string("Nie odnaleziono parametru "_w) + DoubleQuoted(name));
    // The first read caches its result. Later reads start from that cached value and query the
    // source again unless READONCE is 1, without updating the cache.
    if (p->value.IsNull()) {
        // The default is stored before loading, so it remains as the cached value if Load raises.
        p->value = impl_->ConvertDefault(*p);
        Variant loaded = p->value;
        impl_->Load(*this, *p, name, loaded);
        p->value = loaded;
        return p->value;
    }
    Variant result = p->value;
    if (p->Key("READONCE") != "1") impl_->Load(*this, *p, name, result);
    return result;
}

Variant TParametry::GetValueDef(std::string_view name, const Variant& def) {
    // An unknown name still raises here; def replaces only an empty or null value.
    Variant value = GetValue(name);
    if (value.IsEmptyOrNull()) return def;
    return value;
}

int TParametry::Count() const { return impl_->names.Count(); }

bool TParametry::Exists(std::string_view name) const { return impl_->Find(name) != nullptr; }

// Also -1 for an unknown name or one not read yet. When a PARENT parameter took its value from the
// shadow, the row's id is found under the "_" name.
int32_t TParametry::RowId(std::string_view name) const {
    const TParametr* p = impl_->Find(name);
    return p == nullptr ? -1 : p->row_id;
}

void TParametry::SetTickSource(TickSource ticks) { impl_->ticks = std::move(ticks); }

}  // namespace orvix
