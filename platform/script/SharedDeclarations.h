// Host declarations parsed once per process. Every engine registers the same few thousand host
// declarations ("function F(a : TStrings; b : Integer = 0) : String"); the first engine to parse
// one publishes a form of it that names its types instead of pointing at that engine's types, and
// later engines resolve those names in their own registrations: a lookup per parameter instead of
// a parse. A published entry never changes, so engines on any thread read it side by side; all
// that an engine makes of it (types, signatures, default values) is its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Internal.h"

namespace orvix::script {

// What the parser saw of a declaration while it parsed it, for the shared form.
struct DeclShape {
    enum class Form : uint8_t { Untyped, OpenConst, Named, OpenNamed };
    struct TypeName {
        Form form = Form::Named;
        std::string upper;  // Named, OpenNamed: the type's name as the parser looked it up
    };
    std::vector<TypeName> params;  // one per parameter, in order
    TypeName result;               // when the signature has a result
    std::string last_type;         // the name the last plain type the parser read was looked up by
    bool in_default = false;       // reading a default value
    // False once the declaration holds something the shared form does not describe: a type that
    // is not a plain name (or an open array of one), a default that is not a literal.
    bool simple = true;
};

struct SharedDeclaration;

// Counts an engine made. Declarations are shared once a process has made a second engine: a
// process with one engine would only pay for publishing what nobody reads.
void NoteEngineMade();
bool SharingDeclarations();

// The published form of a declaration text; null when no engine has parsed the text yet.
const SharedDeclaration* FindSharedDeclaration(std::string_view text);
// Publishes what the parse of `text` in `impl` gave (unless the text is published already). A
// declaration that cannot be shared is published as such, so that later engines just parse it.
void PublishSharedDeclaration(std::string_view text, const Engine::Impl& impl, const DeclShape& shape,
                              const Signature& sig, const std::string& name, MemberKind kind);
// The declaration's signature in this engine. False when it cannot be shared or a name resolves
// here to something the shared form does not fit: the engine then parses the text itself.
bool ResolveSharedDeclaration(Engine::Impl& impl, const SharedDeclaration& shared, Signature& sig, std::string& name,
                              MemberKind& kind);

}  // namespace orvix::script
