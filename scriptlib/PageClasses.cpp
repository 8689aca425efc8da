// The page classes of scripts: the HTML builder and the two map pages; the script API module's
// families register them in their place in its order.
#include "platform/script/Engine.h"
#include "scriptlib/ReportHelper.h"
#include "scriptlib/html/HTMLBuilder.h"
#include "scriptlib/maps/LeafletMap2.h"

namespace orvix::printouts {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::ScriptError;
using script::Value;

namespace {

// Fetches the C++ object behind a script instance. The class is looked up by name on each call,
// and the cast is unchecked, so T must be the very type that was given to SetNative for
// class_name. A null native becomes a ScriptError whose text starts with the class name, for
// example "TLeafletMap: the object does not exist", so callers may use the returned reference
// without a test of their own.
template <typename T>
T& Self(Engine& e, const Value& instance, const char* class_name) {
    auto* native = static_cast<T*>(e.Native(instance, e.FindClass(class_name)));
    if (native == nullptr) throw ScriptError(std::string(class_name) + ": the object does not exist");
    return *native;
}

// Ties one script class to its C++ type T, so that a property or method can be declared in one
// line. The helpers wrap a member pointer or a body in a callback that first finds the native
// object through Self. A Binder lives only as long as the registration function that makes it,
// while its callbacks run later, when scripts do; they therefore must not capture the Binder or
// its this pointer.
template <typename T>
struct Binder {
    // Open to direct use as well, for members that the helpers below do not fit: static functions,
    // getter and setter pairs, read-only properties and names built in a loop.
    script::ClassBuilder cls;
    // Kept as a bare pointer and copied as such into the callbacks, so it has to point to text
    // that outlives them. The string literals passed in this file do. It must also equal the name
    // given to AddClass, since Self finds the class by it.
    const char* name;
    T& Of(Call& c) const { return Self<T>(c.engine, c.instance, name); }
    // C is deduced separately from T because a member pointer has the type of the class that
    // declares the member. When T inherits a field, &T::Field points into the base, and .* still
    // applies it to a T.
    template <typename C>
    void Text(const char* property, std::string C::*member) {
        // A local copy is needed because a lambda that named the field directly would capture
        // this, and the Binder is gone by the time the property is read or written.
        const char* n = name;
        cls.Property(
            property, "String",
            [n, member](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
                return orvix::Variant(Self<T>(e, v, n).*member);
            },
            [n, member](Engine& e, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                // The value is stored straight into the field with no check and no notice to the
                // object, so this helper suits fields that need no further work on change.
                // Charset, which has a setter, is registered by hand instead.
                Self<T>(e, v, n).*member = x.AsString();
            });
    }
    void Flag(const char* property, bool T::*member) {
        const char* n = name;
        cls.Property(
            property, "Boolean",
            [n, member](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
                return orvix::Variant(Self<T>(e, v, n).*member);
            },
            [n, member](Engine& e, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                Self<T>(e, v, n).*member = x.AsBoolean();
            });
    }
    // For plain int fields, with the same direct store as Text and Flag: zero and negative numbers
    // from a script reach the field unchanged.
    void Number(const char* property, int T::*member) {
        const char* n = name;
        cls.Property(
            property, "Integer",
            [n, member](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
                // The braces make the Variant from an exact int32_t, and would refuse to compile
                // if the member were widened to a type that could lose digits here.
                return orvix::Variant(int32_t{Self<T>(e, v, n).*member});
            },
            [n, member](Engine& e, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                Self<T>(e, v, n).*member = x.AsInteger();
            });
    }
    // Wraps a body taking (T&, Call&). Self runs before the body, so a missing native object
    // raises the script error before any argument is read or any work is done. Functions hand back
    // their value by setting c.result; procedures leave it alone.
    template <typename F>
    void Method(std::string_view declaration, F body) {
        const char* n = name;
        cls.Method(declaration, [n, body](Call& c) { body(Self<T>(c.engine, c.instance, n), c); });
    }
};

// These four readers take the zero-based position of a parameter in the script declaration, where
// "aLat, aLng : Real" counts as two. The bodies read optional parameters without asking whether
// they were passed, so they rely on the engine having filled c.args with the declared defaults.
// Adding a parameter in the middle of a declaration means renumbering each read after it.
std::string ArgString(const Call& c, std::size_t i) { return c.args[i].AsString(); }
bool ArgBool(const Call& c, std::size_t i) { return c.args[i].AsBoolean(); }
int ArgInt(const Call& c, std::size_t i) { return c.args[i].AsInteger(); }
double ArgDouble(const Call& c, std::size_t i) { return c.args[i].AsDouble(); }

// Builds the whole script face of the HTML builder. The parameter names, defaults and order in the
// declaration strings are what scripts compile against, while the C++ bodies see positions only,
// so the two must be changed together.
void RegisterHTMLBuilder(Engine& e) {
    Binder<THTMLBuilder> b{e.AddClass("THTMLBuilder", "TObject"), "THTMLBuilder"};
    // Scripts make it with TObject's constructor; the builder completes itself afterwards.
    b.cls.AfterConstruction(
        [](Engine& engine, const Value& v) { engine.SetNative(v, std::make_shared<THTMLBuilder>()); });
    // The C++ function is static, yet going through b.Method still looks up the object, so a call
    // on an instance without a native raises the error as the other methods do.
    b.Method(
        "function GetTagBegin(const aTagName : String; aAttrs: String = ''; aSelfClose : Boolean = False) : String",
        [](THTMLBuilder&, Call& c) {
            c.result = THTMLBuilder::GetTagBegin(ArgString(c, 0), ArgString(c, 1), ArgBool(c, 2));
        });
    b.Method("function GetTagEnd(const aTagName : String) : String",
             [](THTMLBuilder&, Call& c) { c.result = THTMLBuilder::GetTagEnd(ArgString(c, 0)); });
    b.Method("function GetTag(const aTagName : String; aContent : String = ''; aAttrs : String = '') : String",
             [](THTMLBuilder& h, Call& c) { c.result = h.GetTag(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2)); });
    // GetAttr values go into the page as given: a script escapes outside text with EscapeHTML.
    b.Method("function GetAttr(const aName : String; const aValue : String) : String",
             [](THTMLBuilder&, Call& c) { c.result = THTMLBuilder::GetAttr(ArgString(c, 0), ArgString(c, 1)); });
    // Makes GetAttrStyle, GetAttrClass, GetAttrHref and GetAttrSrc. For example,
    // GetAttrClass('big') calls GetAttr("class", "big"): the one script argument is the
    // attribute's value, although it is declared as aName.
    for (const char* attr : {"Style", "Class", "Href", "Src"}) {
        // The comparisons go through std::string because comparing two char pointers would compare
        // addresses, not text. Src is the fallback, so a new name in the list needs a branch of
        // its own or it would produce src attributes.
        const std::string lower = attr == std::string("Class")   ? "class"
                                  : attr == std::string("Style") ? "style"
                                  : attr == std::string("Href")  ? "href"
                                                                 : "src";
        // Registered on cls directly: the static function needs no object, so no native lookup
        // takes place here. The lambda owns its copy of lower, which ends with each turn of the
        // loop.
        b.cls.Method("function GetAttr" + std::string(attr) + "(const aName : String) : String",
                     [lower](Call& c) { c.result = THTMLBuilder::GetAttr(lower, ArgString(c, 0)); });
    }
    b.Method("function GetAttrAlt(const aContent : String) : String",
             [](THTMLBuilder& h, Call& c) { c.result = h.GetAttrAlt(ArgString(c, 0)); });
    b.Method("function ToString() : String", [](THTMLBuilder& h, Call& c) { c.result = h.ToString(); });
    b.Method("function HeadToString() : String", [](THTMLBuilder& h, Call& c) { c.result = h.HeadToString(); });
    b.Method("function BodyToString() : String", [](THTMLBuilder& h, Call& c) { c.result = h.BodyToString(); });
    b.Method("function SaveToFile(const aFileName : String) : Boolean",
             [](THTMLBuilder& h, Call& c) { c.result = h.SaveToFile(ArgString(c, 0)); });
    b.Method("function EscapeHTML(const Str: string): string",
             [](THTMLBuilder&, Call& c) { c.result = THTMLBuilder::EscapeHTML(ArgString(c, 0)); });
    b.Method("function ContentProcess(const aContent: String): String",
             [](THTMLBuilder& h, Call& c) { c.result = h.ContentProcess(ArgString(c, 0)); });
    b.Method("procedure Write(const aRawHTML : String; aBody : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.Write(ArgString(c, 0), ArgBool(c, 1)); });
    b.Method("procedure WriteLine(const aRawHTML : String; aBody : Boolean = True; aIndent : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.WriteLine(ArgString(c, 0), ArgBool(c, 1), ArgBool(c, 2)); });
    // aBody is the last argument and defaults to True. ScriptSrc and ScriptInline below have the
    // opposite default, False.
    b.Method(
        "procedure Tag(const aTagName : String; aContent : String = ''; aAttrs: String = ''; "
        "aNewLine : Boolean = True; aBody : Boolean = True)",
        [](THTMLBuilder& h, Call& c) {
            h.Tag(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2), ArgBool(c, 3), ArgBool(c, 4));
        });
    b.Method(
        "procedure TagOpen(const aTagName : String; aAttrs: String = ''; aNewLine : Boolean = True; "
        "aBody : Boolean = True; aSelfClose : Boolean = False)",
        [](THTMLBuilder& h, Call& c) {
            h.TagOpen(ArgString(c, 0), ArgString(c, 1), ArgBool(c, 2), ArgBool(c, 3), ArgBool(c, 4));
        });
    b.Method("procedure TagClose(const aTagName : String; aNewLine : Boolean = True; aBody : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.TagClose(ArgString(c, 0), ArgBool(c, 1), ArgBool(c, 2)); });
    b.Method("procedure Link(const aHref : String; aRel : String = 'stylesheet'; aAttrs : String = '')",
             [](THTMLBuilder& h, Call& c) { h.Link(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2)); });
    b.Method("procedure Meta(const aAttrs : String)", [](THTMLBuilder& h, Call& c) { h.Meta(ArgString(c, 0)); });
    b.Method("procedure Style(const aStyle : String)", [](THTMLBuilder& h, Call& c) { h.Style(ArgString(c, 0)); });
    b.Method("procedure ScriptSrc(const aSrc : String; aAttrs : String = ''; aBody : Boolean = False)",
             [](THTMLBuilder& h, Call& c) { h.ScriptSrc(ArgString(c, 0), ArgString(c, 1), ArgBool(c, 2)); });
    b.Method("procedure ScriptInline(const aScript : String; aAttrs : String = ''; aBody : Boolean = False)",
             [](THTMLBuilder& h, Call& c) { h.ScriptInline(ArgString(c, 0), ArgString(c, 1), ArgBool(c, 2)); });
    // The level comes first and has no default, so the text arguments start at index 1 here rather
    // than 0.
    b.Method(
        "procedure H(aLevel : Integer; const aContent : String; const aAttrs : String = ''; "
        "aNewLine : Boolean = True)",
        [](THTMLBuilder& h, Call& c) { h.H(ArgInt(c, 0), ArgString(c, 1), ArgString(c, 2), ArgBool(c, 3)); });
    b.Method(
        "procedure A(const aHref : String; aContent : String = ''; aAttrs : String = ''; aNewLine : Boolean = True)",
        [](THTMLBuilder& h, Call& c) { h.A(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2), ArgBool(c, 3)); });
    b.Method("procedure AOpen(const aHref : String; aAttrs : String = ''; aNewLine : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.AOpen(ArgString(c, 0), ArgString(c, 1), ArgBool(c, 2)); });
    // There is no AClose in use on the C++ side; the call closes an "a" tag through the general
    // TagClose. The fixed true is its aBody argument, so the script chooses only the line break.
    b.Method("procedure AClose(aNewLine : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.TagClose("a", ArgBool(c, 0), true); });
    // One row per HTML element, from which up to three script procedures are made by the loops
    // below.
    struct Element {
        const char* tag;
        // Kept apart from name because the two can differ: "Div" alone would clash with the div
        // operator of Pascal, so that content form is Div_, while DivOpen and DivClose need no
        // underscore.
        const char* content_form;  // nullptr: none
        const char* name;          // open and close forms: name + "Open", name + "Close"
    };
    // Nine elements, of which table, tr and ul have no content form, give 6 + 9 + 9 = 24
    // procedures. The li row, for instance, yields Li, LiOpen and LiClose.
    const Element kElements[] = {
        {"p", "P", "P"},       {"div", "Div_", "Div"}, {"span", "Span", "Span"}, {"table", nullptr, "Table"},
        {"tr", nullptr, "Tr"}, {"th", "Th", "Th"},     {"td", "Td", "Td"},       {"ul", nullptr, "Ul"},
        {"li", "Li", "Li"}};
    // All content forms first, then all open forms, then all close forms.
    for (const Element& el : kElements) {
        // Without this skip, building a std::string from the null pointer below would be undefined
        // behaviour.
        if (el.content_form == nullptr) continue;
        // The callback takes its own string, since el refers to an array that is local to this
        // function and gone when scripts run.
        const std::string tag = el.tag;
        b.cls.Method("procedure " + std::string(el.content_form) +
                         "(const aContent : String; aAttrs : String = ''; aNewLine : Boolean = True)",
                     [tag](Call& c) {
                         // cls.Method passes only the Call, so the object is fetched here by hand.
                         // The closing true is aBody: these short forms write to the body, and a
                         // script that needs the other choice uses Tag itself.
                         Self<THTMLBuilder>(c.engine, c.instance, "THTMLBuilder")
                             .Tag(tag, ArgString(c, 0), ArgString(c, 1), ArgBool(c, 2), true);
                     });
    }
    for (const Element& el : kElements) {
        const std::string tag = el.tag;
        b.cls.Method("procedure " + std::string(el.name) + "Open(aAttrs : String = ''; aNewLine : Boolean = True)",
                     [tag](Call& c) {
                         // The last two arguments are aBody and aSelfClose, fixed to true and
                         // false. The element thus stays open until the script calls the matching
                         // Close; a self-closed one has to go through TagOpen.
                         Self<THTMLBuilder>(c.engine, c.instance, "THTMLBuilder")
                             .TagOpen(tag, ArgString(c, 0), ArgBool(c, 1), true, false);
                     });
    }
    for (const Element& el : kElements) {
        const std::string tag = el.tag;
        b.cls.Method("procedure " + std::string(el.name) + "Close(aNewLine : Boolean = True)", [tag](Call& c) {
            Self<THTMLBuilder>(c.engine, c.instance, "THTMLBuilder").TagClose(tag, ArgBool(c, 0), true);
        });
    }
    // The count is passed on as given, so zero and negative values are left to the builder's Br.
    b.Method("procedure Br(aCnt : Integer = 1; aNewLine : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.Br(ArgInt(c, 0), ArgBool(c, 1)); });
    b.Method("procedure Hr(const aAttrs : String = ''; aNewLine : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.Hr(ArgString(c, 0), ArgBool(c, 1)); });
    b.Method(
        "procedure Img(const aSrc : String; const aAlt : String = ''; const aAttrs : String = ''; "
        "aNewLine : Boolean = True)",
        [](THTMLBuilder& h, Call& c) { h.Img(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2), ArgBool(c, 3)); });
    b.Method("procedure Comment(const aContent : String; aNewLine : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.Comment(ArgString(c, 0), ArgBool(c, 1)); });
    b.Method("procedure CommentOpen(aNewLine : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.CommentOpen(ArgBool(c, 0)); });
    b.Method("procedure CommentClose(aNewLine : Boolean = True)",
             [](THTMLBuilder& h, Call& c) { h.CommentClose(ArgBool(c, 0)); });
    b.Text("Doctype", &THTMLBuilder::Doctype);
    b.Text("HtmlAttrs", &THTMLBuilder::HtmlAttrs);
    b.Text("BodyAttrs", &THTMLBuilder::BodyAttrs);
    b.Text("IndentStr", &THTMLBuilder::IndentStr);
    // Written out by hand because the value is reached through Charset() and SetCharset() and not
    // through a field, so Text has no member pointer to take.
    b.cls.Property(
        "Charset", "String",
        [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
            return orvix::Variant(Self<THTMLBuilder>(en, v, "THTMLBuilder").Charset());
        },
        [](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
            Self<THTMLBuilder>(en, v, "THTMLBuilder").SetCharset(x.AsString());
        });
    b.Text("Title", &THTMLBuilder::Title);
    b.Flag("ContentEscapeHTML", &THTMLBuilder::ContentEscapeHTML);
    b.Flag("ContentTranslate", &THTMLBuilder::ContentTranslate);
}

// What both map pages begin with: the constructor, layers, icons, markers, shapes and the page.
template <typename T>
void RegisterMapCommon(Binder<T>& m) {
    // The constructor is declared here, unlike the builder's, and makes the native inside the
    // call. Each script object gets a fresh T, held by a shared_ptr that is handed to the engine.
    // The type made must be the Binder's T, as Self casts back to it unchecked.
    m.cls.Constructor("constructor Create()", [](Call& c) { c.engine.SetNative(c.instance, std::make_shared<T>()); });
    m.Method("procedure AddLayer(aName : String; aVisible : Boolean = True)",
             [](T& x, Call& c) { x.AddLayer(ArgString(c, 0), ArgBool(c, 1)); });
    m.Method("procedure AddIcon(const aName : String; aIcon : String)",
             [](T& x, Call& c) { x.AddIcon(ArgString(c, 0), ArgString(c, 1)); });
    // Latitude comes before longitude in all the calls of both maps. Eight parameters, so the
    // indexes run from 0 to 7 with aOpen last.
    m.Method(
        "procedure AddMarker(aLat, aLng : Real; const aIcon : String = ''; const aLayer : String = ''; "
        "const aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = ''; "
        "aOpen : Boolean = False)",
        [](T& x, Call& c) {
            x.AddMarker(ArgDouble(c, 0), ArgDouble(c, 1), ArgString(c, 2), ArgString(c, 3), ArgString(c, 4),
                        ArgString(c, 5), ArgString(c, 6), ArgBool(c, 7));
        });
    // The radius is an Integer and sits at index 2, which moves the texts to 3 and up. AddMarker
    // has the icon name in that place.
    m.Method(
        "procedure AddCircleMarker(aLat, aLng : Real; aRadiusPx : Integer; const aLayer : String = ''; "
        "const aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = ''; "
        "aOpen : Boolean = False)",
        [](T& x, Call& c) {
            x.AddCircleMarker(ArgDouble(c, 0), ArgDouble(c, 1), ArgInt(c, 2), ArgString(c, 3), ArgString(c, 4),
                              ArgString(c, 5), ArgString(c, 6), ArgBool(c, 7));
        });
    // Takes no aOpen, unlike the two marker calls above, so index 6, the options, is the last one
    // that may be read.
    m.Method(
        "procedure AddCircle(aLat, aLng : Real; aRadiusM : Integer; const aLayer : String = ''; "
        "const aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = '')",
        [](T& x, Call& c) {
            x.AddCircle(ArgDouble(c, 0), ArgDouble(c, 1), ArgInt(c, 2), ArgString(c, 3), ArgString(c, 4),
                        ArgString(c, 5), ArgString(c, 6));
        });
    // Carries the layer, texts and options but no coordinates; those arrive one at a time through
    // AddPolylinePoint.
    m.Method(
        "procedure AddPolyline(const aLayer : String = ''; const aTooltip : String = ''; "
        "const aPopup : String = ''; const aOptions : String = '')",
        [](T& x, Call& c) { x.AddPolyline(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2), ArgString(c, 3)); });
    // Takes nothing but a position. No argument names a line, so which one the point joins rests
    // on the map object's own state, and the order of a script's calls matters. The polygon and
    // route point calls have the same form.
    m.Method("procedure AddPolylinePoint(aLat, aLng : Real)",
             [](T& x, Call& c) { x.AddPolylinePoint(ArgDouble(c, 0), ArgDouble(c, 1)); });
    // The spelling with a final e is the name scripts call, so correcting it would break them.
    m.Method(
        "procedure AddPolygone(const aLayer : String = ''; const aTooltip : String = ''; "
        "const aPopup : String = ''; const aOptions : String = '')",
        [](T& x, Call& c) { x.AddPolygone(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2), ArgString(c, 3)); });
    m.Method("procedure AddPolygonePoint(aLat, aLng : Real)",
             [](T& x, Call& c) { x.AddPolygonePoint(ArgDouble(c, 0), ArgDouble(c, 1)); });
    m.Method("procedure Clear", [](T& x, Call&) { x.Clear(); });
    m.Method("function GetHTML() : String", [](T& x, Call& c) { c.result = x.GetHTML(); });
    m.Method("procedure Execute(aFileName : String = '')", [](T& x, Call& c) { x.Execute(ArgString(c, 0)); });
}

// The page texts both maps have, in the order both list them.
template <typename T>
void RegisterMapTexts(Binder<T>& m) {
    // The five pairs form one initializer list, so they must share a type: the names decay to
    // const char*, and the members must all be strings declared in the same class. A field
    // declared elsewhere, such as in a derived class, has to be registered with its own Text call.
    for (auto [property, member] :
         {std::pair{"Title", &T::Title}, std::pair{"Alert", &T::Alert}, std::pair{"PrefixHTML", &T::PrefixHTML},
          std::pair{"SufixHTML", &T::SufixHTML}, std::pair{"CustomHEAD", &T::CustomHEAD}})
        m.Text(property, member);
}

// Kept apart from the texts because TLeafletMap2 registers CustomOnLoad between the two groups.
template <typename T>
void RegisterMapFlags(Binder<T>& m) {
    m.Flag("Mobile", &T::Mobile);
    m.Flag("MergeMarkers", &T::MergeMarkers);
    m.Flag("MergeMarkersSetSymbol", &T::MergeMarkersSetSymbol);
}

template <typename T>
void RegisterMergedMarkersCount(Binder<T>& m) {
    // Copied out of the Binder for the same reason as in its helpers: the getter outlives m.
    const char* n = m.name;
    // Given a getter and no setter, as the value comes from a call on the map and there is no
    // field behind it to store into.
    m.cls.Property("MergedMarkersCount", "Integer",
                   [n](Engine& e, const Value& v, const ClassInfo&, const std::string&) {
                       return orvix::Variant(int32_t{Self<T>(e, v, n).MergedMarkersCount()});
                   });
}

// The shared registrations are interleaved with this class's own members, so the sequence of calls
// here fixes the order in which the members are registered.
void RegisterLeafletMap(Engine& e) {
    Binder<TLeafletMap> m{e.AddClass("TLeafletMap", "TObject"), "TLeafletMap"};
    RegisterMapCommon(m);
    m.Method("procedure AddRoute(const aLayer : String = ''; const aOptions : String = '')",
             [](TLeafletMap& x, Call& c) { x.AddRoute(ArgString(c, 0), ArgString(c, 1)); });
    m.Method("procedure AddRoutePoint(aLat, aLng : Real)",
             [](TLeafletMap& x, Call& c) { x.AddRoutePoint(ArgDouble(c, 0), ArgDouble(c, 1)); });
    // Comes ahead of the shared texts and belongs to this class only; TLeafletMap2 registers no
    // Key.
    m.Text("Key", &TLeafletMap::Key);
    RegisterMapTexts(m);
    RegisterMapFlags(m);
    RegisterMergedMarkersCount(m);
}

// Has the common part but not AddRoute and AddRoutePoint; routes here go through AddRouteEx and
// AddRouteExPoint. Its own properties are slotted between the shared groups, which is why those
// are three separate functions.
void RegisterLeafletMap2(Engine& e) {
    Binder<TLeafletMap2> m{e.AddClass("TLeafletMap2", "TObject"), "TLeafletMap2"};
    RegisterMapCommon(m);
    // The two ids stand at indexes 2 and 3, before the icon, and have no defaults, so every text
    // argument sits two places later than in AddMarker and aOpen is at 9.
    m.Method(
        "procedure AddMarkerId(aLat, aLng : Real; aTableId, aRecordId : Integer; const aIcon : String = ''; "
        "const aLayer : String = ''; const aTooltip : String = ''; const aPopup : String = ''; "
        "const aOptions : String = ''; aOpen : Boolean = False)",
        [](TLeafletMap2& x, Call& c) {
            x.AddMarkerId(ArgDouble(c, 0), ArgDouble(c, 1), ArgInt(c, 2), ArgInt(c, 3), ArgString(c, 4),
                          ArgString(c, 5), ArgString(c, 6), ArgString(c, 7), ArgString(c, 8), ArgBool(c, 9));
        });
    // Twenty parameters, indexes 0 to 19, in the order of the reads below. Omitted ids, heading
    // and speed arrive as -1 and not 0, so a real 0, such as a standstill speed, stays distinct
    // from a value that was left out.
    m.Method(
        "procedure AddMarkerEx(aLat, aLng : Real; const aId : String = ''; aTableId : Integer = -1; "
        "aRecordId : Integer = -1; aOuterColor : TColor = 0; aInnerColor : TColor = 0; "
        "const aSymbol : String = ''; aSize : Real = 1.0; aType : Integer = 0; const aLayer : String = ''; "
        "const aTooltip : String = ''; const aPopup : String = ''; const aOptions : String = ''; "
        "aOpen : Boolean = False; aHeading : Real = -1; aSpeed : Real = -1; const aStatus : String = ''; "
        "const aInfo : String = ''; const aTime : String = '')",
        [](TLeafletMap2& x, Call& c) {
            // Filled field by field, so each index can be checked against the declaration; a
            // positional call with this many strings and numbers would let two swapped arguments
            // compile unnoticed.
            MapMarker mk;
            mk.pos = {ArgDouble(c, 0), ArgDouble(c, 1)};
            mk.id = ArgString(c, 2);
            mk.table_id = ArgInt(c, 3);
            mk.record_id = ArgInt(c, 4);
            // A TColor parameter is read as a plain integer, and its default 0 is handed over like
            // any other colour value.
            mk.outer = ArgInt(c, 5);
            mk.inner = ArgInt(c, 6);
            mk.symbol = ArgString(c, 7);
            mk.size = ArgDouble(c, 8);
            mk.type = ArgInt(c, 9);
            mk.layer = ArgString(c, 10);
            mk.tooltip = ArgString(c, 11);
            mk.popup = ArgString(c, 12);
            mk.options = ArgString(c, 13);
            mk.open = ArgBool(c, 14);
            mk.heading = ArgDouble(c, 15);
            mk.speed = ArgDouble(c, 16);
            mk.status = ArgString(c, 17);
            mk.info = ArgString(c, 18);
            mk.time = ArgString(c, 19);
            // Moved because the marker holds many strings and is not used again here.
            x.AddMarkerEx(std::move(mk));
        });
    // The colour is the fourth argument, at index 3, and is read as an integer next to the two
    // ids; the compiler cannot notice if these three are mixed up.
    m.Method(
        "procedure AddRouteEx(const aId : String = ''; aTableId : Integer = -1; aRecordId : Integer = -1; "
        "aColor : TColor = 0; const aLayer : String = ''; const aTooltip : String = ''; "
        "const aPopup : String = ''; const aOptions : String = '')",
        [](TLeafletMap2& x, Call& c) {
            x.AddRouteEx(ArgString(c, 0), ArgInt(c, 1), ArgInt(c, 2), ArgInt(c, 3), ArgString(c, 4), ArgString(c, 5),
                         ArgString(c, 6), ArgString(c, 7));
        });
    m.Method("procedure AddRouteExPoint(aLat, aLng : Real)",
             [](TLeafletMap2& x, Call& c) { x.AddRouteExPoint(ArgDouble(c, 0), ArgDouble(c, 1)); });
    // All three parameters are required. The pairs travel as one string that is passed on whole,
    // so their format is a matter for the map.
    m.Method("procedure AddExtraData(aTableId, aRecordId: Integer; aKeyValuePairs: String)",
             [](TLeafletMap2& x, Call& c) { x.AddExtraData(ArgInt(c, 0), ArgInt(c, 1), ArgString(c, 2)); });
    m.Method(
        "procedure AddButton(aCaption : String = ''; aHref : String = '#'; aTooltip : String = ''; "
        "aPosition : String = 'topleft'; aAction : String = '')",
        [](TLeafletMap2& x, Call& c) {
            x.AddButton(ArgString(c, 0), ArgString(c, 1), ArgString(c, 2), ArgString(c, 3), ArgString(c, 4));
        });
    // One parameter list for GetMarker and GetIcon, which keeps their signatures and defaults the
    // same. A change here affects both bodies, as each reads indexes 0 to 4.
    const char* icon_args =
        "(aOuterColor: TColor = 0; aInnerColor: TColor = 0; aSymbol: String = ''; aSize: Real = 1.0; "
        "aType: Integer = 0): String";
    // The std::string is needed because two char pointers cannot be added. GetMarker is static in
    // C++, while GetIcon below works on the map object and so can depend on it.
    m.Method(std::string("function GetMarker") + icon_args, [](TLeafletMap2&, Call& c) {
        c.result = TLeafletMap2::GetMarker(ArgInt(c, 0), ArgInt(c, 1), ArgString(c, 2), ArgDouble(c, 3), ArgInt(c, 4));
    });
    m.Method(std::string("function GetIcon") + icon_args, [](TLeafletMap2& x, Call& c) {
        c.result = x.GetIcon(ArgInt(c, 0), ArgInt(c, 1), ArgString(c, 2), ArgDouble(c, 3), ArgInt(c, 4));
    });
    // Returns a String, whereas the builder's method of the same name returns a Boolean, so a
    // script cannot treat the two results alike.
    m.Method("function SaveToFile(aFileName : String = '') : String",
             [](TLeafletMap2& x, Call& c) { c.result = x.SaveToFile(ArgString(c, 0)); });
    RegisterMapTexts(m);
    m.Text("CustomOnLoad", &TLeafletMap2::CustomOnLoad);
    RegisterMapFlags(m);
    // Only this map has this flag, and it is registered after the three shared ones and before the
    // count.
    m.Flag("MergeMarkersCheckLayer", &TLeafletMap2::MergeMarkersCheckLayer);
    RegisterMergedMarkersCount(m);
    m.Flag("ShowLocator", &TLeafletMap2::ShowLocator);
    m.Text("LiveUrl", &TLeafletMap2::LiveUrl);
    // Stored as a bare integer with no range check at this point, like MoveAnimMs below.
    m.Number("LiveIntervalMs", &TLeafletMap2::LiveIntervalMs);
    m.Number("MoveAnimMs", &TLeafletMap2::MoveAnimMs);
}

}  // namespace

// The work is done in the unnamed namespace, which other source files cannot reach; this function
// and the next are the entry points with external linkage.
void RegisterHTMLBuilderClass(Engine& e) { RegisterHTMLBuilder(e); }

// Registers TLeafletMap first and TLeafletMap2 second. Both derive from TObject on the script
// side, so neither is a script subclass of the other, and a script variable of one class cannot
// hold the other.
void RegisterLeafletMapClasses(Engine& e) {
    RegisterLeafletMap(e);
    RegisterLeafletMap2(e);
}

}  // namespace orvix::printouts
