// The Pascal script engine: compiles Delphi-style script text and runs it. Hosts (the script
// task, printouts, the script API binding) register functions, variables, constants,
// enumerations and classes by their declaration text and serve every call in one handler.
// Each Engine is independent: no state is shared between engines, so engines may run on
// different threads and one may run inside a native call of another.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/script/Value.h"

namespace orvix::script {

class Engine;
struct ClassInfo;

// One call of a registered function, method, constructor or indexed property. Arguments and
// result are the run-time library's Variants; an object travels as its integer reference.
struct Call {
    Engine& engine;
    std::string name;                  // registered name, upper case; indexed properties get ".GET"/".SET"
    std::string spelled;               // the name as the script wrote it, for messages
    Value instance;                    // the object (Empty for global functions)
    const ClassInfo* cls;              // the registering class (or the run-time class in that mode); null for globals
    std::vector<orvix::Variant> args;  // every declared parameter, defaults filled in; var ones are written back
    orvix::Variant result;             // starts Empty
};
using CallHandler = std::function<void(Call&)>;
using PropGetter =
    std::function<orvix::Variant(Engine&, const Value& instance, const ClassInfo& cls, const std::string& name)>;
using PropSetter = std::function<void(Engine&, const Value& instance, const ClassInfo& cls, const std::string& name,
                                      const orvix::Variant& value)>;

// Named values an exception carries besides its message, which the host's classes give back as
// properties (EIBError's SQLCode and IBErrorCode).
using ExceptionDetails = std::vector<std::pair<std::string, orvix::Variant>>;

// Error raised by a host handler into the script: the script sees an exception of this class.
// A house error, so that callers outside the engine catch it like every other one.
class ScriptError : public orvix::Exception {
public:
    explicit ScriptError(std::string message, std::string class_name = "Exception", ExceptionDetails details = {})
        : orvix::Exception(std::move(message)), class_name_(std::move(class_name)), details_(std::move(details)) {}
    const std::string& message() const { return Message(); }
    const std::string& class_name() const { return class_name_; }
    const ExceptionDetails& details() const { return details_; }
    const char* ClassName() const noexcept override { return class_name_.c_str(); }

private:
    std::string class_name_;
    ExceptionDetails details_;
};

// What a host registered with one of its functions, for the script author: the declaration as
// given, the group the function belongs to and its help text.
struct FunctionDoc {
    std::string declaration;
    std::string category;
    std::string description;
};

// Where compile or run failed.
struct ErrorInfo {
    std::string message;
    std::string class_name;    // for run-time errors: the exception's class
    ExceptionDetails details;  // and the values it carries
    int line = 0;
    int column = 0;
    bool stopped = false;  // the run ended by Stop(), not by an error
};

// A registered class as the host sees it; returned by AddClass for adding members.
class ClassBuilder {
public:
    ClassBuilder(Engine& e, ClassInfo& c) : engine_(e), cls_(c) {}
    // "function Get(const aName : String; aDef : Integer = 0) : Integer", "procedure Clear",
    // "constructor Create(aOwner : TObject)"
    ClassBuilder& Method(std::string_view declaration, CallHandler handler);
    ClassBuilder& Constructor(std::string_view declaration, CallHandler handler);
    // Without a setter the property is read-only.
    ClassBuilder& Property(std::string_view name, std::string_view type, PropGetter getter,
                           PropSetter setter = nullptr);
    // A published property of a platform class (one the class's RTTI gives scripts): it works as
    // Property but is not part of the registered declarations (DescribeClasses).
    ClassBuilder& PublishedProperty(std::string_view name, std::string_view type, PropGetter getter,
                                    PropSetter setter = nullptr);
    ClassBuilder& IndexedProperty(std::string_view name, std::string_view index_type, std::string_view value_type,
                                  CallHandler handler, bool read_only = false, bool is_default = false);
    ClassBuilder& DefaultProperty(std::string_view name, std::string_view index_type, std::string_view value_type,
                                  CallHandler handler, bool read_only = false) {
        return IndexedProperty(name, index_type, value_type, handler, read_only, true);
    }
    // An event the script sets by assigning one of its procedures; the host fires it with
    // Engine::FireEvent. `signature` is the procedure type, e.g. "procedure(aCtx : TAIToolContext)".
    ClassBuilder& Event(std::string_view name, std::string_view signature);
    // Runs after the engine's own constructor made an object of this class (or a descendant
    // without a step of its own).
    ClassBuilder& AfterConstruction(std::function<void(Engine&, const Value& instance)> fn);
    // Runs when the script frees an object of this class or a descendant without a step of its
    // own (Free, Destroy, FreeAndNil), before the object goes; raising refuses the free and
    // leaves the object alive. Freeing by the host (FreeObject, Clear) does not run it.
    ClassBuilder& BeforeFree(std::function<void(Engine&, const Value& instance)> fn);
    ClassInfo& info() { return cls_; }

private:
    Engine& engine_;
    ClassInfo& cls_;
};

struct ClassInfo {
    std::string name;
    ClassInfo* parent = nullptr;
    // How members are found when the script calls them: by the declared type of the receiver
    // (the member's registering class is passed to the handler), or by the object's run-time class.
    bool runtime_dispatch = false;
    bool IsA(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->parent)
            if (c == other) return true;
        return false;
    }
    struct Impl;
    std::unique_ptr<Impl> impl;
    ClassInfo();
    ~ClassInfo();
};

// How the file names scripts give become paths here (the service maps the CRM's Windows paths);
// installed once at program start, for every engine. Without it a name is used as given.
using FileNameMapper = std::function<std::string(std::string_view name)>;
void SetFileNameMapper(FileNameMapper mapper);
std::string MapFileName(std::string_view name);

// A registration module: what one part of the program registers into every script engine (its
// variables, constants, enumerations and classes), made once per engine by RegisterModules and
// freed with the engine's registrations. It may keep state for the script's lifetime.
class RegistrationModule {
public:
    virtual ~RegistrationModule() = default;
};
using ModuleFactory = std::function<std::unique_ptr<RegistrationModule>(Engine&)>;

// Adds a module to the program's module list. Programs call it at start, before the first engine
// registers its modules; later the list is frozen and this throws ScriptError (a host bug). Names
// are unique: adding a name again replaces nothing and throws as well.
void AddRegistrationModule(std::string_view name, ModuleFactory factory);
// The names in the module list, in the order they were added.
std::vector<std::string> RegistrationModules();

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Registration. Errors in a declaration throw ScriptError (a host bug, not script input).
    // A function that converts its arguments by rules of its own takes kAsGiven: a Variant given to
    // a parameter of a simple type (not a class, array or set) then reaches the handler as the
    // script's Variant, unconverted. kAsGivenAnyObject also lets an Integer given to an object
    // parameter reach the handler as the reference it holds, unchecked, as a Variant would: for a
    // function that answers a wrong object itself instead of failing the script.
    enum class VariantArgs { kConverted, kAsGiven, kAsGivenAnyObject };
    void AddFunction(std::string_view declaration, CallHandler handler, std::string_view category = {},
                     std::string_view description = {}, VariantArgs variants = VariantArgs::kConverted);
    // The registration of a host function (any letter case); nullptr for unknown names.
    const FunctionDoc* FindFunction(std::string_view name) const;
    void AddVariable(std::string_view name, std::string_view type, const orvix::Variant& initial = {});
    void AddConstant(std::string_view name, std::string_view type, const orvix::Variant& value);
    // A variable of a registered class holding an object the host made (NewObject): how a host
    // makes its objects reachable by name.
    void AddObjectVariable(std::string_view name, std::string_view class_name, const Value& object);
    // Members become constants of the type, numbered from 0.
    void AddEnum(std::string_view type_name, std::string_view members);
    // A named type for declarations: AddType("TArrayofByte", "array of Byte"),
    // AddType("TMsgDlgButtons", "set of TMsgDlgBtn").
    void AddType(std::string_view name, std::string_view definition);
    ClassBuilder AddClass(std::string_view name, std::string_view parent, bool runtime_dispatch = false);
    ClassInfo* FindClass(std::string_view name) const;
    // A class this host cannot give scripts (one that needs a screen): a script naming it does not
    // compile, and the error is `message`. A class that is registered as well (a type the host's
    // declarations name) may still type a variable, which then only holds nil; creating one,
    // casting or testing for it and reaching its members stay the error. Clear drops the list.
    void AddUnavailableClass(std::string_view name, std::string message);
    // Makes one instance of every listed module for this engine, in list order, each registering
    // as it is made; the first call freezes the module list. Later calls do nothing until Clear,
    // which drops the registrations and frees the module instances with them.
    void RegisterModules();
    // The module instance of this engine made by the factory registered under `name`; nullptr
    // before RegisterModules or for an unknown name.
    RegistrationModule* Module(std::string_view name) const;
    // The classes that hosts registered, in registration order, each followed by its members in
    // theirs: "class TName(TParent)", then "  function ...", "  constructor ...",
    // "  property Name : Type [read-only]", "  indexed Name[Index] : Type [default]",
    // "  event Name : procedure(...)". Methods and constructors show their declaration as given.
    std::vector<std::string> DescribeClasses() const;

    // Script text. Compile may be called again after SetText; registrations stay.
    bool Compile(std::string_view text);
    // Compiles the script together with expressions that the host evaluates later by index, each
    // in the scope of the script's globals and routines (a report's "[...]" texts), so that each is
    // compiled once. expr_errors[i] is empty, or tells why expression i did not compile; such an
    // expression does not stop the script from compiling.
    bool Compile(std::string_view text, const std::vector<std::string>& expressions,
                 std::vector<std::string>& expr_errors);
    // The value of compiled expression i. Raises ScriptError for an expression that did not
    // compile, a run-time error or a stop.
    orvix::Variant Evaluate(size_t index);
    // Runs the compiled main block. False when the script ended with an exception or was stopped.
    // Running out of memory is the script's EOutOfMemory, which the script may handle.
    bool Execute();
    const ErrorInfo& error() const { return error_; }
    // Removes the program, the registrations and every object; the engine is as new.
    void Clear();

    // Host access to the registered variables by name. A script that declares a global of the
    // same name hides the registered one from itself, not from these.
    bool HasVariable(std::string_view name) const;
    orvix::Variant GetVariable(std::string_view name) const;
    bool SetVariable(std::string_view name, const orvix::Variant& value);
    // The same for the globals the compiled script declares itself; a value set between Compile and
    // Execute is the one the run starts from. Set is false for a name the script does not declare
    // and for a value the variable's type cannot hold (a number out of an integer type's range too;
    // digits are read exactly). A date-time variable takes a text only as an ISO date, date and time
    // or time (TryIsoTextToDateTime).
    // What a name is before a host adds a variable of it: kNothing when it may be one; else an
    // identifier that is no reserved word (kNoIdentifier, kReservedWord) or the engine's routine,
    // constant or type, which a variable of that name would hide or break.
    enum class Declared { kNothing, kVariable, kConstant, kRoutine, kType, kNoIdentifier, kReservedWord };
    Declared HostNameUse(std::string_view name) const;
    // What the compiled script declares at its top level under the name (kNothing: nothing).
    Declared ScriptDeclaration(std::string_view name) const;
    // Every name the hosts and registration modules added, in the order they added them: each
    // routine, variable, constant (an enumeration's members too), type and class (a class the
    // engine has already and a host only extends is not new); for a constant or variable, also the
    // name of its type. What a check that no binding hides a name of the engine's own reads.
    struct HostName {
        Declared kind;
        std::string name;
        std::string type;
    };
    std::vector<HostName> HostNames() const;
    // The name of the type of the constant a script names so; empty when the name is no constant.
    // A host constant that takes the name of a constant of another type leaves that one reachable
    // where only its type fits (an enumeration's parameter, variable or comparison): this is the
    // host's.
    std::string ConstantType(std::string_view name) const;
    // What the routine a script calls by the name takes and gives: its parameters' types in order
    // (var ones marked so, defaults left out) and its result's, "(String; Double): Double". For a
    // name the compiler reads itself (Write, Inc, IntToHex ...) "compiler's own"; empty for a name
    // that is no routine.
    std::string RoutineSignature(std::string_view name) const;
    bool HasScriptVariable(std::string_view name) const;
    orvix::Variant GetScriptVariable(std::string_view name) const;
    bool SetScriptVariable(std::string_view name, const orvix::Variant& value);

    // Stops a running script. Thread-safe; the script ends within a few loop iterations, the
    // stop cannot be caught by try/except and runs no further script code (finally parts
    // included); the engine's objects stay valid until Clear or destruction.
    void Stop() { stop_.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
    // For a host's call that waits (a file it reads): true once this engine or the task of the
    // calling thread is asked to stop.
    std::function<bool()> StopCheck() const;
    // Called about every `interval` loop iterations and calls while a script runs (and before
    // each statement when interval is 1); the hook may call Stop().
    void SetProgressHook(std::function<void(Engine&)> hook, uint32_t interval = 1000);
    // The host's per-line event: called before each statement (and each turn of a loop without
    // a body) with the statement's line and column; the hook may call Stop(). It applies to
    // scripts compiled after it is set, so a host that never sets it pays nothing.
    void SetLineHook(std::function<void(Engine&, int line, int column)> hook);
    // True when a progress or line hook watches the scripts: a host that would read a value
    // itself instead of evaluating an expression must let the engine run it then.
    bool Hooked() const;

    // Objects: the host hands native objects to the script as checked handles.
    Value NewObject(const ClassInfo& cls, std::shared_ptr<void> native);
    // Attaches the native object to an instance the engine allocated (constructors).
    void SetNative(const Value& object, std::shared_ptr<void> native);
    // The native pointer of a live object of cls (or a descendant); nullptr otherwise.
    void* Native(const Value& object, const ClassInfo* cls = nullptr) const;
    // The object an integer reference (as Variants carry it) stands for.
    static Value ObjectFrom(const orvix::Variant& reference);
    const ClassInfo* ClassOf(const Value& object) const;
    // A property of a live object by name (any case), as the run-time type information serves it:
    // an enumeration's value as its name, and a name accepted for it. False for an object that is
    // not live and for a name that is no property the host registered with a reader (a writer).
    // Errors of the property's own reader or writer pass.
    bool GetProperty(const Value& object, std::string_view name, orvix::Variant& value);
    bool SetProperty(const Value& object, std::string_view name, const orvix::Variant& value);
    void FreeObject(const Value& object);
    // A value the host gave a script exception with its ScriptError (ExceptionDetails); Empty for
    // a name it did not give and for an object that is no live exception.
    orvix::Variant ExceptionDetail(const Value& exception, std::string_view name) const;
    // A free the script asked for: the class's BeforeFree step first (which may raise), then
    // FreeObject.
    void FreeObjectFromScript(const Value& object);
    size_t LiveObjects() const;

    // Calls the script procedure bound to an event of an object; var parameters come back in args.
    // False when nothing is bound. A wrong parameter count or a script exception throws ScriptError.
    bool FireEvent(const Value& object, std::string_view event, std::vector<orvix::Variant>& args);
    // Whether the script bound a procedure to the object's event.
    bool EventBound(const Value& object, std::string_view event) const;
    // Calls a script procedure or function by name from the host.
    orvix::Variant CallScript(std::string_view name, std::vector<orvix::Variant>& args);

    // Output of Write/WriteLn (the orvix-script tool prints it; hosts may ignore it).
    void SetOutput(std::function<void(std::string_view)> out);
    // The longest text (bytes) a script may build; a longer one raises EOutOfMemory, as an
    // allocation that fails does. 256 MiB unless set.
    void SetStringLimit(size_t bytes);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    ErrorInfo error_;
    std::atomic<bool> stop_{false};
    friend class ClassBuilder;
};

}  // namespace orvix::script
