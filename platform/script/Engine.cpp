/*
 * Sets up script engines, lets the host add routines, variables, types and classes to them, and
 * compiles and runs scripts against all that. Names are kept in upper case in the tables of
 * Engine::Impl, and built-in declarations stay plain text until a signature is needed. Objects
 * live in a table and are reached by number, so each use looks the number up and a freed object is
 * noticed. The host's variables take the first global slots and the script's follow, which ties a
 * compiled program to the variables registered before it. A run installs an Rt in Impl for its
 * duration, and host calls made meanwhile share it. Compile has to succeed before Execute,
 * CallScript or Evaluate.
 */
#include "platform/script/Engine.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/script/Compiler.h"
#include "platform/script/Lexer.h"
#include "platform/script/Nodes.h"
#include "platform/script/Routines.h"
#include "platform/script/SharedDeclarations.h"

namespace orvix::script {

ClassInfo::ClassInfo() : impl(std::make_unique<Impl>()) { impl->owner = this; }
// Written here because unique_ptr needs the complete Impl to delete it.
ClassInfo::~ClassInfo() = default;

namespace {
constexpr size_t kValueStack = 1 << 16;

// Files a member under its upper-case name. A member of the same name is replaced and keeps its
// place in the order, so describing a class lists it where it first stood. The returned pointer
// stays good until the name is registered again on this class.
Member* AddMember(ClassInfo& cls, Member m) {
    m.owner = &cls;
    m.upper = Upper(m.name);
    auto p = std::make_unique<Member>(std::move(m));
    Member* raw = p.get();
    auto& slot = cls.impl->members[raw->upper];
    auto& order = cls.impl->order;
    if (slot) {
        // Done while the old member still exists: its address is what is searched for, and the
        // assignment to slot below destroys it.
        for (auto& o : order)
            if (o == slot.get()) o = raw;
    } else {
        order.push_back(raw);
    }
    slot = std::move(p);
    return raw;
}

// The cast trusts that self is an exception, so this is for members registered on the Exception
// class only. Null for a freed object or one that has no data.
ExceptionData* ExcOf(Rt& rt, const Value& self) {
    ObjEntry* e = rt.impl->Lookup(self);
    return e ? static_cast<ExceptionData*>(e->native.get()) : nullptr;
}

// The script's TStringList is the run-time library's; the object slot holds the number of the
// script object (references are checked on every use, so a stale one is harmless).
static_assert(sizeof(orvix::TStringList::ObjectRef) >= sizeof(ObjHandle));

// Kept out of line and marked cold, so that the inlined lookup in each list member stays small.
[[gnu::noinline, gnu::cold]] void NoStringList(Rt& rt) { rt.Raise("EAccessViolation", "Access violation"); }
// Inline, as each member of a list looks its list up so.
inline orvix::TStringList* StringListOf(Rt& rt, const Value& self) {
    // On null the exception is already raised in rt, and the caller has only to return.
    ObjEntry* e = rt.impl->Lookup(self);
    if (!e || !e->native) [[unlikely]] {
        NoStringList(rt);
        return nullptr;
    }
    return static_cast<orvix::TStringList*>(e->native.get());
}

orvix::TStringList::ObjectRef ObjRef(const Value& v) {
    // An object is stored as its number, and a value of another type is taken as the number
    // itself, as when a script keeps Integer(Obj) in a list.
    if (v.type() == VT::Obj) return static_cast<orvix::TStringList::ObjectRef>(ObjectNumberOf(v.obj()));
    return static_cast<orvix::TStringList::ObjectRef>(v.AsInt());
}

}  // namespace

namespace {
// Joins the engine's stop flag with the stop check of the thread that calls this. The thread's
// check is fetched now and not when the result is called, so it belongs to the thread that made
// the function. The flag is held by pointer and may be null; otherwise the engine must outlive the
// returned function.
ReadStop EngineOrTaskStop(const std::atomic<bool>* engine_stop) {
    ReadStop task_stop = ThreadReadStop();
    return [engine_stop, task_stop] {
        return (engine_stop != nullptr && engine_stop->load(std::memory_order_relaxed)) || (task_stop && task_stop());
    };
}
}  // namespace

ReadStop ScriptReadStop(const Rt& rt) { return EngineOrTaskStop(rt.stop); }

std::function<bool()> Engine::StopCheck() const { return EngineOrTaskStop(&stop_); }

std::string ReadScriptFile(const std::string& name, const std::function<bool()>& stop) {
    std::string bytes;
    // The file is opened under the mapped path, while an error is reported with the name the
    // script gave.
    CheckFileRead(name, ReadFileChecked(ScriptFilePath(name, false), bytes, stop));
    return bytes;
}

std::string ReadScriptFile(const Rt& rt, const std::string& name) { return ReadScriptFile(name, ScriptReadStop(rt)); }

void WriteScriptFile(const std::string& name, const std::string& bytes) {
    CheckFileWritten(name, WriteFileChecked(ScriptFilePath(name, true), bytes));
}

std::string ScriptFilePath(const std::string& name, bool create) {
    std::string path = MapFileName(name);
    // An empty path for a name that is not empty means that the mapper has no place for it. An
    // empty name is let through, so the read or write that follows reports it. The exception class
    // depends on whether the file was to be created or opened.
    if (path.empty() && !name.empty())
        throw ScriptError(std::string(create ? "Cannot create file \"" : "Cannot open file \"") + name +
                              "\". The system cannot find the path specified",
                          create ? "EFCreateError" : "EFOpenError");
    return path;
}

namespace {
// "function Name(...": the name a declaration gives, without parsing it.
std::string DeclaredName(std::string_view decl) {
    // For "function Add(const S: String)" the blank is at 8, so from is 9, the scan stops at the
    // parenthesis at 12, and the name is "Add". Without a blank, find gives npos, the sum wraps to
    // 0 and the name starts the text.
    size_t from = decl.find(' ') + 1, to = from;
    while (to < decl.size() && (std::isalnum(static_cast<unsigned char>(decl[to])) || decl[to] == '_')) ++to;
    return std::string(decl.substr(from, to - from));
}
}  // namespace

// Registers a built-in method or constructor from its Pascal declaration. Only the pointer to the
// text is kept for the later parse, so decl must live as long as the class; string literals do.
void Builtin(ClassInfo& cls, const char* decl, void (*fn)(Rt&, Value&, Value*, Value&)) {
    // The name and kind now, the signature on first lookup.
    Member m;
    // Everything else, procedure or function, is a Method; whether it has a result shows when the
    // signature is parsed.
    m.kind = std::string_view(decl).starts_with("constructor ") ? MemberKind::Constructor : MemberKind::Method;
    m.name = DeclaredName(decl);
    m.unparsed = decl;
    m.builtin = fn;
    AddMember(cls, std::move(m));
}

// Fills in the signature that Builtin put off. Clearing unparsed marks the member as done, so the
// text is parsed once at most. The name and kind it yields are dropped, as Builtin has already set
// them.
void ParseBuiltinMember(Member& m) {
    std::string declared;
    MemberKind kind;
    m.sig = ParseDeclaration(*m.owner->impl->engine, m.unparsed, declared, kind);
    m.unparsed = nullptr;
}

// Gives a type name a meaning, perhaps a new one. Before a known name changes, the built-in
// members still unparsed are parsed, because their texts were written for the old meaning and
// would otherwise pick up the host's type. A name that is new cannot occur in them and needs no
// such step.
void Engine::Impl::NameType(const std::string& upper, const Type* t) {
    if (FindType(upper))
        for (size_t i = 0; i < builtin_classes; ++i)
            for (auto& [name, m] : classes[i]->impl->members)
                if (m->unparsed) ParseBuiltinMember(*m);
    type_by_name[upper] = t;
}
// The key is the kind's number followed by the upper-case name, so the same name may be noted once
// as a type and once as a routine. A repeat is ignored, and the first spelling and type stay.
void Engine::Impl::NoteHostName(Declared kind, std::string_view name, std::string type) {
    if (host_named.insert(std::to_string(int(kind)) + Upper(name)).second)
        host_names.push_back({kind, std::string(name), std::move(type)});
}
// Registers a host constant without losing an earlier one of the same name and another type, which
// stays reachable through other. If enumerations A and B both have "Red", the entry for RED is B's
// and its other is A's. Registering again with the same type replaces the entry but keeps the
// chain behind it.
void Engine::Impl::HostConstant(const std::string& upper, ConstEntry entry) {
    NoteHostName(Declared::kConstant, entry.name, entry.type->name);
    auto it = consts.find(upper);
    if (it != consts.end())
        entry.other = it->second.type != entry.type ? std::make_shared<const ConstEntry>(std::move(it->second))
                                                    : it->second.other;
    consts[upper] = std::move(entry);
}
// One function serves both reading and writing: the argument pointer is null for a read, which
// fills the result, and a[0] is the new value for a write. The property bodies registered below
// all branch on that.
void BuiltinProp(ClassInfo& cls, const char* name, const Type* t, void (*fn)(Rt&, Value&, Value*, Value&), bool ro) {
    Member m;
    m.kind = MemberKind::Property;
    m.name = name;
    m.type = t;
    m.builtin = fn;
    m.read_only = ro;
    AddMember(cls, std::move(m));
}
// An indexed property has separate functions for reading and writing. Both find the index in a[0],
// and the writer finds the new value in a[1]. Members that can only be read pass a null set and
// have read_only set afterwards.
void BuiltinIndexed(ClassInfo& cls, const char* name, const Type* idx, const Type* val,
                    void (*fn)(Rt&, Value&, Value*, Value&), void (*set)(Rt&, Value&, Value*, Value&),
                    bool is_default) {
    Member m;
    m.kind = MemberKind::Indexed;
    m.name = name;
    Param p;
    p.name = "Index";
    p.type = idx;
    m.sig.params.push_back(p);
    m.sig.result = val;
    m.builtin = fn;
    m.builtin_set = set;
    m.is_default = is_default;
    Member* raw = AddMember(cls, std::move(m));
    if (is_default) cls.impl->default_prop = raw;
}

namespace {
// Wraps a body in a function of the signature that built-in members have. It takes variable
// arguments so that commas in the body do not split it, and the casts to void quiet warnings about
// parameters that a body does not use.
#define M(...)                                    \
    [](Rt& rt, Value& self, Value* a, Value& r) { \
        (void)rt;                                 \
        (void)self;                               \
        (void)a;                                  \
        (void)r;                                  \
        __VA_ARGS__;                              \
    }
// Declares l and leaves the surrounding function when the object has no list. It expands to two
// statements, so it has to stand at the start of a body and never as the single statement of an
// if.
#define LIST                                        \
    orvix::TStringList* l = StringListOf(rt, self); \
    if (!l) return;
}  // namespace

// Creates a class together with the type that declarations name it by. ClassInfo objects are
// allocated one by one, so pointers to them stay valid while classes grows. The name must be
// entered before a later declaration that uses the class is parsed.
ClassInfo* Engine::Impl::MakeClass(std::string_view name, ClassInfo* parent, bool runtime_dispatch) {
    classes.push_back(std::make_unique<ClassInfo>());
    ClassInfo* c = classes.back().get();
    c->name = std::string(name);
    c->parent = parent;
    c->runtime_dispatch = runtime_dispatch;
    c->impl->engine = this;
    Type t;
    t.k = TK::Class;
    t.name = c->name;
    t.cls = c;
    c->impl->type = NewType(std::move(t));
    class_by_name[Upper(name)] = c;
    return c;
}

// Finds a type by its upper-case name. The fixed names come first, so a host type cannot take the
// place of Integer or String; then come named types, and classes last. Null when the name is
// unknown.
const Type* Engine::Impl::FindType(const std::string& u) const {
    static const std::pair<std::string_view, const Type*> kNamed[] = {
        {"INTEGER", &kTInt},        {"LONGINT", &kTInt},       {"INT64", &kTInt64},       {"NATIVEINT", &kTInt64},
        {"CARDINAL", &kTCardinal},  {"LONGWORD", &kTCardinal}, {"DWORD", &kTCardinal},    {"BYTE", &kTByte},
        {"WORD", &kTWord},          {"SHORTINT", &kTShortInt}, {"SMALLINT", &kTSmallInt}, {"REAL", &kTReal},
        {"DOUBLE", &kTReal},        {"EXTENDED", &kTReal},     {"CURRENCY", &kTCurrency}, {"TDATETIME", &kTDate},
        {"TDATE", &kTDate},         {"TTIME", &kTDate},        {"BOOLEAN", &kTBool},      {"CHAR", &kTChar},
        {"ANSICHAR", &kTChar},      {"WIDECHAR", &kTChar},     {"STRING", &kTStr},        {"ANSISTRING", &kTStr},
        {"WIDESTRING", &kTStr},     {"UNICODESTRING", &kTStr}, {"SHORTSTRING", &kTStr},   {"VARIANT", &kTVariant},
        {"OLEVARIANT", &kTVariant}, {"TCOLOR", &kTInt},        {"POINTER", &kTInt64}};
    for (auto& [n, t] : kNamed)
        if (std::string_view(u) == n) return t;
    if (u == "SINGLE") return type_by_name.at("SINGLE");
    auto it = type_by_name.find(u);
    if (it != type_by_name.end()) return it->second;
    auto c = class_by_name.find(u);
    if (c != class_by_name.end()) return c->second->impl->type;
    return nullptr;
}

Value Engine::Impl::NewObject(const ClassInfo* cls, std::shared_ptr<void> native) {
    // Numbers are positive Integers; past the last they start again, skipping the live ones.
    constexpr uint32_t kLastNumber = INT32_MAX;
    // A number found in the index belongs to a live object and is stepped over. After 2147483647
    // the search goes on at 1, so 0 is never given out and can stand for nil.
    uint32_t number = next_number, taken;
    while (slot_by_number.Find(number, taken)) number = number == kLastNumber ? 1 : number + 1;
    next_number = number == kLastNumber ? 1 : number + 1;
    uint32_t idx;
    // The place in the table is separate from the object's number: freed places are filled again,
    // the latest first, while numbers move on. An old number therefore does not lead to the new
    // object in the same place until numbering has gone all the way round.
    if (!free_objects.empty()) {
        idx = free_objects.back();
        free_objects.pop_back();
    } else {
        idx = uint32_t(objects.size());
        // The table may move when it grows, so an ObjEntry pointer from an earlier lookup must not
        // be used after a new object is made.
        objects.emplace_back();
    }
    slot_by_number.Insert(number, idx);
    ObjEntry& e = objects[idx];
    e.number = number;
    e.cls = cls;
    e.native = std::move(native);
    e.live = true;
    return Value::Object(HandleOf(e));
}

ObjEntry* Engine::Impl::LookupNumber(uint32_t number) {
    // A number alone, as Integer(Obj), a Variant or a host function gave it.
    uint32_t slot;
    // Null for a number that is not in use, 0 included.
    if (!slot_by_number.Find(number, slot)) return nullptr;
    ObjEntry& e = objects[slot];
    return e.live && e.number == number ? &e : nullptr;
}

bool Engine::Impl::ObjectOfNumber(Rt& rt, int64_t reference, const ClassInfo* cls, Value& out) {
    // 0 is nil and is accepted for each class. Other numbers must be those of a live object of cls
    // or a class derived from it; if not, an exception is raised, out stays as it was and the
    // result is false.
    if (reference == 0) {
        out = Value::Object(0);
        return true;
    }
    const ObjEntry* e = Lookup(Value::Object(ObjHandle(reference)));
    if (!e || !e->cls->IsA(cls)) {
        rt.Raise("EInvalidCast",
                 "Invalid class typecast: " + std::to_string(reference) + " is not an object of class " + cls->name);
        return false;
    }
    out = Value::Object(HandleOf(*e));
    return true;
}

void Engine::Impl::FreeAll() {
    // Natives may refer to each other; release them all, then the table.
    std::vector<std::shared_ptr<void>> natives;
    // The natives are first gathered and then released as the last step. A destructor that asks
    // the engine about another object then finds an empty table instead of one half taken apart.
    for (auto& e : objects) natives.push_back(std::move(e.native));
    objects.clear();
    free_objects.clear();
    slot_by_number.Clear();
    events.clear();
    component_props.clear();
    natives.clear();
}

// Makes an exception object from a class name that may be unknown to the engine, as host code can
// throw any. An unknown name, or a class that is no exception, gives a plain Exception that
// remembers the name: "EMyError" is caught as Exception and still reports its class as EMyError.
Value Engine::Impl::MakeException(const std::string& cls_name, std::string message, ExceptionDetails details) {
    auto it = class_by_name.find(Upper(cls_name));
    const ClassInfo* cls = it != class_by_name.end() && it->second->IsA(exception_cls) ? it->second : exception_cls;
    auto data = std::make_shared<ExceptionData>();
    data->message = std::move(message);
    data->details = std::move(details);
    if (cls == exception_cls && Upper(cls_name) != "EXCEPTION") data->class_name = cls_name;
    return NewObject(cls, data);
}

void Engine::Impl::RegisterBuiltins() {
    // Single is a Real with a width of its own, and FindType expects it in type_by_name.
    Type single;
    single.k = TK::Real;
    single.name = "Single";
    single.width = 32;
    type_by_name["SINGLE"] = NewType(single);

    consts["MAXINT"] = {"MaxInt", &kTInt, Value(int64_t(2147483647))};
    consts["MAXLONGINT"] = {"MaxLongInt", &kTInt, Value(int64_t(2147483647))};
    consts["TRUE"] = {"True", &kTBool, Value(true)};
    consts["FALSE"] = {"False", &kTBool, Value(false)};
    // StringReplace takes a set of flags, as scripts write it: [rfReplaceAll, rfIgnoreCase].
    Type flag;
    flag.k = TK::Enum;
    flag.name = "TReplaceFlag";
    flag.enum_names = {"rfReplaceAll", "rfIgnoreCase"};
    // hi is the highest ordinal: two names count from 0 to 1. The constants below must have the
    // same ordinals as the order of the names.
    flag.hi = 1;
    const Type* flag_type = NewType(flag);
    type_by_name["TREPLACEFLAG"] = flag_type;
    Type flags;
    flags.k = TK::Set;
    flags.name = "TReplaceFlags";
    flags.elem = flag_type;
    type_by_name["TREPLACEFLAGS"] = NewType(flags);
    consts["RFREPLACEALL"] = {"rfReplaceAll", flag_type, Value(int64_t(0))};
    consts["RFIGNORECASE"] = {"rfIgnoreCase", flag_type, Value(int64_t(1))};
    // FloatToStrF and CurrToStrF take a TFloatFormat.
    Type float_format;
    float_format.k = TK::Enum;
    float_format.name = "TFloatFormat";
    float_format.enum_names = {"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"};
    float_format.hi = int64_t(float_format.enum_names.size()) - 1;
    const Type* float_format_type = NewType(float_format);
    type_by_name["TFLOATFORMAT"] = float_format_type;
    for (size_t i = 0; i < float_format.enum_names.size(); ++i)
        consts[Upper(float_format.enum_names[i])] = {float_format.enum_names[i], float_format_type, Value(int64_t(i))};
    consts["VAREMPTY"] = {"varEmpty", &kTInt, Value(int64_t(0))};
    consts["VARNULL"] = {"varNull", &kTInt, Value(int64_t(1))};
    consts["VARSMALLINT"] = {"varSmallint", &kTInt, Value(int64_t(2))};
    consts["VARINTEGER"] = {"varInteger", &kTInt, Value(int64_t(3))};
    consts["VARDOUBLE"] = {"varDouble", &kTInt, Value(int64_t(5))};
    consts["VARCURRENCY"] = {"varCurrency", &kTInt, Value(int64_t(6))};
    consts["VARDATE"] = {"varDate", &kTInt, Value(int64_t(7))};
    consts["VARBOOLEAN"] = {"varBoolean", &kTInt, Value(int64_t(11))};
    consts["VARVARIANT"] = {"varVariant", &kTInt, Value(int64_t(12))};
    consts["VARSHORTINT"] = {"varShortInt", &kTInt, Value(int64_t(16))};
    consts["VARBYTE"] = {"varByte", &kTInt, Value(int64_t(17))};
    consts["VARWORD"] = {"varWord", &kTInt, Value(int64_t(18))};
    consts["VARLONGWORD"] = {"varLongWord", &kTInt, Value(int64_t(19))};
    consts["VARINT64"] = {"varInt64", &kTInt, Value(int64_t(20))};
    consts["VARSTRING"] = {"varString", &kTInt, Value(int64_t(256))};
    consts["VAROLESTR"] = {"varOleStr", &kTInt, Value(int64_t(8))};
    consts["VARARRAY"] = {"varArray", &kTInt, Value(int64_t(0x2000))};
    consts["DUPIGNORE"] = {"dupIgnore", &kTInt, Value(int64_t(0))};
    consts["DUPACCEPT"] = {"dupAccept", &kTInt, Value(int64_t(1))};
    consts["DUPERROR"] = {"dupError", &kTInt, Value(int64_t(2))};
    // The red part is in the lowest byte and the blue in the third: clRed is 0xFF and clBlue is
    // 0xFF0000.
    static const std::pair<const char*, int64_t> kColors[] = {
        {"clBlack", 0},         {"clMaroon", 0x80},      {"clGreen", 0x8000},  {"clOlive", 0x8080},
        {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000}, {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0xFF},         {"clLime", 0xFF00},   {"clYellow", 0xFFFF},
        {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
        {"clNone", 0x1FFFFFFF}};
    for (auto& [n, v] : kColors) consts[Upper(n)] = {n, &kTInt, Value(v)};
    // The table's texts are kept by pointer and only the name is cut out here, which spares each
    // new engine the parsing of signatures its script never uses.
    for (size_t i = 0; i < kBuiltinCount; ++i) {
        auto f = std::make_unique<NativeFunc>();
        // The name now, the signature when a script calls it.
        f->name = DeclaredName(kBuiltins[i].declaration);
        f->unparsed = kBuiltins[i].declaration;
        f->builtin = kBuiltins[i].fn;
        f->upper = Upper(f->name);
        std::string key = f->upper;
        funcs[key] = std::move(f);
    }
}

namespace {
// A live component's Name and Tag; null (access violation raised) for nil or a freed object.
ComponentProps* ComponentPropsOf(Rt& rt, const Value& self) {
    const ObjEntry* e = rt.impl->Lookup(self);
    if (!e) {
        rt.Raise("EAccessViolation", "Access violation");
        return nullptr;
    }
    // The entry is created empty at the first use, so a component that never touches Name or Tag
    // takes no room. FreeObject erases it, which keeps it from passing to a later object with the
    // same number.
    return &rt.impl->component_props[e->number];
}
}  // namespace

// Builds the class tree that scripts start from. Parents have to be made before their children,
// because class_by_name would give a null parent for a name not yet entered.
void Engine::Impl::RegisterRtlClasses() {
    tobject = MakeClass("TObject", nullptr, false);
    Builtin(*tobject, "constructor Create", M({}));
    // Goes through FreeObjectFromScript rather than FreeObject, so that a before_free hook of the
    // class gets its call. Destroy does the same.
    Builtin(*tobject, "procedure Free", M(rt.impl->self->FreeObjectFromScript(self)));
    Builtin(*tobject, "procedure Destroy", M(rt.impl->self->FreeObjectFromScript(self)));
    // An exception that was made under an unknown class name answers with that name. A freed
    // object gives an empty text instead of an access violation.
    Builtin(*tobject, "function ClassName: String", M({
        const ObjEntry* e = rt.impl->Lookup(self);
        auto* d = e && e->cls->IsA(rt.impl->exception_cls) ? static_cast<ExceptionData*>(e->native.get()) : nullptr;
        r = Value(d && !d->class_name.empty() ? d->class_name : e ? e->cls->name : std::string());
    }));
    MakeClass("TPersistent", tobject, false);
    ClassInfo* component = MakeClass("TComponent", class_by_name["TPERSISTENT"], false);
    // The owner is accepted as scripts pass it; the script frees what it makes.
    Builtin(*component, "constructor Create(AOwner: TComponent = nil)", M({}));
    // Name and Tag of a component whose class keeps no name of its own: kept by the object's number.
    BuiltinProp(*component, "Name", &kTStr, M({
        if (ComponentProps* p = ComponentPropsOf(rt, self)) {
            if (a)
                p->name = a[0].AsString();
            else
                r = Value(p->name);
        }
    }),
                false);
    BuiltinProp(*component, "Tag", &kTInt, M({
        if (ComponentProps* p = ComponentPropsOf(rt, self)) {
            if (a)
                p->tag = a[0].AsInt();
            else
                r = Value(p->tag);
        }
    }),
                false);

    exception_cls = MakeClass("Exception", tobject, false);
    Builtin(*exception_cls, "constructor Create(const Msg: String)", M({
        ObjEntry* e = rt.impl->Lookup(self);
        if (e) e->native = std::make_shared<ExceptionData>(ExceptionData{a[0].AsString(), ""});
    }));
    // Takes the text from the registered FORMAT routine, so the message comes out as the script's
    // own Format call would give it.
    Builtin(*exception_cls, "constructor CreateFmt(const Msg: String; const Args: array of const)", M({
        ObjEntry* e = rt.impl->Lookup(self);
        std::string text;
        Value args[2] = {a[0], a[1]};
        Value out;
        rt.impl->funcs["FORMAT"]->builtin(rt, args, out);
        if (e) e->native = std::make_shared<ExceptionData>(ExceptionData{out.AsString(), ""});
    }));
    BuiltinProp(*exception_cls, "Message", &kTStr, M({
        ExceptionData* d = ExcOf(rt, self);
        if (!d) return;
        if (a)
            d->message = a[0].AsString();
        else
            r = Value(d->message);
    }),
                false);
    for (const char* n : {"EConvertError", "EVariantError", "EAbort", "EAccessViolation", "EInvalidCast",
                          "EStringListError", "EListError", "EOutOfMemory", "EStackOverflow", "EInOutError",
                          "EScriptError", "EDatabaseError", "EFOpenError"})
        MakeClass(n, exception_cls, false);
    // As in SysUtils, so that "on E: EMathError" also takes an overflow or a division by zero.
    ClassInfo* math_error = MakeClass("EMathError", exception_cls, false);
    for (const char* n : {"EInvalidOp", "EZeroDivide", "EOverflow", "EUnderflow"}) MakeClass(n, math_error, false);
    // "on E: EIntError" takes a division by zero, a range error and an integer overflow alike.
    ClassInfo* int_error = MakeClass("EIntError", exception_cls, false);
    for (const char* n : {"EDivByZero", "ERangeError", "EIntOverflow"}) MakeClass(n, int_error, false);
    // EVariantError must already exist as the parent, so these two come after the list that makes
    // it.
    MakeClass("EVariantTypeCastError", class_by_name["EVARIANTERROR"], false);
    MakeClass("EVariantOverflowError", class_by_name["EVARIANTERROR"], false);

    ClassInfo* strings = MakeClass("TStrings", class_by_name["TPERSISTENT"], false);
    ClassInfo* sl = MakeClass("TStringList", strings, false);
    // Gives a fresh TStringList its list unless it already has one. TStrings itself gets none
    // here, so its members raise an access violation on an object without a list.
    sl->impl->after_create = [](Engine& e, const Value& inst) {
        if (ObjEntry* o = e.impl().Lookup(inst); o && !o->native) o->native = std::make_shared<orvix::TStringList>();
    };
    Builtin(*strings, "function Add(const S: String): Integer", M(LIST r = Value(int64_t(l->Add(StrOf(a[0]))))));
    Builtin(*strings, "function AddObject(const S: String; AObject: TObject): Integer",
            M(LIST r = Value(int64_t(l->AddObject(StrOf(a[0]), ObjRef(a[1]))))));
    Builtin(*strings, "procedure Append(const S: String)", M(LIST l->Add(StrOf(a[0]))));
    Builtin(*strings, "procedure Clear", M(LIST l->Clear()));
    Builtin(*strings, "procedure Delete(Index: Integer)", M(LIST l->Delete(int(a[0].AsInt()))));
    Builtin(*strings, "procedure Insert(Index: Integer; const S: String)",
            M(LIST l->Insert(int(a[0].AsInt()), StrOf(a[1]))));
    Builtin(*strings, "procedure InsertObject(Index: Integer; const S: String; AObject: TObject)",
            M(LIST l->InsertObject(int(a[0].AsInt()), StrOf(a[1]), ObjRef(a[2]))));
    Builtin(*strings, "function IndexOf(const S: String): Integer",
            M(LIST r = Value(int64_t(l->IndexOf(StrOf(a[0]))))));
    Builtin(*strings, "function IndexOfName(const Name: String): Integer",
            M(LIST r = Value(int64_t(l->IndexOfName(StrOf(a[0]))))));
    Builtin(*strings, "function IndexOfObject(AObject: TObject): Integer",
            M(LIST r = Value(int64_t(l->IndexOfObject(ObjRef(a[0]))))));
    // The index is written back whether or not the text was found.
    Builtin(*strings, "function Find(const S: String; var Index: Integer): Boolean", M({
        LIST int at = 0;
        bool ok = l->Find(StrOf(a[0]), at);
        a[1] = Value(int64_t(at));
        r = Value(ok);
    }));
    Builtin(*strings, "procedure Sort", M(LIST l->Sort()));
    Builtin(*strings, "procedure Exchange(Index1, Index2: Integer)",
            M(LIST l->Exchange(int(a[0].AsInt()), int(a[1].AsInt()))));
    Builtin(*strings, "procedure Move(CurIndex, NewIndex: Integer)",
            M(LIST l->Move(int(a[0].AsInt()), int(a[1].AsInt()))));
    Builtin(*strings, "procedure AddStrings(Strings: TStrings)", M({
        LIST orvix::TStringList* o = StringListOf(rt, a[0]);
        if (!o) return;
        orvix::TStringList copy = *o;  // adding a list to itself
        l->AddStrings(copy);
    }));
    // Assigning a list to itself is skipped, since it already holds what it would receive.
    Builtin(*strings, "procedure Assign(Source: TPersistent)", M({
        LIST orvix::TStringList* o = StringListOf(rt, a[0]);
        if (o && o != l) l->Assign(*o);
    }));
    Builtin(*strings, "procedure LoadFromFile(const FileName: String)",
            M(LIST l->SetText(ReadScriptFile(rt, StrOf(a[0])))));
    Builtin(*strings, "procedure SaveToFile(const FileName: String)", M(LIST WriteScriptFile(StrOf(a[0]), l->Text())));
    BuiltinProp(*strings, "Count", &kTInt, M(LIST r = Value(int64_t(l->Count()))), true);
    BuiltinProp(*strings, "Text", &kTStr, M({
        LIST if (a) l->SetText(StrOf(a[0]));
        else r = Value(l->Text());
    }),
                false);
    BuiltinProp(*strings, "CommaText", &kTStr, M({
        LIST if (a) l->SetCommaText(StrOf(a[0]));
        else r = Value(l->CommaText());
    }),
                false);
    BuiltinProp(*strings, "DelimitedText", &kTStr, M({
        LIST if (a) l->SetDelimitedText(StrOf(a[0]));
        else r = Value(l->DelimitedText());
    }),
                false);
    // Read back through unsigned char, so that a character above 127 gives its code: with a signed
    // char, 0xB3 would come out as -77 instead of 179.
    BuiltinProp(*strings, "Delimiter", &kTChar, M({
        LIST if (a) l->Delimiter = char(a[0].AsInt());
        else r = Value(int64_t(static_cast<unsigned char>(l->Delimiter)));
    }),
                false);
    BuiltinProp(*strings, "QuoteChar", &kTChar, M({
        LIST if (a) l->QuoteChar = char(a[0].AsInt());
        else r = Value(int64_t(static_cast<unsigned char>(l->QuoteChar)));
    }),
                false);
    BuiltinProp(*strings, "NameValueSeparator", &kTChar, M({
        LIST if (a) l->NameValueSeparator = char(a[0].AsInt());
        else r = Value(int64_t(static_cast<unsigned char>(l->NameValueSeparator)));
    }),
                false);
    BuiltinProp(*strings, "StrictDelimiter", &kTBool, M({
        LIST if (a) l->StrictDelimiter = a[0].AsBool();
        else r = Value(l->StrictDelimiter);
    }),
                false);
    // Sorted, CaseSensitive and Duplicates are on TStringList alone, while the members above
    // belong to TStrings and are inherited by it.
    BuiltinProp(*sl, "Sorted", &kTBool, M({
        LIST if (a) l->SetSorted(a[0].AsBool());
        else r = Value(l->Sorted());
    }),
                false);
    BuiltinProp(*sl, "CaseSensitive", &kTBool, M({
        LIST if (a) l->SetCaseSensitive(a[0].AsBool());
        else r = Value(l->CaseSensitive());
    }),
                false);
    BuiltinProp(*sl, "Duplicates", &kTInt, M({
        LIST if (a) {
            // The numbers are those of the constants dupIgnore, dupAccept and dupError. Any number
            // other than 1 and 2 means dupIgnore, so after writing 7 a script reads 0.
            int64_t d = a[0].AsInt();
            l->Duplicates = d == 1   ? orvix::TDuplicates::dupAccept
                            : d == 2 ? orvix::TDuplicates::dupError
                                     : orvix::TDuplicates::dupIgnore;
        }
        else {
            r = Value(int64_t(l->Duplicates == orvix::TDuplicates::dupAccept  ? 1
                              : l->Duplicates == orvix::TDuplicates::dupError ? 2
                                                                              : 0));
        }
    }),
                false);
    // The default property, so a script may write L[0] for L.Strings[0].
    BuiltinIndexed(*strings, "Strings", &kTInt, &kTStr, M(LIST r = Value(l->Get(int(a[0].AsInt())))),
                   M(LIST l->Put(int(a[0].AsInt()), StrOf(a[1]))), true);
    BuiltinIndexed(*strings, "Objects", &kTInt, tobject->impl->type,
                   M(LIST r = Value::Object(ObjHandle(l->Objects(int(a[0].AsInt()))))),
                   M(LIST l->SetObject(int(a[0].AsInt()), ObjRef(a[1]))), false);
    BuiltinIndexed(*strings, "Values", &kTStr, &kTStr, M(LIST r = Value(l->Values(StrOf(a[0])))),
                   M(LIST l->SetValue(StrOf(a[0]), StrOf(a[1]))), false);
    BuiltinIndexed(*strings, "Names", &kTInt, &kTStr, M(LIST r = Value(l->Names(int(a[0].AsInt())))), nullptr, false);
    // Marked after the fact, as BuiltinIndexed has no parameter for it. The parser looks at this
    // flag to refuse an assignment, and there is no writer to call.
    strings->impl->members["NAMES"]->read_only = true;
    BuiltinIndexed(*strings, "ValueFromIndex", &kTInt, &kTStr, M(LIST r = Value(l->ValueFromIndex(int(a[0].AsInt())))),
                   nullptr, false);
    strings->impl->members["VALUEFROMINDEX"]->read_only = true;
    RegisterRtlContainersAndFiles(*this);
}

// The builder macros end here: the other files of the engine define their own.
#undef M
#undef LIST

// ---------------------------------------------------------------- ClassBuilder

namespace {
// Builds a host member and, unlike Builtin, parses the declaration at once, so a mistake in it
// shows at registration. The kind comes from the declaration itself, except that Constructor
// forces it.
Member MemberFromDecl(Engine::Impl& impl, std::string_view decl, CallHandler h, MemberKind want) {
    Member m;
    MemberKind kind;
    m.sig = ParseDeclaration(impl, decl, m.name, kind);
    if (m.name.empty()) throw ScriptError("Declaration without a name: " + std::string(decl));
    m.kind = want == MemberKind::Constructor ? MemberKind::Constructor : kind;
    m.declaration = std::string(decl);
    m.handler = std::move(h);
    return m;
}
}  // namespace

ClassBuilder& ClassBuilder::Method(std::string_view declaration, CallHandler handler) {
    AddMember(cls_, MemberFromDecl(engine_.impl(), declaration, std::move(handler), MemberKind::Method));
    return *this;
}
ClassBuilder& ClassBuilder::Constructor(std::string_view declaration, CallHandler handler) {
    AddMember(cls_, MemberFromDecl(engine_.impl(), declaration, std::move(handler), MemberKind::Constructor));
    return *this;
}
ClassBuilder& ClassBuilder::Property(std::string_view name, std::string_view type, PropGetter getter,
                                     PropSetter setter) {
    Member m;
    m.kind = MemberKind::Property;
    m.name = std::string(name);
    m.type = ParseTypeName(engine_.impl(), type);
    m.declaration = std::string(type);
    m.getter = std::move(getter);
    // Read before the setter is moved away on the next line; after the move the test would no
    // longer tell whether one was given.
    m.read_only = !setter;
    m.setter = std::move(setter);
    AddMember(cls_, std::move(m));
    return *this;
}
// Registers the property as usual and then marks it published, which makes DescribeClasses leave
// it out.
ClassBuilder& ClassBuilder::PublishedProperty(std::string_view name, std::string_view type, PropGetter getter,
                                              PropSetter setter) {
    Property(name, type, std::move(getter), std::move(setter));
    auto it = cls_.impl->members.find(Upper(name));
    if (it != cls_.impl->members.end()) it->second->published = true;
    return *this;
}
ClassBuilder& ClassBuilder::IndexedProperty(std::string_view name, std::string_view index_type,
                                            std::string_view value_type, CallHandler handler, bool read_only,
                                            bool is_default) {
    Member m;
    m.kind = MemberKind::Indexed;
    m.name = std::string(name);
    // "Integer, Integer": one index per type, as Pixels[X, Y] takes them.
    for (size_t from = 0; from <= index_type.size();) {
        // Taking the smaller of the comma and the length ends the last part at the end of the
        // text. "Integer, Integer" gives 0 to 7 and then 8 to 16, after which from is 17 and the
        // loop ends. The second part still has its leading blank when it goes to ParseTypeName.
        size_t comma = std::min(index_type.find(',', from), index_type.size());
        Param p;
        p.name = "Index";
        p.type = ParseTypeName(engine_.impl(), index_type.substr(from, comma - from));
        m.sig.params.push_back(p);
        from = comma + 1;
    }
    m.sig.result = ParseTypeName(engine_.impl(), value_type);
    // Follows the name directly in DescribeClasses, as in "indexed Pixels[Integer, Integer] :
    // Integer".
    m.declaration = "[" + std::string(index_type) + "] : " + std::string(value_type);
    m.handler = std::move(handler);
    m.read_only = read_only;
    m.is_default = is_default;
    Member* raw = AddMember(cls_, std::move(m));
    if (is_default) cls_.impl->default_prop = raw;
    return *this;
}
// The signature given here is what the parser checks a handler against when a script assigns a
// procedure to the event.
ClassBuilder& ClassBuilder::Event(std::string_view name, std::string_view signature) {
    Member m;
    m.kind = MemberKind::Event;
    m.name = std::string(name);
    std::string sig(signature);
    std::string dummy;
    MemberKind k;
    // "procedure(aCtx : TAIToolContext)" parses as a nameless procedure declaration.
    m.sig = ParseDeclaration(engine_.impl(), sig, dummy, k);
    m.declaration = std::move(sig);
    AddMember(cls_, std::move(m));
    return *this;
}
ClassBuilder& ClassBuilder::AfterConstruction(std::function<void(Engine&, const Value&)> fn) {
    cls_.impl->after_create = std::move(fn);
    return *this;
}

// The hook runs when a script frees the object. The host's FreeObject and the clearing of the
// whole engine go past it.
ClassBuilder& ClassBuilder::BeforeFree(std::function<void(Engine&, const Value&)> fn) {
    cls_.impl->before_free = std::move(fn);
    return *this;
}

// ---------------------------------------------------------------- Engine

Engine::Engine() : impl_(std::make_unique<Impl>()) {
    NoteEngineMade();
    impl_->self = this;
    impl_->RegisterBuiltins();
    impl_->RegisterRtlClasses();
    // Marks the end of the built-in classes and must come last: DescribeClasses starts here, and
    // NameType parses no members beyond it.
    impl_->builtin_classes = impl_->classes.size();
}

// The objects are released while impl_ is still whole, because the destructors of their natives
// may call back into the engine.
Engine::~Engine() {
    impl_->program.reset();
    impl_->globals.clear();
    impl_->FreeAll();
}

// Returns the engine to a fresh state by swapping in a new Impl. Only the output, the two limits
// and the line hook are carried over; routines, classes, variables and modules have to be
// registered again. Must not be called while a script runs, as the running Rt points into the old
// Impl.
void Engine::Clear() {
    NoteEngineMade();  // an engine cleared for another run registers the same texts again
    impl_->program.reset();
    impl_->globals.clear();
    impl_->FreeAll();
    auto fresh = std::make_unique<Impl>();
    fresh->self = this;
    fresh->output = impl_->output;
    fresh->stack_limit = impl_->stack_limit;
    fresh->string_limit = impl_->string_limit;
    fresh->line_hook = impl_->line_hook;
    impl_ = std::move(fresh);
    impl_->RegisterBuiltins();
    impl_->RegisterRtlClasses();
    impl_->builtin_classes = impl_->classes.size();
    error_ = ErrorInfo();
    stop_.store(false);
}

// Registers a host routine under its upper-case name and replaces one already there, a built-in
// included. The declaration is parsed first, so nothing changes when it is refused.
void Engine::AddFunction(std::string_view declaration, CallHandler handler, std::string_view category,
                         std::string_view description, VariantArgs variants) {
    auto f = std::make_unique<NativeFunc>();
    MemberKind kind;
    f->sig = ParseDeclaration(*impl_, declaration, f->name, kind);
    if (f->name.empty()) throw ScriptError("Declaration without a name: " + std::string(declaration));
    f->handler = std::move(handler);
    // Each mode but kConverted hands Variants over as given, and kAsGivenAnyObject also turns off
    // the check of objects, so it sets both flags.
    f->variants_as_given = variants != VariantArgs::kConverted;
    f->objects_unchecked = variants == VariantArgs::kAsGivenAnyObject;
    f->doc = {std::string(declaration), std::string(category), std::string(description)};
    f->upper = Upper(f->name);
    impl_->NoteHostName(Declared::kRoutine, f->name);
    std::string key = f->upper;
    impl_->funcs[key] = std::move(f);
}

const FunctionDoc* Engine::FindFunction(std::string_view name) const {
    auto it = impl_->funcs.find(Upper(name));
    // Built-in routines have no handler and count as not found: only the host's own carry
    // documentation.
    if (it == impl_->funcs.end() || !it->second->handler) return nullptr;
    return &it->second->doc;
}

void Engine::AddVariable(std::string_view name, std::string_view type, const orvix::Variant& initial_variant) {
    Value initial = ValueOf(initial_variant);
    const Type* t = ParseTypeName(*impl_, type);
    std::string u = Upper(name);
    // A variable that is already there gets a new initial value but keeps its slot and type, so
    // the compiled program stays usable. The running value does not change until the globals are
    // reset.
    for (auto& g : impl_->registered_vars)
        if (g.upper == u) {
            impl_->registered_init[size_t(g.slot)] = initial;
            return;
        }
    int slot = int(impl_->registered_vars.size());
    impl_->registered_vars.push_back({std::string(name), t, slot, true, u});
    impl_->NoteHostName(Declared::kVariable, name, t->name);
    Value v = initial;
    // An empty Variant means that no value was given, and a typed variable then starts with the
    // default of its type.
    if (v.IsEmpty() && t->k != TK::Variant) v = DefaultValue(t);
    impl_->registered_init.push_back(v);
    impl_->program.reset();  // slots moved: a compiled program is stale
    impl_->ResetGlobals();
}

// Registers the variable empty and then stores the object itself, since the Variant that
// AddVariable takes is not an object value. The current globals are set as well, so a program
// already compiled sees the new object without another Compile.
void Engine::AddObjectVariable(std::string_view name, std::string_view class_name, const Value& object) {
    AddVariable(name, class_name);
    std::string u = Upper(name);
    for (auto& g : impl_->registered_vars)
        if (g.upper == u) {
            impl_->registered_init[size_t(g.slot)] = object;
            if (size_t(g.slot) < impl_->globals.size()) impl_->globals[size_t(g.slot)] = object;
        }
}

void Engine::AddConstant(std::string_view name, std::string_view type, const orvix::Variant& value) {
    const Type* t = ParseTypeName(*impl_, type);
    impl_->HostConstant(Upper(name), {std::string(name), t, ValueOf(value), nullptr});
}

void Engine::AddEnum(std::string_view type_name, std::string_view members) {
    Type t;
    t.k = TK::Enum;
    t.name = std::string(type_name);
    std::string cur;
    auto flush = [&] {
        size_t b = cur.find_first_not_of(" \t\r\n"), e = cur.find_last_not_of(" \t\r\n");
        // Blanks around a name are cut, and a part with nothing else in it adds no name: "a, ,b"
        // gives a = 0 and b = 1.
        if (b != std::string::npos) t.enum_names.push_back(cur.substr(b, e - b + 1));
        cur.clear();
    };
    for (char c : members) {
        if (c == ',')
            flush();
        else
            cur += c;
    }
    // No comma follows the last name, so it is still waiting in cur.
    flush();
    t.hi = int64_t(t.enum_names.size()) - 1;
    const Type* et = impl_->NewType(t);
    impl_->NameType(Upper(type_name), et);
    impl_->NoteHostName(Declared::kType, type_name);
    for (size_t i = 0; i < t.enum_names.size(); ++i)
        impl_->HostConstant(Upper(t.enum_names[i]), {t.enum_names[i], et, Value(int64_t(i)), nullptr});
}

// The definition is parsed before the name is given away, so a refused definition leaves the old
// meaning in place.
void Engine::AddType(std::string_view name, std::string_view definition) {
    const Type* t = ParseTypeName(*impl_, definition);
    impl_->NameType(Upper(name), t);
    impl_->NoteHostName(Declared::kType, name);
}

// Opens a class for registration. If the name exists, the builder continues that class, whose
// parent and dispatch stay as they are, but the parent named here must be known even then. Without
// a parent the class derives from TObject.
ClassBuilder Engine::AddClass(std::string_view name, std::string_view parent, bool runtime_dispatch) {
    ClassInfo* p = FindClass(parent.empty() ? "TObject" : parent);
    if (!p) throw ScriptError("Unknown parent class \"" + std::string(parent) + "\" of " + std::string(name));
    if (ClassInfo* existing = FindClass(name)) return ClassBuilder(*this, *existing);
    impl_->NoteHostName(Declared::kType, name);
    return ClassBuilder(*this, *impl_->MakeClass(name, p, runtime_dispatch));
}

namespace {
// The modules of the whole process. Until frozen is set the list may change and needs the lock;
// after that it stays as it is.
struct ModuleList {
    std::mutex lock;
    bool frozen = false;
    std::vector<std::pair<std::string, ModuleFactory>> factories;
};
ModuleList& Modules() {
    static ModuleList list;
    return list;
}
}  // namespace

// Adds a module for the engines to come. It has to run before any engine registers its modules, so
// that all engines get the same set in the same order.
void AddRegistrationModule(std::string_view name, ModuleFactory factory) {
    ModuleList& list = Modules();
    std::lock_guard<std::mutex> guard(list.lock);
    if (list.frozen)
        throw ScriptError("Registration module \"" + std::string(name) + "\" added after the first engine");
    for (const auto& [known, f] : list.factories)
        if (known == name) throw ScriptError("Registration module \"" + std::string(name) + "\" added twice");
    list.factories.emplace_back(std::string(name), std::move(factory));
}

std::vector<std::string> RegistrationModules() {
    ModuleList& list = Modules();
    std::lock_guard<std::mutex> guard(list.lock);
    std::vector<std::string> names;
    for (const auto& [name, f] : list.factories) names.push_back(name);
    return names;
}

namespace {
// A shared lock, because many threads may map names at the same time while a new mapper is set
// seldom.
struct FileNames {
    std::shared_mutex lock;
    FileNameMapper map;
};
FileNames& FileNameMap() {
    static FileNames names;
    return names;
}
}  // namespace

// Waits until the mappings under way are done. An empty mapper makes file names pass through
// unchanged.
void SetFileNameMapper(FileNameMapper mapper) {
    FileNames& names = FileNameMap();
    std::unique_lock<std::shared_mutex> guard(names.lock);
    names.map = std::move(mapper);
}

std::string MapFileName(std::string_view name) {
    FileNames& names = FileNameMap();
    // Held while the mapper runs, so a mapper that calls SetFileNameMapper would wait for itself.
    std::shared_lock<std::shared_mutex> guard(names.lock);
    return names.map ? names.map(name) : std::string(name);
}

void Engine::RegisterModules() {
    if (impl_->modules_registered) return;
    // Set before the factories run, so that one which calls back here does not start the
    // registration again.
    impl_->modules_registered = true;
    ModuleList& list = Modules();
    {
        std::lock_guard<std::mutex> guard(list.lock);
        list.frozen = true;
    }
    // Frozen from here: the list is read without the lock.
    for (const auto& [name, factory] : list.factories) impl_->modules.emplace_back(name, factory(*this));
}

RegistrationModule* Engine::Module(std::string_view name) const {
    for (const auto& [known, module] : impl_->modules)
        if (known == name) return module.get();
    return nullptr;
}

// Writes out the host's classes as text, one line for the class and an indented one for each
// member, in the order of registration. A property without a setter reads as "  property Size :
// Integer read-only".
std::vector<std::string> Engine::DescribeClasses() const {
    std::vector<std::string> lines;
    for (size_t i = impl_->builtin_classes; i < impl_->classes.size(); ++i) {
        const ClassInfo& c = *impl_->classes[i];
        lines.push_back("class " + c.name + "(" + (c.parent ? c.parent->name : std::string()) + ")");
        for (const Member* m : c.impl->order) {
            if (m->published) continue;
            switch (m->kind) {
                case MemberKind::Method:
                case MemberKind::Constructor:
                    lines.push_back("  " + m->declaration);
                    break;
                case MemberKind::Property:
                    lines.push_back("  property " + m->name + " : " + m->declaration +
                                    (m->read_only ? " read-only" : ""));
                    break;
                case MemberKind::Indexed:
                    lines.push_back("  indexed " + m->name + m->declaration + (m->read_only ? " read-only" : "") +
                                    (m->is_default ? " default" : ""));
                    break;
                case MemberKind::Event:
                    lines.push_back("  event " + m->name + " : " + m->declaration);
                    break;
            }
        }
    }
    return lines;
}

std::vector<RoutineParams> DescribeRoutines(Engine& engine) {
    Engine::Impl& impl = engine.impl();
    std::vector<RoutineParams> routines;
    auto names = [&impl](const Signature& parsed, const char* unparsed) {
        // Works on a copy: a built-in signature parsed here is not stored, so the member stays
        // unparsed for its first real use.
        Signature sig = parsed;
        if (unparsed) {
            std::string declared;
            MemberKind kind;
            sig = ParseDeclaration(impl, unparsed, declared, kind);
        }
        std::vector<std::string> params;
        for (const Param& p : sig.params) params.push_back(p.name);
        return params;
    };
    for (const auto& [upper, f] : impl.funcs) routines.push_back({"", f->name, names(f->sig, f->unparsed)});
    for (const auto& c : impl.classes)
        for (const Member* m : c->impl->order)
            if (m->kind == MemberKind::Method || m->kind == MemberKind::Constructor)
                routines.push_back({c->name, m->name, names(m->sig, m->unparsed)});
    return routines;
}

// Keeps a message for a class that scripts may name but this engine does not offer. No ClassInfo
// is made for it.
void Engine::AddUnavailableClass(std::string_view name, std::string message) {
    impl_->unavailable_classes[Upper(name)] = std::move(message);
    impl_->NoteHostName(Declared::kType, name);
}

ClassInfo* Engine::FindClass(std::string_view name) const {
    auto it = impl_->class_by_name.find(Upper(name));
    return it == impl_->class_by_name.end() ? nullptr : it->second;
}

// Lays out the globals afresh: the host's initial values first, then a default for each of the
// script's, then its declared initial values over those defaults. With two host variables and
// three of the script's, they take slots 0 to 1 and 2 to 4. The vector may move, and a running Rt
// holds a pointer into it, so this must not happen during a run.
void Engine::Impl::ResetGlobals() {
    format_settings.Reset();
    globals.assign(registered_init.begin(), registered_init.end());
    if (program) {
        for (const Type* t : program->global_types) globals.push_back(DefaultValue(t));
        for (auto& [slot, v] : program->global_inits) globals[size_t(slot)] = v;
    }
}

bool Engine::Compile(std::string_view text) {
    std::vector<std::string> no_errors;
    return Compile(text, {}, no_errors);
}

bool Engine::Compile(std::string_view text, const std::vector<std::string>& expressions,
                     std::vector<std::string>& expr_errors) {
    error_ = ErrorInfo();
    // Dropped before compiling, so after a failure there is no program at all rather than the
    // previous one.
    impl_->program.reset();
    CompileError err;
    auto prog = expressions.empty() ? CompileProgram(*impl_, text, err)
                                    : CompileProgram(*impl_, text, expressions, expr_errors, err);
    if (!prog) {
        error_.message = err.message;
        error_.line = err.line;
        error_.column = err.col;
        return false;
    }
    impl_->program = std::move(prog);
    // Global variables can be large arrays, and making their defaults may exhaust the memory. The
    // program is then dropped too, since it cannot run without its globals.
    try {
        impl_->ResetGlobals();
    } catch (const std::bad_alloc&) {
        impl_->program.reset();
        impl_->globals.clear();
        error_.message = "Out of memory";
        return false;
    }
    return true;
}

namespace {
// Sets up one run and undoes it when it ends, however that happens. The Rt that was current before
// is put back, so runs can nest.
struct RtScope {
    Engine::Impl& impl;
    Rt* saved;
    std::unique_ptr<ValueStack> stack;
    Rt rt;
    // The script's format settings are the thread's while its code runs.
    orvix::ThreadFormatSettings settings;
    RtScope(Engine& e, Engine::Impl& i, std::atomic<bool>& stop) : impl(i), saved(i.rt), settings(&i.format_settings) {
        // The value stack is costly to make, so the last one is kept for reuse. A nested run finds
        // the spare taken and makes its own; on the way out the first to finish leaves its stack
        // as the spare and others are freed.
        stack = i.spare_stack ? std::move(i.spare_stack) : std::make_unique<ValueStack>(kValueStack);
        rt.engine = &e;
        rt.impl = &i;
        rt.stop = &stop;
        rt.values = stack.get();
        rt.stack = stack->cells();
        rt.stack_ready = stack->ready();
        rt.globals = i.globals.data();
        // At least 1, so that the countdown always has a step to make.
        rt.hook_interval = rt.hook_countdown = std::max<uint32_t>(1, i.hook_interval);
        char here;
        const uintptr_t base = reinterpret_cast<uintptr_t>(&here);
        const size_t budget = NativeStackBudget(i.stack_limit);
        // The lowest address the native stack may reach, as it grows downwards: from 1000000 with
        // a budget of 800000 the floor is 200000. When the budget is larger than the address
        // itself the floor is 0, since the subtraction would wrap round.
        rt.native_stack_floor = base > budget ? base - budget : 0;
        rt.max_string = i.string_limit;
        // Allocated without throwing: when memory is short the run starts without a reserve
        // instead of failing here.
        rt.reserve = i.spare_reserve ? std::move(i.spare_reserve)
                                     : std::unique_ptr<char[]>(new (std::nothrow) char[kMemoryReserve]);
        i.rt = &rt;
    }
    ~RtScope() {
        impl.rt = saved;
        // Every procedure empties its slots when it returns, so the stack is clean to keep.
        if (!impl.spare_stack) impl.spare_stack = std::move(stack);
        if (!impl.spare_reserve) impl.spare_reserve = std::move(rt.reserve);
    }
};

// Turns the pending state of a run into the host's error record. It only reads the exception
// object; freeing it is left to the caller, who must do so after this has copied the text. A stop
// carries neither class nor position.
void FillError(Engine::Impl& impl, Rt& rt, ErrorInfo& err) {
    if (rt.pending == Pending::Stop) {
        err.message = "Script stopped";
        err.class_name = "";
        err.stopped = true;
        return;
    }
    if (rt.exc.IsEmpty()) {  // only an exhausted heap raises without an exception object
        err.message = "Out of memory";
        err.class_name = "EOutOfMemory";
    } else {
        const ObjEntry* e = impl.Lookup(rt.exc);
        auto* d = e && e->cls->IsA(impl.exception_cls) ? static_cast<ExceptionData*>(e->native.get()) : nullptr;
        err.message = d ? d->message : "Exception raised";
        // The name an exception was thrown under comes before its class's name. "Exception" is the
        // last resort, for an object that no longer exists.
        err.class_name = d && !d->class_name.empty() ? d->class_name : e ? e->cls->name : "Exception";
        if (d) err.details = d->details;
    }
    err.line = rt.exc_line;
    err.column = rt.exc_col;
}
}  // namespace

// Runs the main block of the compiled program. The globals are not reset here, so they start with
// what Compile, the host or an earlier run left in them.
bool Engine::Execute() {
    error_ = ErrorInfo();
    if (!impl_->program) {
        error_.message = "Script is not compiled";
        return false;
    }
    // Each run starts with the flag down, so a stop counts only for the run during which it is
    // asked for.
    stop_.store(false, std::memory_order_relaxed);
    try {
        RtScope scope(*this, *impl_, stop_);
        Rt& rt = scope.rt;
        Proc* main = impl_->program->main;
        if (!rt.StackRoom(size_t(main->nslots) + 1)) throw std::bad_alloc();
        Value* base = rt.stack;
        RunProc(main, nullptr, rt, base, 0);
        bool ok = rt.pending == Pending::None;
        if (!ok) {
            FillError(*impl_, rt, error_);
            // The exception object would otherwise stay in the table as a live object after the
            // run.
            if (rt.exc.type() == VT::Obj) FreeObject(rt.exc);
        }
        return ok;
    } catch (const std::bad_alloc&) {
        // Statements turn their own allocation failures into EOutOfMemory; this is the
        // run's setup (value stack, the main block's variables).
        error_.message = "Out of memory";
        error_.class_name = "EOutOfMemory";
        return false;
    }
}

namespace {

// A global the host reaches by name: a registered variable, or one the compiled script declares.
struct NamedGlobal {
    // The defaults mean that nothing was found. Callers test the type for null before they use the
    // slot.
    int slot = -1;
    const Type* type = nullptr;
};

NamedGlobal RegisteredGlobal(const Engine::Impl& impl, std::string_view name) {
    std::string u = Upper(name);
    for (auto& g : impl.registered_vars)
        if (g.upper == u) return {g.slot, g.type};
    return {};
}

NamedGlobal ScriptGlobal(const Engine::Impl& impl, std::string_view name) {
    if (!impl.program) return {};
    std::string u = Upper(name);
    const Program& p = *impl.program;
    // Names and types run side by side, and the slot is counted from first_global: with
    // first_global 2, the second name is in slot 3. The names are already in upper case.
    for (size_t i = 0; i < p.global_names.size(); ++i)
        if (p.global_names[i] == u) return {p.first_global + int(i), p.global_types[i]};
    return {};
}

// A whole number written out: blanks, a sign, and decimal digits or a hexadecimal number ("$1F",
// "0x1F"), as StrToInt64 reads them.
bool IsIntegerText(std::string_view text) {
    // "  -$1F" passes: the blanks and the sign are skipped, "$" sets hex and "1F" is checked as
    // hexadecimal digits.
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) return false;
    if (text[i] == '-' || text[i] == '+') ++i;
    std::string_view digits = text.substr(i);
    bool hex = false;
    if (digits.starts_with('$') || digits.starts_with('x') || digits.starts_with('X')) {
        digits.remove_prefix(1);
        hex = true;
    } else if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        hex = true;
    }
    // At least one digit is needed, so "$" or "-" alone fails, and so does "12 " with a blank
    // after it.
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](char c) {
        return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '9';
    });
}

// The host's value as the global's type holds it (a Variant global takes it as it is); false when
// the type cannot hold it.
bool ConvertForGlobal(Engine& engine, Engine::Impl& impl, std::atomic<bool>& stop, const Type* type,
                      const orvix::Variant& value_variant, Value& converted, bool exact = false) {
    Value value = ValueOf(value_variant);
    // Taken before the conversion, so a Variant global keeps the value's own type.
    if (type->k == TK::Variant) {
        converted = value;
        return true;
    }
    std::string text;
    const bool given_text = exact && value.IsText() && value.ToStr(text);
    // A date or time from outside is an ISO text: the local form depends on the settings, and a
    // number is no date to anyone who types one.
    if (given_text && type->is_date) {
        TDateTime date_time = 0;
        if (!orvix::TryIsoTextToDateTime(text, date_time)) return false;
        converted = Value::DateTime(date_time);
        return true;
    }
    // Made just for the conversion, so that a failure is recorded here and does not disturb a
    // script that may be running.
    Rt rt;
    rt.impl = &impl;
    rt.engine = &engine;
    rt.stop = &stop;
    if (!ConvertTo(rt, value, type, converted)) return false;
    // A Variant wraps a number into a narrower integer; a value given from outside must fit as it is.
    int64_t lo = 0, hi = 0;
    // Only for exact: 300 given for a Byte is tested as 300 against 0 to 255 and refused, whatever
    // the conversion made of it. The test is made on the value as given, since the converted one
    // always lies in the range.
    if (exact && type->k == TK::Int && OrdinalBounds(type, lo, hi)) {
        // Digits are read exactly: through a double, one less than Int64's least value would pass as it.
        if (given_text && IsIntegerText(text)) {
            int64_t n = 0;
            return orvix::TryStrToInt64(text, n) && n >= lo && n <= hi;
        }
        Value wide;
        if (ConvertTo(rt, value, &kTReal, wide)) return wide.AsReal() >= double(lo) && wide.AsReal() <= double(hi);
        if (ConvertTo(rt, value, &kTInt64, wide)) return wide.AsInt() >= lo && wide.AsInt() <= hi;
    }
    return true;
}

// Gives a global to the host in the form its type suggests. A String that has not been given a
// text yet reads as an empty text, and a Char as a text of one character: ordinal 65 gives "A".
orvix::Variant ReadGlobal(const NamedGlobal& g, const Value& v) {
    if (g.type->k == TK::Str && v.type() != VT::Str) return orvix::Variant(std::string());
    if (g.type->k == TK::Char) return orvix::Variant(std::string(1, char(v.AsInt())));
    return VariantOf(v);
}

}  // namespace

bool Engine::HasVariable(std::string_view name) const { return RegisteredGlobal(*impl_, name).type != nullptr; }

// An unknown name gives an empty Variant. The initial value stands in when the globals have not
// been laid out.
orvix::Variant Engine::GetVariable(std::string_view name) const {
    const NamedGlobal g = RegisteredGlobal(*impl_, name);
    if (!g.type) return {};
    return ReadGlobal(g, size_t(g.slot) < impl_->globals.size() ? impl_->globals[size_t(g.slot)]
                                                                : impl_->registered_init[size_t(g.slot)]);
}

bool Engine::SetVariable(std::string_view name, const orvix::Variant& value_variant) {
    const NamedGlobal g = RegisteredGlobal(*impl_, name);
    Value v;
    if (!g.type || !ConvertForGlobal(*this, *impl_, stop_, g.type, value_variant, v)) return false;
    // Stored as the initial value too, so it is still there after the next Compile.
    // SetScriptVariable has no such place to write to, and its value lasts until the globals are
    // reset.
    impl_->registered_init[size_t(g.slot)] = v;
    if (size_t(g.slot) < impl_->globals.size()) impl_->globals[size_t(g.slot)] = v;
    return true;
}

// Tells what a name already means to scripts before any script is compiled. The form is checked
// first: "2x" is no identifier and "begin" is a reserved word. Then the first match among
// variables, constants, routines and types is the answer.
Engine::Declared Engine::HostNameUse(std::string_view name) const {
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }) ||
        std::isdigit(static_cast<unsigned char>(name[0])))
        return Declared::kNoIdentifier;
    if (!IsPlainIdentifier(name)) return Declared::kReservedWord;
    const std::string u = Upper(name);
    for (const GlobalVar& g : impl_->registered_vars)
        if (g.upper == u) return Declared::kVariable;
    if (impl_->consts.count(u)) return Declared::kConstant;
    // The statements the compiler reads by name are routines too.
    if (IsBuiltinMagicName(u) || impl_->funcs.count(u) || u == "WRITE" || u == "WRITELN" || u == "STR" || u == "EXIT" ||
        u == "BREAK" || u == "CONTINUE")
        return Declared::kRoutine;
    if (impl_->Unavailable(u) || impl_->class_by_name.count(u) || impl_->FindType(u)) return Declared::kType;
    return Declared::kNothing;
}

std::vector<Engine::HostName> Engine::HostNames() const { return impl_->host_names; }

std::string Engine::ConstantType(std::string_view name) const {
    auto it = impl_->consts.find(Upper(name));
    return it == impl_->consts.end() ? std::string() : it->second.type->name;
}

// Describes a routine by its types alone, as in "(Integer; var String): Boolean". Names handled by
// the compiler have no fixed signature and give a set phrase; an unknown name gives an empty text.
std::string Engine::RoutineSignature(std::string_view name) const {
    const std::string u = Upper(name);
    if (IsBuiltinMagicName(u) || u == "WRITE" || u == "WRITELN" || u == "STR" || u == "EXIT" || u == "BREAK" ||
        u == "CONTINUE")
        return "compiler's own";
    auto it = impl_->funcs.find(u);
    if (it == impl_->funcs.end()) return {};
    NativeFunc& f = *it->second;
    // A built-in signature is parsed now and kept, which changes the shared entry although the
    // method is const.
    if (f.unparsed) {
        std::string declared;
        MemberKind kind;
        f.sig = ParseDeclaration(*impl_, f.unparsed, declared, kind);
        f.unparsed = nullptr;
    }
    std::string text = "(";
    for (size_t i = 0; i < f.sig.params.size(); ++i) {
        const Param& p = f.sig.params[i];
        if (i > 0) text += "; ";
        if (p.mode == ParamMode::Var || p.mode == ParamMode::Out) text += "var ";
        text += p.type->name;
    }
    text += ")";
    if (f.sig.result) text += ": " + f.sig.result->name;
    return text;
}

Engine::Declared Engine::ScriptDeclaration(std::string_view name) const {
    if (!impl_->program) return Declared::kNothing;
    const auto& declared = impl_->program->global_declarations;
    const auto it = declared.find(Upper(name));
    return it == declared.end() ? Declared::kNothing : it->second;
}

bool Engine::HasScriptVariable(std::string_view name) const { return ScriptGlobal(*impl_, name).type != nullptr; }

orvix::Variant Engine::GetScriptVariable(std::string_view name) const {
    const NamedGlobal g = ScriptGlobal(*impl_, name);
    // A name that only the host registered is not found here, nor is any while no program is
    // compiled.
    if (!g.type || size_t(g.slot) >= impl_->globals.size()) return {};
    return ReadGlobal(g, impl_->globals[size_t(g.slot)]);
}

bool Engine::SetScriptVariable(std::string_view name, const orvix::Variant& value_variant) {
    const NamedGlobal g = ScriptGlobal(*impl_, name);
    Value v;
    // Converted as exact, unlike SetVariable, so a value that the type cannot hold unchanged is
    // refused and the old one stays.
    if (!g.type || size_t(g.slot) >= impl_->globals.size() ||
        !ConvertForGlobal(*this, *impl_, stop_, g.type, value_variant, v, true))
        return false;
    impl_->globals[size_t(g.slot)] = v;
    return true;
}

void Engine::SetProgressHook(std::function<void(Engine&)> hook, uint32_t interval) {
    impl_->hook = std::move(hook);
    // The interval is copied into the Rt when a run begins, so a change during a run takes effect
    // with the next one.
    impl_->hook_interval = std::max<uint32_t>(1, interval);
}

// Has to be set before Compile, because the parser adds the reporting statements only while a line
// hook is there.
void Engine::SetLineHook(std::function<void(Engine&, int, int)> hook) { impl_->line_hook = std::move(hook); }

bool Engine::Hooked() const { return impl_->hook || impl_->line_hook; }

Value Engine::NewObject(const ClassInfo& cls, std::shared_ptr<void> native) {
    return impl_->NewObject(&cls, std::move(native));
}

void Engine::SetNative(const Value& object, std::shared_ptr<void> native) {
    if (ObjEntry* e = impl_->Lookup(object)) e->native = std::move(native);
}

// Null for a freed object, for one of another class when cls is given, and for one without a
// native. The pointer has lost its type, so pass cls wherever the object's class is not already
// certain. The object keeps the ownership.
void* Engine::Native(const Value& object, const ClassInfo* cls) const {
    const ObjEntry* e = impl_->Lookup(object);
    if (!e || (cls && !e->cls->IsA(cls))) return nullptr;
    return e->native.get();
}

namespace {
// Finds a property by name in any case of letters. Members of other kinds give null, and so does a
// null class, so callers may pass the class of a freed object straight in. The published flag
// plays no part.
const Member* PublishedProperty(const ClassInfo* cls, std::string_view name) {
    if (!cls || name.empty()) return nullptr;
    const Member* m = cls->impl->Find(Upper(name));
    return m && m->kind == MemberKind::Property ? m : nullptr;
}
}  // namespace

bool Engine::GetProperty(const Value& object, std::string_view name, orvix::Variant& value) {
    const Member* m = PublishedProperty(ClassOf(object), name);
    if (!m || !m->getter) return false;
    value = m->getter(*this, object, *m->owner, m->upper);
    // An enumeration is handed out by name: with the names "a, b", 1 becomes "b". A number outside
    // the names stays a number.
    if (m->type && m->type->k == TK::Enum && value.IsNumeric()) {
        const int64_t index = value.AsInt64();
        if (index >= 0 && index < static_cast<int64_t>(m->type->enum_names.size()))
            value = m->type->enum_names[static_cast<size_t>(index)];
    }
    return true;
}

bool Engine::SetProperty(const Value& object, std::string_view name, const orvix::Variant& value) {
    const Member* m = PublishedProperty(ClassOf(object), name);
    if (!m || !m->setter || m->read_only) return false;
    orvix::Variant stored = value;
    // The reverse of GetProperty: a text must match one of the enumeration's names in any case of
    // letters and becomes its index. If it is still a text after the loop nothing matched, and the
    // setter is not called.
    if (m->type && m->type->k == TK::Enum && value.IsString()) {
        const std::string wanted = Upper(value.AsString());
        const auto& names = m->type->enum_names;
        for (size_t i = 0; i < names.size(); ++i)
            if (Upper(names[i]) == wanted) stored = static_cast<int32_t>(i);
        if (stored.IsString()) return false;
    }
    m->setter(*this, object, *m->owner, m->upper, stored);
    return true;
}

const ClassInfo* Engine::ClassOf(const Value& object) const {
    const ObjEntry* e = impl_->Lookup(object);
    return e ? e->cls : nullptr;
}

// Takes the object out of the table with its events and its component properties. Freeing nil or
// an object already freed does nothing. The before_free hook is not called on this path.
void Engine::FreeObject(const Value& object) {
    ObjEntry* e = impl_->Lookup(object);
    if (!e) return;
    const uint32_t number = e->number;
    const auto idx = uint32_t(e - impl_->objects.data());
    // Held until the end, so the native's destructor runs when the entry is already dead. If that
    // destructor frees or makes objects, it finds the table in order.
    std::shared_ptr<void> native = std::move(e->native);
    e->live = false;
    e->cls = nullptr;
    e->number = 0;
    impl_->slot_by_number.Erase(number);
    impl_->free_objects.push_back(idx);
    impl_->component_props.erase(number);
    // Events are sorted by object number and then by name, so the empty name leads to the first
    // one of this object, and the loop ends at the next number.
    for (auto it = impl_->events.lower_bound({number, std::string()});
         it != impl_->events.end() && it->first.first == number;)
        it = impl_->events.erase(it);
    native.reset();
}

void Engine::FreeObjectFromScript(const Value& object) {
    const ObjEntry* e = impl_->Lookup(object);
    if (!e) return;
    // Goes up from the object's own class and calls the first hook it meets, so a derived class's
    // hook takes the place of its parent's.
    for (const ClassInfo* c = e->cls; c; c = c->parent)
        if (c->impl->before_free) {
            c->impl->before_free(*this, object);
            break;
        }
    // If the hook has freed the object itself, this finds nothing and returns.
    FreeObject(object);
}

// Details are looked up by name in any case of letters. An object that is no exception, or a name
// it does not have, gives an empty Variant.
orvix::Variant Engine::ExceptionDetail(const Value& exception, std::string_view name) const {
    const ObjEntry* e = impl_->Lookup(exception);
    if (!e || !e->cls->IsA(impl_->exception_cls) || !e->native) return {};
    for (const auto& [key, value] : static_cast<const ExceptionData*>(e->native.get())->details)
        if (Upper(key) == Upper(name)) return value;
    return {};
}

size_t Engine::LiveObjects() const {
    size_t n = 0;
    for (auto& e : impl_->objects)
        if (e.live) ++n;
    return n;
}

namespace {
// Runs a script procedure for the host, either inside the run under way, above the part of the
// value stack in use, or in a run of its own when none is active. A script exception leaves as a
// ScriptError, and a stop as one of class EAbort. Var and out parameters come back in args.
Value CallProcFromHost(Engine& eng, Engine::Impl& impl, std::atomic<bool>& stop, const Proc* p,
                       std::vector<Value>& args) {
    // Also when called back from another engine's run on this thread, which installed its own;
    // made before the run's scope, so that it is put back after it.
    orvix::ThreadFormatSettings settings(&impl.format_settings);
    std::optional<RtScope> own;
    Rt* rt = impl.rt;
    if (!rt) {
        own.emplace(eng, impl, stop);
        rt = &own->rt;
    }
    if (args.size() != p->sig.params.size())
        throw ScriptError("Procedure \"" + p->name + "\" expects " + std::to_string(p->sig.params.size()) +
                          " parameters, got " + std::to_string(args.size()));
    // Checked before the slots are written, for both the value stack and the native one, because a
    // host callback can be nested deep inside a script.
    if (!rt->StackRoom(rt->sp + size_t(p->nslots) + 1) || rt->StackExhausted()) throw ScriptError("Stack overflow");
    Value* base = rt->stack + rt->sp;
    for (size_t i = 0; i < args.size(); ++i) {
        const Param& prm = p->sig.params[i];
        // The slot refers to the element of args itself, so what the procedure assigns ends up
        // there. The vector must not change its size until the call is over.
        if (prm.mode == ParamMode::Var || prm.mode == ParamMode::Out) {
            if (prm.type->k != TK::Variant) {
                Value c;
                if (ConvertTo(*rt, args[i], prm.type, c)) args[i] = c;
            }
            base[i] = Value::RefTo(&args[i]);
        } else {
            Value c = args[i];
            // A failed conversion leaves its exception pending, and the test below then skips the
            // call.
            if (prm.type->k != TK::Variant && !ConvertTo(*rt, args[i], prm.type, c)) break;
            base[i] = c;
        }
    }
    Value r;
    if (rt->pending == Pending::None) r = RunProc(p, nullptr, *rt, base, int(args.size()));
    if (rt->pending == Pending::Raise && !impl.rt->handling.size() && own) {
        ErrorInfo info;
        FillError(impl, *rt, info);
        eng.FreeObject(rt->exc);
        throw ScriptError(info.message, info.class_name, std::move(info.details));
    }
    if (rt->pending == Pending::Raise && !own) {
        // Hand the script's exception back through the host as a C++ error; the engine's
        // native-call guard turns it into a script exception again.
        ErrorInfo info;
        FillError(impl, *rt, info);
        // Kept aside while the Rt is put back to normal, so that the interrupted script goes on
        // without a pending exception pointing at a freed object.
        Value exc = rt->exc;
        rt->pending = Pending::None;
        rt->exc = Value();
        eng.FreeObject(exc);
        throw ScriptError(info.message, info.class_name, std::move(info.details));
    }
    if (rt->pending == Pending::Stop) throw ScriptError("Script stopped", "EAbort");
    return r;
}
}  // namespace

namespace {
// The host's Variants in, var parameters and the result back out.
orvix::Variant CallWithVariants(Engine& eng, Engine::Impl& impl, std::atomic<bool>& stop, const Proc* p,
                                std::vector<orvix::Variant>& args) {
    std::vector<Value> values;
    values.reserve(args.size());
    for (const auto& a : args) values.push_back(ValueOf(a));
    Value r = CallProcFromHost(eng, impl, stop, p, values);
    // All arguments are written back, not just the var ones; a value parameter comes back as it
    // was passed, since the procedure had its own copy.
    for (size_t i = 0; i < args.size(); ++i) args[i] = VariantOf(values[i]);
    return VariantOf(r);
}
}  // namespace

// Calls the handler bound to an object's event. False means that there was none and nothing ran. A
// failure in the handler reaches the host as a ScriptError, so true also means that it ran to its
// end.
bool Engine::FireEvent(const Value& object, std::string_view event, std::vector<orvix::Variant>& args) {
    if (object.type() != VT::Obj) return false;
    auto it = impl_->events.find({ObjectNumberOf(object.obj()), Upper(event)});
    if (it == impl_->events.end()) return false;
    CallWithVariants(*this, *impl_, stop_, it->second.proc, args);
    return true;
}

bool Engine::EventBound(const Value& object, std::string_view event) const {
    return object.type() == VT::Obj && impl_->events.count({ObjectNumberOf(object.obj()), Upper(event)}) > 0;
}

// Only top-level routines can be called by name, since a nested one needs the variables of the
// routine around it. The name must come in upper case.
const Proc* Program::Routine(std::string_view upper) const {
    for (const auto& p : procs)
        if (p->depth == 1 && Upper(p->name) == upper) return p.get();
    return nullptr;
}

orvix::Variant Engine::CallScript(std::string_view name, std::vector<orvix::Variant>& args) {
    if (!impl_->program) throw ScriptError("Script is not compiled");
    if (const Proc* p = impl_->program->Routine(Upper(name))) return CallWithVariants(*this, *impl_, stop_, p, args);
    throw ScriptError("Nie odnaleziono metody \"" + std::string(name) + "\"");
}

orvix::Variant Engine::Evaluate(size_t index) {
    if (!impl_->program) throw ScriptError("Script is not compiled");
    const auto& exprs = impl_->program->expressions;
    // The index is the place of the expression in the list given to Compile, and an expression
    // without a compiled routine has a null entry there.
    if (index >= exprs.size() || !exprs[index])
        throw ScriptError("Expression " + std::to_string(index) + " is not compiled");
    std::vector<orvix::Variant> no_args;
    return CallWithVariants(*this, *impl_, stop_, exprs[index], no_args);
}

Value Engine::ObjectFrom(const orvix::Variant& reference) {
    // Only an Integer or Int64 Variant can carry an object's number; all else gives nil. The
    // number is not checked here but when the object is used.
    if (reference.VarType() != orvix::varInteger && reference.VarType() != orvix::varInt64) return Value::Object(0);
    return Value::Object(ObjHandle(reference.AsInt64()));
}

void Engine::SetOutput(std::function<void(std::string_view)> out) { impl_->output = std::move(out); }
void Engine::SetStringLimit(size_t bytes) { impl_->string_limit = bytes; }

}  // namespace orvix::script
