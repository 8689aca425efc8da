// The JSON object model: values, lists and objects, and the dotted-path readers of every value.
//
// Ownership as the script sees it: a value from a library function or from Create is the
// script's (its object owns the tree); a value reached through Field, Child, GetObject or GetList
// is borrowed from its container. Borrowed handles are tracked per engine: one handle per node,
// freed when Delete removes the node, and refused once the script freed the tree they live in.
// Adding a value hands it to the container; the script's handle (and those it borrowed from the
// value) then point into the container, without a copy of the value. A value that already belongs
// to a container, or a container added into itself, is refused, so no node ever has two owners.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/uLkJSON.h"
#include "platform/rtl/CodePage.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"

namespace orvix::scripting {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

// The binding's own error texts, in one place.
struct JsonErrors {
    static std::string AlreadyOwned() { return std::string("Wartość JSON należy już do innego obiektu."_w); }
    static std::string IntoItself() {
        return std::string("Wartości JSON nie można dodać do niej samej ani do żadnego z jej elementów."_w);
    }
    static std::string Gone() {
        return std::string("Wartość JSON już nie istnieje (usunięta lub zwolniona razem ze swoim obiektem)."_w);
    }
};

// A native that points at a node without owning it.
std::shared_ptr<void> Borrowed(TlkJSONbase* node) { return std::shared_ptr<void>(std::shared_ptr<void>(), node); }

bool SameObject(const Value& a, const Value& b) {
    return script::ObjectNumberOf(a.obj()) == script::ObjectNumberOf(b.obj());
}

// The elements under a node: a container's elements, a member's value.
template <class F>
void ForEachChild(TlkJSONbase* node, F&& f) {
    if (node->SelfType() == jsList || node->SelfType() == jsObject) {
        for (int i = 0; i < node->Count(); ++i) f(node->Child(i));
    } else if (auto* member = dynamic_cast<TlkJSONobjectmethod*>(node)) {
        if (member->ObjValue()) f(member->ObjValue());
    }
}

// Every node of a subtree; from a work list, as trees nest as deep as scripts build them.
template <class F>
void ForEachNode(TlkJSONbase* top, F&& f) {
    std::vector<TlkJSONbase*> pending{top};
    while (!pending.empty()) {
        TlkJSONbase* node = pending.back();
        pending.pop_back();
        f(node);
        ForEachChild(node, [&](TlkJSONbase* child) { pending.push_back(child); });
    }
}

// The node that takes a script's value into a container: a container's elements move over whole
// (nothing below it is copied or moves in memory, so a tree built from the bottom up costs no
// more than one built from the top down); a scalar is copied.
std::unique_ptr<TlkJSONbase> EmptyLike(const TlkJSONbase& v) {
    switch (v.SelfType()) {
        case jsNumber:
            return NewNumber(static_cast<const TlkJSONnumber&>(v).Value());
        case jsString:
            return NewString(static_cast<const TlkJSONstring&>(v).Value());
        case jsBoolean:
            return NewBoolean(static_cast<const TlkJSONboolean&>(v).Value());
        case jsNull:
            return std::make_unique<TlkJSONnull>();
        case jsDateTime: {
            auto& d = static_cast<const TlkJsonDateTime&>(v);
            auto copy = NewDateTime(d.Value());
            if (!d.OriginalText().empty()) copy->SetOriginalText(d.OriginalText());
            return copy;
        }
        case jsList:
            return TlkJSONlist::NewList();
        case jsObject:
            return TlkJSONobject::NewObject();
        default:
            // A member belongs to its object and is never the script's own.
            if (dynamic_cast<const TlkJSONobjectmethod*>(&v)) throw script::ScriptError(JsonErrors::AlreadyOwned());
            return std::make_unique<TlkJSONbase>();
    }
}

// The borrowed handles of one engine.
class JsonHandles {
public:
    // A tree a script object owns (its root). Once the root is added into a container its tree is
    // part of that container's tree: `now_in` leads there, and every handle borrowed from the
    // added tree follows it without being touched.
    struct Tree {
        Value root;
        const void* root_native;  // the root's node while the script's object owns it
        std::shared_ptr<Tree> now_in;
        Tree(Value r, const void* n) : root(std::move(r)), root_native(n) {}
        Tree(const Tree&) = delete;
        Tree& operator=(const Tree&) = delete;
        // A chain of additions is as long as the script made it: its links go one by one, not by
        // the recursion of the links' own destructors.
        ~Tree() {
            std::shared_ptr<Tree> next = std::move(now_in);
            while (next && next.use_count() == 1) next = std::move(next->now_in);
        }
    };
    struct Borrow {
        Value handle;
        std::shared_ptr<Tree> tree;
    };

    // The node of the receiver, checked: a borrowed handle whose tree was freed is refused.
    TlkJSONbase& Node(Call& c) { return Check(c.engine, c.instance, Self<TlkJSONbase>(c)); }
    template <class T>
    T& NodeAs(Call& c, JsonValueKind kind) {
        TlkJSONbase& node = Node(c);
        if (node.SelfType() != kind) throw EInvalidCast();
        return static_cast<T&>(node);
    }

    TlkJSONbase& Check(Engine& e, const Value& handle, TlkJSONbase& node) {
        auto it = borrowed_.find(&node);
        if (it == borrowed_.end() || !SameObject(it->second.handle, handle)) return node;
        if (e.Native(it->second.handle) != &node) {
            borrowed_.erase(it);  // a stale entry of a handle the script freed
            return node;
        }
        if (!Alive(e, it->second.tree)) {
            Value dead = it->second.handle;
            borrowed_.erase(it);
            e.FreeObject(dead);
            throw script::ScriptError(JsonErrors::Gone());
        }
        return node;
    }

    // The script's reference to a node of the receiver's tree: nil, the receiver itself, or the
    // node's one borrowed handle.
    Variant Handle(Call& c, TlkJSONbase& self, TlkJSONbase* node) {
        if (!node) return int32_t{0};
        if (node == &self) return ObjectResult(c.instance);
        std::shared_ptr<Tree> tree = TreeOf(c.engine, c.instance, self);
        auto it = borrowed_.find(node);
        if (it != borrowed_.end()) {
            Borrow& b = it->second;
            if (c.engine.Native(b.handle) == node && Alive(c.engine, b.tree)) return ObjectResult(b.handle);
            // The entry of a freed tree whose memory the node now reuses.
            Value dead = b.handle;
            borrowed_.erase(it);
            if (c.engine.Native(dead) == node) c.engine.FreeObject(dead);
        }
        const ClassInfo* cls = c.engine.FindClass(JsonClassName(node->SelfType()));
        if (!cls)
            throw script::ScriptError(std::string("Klasa ") + JsonClassName(node->SelfType()) +
                                      " nie jest zarejestrowana");
        Value h = c.engine.NewObject(*cls, Borrowed(node));
        borrowed_[node] = Borrow{h, std::move(tree)};
        return ObjectResult(h);
    }

    // The value argument of AddObject, handed over to `container` (the receiver); nullptr for nil.
    // The script's handle of the value then names the value's node in the container, and the
    // handles it borrowed from the value stay as they are.
    template <class Add>
    int Adopt(Call& c, TlkJSONbase& container, const Variant& arg, Add add) {
        Value v = Engine::ObjectFrom(arg);
        if (v.obj() == 0) return add(nullptr);
        const ClassInfo* base = c.engine.FindClass("TlkJSONbase");
        TlkJSONbase& value = Check(c.engine, v, *static_cast<TlkJSONbase*>(NativeOf(c.engine, v, *base, c.spelled)));
        auto it = borrowed_.find(&value);
        if (it != borrowed_.end() && SameObject(it->second.handle, v))
            throw script::ScriptError(JsonErrors::AlreadyOwned());
        std::shared_ptr<Tree> into = TreeOf(c.engine, c.instance, container);
        const Tree& top = Top(into);
        if (top.root_native == &value || SameObject(top.root, v)) throw script::ScriptError(JsonErrors::IntoItself());
        // The container takes an empty node first, so that a failure to add leaves the value whole.
        std::unique_ptr<TlkJSONbase> node = EmptyLike(value);
        TlkJSONbase* placed = node.get();
        int position = add(std::move(node));
        if (value.SelfType() == jsList)
            static_cast<TlkJSONlist*>(placed)->SwapElements(static_cast<TlkJSONlist&>(value));
        else if (value.SelfType() == jsObject)
            static_cast<TlkJSONobject*>(placed)->SwapElements(static_cast<TlkJSONobject&>(value));
        // The handles borrowed from the value now live in the container's tree.
        if (auto known = trees_.find(&value); known != trees_.end()) {
            if (std::shared_ptr<Tree> own = known->second.lock(); own && !own->now_in && SameObject(own->root, v))
                own->now_in = into;
            trees_.erase(known);
        }
        // Drops the script's (now empty) node; its handle names the node in the container.
        c.engine.SetNative(v, Borrowed(placed));
        borrowed_[placed] = Borrow{v, std::move(into)};
        return position;
    }

    // Delete of a list or an object: a valid position loses its element and every handle in it.
    template <class Container>
    void Delete(Call& c, Container& container) {
        int at = IntegerArg(c.args[0]);
        if (at < 0 || at >= container.Count()) return;
        Release(c.engine, container.Child(at));
        container.Delete(at);
    }

    // Before a node leaves its tree: the handles of it and of everything under it die.
    void Release(Engine& e, TlkJSONbase* node) {
        if (borrowed_.empty()) return;
        ForEachNode(node, [&](TlkJSONbase* n) {
            auto it = borrowed_.find(n);
            if (it == borrowed_.end()) return;
            Value h = it->second.handle;
            borrowed_.erase(it);
            if (e.Native(h) == n) e.FreeObject(h);
        });
    }

private:
    // The tree a tree was added into, and so on to the one a script's object still owns; the way
    // there is shortened on the go, so that a long chain of additions is walked once.
    static const Tree& Top(std::shared_ptr<Tree>& tree) {
        std::shared_ptr<Tree> top = tree;
        while (top->now_in) top = top->now_in;
        for (std::shared_ptr<Tree> t = tree; t->now_in && t->now_in != top;) {
            std::shared_ptr<Tree> next = t->now_in;
            t->now_in = top;
            t = std::move(next);
        }
        tree = top;
        return *top;
    }
    // Whether the script's object that owns the tree still holds it.
    static bool Alive(const Engine& e, std::shared_ptr<Tree>& tree) {
        const Tree& top = Top(tree);
        return e.Native(top.root) == top.root_native;
    }

    // The tree of the receiver's node: that of its borrowed handle, or the receiver's own.
    std::shared_ptr<Tree> TreeOf(Engine& e, const Value& instance, TlkJSONbase& node) {
        auto it = borrowed_.find(&node);
        if (it != borrowed_.end() && SameObject(it->second.handle, instance)) {
            Top(it->second.tree);
            return it->second.tree;
        }
        auto& known = trees_[&node];
        std::shared_ptr<Tree> own = known.lock();
        if (!own || own->now_in || !SameObject(own->root, instance) || e.Native(own->root) != &node) {
            own = std::make_shared<Tree>(instance, &node);
            known = own;
            if (trees_.size() > sweep_at_) {
                // Trees no handle holds any more are forgotten now and then.
                std::erase_if(trees_, [](const auto& entry) { return entry.second.expired(); });
                sweep_at_ = std::max<size_t>(64, 2 * trees_.size());
            }
        }
        return own;
    }

    std::unordered_map<const TlkJSONbase*, Borrow> borrowed_;
    // The trees of the script's own objects that handles were borrowed from, by their root node.
    std::unordered_map<const TlkJSONbase*, std::weak_ptr<Tree>> trees_;
    size_t sweep_at_ = 64;
};

// Dotted path: the object that should hold the last segment, and that segment; nullptr when a
// step is missing or is no object.
TlkJSONobject* Walk(TlkJSONbase& start, std::u16string_view path, std::u16string_view& last) {
    TlkJSONbase* current = &start;
    std::u16string_view rest = path;
    while (!rest.empty()) {
        std::u16string_view segment = rest;
        size_t dot = rest.find(u'.');
        if (dot != std::u16string_view::npos) {
            segment = rest.substr(0, dot);
            rest.remove_prefix(dot + 1);
        } else {
            rest = {};
        }
        if (current->SelfType() != jsObject) return nullptr;
        auto* object = static_cast<TlkJSONobject*>(current);
        if (rest.empty()) {
            last = segment;
            return object;
        }
        int at = object->IndexOfName(segment);
        if (at < 0) return nullptr;
        // The member's value itself: an empty name is a name here.
        current = object->Member(at)->ObjValue();
        if (!current) return nullptr;
    }
    return nullptr;
}

std::u16string NameArg(const Variant& v) { return Win1250ToWide(LenientText(v)); }

void RegisterBase(Engine& e, const std::shared_ptr<JsonHandles>& h) {
    auto cls = e.AddClass("TlkJSONbase", "TObject");
    cls.Method("function Field(aName : Variant) : TlkJSONbase", [h](Call& c) {
        TlkJSONbase& node = h->Node(c);
        c.result = h->Handle(c, node, node.Field(c.args[0]));
    });
    cls.Method("function Child(aIndex : Integer) : TlkJSONbase", [h](Call& c) {
        TlkJSONbase& node = h->Node(c);
        c.result = h->Handle(c, node, node.Child(IntegerArg(c.args[0])));
    });
    cls.Method("function Count : Integer", [h](Call& c) { c.result = IntegerResult(h->Node(c).Count()); });
    cls.Method("function Value : Variant", [h](Call& c) { c.result = h->Node(c).Value(); });
    cls.Method("function SelfType : Integer", [h](Call& c) { c.result = IntegerResult(h->Node(c).SelfType()); });
    cls.Method("function AsString : String", [h](Call& c) { c.result = TextResult(TlkJSON::AsString(&h->Node(c))); });
    cls.Method("function AsFormattedString : String",
               [h](Call& c) { c.result = TextResult(TlkJSON::AsFormattedString(&h->Node(c))); });
    cls.Method("function AsStringAnsi : String",
               [h](Call& c) { c.result = TextResult(TlkJSON::AsStringAnsi(&h->Node(c))); });
    cls.Method("function AsFormattedStringAnsi : String",
               [h](Call& c) { c.result = TextResult(TlkJSON::AsFormattedStringAnsi(&h->Node(c))); });

    // The path members: the member at the end of the path read by the object's getter of that
    // position (the first member of the name), or the default.
    auto path_member = [h](auto read) {
        return [h, read](Call& c) {
            TlkJSONbase& node = h->Node(c);
            std::u16string path = NameArg(c.args[0]);
            std::u16string_view last;
            TlkJSONobject* object = Walk(node, path, last);
            int at = object ? object->IndexOfName(last) : -1;
            c.result = read(c, object, at);
        };
    };
    cls.Method("function Exists(const aPath : String) : Boolean",
               path_member([](Call&, TlkJSONobject*, int at) { return Variant(at >= 0); }));
    cls.Method("function GetStringDef(const aPath : String; const aDefault : String = '') : String",
               path_member([](Call& c, TlkJSONobject* o, int at) {
                   AnsiString fallback = LenientText(c.args[1]);
                   return TextResult(at >= 0 ? o->GetString(at) : fallback);
               }));
    cls.Method("function GetIntDef(const aPath : String; aDefault : Integer = 0) : Integer",
               path_member([](Call& c, TlkJSONobject* o, int at) {
                   int32_t fallback = IntegerArg(c.args[1]);
                   return IntegerResult(at >= 0 ? o->GetInt(at) : fallback);
               }));
    cls.Method("function GetDoubleDef(const aPath : String; aDefault : Real = 0) : Real",
               path_member([](Call& c, TlkJSONobject* o, int at) {
                   double fallback = FloatArg(c.args[1]);
                   return Variant(at >= 0 ? o->GetDouble(at) : fallback);
               }));
    cls.Method("function GetBoolDef(const aPath : String; aDefault : Boolean = False) : Boolean",
               path_member([](Call& c, TlkJSONobject* o, int at) {
                   bool fallback = BooleanArg(c.args[1]);
                   return Variant(at >= 0 ? o->GetBoolean(at) : fallback);
               }));
}

// Create of the script gives a new value of the class's kind.
template <class T>
void MadeByCreate(script::ClassBuilder cls) {
    cls.AfterConstruction([](Engine& en, const Value& v) { en.SetNative(v, std::make_shared<T>()); });
}

// The by-name getters of lists (and of every container declared as a list): the kind's default.
void RegisterCustomList(Engine& e, const std::shared_ptr<JsonHandles>& h) {
    auto cls = e.AddClass("TlkJSONcustomlist", "TlkJSONbase");
    // A bare container has no kind of its own: Create makes nothing to call.
    cls.AfterConstruction([](Engine&, const Value&) {});
    auto list = [h](Call& c) -> TlkJSONcustomlist& {
        TlkJSONbase& node = h->Node(c);
        if (node.SelfType() != jsList && node.SelfType() != jsObject) throw EInvalidCast();
        return static_cast<TlkJSONcustomlist&>(node);
    };
    cls.Method("function GetInt(aName : String) : Integer",
               [list](Call& c) { c.result = IntegerResult(list(c).GetInt(std::string_view(LenientText(c.args[0])))); });
    cls.Method("function GetString(aName : String) : String",
               [list](Call& c) { c.result = TextResult(list(c).GetString(std::string_view(LenientText(c.args[0])))); });
    cls.Method("function GetDouble(aName : String) : Real",
               [list](Call& c) { c.result = Variant(list(c).GetDouble(std::string_view(LenientText(c.args[0])))); });
    cls.Method("function GetBoolean(aName : String) : Boolean",
               [list](Call& c) { c.result = Variant(list(c).GetBoolean(std::string_view(LenientText(c.args[0])))); });
    cls.Method("function GetObject(aName : String) : TlkJSONbase", [h, list](Call& c) {
        TlkJSONcustomlist& l = list(c);
        c.result = h->Handle(c, l, l.GetObject(std::string_view(LenientText(c.args[0]))));
    });
    cls.Method("function GetList(aName : String) : TlkJSONbase", [h, list](Call& c) {
        TlkJSONcustomlist& l = list(c);
        c.result = h->Handle(c, l, l.GetList(std::string_view(LenientText(c.args[0]))));
    });
    cls.Method("function GetDateTime(aName : String) : TDateTime", [list](Call& c) {
        c.result = DateResult(list(c).GetDateTime(std::string_view(LenientText(c.args[0]))));
    });
}

void RegisterList(Engine& e, const std::shared_ptr<JsonHandles>& h) {
    auto cls = e.AddClass("TlkJSONlist", "TlkJSONcustomlist");
    MadeByCreate<TlkJSONlist>(cls);
    auto list = [h](Call& c) -> TlkJSONlist& { return h->NodeAs<TlkJSONlist>(c, jsList); };
    cls.Method("function  AddObject(aObj : TlkJSONbase) : Integer", [h, list](Call& c) {
        TlkJSONlist& l = list(c);
        c.result = IntegerResult(
            h->Adopt(c, l, c.args[0], [&](std::unique_ptr<TlkJSONbase> v) { return l.AddObject(std::move(v)); }));
    });
    cls.Method("function  AddString(const aStr : String) : Integer",
               [list](Call& c) { c.result = IntegerResult(list(c).AddString(NameArg(c.args[0]))); });
    cls.Method("function  AddInt(aInt : Integer) : Integer",
               [list](Call& c) { c.result = IntegerResult(list(c).AddInt(IntegerArg(c.args[0]))); });
    cls.Method("function  AddDouble(aNum : Real) : Integer",
               [list](Call& c) { c.result = IntegerResult(list(c).AddDouble(FloatArg(c.args[0]))); });
    cls.Method("function  AddBool(aBool : Boolean) : Integer",
               [list](Call& c) { c.result = IntegerResult(list(c).AddBool(BooleanArg(c.args[0]))); });
    cls.Method("function  AddDateTime(aVal : TDateTime) : Integer",
               [list](Call& c) { c.result = IntegerResult(list(c).AddDateTime(FloatArg(c.args[0]))); });
    cls.Method("procedure Delete(aIndex : Integer)", [h, list](Call& c) { h->Delete(c, list(c)); });
}

void RegisterObject(Engine& e, const std::shared_ptr<JsonHandles>& h) {
    auto cls = e.AddClass("TlkJSONobject", "TlkJSONcustomlist");
    MadeByCreate<TlkJSONobject>(cls);
    auto object = [h](Call& c) -> TlkJSONobject& { return h->NodeAs<TlkJSONobject>(c, jsObject); };
    auto name = [](const Call& c) { return LenientText(c.args[0]); };
    cls.Method("function IndexOfName(const aName : String) : Integer",
               [object](Call& c) { c.result = IntegerResult(object(c).IndexOfName(NameArg(c.args[0]))); });
    cls.Method("function NameOf(aIndex : Integer) : String",
               [object](Call& c) { c.result = TextResult(WideToWin1250(object(c).NameOf(IntegerArg(c.args[0])))); });
    cls.Method("function GetInt(const aName : String) : Integer",
               [object, name](Call& c) { c.result = IntegerResult(object(c).GetInt(std::string_view(name(c)))); });
    cls.Method("function GetString(const aName : String) : String",
               [object, name](Call& c) { c.result = TextResult(object(c).GetString(std::string_view(name(c)))); });
    cls.Method("function GetUtf8String(const aName : String) : String",
               [object, name](Call& c) { c.result = TextResult(object(c).GetUtf8String(std::string_view(name(c)))); });
    cls.Method("function GetDouble(const aName : String) : Real",
               [object, name](Call& c) { c.result = Variant(object(c).GetDouble(std::string_view(name(c)))); });
    cls.Method("function GetBoolean(const aName : String) : Boolean",
               [object, name](Call& c) { c.result = Variant(object(c).GetBoolean(std::string_view(name(c)))); });
    cls.Method("function GetObject(const aName : String) : TlkJSONbase", [h, object, name](Call& c) {
        TlkJSONobject& o = object(c);
        c.result = h->Handle(c, o, o.GetObject(std::string_view(name(c))));
    });
    cls.Method("function GetList(const aName : String) : TlkJSONbase", [h, object, name](Call& c) {
        TlkJSONobject& o = object(c);
        c.result = h->Handle(c, o, o.GetList(std::string_view(name(c))));
    });
    cls.Method("function GetDateTime(const aName : String) : TDateTime",
               [object, name](Call& c) { c.result = DateResult(object(c).GetDateTime(std::string_view(name(c)))); });
    cls.Method("function AddObject(const aName : String; aObj : TlkJSONbase) : Integer", [h, object](Call& c) {
        TlkJSONobject& o = object(c);
        std::u16string key = NameArg(c.args[0]);
        c.result = IntegerResult(
            h->Adopt(c, o, c.args[1], [&](std::unique_ptr<TlkJSONbase> v) { return o.AddObject(key, std::move(v)); }));
    });
    cls.Method("function AddString(const aName : String; const aVal : String) : Integer", [object](Call& c) {
        c.result = IntegerResult(object(c).AddString(NameArg(c.args[0]), NameArg(c.args[1])));
    });
    cls.Method("function AddInt(const aName : String; aVal : Integer) : Integer", [object](Call& c) {
        c.result = IntegerResult(object(c).AddInt(NameArg(c.args[0]), IntegerArg(c.args[1])));
    });
    cls.Method("function AddDouble(const aName : String; aVal : Real) : Integer", [object](Call& c) {
        c.result = IntegerResult(object(c).AddDouble(NameArg(c.args[0]), FloatArg(c.args[1])));
    });
    cls.Method("function AddBool(const aName : String; aVal : Boolean) : Integer", [object](Call& c) {
        c.result = IntegerResult(object(c).AddBool(NameArg(c.args[0]), BooleanArg(c.args[1])));
    });
    cls.Method("function AddDateTime(const aName : String; aVal : TDateTime) : Integer", [object](Call& c) {
        c.result = IntegerResult(object(c).AddDateTime(NameArg(c.args[0]), FloatArg(c.args[1])));
    });
    cls.Method("procedure Delete(aIndex : Integer)", [h, object](Call& c) { h->Delete(c, object(c)); });
}

}  // namespace

void RegisterJsonFamily(script::Engine& e) {
    auto handles = std::make_shared<JsonHandles>();
    RegisterBase(e, handles);
    MadeByCreate<TlkJSONbase>(e.AddClass("TlkJSONbase", "TObject"));
    MadeByCreate<TlkJSONnumber>(e.AddClass("TlkJSONnumber", "TlkJSONbase"));
    MadeByCreate<TlkJSONstring>(e.AddClass("TlkJSONstring", "TlkJSONbase"));
    MadeByCreate<TlkJSONboolean>(e.AddClass("TlkJSONboolean", "TlkJSONbase"));
    MadeByCreate<TlkJSONnull>(e.AddClass("TlkJSONnull", "TlkJSONbase"));
    {
        auto cls = e.AddClass("TlkJsonDateTime", "TlkJSONbase");
        MadeByCreate<TlkJsonDateTime>(cls);
        auto date = [handles](Call& c) -> TlkJsonDateTime& { return handles->NodeAs<TlkJsonDateTime>(c, jsDateTime); };
        cls.Method("function AsDateTime : TDateTime", [date](Call& c) { c.result = DateResult(date(c).Value()); });
        cls.Method("function AsString : String",
                   [date](Call& c) { c.result = TextResult(FormatIsoDateTime(date(c).Value())); });
    }
    RegisterCustomList(e, handles);
    RegisterList(e, handles);
    RegisterObject(e, handles);
}

}  // namespace orvix::scripting
