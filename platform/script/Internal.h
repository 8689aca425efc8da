// Internals shared by the compiler, the interpreter and the run-time library of the engine.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/SysUtils.h"
#include "platform/script/Engine.h"
#include "platform/script/Streams.h"

namespace orvix::script {

enum class TK : uint8_t {
    Void,
    Int,
    Real,
    Bool,
    Char,
    Str,
    Variant,
    Enum,
    Set,
    Array,
    DynArray,
    OpenArray,
    Class,
    Nil,
    Event
};

struct Type {
    TK k = TK::Void;
    std::string name;
    int width = 64;  // integers: bits kept on store
    bool is_unsigned = false;
    bool is_date = false;  // TDateTime, TDate, TTime
    bool is_currency = false;
    const Type* elem = nullptr;   // arrays, sets
    int64_t lo = 0, hi = -1;      // static array bounds; enum: 0..count-1; subrange bounds
    bool subrange = false;        // an integer or Char type declared as lo..hi
    int max_length = 0;           // String[n]: n
    const Type* index = nullptr;  // static arrays indexed by Char, Boolean or an enumeration
    const ClassInfo* cls = nullptr;
    std::vector<std::string> enum_names;
    bool IsOrdinal() const { return k == TK::Int || k == TK::Bool || k == TK::Char || k == TK::Enum; }
    bool IsNumeric() const { return k == TK::Int || k == TK::Real; }
};

// Most cells one array may have: a dynamic array's length, a static array with the arrays nested in it.
constexpr uint64_t kMaxArrayCells = uint64_t(1) << 28;
// Cells a value of the type holds (a static array counts its nested static arrays), saturating
// just above the limit.
inline uint64_t CellsOf(const Type* t) {
    if (t->k != TK::Array) return 1;
    uint64_t count = uint64_t(t->hi - t->lo) + 1, inner = CellsOf(t->elem);
    return count > kMaxArrayCells / inner ? kMaxArrayCells + 1 : count * inner;
}

// Bytes of native stack the calling thread may still use below this point, leaving room for
// host calls and the C library; no more than `configured` when that is set.
size_t NativeStackBudget(size_t configured);

// The lowest and highest value of an ordinal type; false for other types.
bool OrdinalBounds(const Type* t, int64_t& lo, int64_t& hi);
// Length, High, Inc, ... : the routines the compiler builds itself (upper case).
bool IsBuiltinMagicName(std::string_view upper);

// Builtin types are immutable, shared by all engines.
extern const Type kTInt, kTInt64, kTByte, kTWord, kTShortInt, kTSmallInt, kTCardinal, kTReal, kTDate, kTCurrency,
    kTBool, kTChar, kTStr, kTVariant, kTVoid, kTNil, kTSetOfByte, kTOpenVariant;

enum class ParamMode : uint8_t { Value, Const, Var, Out };
struct Param {
    std::string name;
    const Type* type = nullptr;
    ParamMode mode = ParamMode::Value;
    bool has_default = false;
    Value def;
};
struct Signature {
    std::vector<Param> params;
    const Type* result = nullptr;  // null for a procedure
    size_t Required() const {
        size_t n = 0;
        for (auto& p : params)
            if (!p.has_default) ++n;
        return n;
    }
};

enum class MemberKind : uint8_t { Method, Constructor, Property, Indexed, Event };
struct Member {
    MemberKind kind = MemberKind::Method;
    std::string name;  // as registered
    std::string upper;
    std::string declaration;  // methods, constructors and events: the text the host registered
    const ClassInfo* owner = nullptr;
    Signature sig;  // methods, constructors; indexed: params = index, result = value type
    CallHandler handler;
    PropGetter getter;
    PropSetter setter;
    const Type* type = nullptr;  // properties
    bool read_only = false;
    bool is_default = false;
    // A published property of a platform class: reached by name, not part of the declarations.
    bool published = false;
    // Built-in members of the engine's own classes run without the Call packaging.
    void (*builtin)(struct Rt&, Value& self, Value* args, Value& result) = nullptr;
    void (*builtin_set)(struct Rt&, Value& self, Value* args, Value& result) = nullptr;
    // A built-in method's declaration until its first lookup: a script uses few of them, and an
    // engine's start need not parse them all.
    const char* unparsed = nullptr;
};
// Gives a built-in method the signature its declaration describes.
void ParseBuiltinMember(Member& m);
using AfterCreate = std::function<void(Engine&, const Value& instance)>;

struct ClassInfo::Impl {
    std::unordered_map<std::string, std::unique_ptr<Member>> members;  // by upper-case name
    Member* default_prop = nullptr;
    std::vector<const Member*> order;  // registration order, for DescribeClasses
    const Type* type = nullptr;
    AfterCreate after_create;
    // Runs when a script frees an object of this class (Free, Destroy, FreeAndNil); it may raise to
    // refuse, and the object then stays.
    AfterCreate before_free;
    const Member* Find(const std::string& upper) const {
        for (const ClassInfo* c = owner; c; c = c->parent) {
            auto it = c->impl->members.find(upper);
            if (it == c->impl->members.end()) continue;
            Member* m = it->second.get();
            if (m->unparsed) ParseBuiltinMember(*m);
            return m;
        }
        return nullptr;
    }
    const Member* FindDefault() const {
        for (const ClassInfo* c = owner; c; c = c->parent)
            if (c->impl->default_prop) return c->impl->default_prop;
        return nullptr;
    }
    const ClassInfo* owner = nullptr;
    Engine::Impl* engine = nullptr;  // the engine whose types the members' declarations name
};

struct Proc;
struct Stmt;
struct Program;

// The object table behind checked handles.
struct ObjEntry {
    uint32_t number = 0;  // the live object's number (ObjHandle); 0 for a free slot
    const ClassInfo* cls = nullptr;
    std::shared_ptr<void> native;
    bool live = false;
};

// The slots of the live objects by their numbers: open addressing with linear probing, and
// deletion that moves the cells after the freed one back, so no cell is ever marked as once used.
// Objects come and go by the thousand in a run; a node allocated for each would cost more than the
// object itself. Numbers come one after another: placed by the number itself they would make one
// run of cells as long as the objects alive, which each deletion walks to its end (a script that
// frees a million objects in the order it made them would wait minutes), so a multiplicative hash
// spreads them first.
class ObjectNumbers {
public:
    bool Find(uint32_t number, uint32_t& slot) const {
        if (cells_.empty()) return false;
        for (size_t at = Home(number);; at = (at + 1) & Mask()) {
            const uint64_t cell = cells_[at];
            if (cell == 0) return false;
            if (uint32_t(cell >> 32) == number) {
                slot = uint32_t(cell);
                return true;
            }
        }
    }
    void Insert(uint32_t number, uint32_t slot) {
        if ((count_ + 1) * 2 > cells_.size()) Grow();
        size_t at = Home(number);
        while (cells_[at] != 0) at = (at + 1) & Mask();
        cells_[at] = (uint64_t(number) << 32) | slot;
        ++count_;
    }
    void Erase(uint32_t number) {
        if (cells_.empty()) return;
        size_t at = Home(number);
        while (cells_[at] != 0 && uint32_t(cells_[at] >> 32) != number) at = (at + 1) & Mask();
        if (cells_[at] == 0) return;
        // Moves back every following cell of the run that may sit at or before the hole.
        for (size_t next = (at + 1) & Mask(); cells_[next] != 0; next = (next + 1) & Mask()) {
            const size_t home = Home(uint32_t(cells_[next] >> 32));
            if (((next - home) & Mask()) >= ((next - at) & Mask())) {
                cells_[at] = cells_[next];
                at = next;
            }
        }
        cells_[at] = 0;
        --count_;
    }
    void Clear() {
        cells_.clear();
        count_ = 0;
    }

private:
    size_t Mask() const { return cells_.size() - 1; }
    // Fibonacci hashing: the top bits of the number times 2^64 / golden ratio.
    size_t Home(uint32_t number) const { return size_t((uint64_t(number) * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Grow() {
        std::vector<uint64_t> old = std::move(cells_);
        cells_.assign(old.empty() ? 64 : old.size() * 2, 0);
        shift_ = 64 - std::countr_zero(cells_.size());
        count_ = 0;
        for (uint64_t cell : old)
            if (cell != 0) Insert(uint32_t(cell >> 32), uint32_t(cell));
    }
    std::vector<uint64_t> cells_;  // the number in the high half (never 0), the slot in the low one
    size_t count_ = 0;
    int shift_ = 64;  // 64 less the bits of a cell's position
};

// A script exception's payload (classes derived from Exception).
struct ExceptionData {
    std::string message;
    std::string class_name;  // the class the host named, when it is not registered
    ExceptionDetails details;
};

// The longest text a script may build unless the host sets another limit: longer texts raise
// EOutOfMemory, as an allocation that fails does.
constexpr size_t kMaxStringLength = size_t(1) << 28;
// Memory a run holds back for raising EOutOfMemory when the heap is exhausted.
constexpr size_t kMemoryReserve = 64 * 1024;

enum class Flow : uint8_t { Normal, Break, Continue, Exit, Raise };
enum class Pending : uint8_t { None, Raise, Stop };

struct Frame {
    Value* locals;
    Frame* parent;   // frame of the lexically enclosing procedure
    Value* globals;  // the run's, beside the locals: an operand finds its slot in either without a test
};

struct EventBinding {
    const Proc* proc;
};

struct GlobalVar {
    std::string name;
    const Type* type;
    int slot;
    bool registered;
    std::string upper;  // the name as lookups compare it
};
struct ConstEntry {
    std::string name;
    const Type* type;
    Value value;
    // The constant of another type this one took the name of: still meant where only its type
    // fits (the dashboards' Integer ffNumber, and FloatToStrF's TFloatFormat one).
    std::shared_ptr<const ConstEntry> other;
};
using BuiltinFn = void (*)(struct Rt&, Value* args, Value& result);
struct NativeFunc {
    std::string name;
    std::string upper;  // the name handlers are given
    Signature sig;
    CallHandler handler;
    BuiltinFn builtin = nullptr;
    // A run-time library function's declaration until a script first calls it: most scripts
    // call few of them, and an engine's start need not parse them all.
    const char* unparsed = nullptr;
    FunctionDoc doc;                 // hosts' functions only
    bool variants_as_given = false;  // Engine::VariantArgs::kAsGiven
    bool objects_unchecked = false;  // Engine::VariantArgs::kAsGivenAnyObject
};
// The run-time library's functions, declared in the script syntax.
struct BuiltinDef {
    const char* declaration;
    BuiltinFn fn;
};
extern const BuiltinDef kBuiltins[];
extern const size_t kBuiltinCount;

// The value stack of a run: one block that never moves (frames and var parameters point into
// it), whose cells are made as calls first reach them, so that a run touches only the pages it
// uses. Cells above the running frames are always Empty.
class ValueStack {
public:
    explicit ValueStack(size_t capacity);
    ~ValueStack();
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    Value* cells() const { return cells_; }
    size_t capacity() const { return capacity_; }
    size_t ready() const { return ready_; }
    // Makes the cells below `top`; false when that is more than the stack holds.
    bool Grow(size_t top);

private:
    Value* cells_;
    size_t capacity_;
    size_t ready_ = 0;
};

// Run-time state of one execution.
struct Rt {
    Engine* engine = nullptr;
    Engine::Impl* impl = nullptr;
    std::atomic<bool>* stop = nullptr;
    ValueStack* values = nullptr;
    Value* stack = nullptr;
    size_t stack_ready = 0;  // cells made so far
    size_t sp = 0;
    Value* globals = nullptr;
    Pending pending = Pending::None;
    Value exc;  // the exception being raised
    bool exc_pos_set = false;
    int exc_line = 0, exc_col = 0;
    std::vector<Value> handling;  // exceptions whose except-handler runs (for re-raise)
    uint32_t hook_countdown = 1000;
    uint32_t hook_interval = 1000;
    // The lowest address the native stack may reach (0: unchecked); worked out once per run so
    // that every call pays one comparison.
    uintptr_t native_stack_floor = 0;
    // Arrays that var parameters of the calls under way hold an element of (ArrRep::pins).
    uint32_t pinned_arrays = 0;
    std::string* out = nullptr;
    size_t max_string = kMaxStringLength;
    // Given back when memory runs out, so that the EOutOfMemory object itself can be made.
    std::unique_ptr<char[]> reserve;

    // Periodic check on backward jumps and calls; true when the run must unwind.
    bool Poll();
    [[gnu::always_inline]] bool Tick() {
        if (stop->load(std::memory_order_relaxed) || --hook_countdown == 0) return Poll();
        return false;
    }
    // Whether the value stack has its cells below `top` (made on the way).
    bool StackRoom(size_t top) {
        if (top <= stack_ready) return true;
        if (!values->Grow(top)) return false;
        stack_ready = values->ready();
        return true;
    }
    bool StackExhausted() const {
        char here;
        return reinterpret_cast<uintptr_t>(&here) < native_stack_floor;
    }
    // The host's per-line event; true when the run must unwind.
    bool LineEvent(int line, int col);
    // Raises a script exception of a built-in class with a message.
    void Raise(const char* cls, std::string message);
    void RaiseObj(Value obj);
    // An allocation failed: raises EOutOfMemory (the first error still wins).
    void OutOfMemory();
    // False (with EOutOfMemory raised) when a text of `length` bytes is over the limit.
    bool TextFits(size_t length) {
        if (length <= max_string) return true;
        Raise("EOutOfMemory", "Out of memory");
        return false;
    }
};

// Delphi's global format settings as a script reads and writes them (DecimalSeparator,
// ShortDateFormat, ...): each engine's own, starting from the process's. While the engine runs
// script code the thread's formatting follows them (Current is asked at each use).
class ScriptFormatSettings final : public orvix::FormatSettingsSource {
public:
    // The index of a setting's name (upper case), -1 for any other name.
    static int Find(std::string_view upper);
    static const Type* TypeOf(int index);
    ScriptFormatSettings() { Reset(); }
    // Back to the process's settings.
    void Reset();
    Value* Variable(int index) { return &values_[size_t(index)]; }
    const orvix::TFormatSettings& Current() override;

private:
    orvix::TFormatSettings settings_;
    std::vector<Value> values_;
};

struct ComponentProps {
    std::string name;
    int64_t tag = 0;
};

struct Engine::Impl {
    Engine* self = nullptr;
    ScriptFormatSettings format_settings;
    std::deque<std::unique_ptr<Type>> types;
    std::deque<std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::string, ClassInfo*> class_by_name;           // upper
    std::unordered_map<std::string, const Type*> type_by_name;           // upper, user and registered
    std::unordered_map<std::string, ConstEntry> consts;                  // upper
    std::vector<Engine::HostName> host_names;                            // what hosts added, in order
    std::unordered_set<std::string> host_named;                          // kind and upper name of each
    std::unordered_map<std::string, std::string> unavailable_classes;    // upper -> the compile error
    std::unordered_map<std::string, std::unique_ptr<NativeFunc>> funcs;  // upper
    std::vector<GlobalVar> registered_vars;
    std::vector<Value> registered_init;
    std::vector<Value> globals;                        // registered vars first, then the script's
    std::unordered_map<std::string, int> global_slot;  // upper -> slot (after compile)
    std::unique_ptr<Program> program;
    std::vector<ObjEntry> objects;
    std::vector<uint32_t> free_objects;
    // The slot (from 0) of each live object by its number, and the number the next object gets.
    ObjectNumbers slot_by_number;
    uint32_t next_number = 1;
    // Bindings by the object's number (ObjectNumberOf) and the event's upper-case name.
    std::map<std::pair<uint32_t, std::string>, EventBinding> events;
    // TComponent's Name and Tag by the object's number, for the objects a script gave them.
    std::unordered_map<uint32_t, ComponentProps> component_props;
    std::function<void(Engine&)> hook;
    uint32_t hook_interval = 1000;
    std::function<void(Engine&, int, int)> line_hook;
    std::function<void(std::string_view)> output;
    size_t stack_limit = 0;
    size_t string_limit = kMaxStringLength;
    Rt* rt = nullptr;  // the running execution, for nested host calls back into the engine
    // The value stack of the last run, kept for the next: hosts that call into the engine
    // once per row (report expressions) would otherwise allocate and release it each time.
    std::unique_ptr<ValueStack> spare_stack;
    std::unique_ptr<char[]> spare_reserve;  // the memory a run holds back, kept likewise
    ClassInfo* tobject = nullptr;
    ClassInfo* exception_cls = nullptr;
    size_t builtin_classes = 0;  // the engine's own classes come first in `classes`
    // Registration modules of this engine (RegisterModules); last, so they go first.
    std::vector<std::pair<std::string, std::unique_ptr<RegistrationModule>>> modules;
    bool modules_registered = false;

    const Type* NewType(Type t) {
        types.push_back(std::make_unique<Type>(std::move(t)));
        return types.back().get();
    }
    ClassInfo* MakeClass(std::string_view name, ClassInfo* parent, bool runtime_dispatch);
    // The compile error of a class the host made unavailable; nullptr for any other name.
    const std::string* Unavailable(const std::string& upper) const {
        auto it = unavailable_classes.find(upper);
        return it == unavailable_classes.end() ? nullptr : &it->second;
    }
    const Type* FindType(const std::string& upper) const;
    // Registers a host type under a name; one that shadows a type the built-in members'
    // declarations may name has them parsed first, so that they keep their meaning.
    void NameType(const std::string& upper, const Type* t);
    // A host's constant: one that takes the name of a constant of another type keeps that one as
    // its other meaning.
    void HostConstant(const std::string& upper, ConstEntry entry);
    // Notes a name a host added, once however often it is added again.
    void NoteHostName(Engine::Declared kind, std::string_view name, std::string type = {});
    void RegisterBuiltins();
    void RegisterRtlClasses();
    void ResetGlobals();

    // Objects
    Value NewObject(const ClassInfo* cls, std::shared_ptr<void> native);
    // The live object a reference names (either handle form), nullptr for nil, a freed or a forged one.
    // Inline, as every member call resolves its object so; a number alone is looked up out of line.
    ObjEntry* Lookup(const Value& v) {
        if (v.type() != VT::Obj || v.obj() == 0) return nullptr;
        const auto number = uint32_t(v.obj() >> 32), low = uint32_t(v.obj());
        if (number == 0) return LookupNumber(low);
        if (low == 0 || low > objects.size()) return nullptr;
        ObjEntry& e = objects[low - 1];
        return e.live && e.number == number ? &e : nullptr;
    }
    const ObjEntry* Lookup(const Value& v) const { return const_cast<Impl*>(this)->Lookup(v); }
    ObjEntry* LookupNumber(uint32_t number);
    // The engine's own handle of a live object.
    ObjHandle HandleOf(const ObjEntry& e) const {
        return (ObjHandle(e.number) << 32) | ObjHandle(&e - objects.data() + 1);
    }
    // The object an integer reference (its number; 0 is nil) names when it is a live one of class
    // `cls`, as the engine's own handle; otherwise EInvalidCast naming the class is raised and
    // false given.
    bool ObjectOfNumber(Rt& rt, int64_t reference, const ClassInfo* cls, Value& out);
    void FreeAll();
    Value MakeException(const std::string& cls, std::string message, ExceptionDetails details = {});
};

// Members of the engine's own classes, served without the host's Variant packaging.
using BuiltinMember = void (*)(Rt&, Value& self, Value* args, Value& result);
void Builtin(ClassInfo& cls, const char* decl, BuiltinMember fn);
void BuiltinProp(ClassInfo& cls, const char* name, const Type* t, BuiltinMember fn, bool read_only);
void BuiltinIndexed(ClassInfo& cls, const char* name, const Type* idx, const Type* val, BuiltinMember get,
                    BuiltinMember set, bool is_default);
// TList, the streams and TIniFile.
void RegisterRtlContainersAndFiles(Engine::Impl& impl);
// A read ends with EAbort on the script's stop or its task's.
ReadStop ScriptReadStop(const Rt& rt);
// The path here of a file name a script gives to a member that opens (or, with create, makes) the
// file, through the program's mapper; a Windows path no mapping covers raises what a missing
// drive raises there.
std::string ScriptFilePath(const std::string& name, bool create);
// The whole file a script names, read with the script's stop (Streams.h has the host's forms).
std::string ReadScriptFile(const Rt& rt, const std::string& name);

// Parses declarations given by the host ("function F(a : Integer = 1) : String").
Signature ParseDeclaration(Engine::Impl& impl, std::string_view text, std::string& name, MemberKind& kind);
const Type* ParseTypeName(Engine::Impl& impl, std::string_view text);

std::string Upper(std::string_view s);
// Copy of a text: count characters from the (1-based) index, as many as there are (in place, for a
// copy made straight into a value).
std::string_view CopyOf(std::string_view text, int64_t index, int64_t count);
// A text as a String[n] keeps it: its first n bytes (any length for a String).
inline void FitText(std::string& text, const Type* t) {
    if (t->max_length > 0 && text.size() > size_t(t->max_length)) text.resize(size_t(t->max_length));
}
// Writes a value as Free Pascal's Write does (width/precision < 0 when not given).
void WriteValue(std::string& out, const Value& v, const Type* t, int width, int prec);
bool ConvertTo(Rt& rt, const Value& v, const Type* t, Value& out);
// A value as a Currency's ten-thousandths, converted as an assignment to a Currency converts it;
// false (with the exception raised) when it does not convert.
bool CurrencyOf(Rt& rt, const Value& v, int64_t& out);

}  // namespace orvix::script
