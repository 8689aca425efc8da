#include "platform/script/SharedDeclarations.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace orvix::script {

struct SharedDeclaration {
    struct Parameter {
        std::string name;
        ParamMode mode = ParamMode::Value;
        DeclShape::TypeName type;
        bool has_default = false;
        // The default as the declaring engine converted it to the parameter's type. A text is
        // kept as bytes (a Value's text is counted by one thread only); other values are plain.
        Value plain;
        bool is_text = false;
        std::string text;
        // The type the default was converted to: one of the engine's built-in types, which each
        // engine must resolve the name to as well; or else the kind (a class or an enumeration).
        const Type* builtin = nullptr;
        TK kind = TK::Void;
    };
    bool shareable = false;
    std::string name;
    MemberKind kind = MemberKind::Method;
    std::vector<Parameter> params;
    bool has_result = false;
    DeclShape::TypeName result;
};

namespace {

// The types every engine shares; a name that one engine resolves to one of them resolves to it in
// every engine that has not registered the name itself.
bool IsBuiltinType(const Type* t) {
    static const Type* const kBuiltin[] = {&kTInt,      &kTInt64,   &kTByte, &kTWord,     &kTShortInt,  &kTSmallInt,
                                           &kTCardinal, &kTReal,    &kTDate, &kTCurrency, &kTBool,      &kTChar,
                                           &kTStr,      &kTVariant, &kTVoid, &kTNil,      &kTSetOfByte, &kTOpenVariant};
    for (const Type* b : kBuiltin)
        if (b == t) return true;
    return false;
}

// The type a shared name stands for in this engine; null when it is unknown here.
const Type* Resolve(Engine::Impl& impl, const DeclShape::TypeName& name) {
    switch (name.form) {
        case DeclShape::Form::Untyped:
            return &kTVariant;
        case DeclShape::Form::OpenConst:
            return &kTOpenVariant;
        case DeclShape::Form::Named:
            return impl.FindType(name.upper);
        case DeclShape::Form::OpenNamed: {
            const Type* elem = impl.FindType(name.upper);
            if (!elem) return nullptr;
            Type t;
            t.k = TK::OpenArray;
            t.elem = elem;
            t.name = "array of " + elem->name;
            return impl.NewType(std::move(t));
        }
    }
    return nullptr;
}

// Whether `name` resolves in the declaring engine to the type its parse gave.
bool ResolvesTo(const Engine::Impl& impl, const DeclShape::TypeName& name, const Type* parsed) {
    switch (name.form) {
        case DeclShape::Form::Untyped:
            return parsed == &kTVariant;
        case DeclShape::Form::OpenConst:
            return parsed == &kTOpenVariant;
        case DeclShape::Form::Named:
            return impl.FindType(name.upper) == parsed;
        case DeclShape::Form::OpenNamed:
            return parsed->k == TK::OpenArray && impl.FindType(name.upper) == parsed->elem;
    }
    return false;
}

// The shared form of a parsed declaration, or one that says it is not shareable.
std::unique_ptr<SharedDeclaration> Describe(const Engine::Impl& impl, const DeclShape& shape, const Signature& sig,
                                            const std::string& name, MemberKind kind) {
    auto out = std::make_unique<SharedDeclaration>();
    if (!shape.simple || shape.params.size() != sig.params.size()) return out;
    if (sig.result && !ResolvesTo(impl, shape.result, sig.result)) return out;
    for (size_t i = 0; i < sig.params.size(); ++i) {
        const Param& p = sig.params[i];
        SharedDeclaration::Parameter q;
        q.name = p.name;
        q.mode = p.mode;
        q.type = shape.params[i];
        if (!ResolvesTo(impl, q.type, p.type)) return out;
        if (p.has_default) {
            q.has_default = true;
            switch (p.def.type()) {
                case VT::Empty:
                case VT::Null:
                case VT::Bool:
                case VT::Int:
                case VT::Real:
                case VT::Curr:
                    q.plain = p.def;
                    break;
                case VT::Obj:
                    if (p.def.obj() != 0) return out;
                    q.plain = p.def;
                    break;
                case VT::Str:
                    q.is_text = true;
                    q.text = p.def.s();
                    break;
                default:
                    return out;
            }
            if (IsBuiltinType(p.type))
                q.builtin = p.type;
            else if (p.type->k == TK::Class || p.type->k == TK::Enum)
                q.kind = p.type->k;
            else
                return out;
        }
        out->params.push_back(std::move(q));
    }
    out->has_result = sig.result != nullptr;
    out->result = shape.result;
    out->name = name;
    out->kind = kind;
    out->shareable = true;
    return out;
}

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Published declarations by text. Entries are added, never changed or removed; hosts register a
// fixed set of texts, and past this many the rest are simply parsed by every engine.
constexpr size_t kMostDeclarations = size_t(1) << 16;
struct Published {
    std::atomic<bool> second_engine{false};
    std::atomic<bool> first_engine{false};
    std::shared_mutex lock;
    std::unordered_map<std::string, std::unique_ptr<const SharedDeclaration>, TextHash, std::equal_to<>> by_text;
};
Published& Declarations() {
    // Never destroyed: an engine may still register while the program exits.
    static Published* published = new Published;
    return *published;
}

}  // namespace

void NoteEngineMade() {
    Published& p = Declarations();
    if (p.first_engine.exchange(true, std::memory_order_relaxed))
        p.second_engine.store(true, std::memory_order_relaxed);
}

bool SharingDeclarations() { return Declarations().second_engine.load(std::memory_order_relaxed); }

const SharedDeclaration* FindSharedDeclaration(std::string_view text) {
    Published& p = Declarations();
    std::shared_lock<std::shared_mutex> guard(p.lock);
    auto it = p.by_text.find(text);
    return it == p.by_text.end() ? nullptr : it->second.get();
}

void PublishSharedDeclaration(std::string_view text, const Engine::Impl& impl, const DeclShape& shape,
                              const Signature& sig, const std::string& name, MemberKind kind) {
    std::unique_ptr<const SharedDeclaration> entry = Describe(impl, shape, sig, name, kind);
    Published& p = Declarations();
    std::unique_lock<std::shared_mutex> guard(p.lock);
    if (p.by_text.size() >= kMostDeclarations) return;
    p.by_text.try_emplace(std::string(text), std::move(entry));
}

bool ResolveSharedDeclaration(Engine::Impl& impl, const SharedDeclaration& shared, Signature& sig, std::string& name,
                              MemberKind& kind) {
    if (!shared.shareable) return false;
    Signature out;
    out.params.reserve(shared.params.size());
    for (const SharedDeclaration::Parameter& q : shared.params) {
        Param p;
        p.name = q.name;
        p.mode = q.mode;
        p.type = Resolve(impl, q.type);
        if (!p.type) return false;
        if (q.has_default) {
            if (q.builtin ? p.type != q.builtin : p.type->k != q.kind) return false;
            p.has_default = true;
            p.def = q.is_text ? Value(q.text) : q.plain;
        }
        out.params.push_back(std::move(p));
    }
    if (shared.has_result && !(out.result = Resolve(impl, shared.result))) return false;
    sig = std::move(out);
    name = shared.name;
    kind = shared.kind;
    return true;
}

}  // namespace orvix::script
