// The simple XML classes: a document, its elements and their child lists, over pugixml.
// The document owns its elements: the handles a script got of them and of their lists die when
// the document is reloaded or freed. Texts reach scripts in Windows-1250.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FileRead.h"
#include "platform/rtl/Win1250.h"
#include "scripting/Dispatch.h"
#include "scripting/Families.h"
#include "service/helpers/PathMap.h"

namespace orvix::scripting {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

struct XmlDocument {
    pugi::xml_document doc;
    pugi::xml_node root;
    uint64_t generation = 0;
    AnsiString file_name;
    // The handles given out, one per element and per child list.
    std::unordered_map<pugi::xml_node_struct*, Value> elems;
    std::unordered_map<pugi::xml_node_struct*, Value> lists;
};

// The native of an element handle (and, as XmlElemsRef, of a child-list handle).
struct XmlElemRef {
    std::weak_ptr<XmlDocument> doc;
    uint64_t generation = 0;
    pugi::xml_node node;
};
struct XmlElemsRef : XmlElemRef {
    // The child elements in order, gathered on first use so that Items[i] is no walk; the tree's
    // shape never changes under a live handle (scripts only rename and set texts).
    std::vector<pugi::xml_node> children;
    bool gathered = false;
};

[[noreturn]] void Gone() {
    throw script::ScriptError(
        std::string("Element dokumentu XML już nie istnieje (dokument wczytano ponownie lub zwolniono)."_w));
}

template <class Ref>
pugi::xml_node NodeOf(Call& c) {
    Ref& ref = Self<Ref>(c);
    std::shared_ptr<XmlDocument> doc = ref.doc.lock();
    if (!doc || doc->generation != ref.generation) Gone();
    return ref.node;
}

template <class Ref>
std::pair<pugi::xml_node, std::shared_ptr<XmlDocument>> NodeAndDoc(Engine& e, const Value& self, const ClassInfo& cls,
                                                                   std::string_view member) {
    Ref& ref = SelfOf<Ref>(e, self, cls, member);
    std::shared_ptr<XmlDocument> doc = ref.doc.lock();
    if (!doc || doc->generation != ref.generation) Gone();
    return {ref.node, doc};
}

// The handles of the document's elements and lists die with its content.
void DropHandles(Engine& e, XmlDocument& d) {
    for (auto* handles : {&d.elems, &d.lists}) {
        for (auto& [node, handle] : *handles) {
            auto* ref = static_cast<XmlElemRef*>(e.Native(handle));
            if (ref != nullptr && ref->node.internal_object() == node) e.FreeObject(handle);
        }
        handles->clear();
    }
    ++d.generation;
}

void Reset(XmlDocument& d) {
    d.doc.reset();
    // The root exists from the start, nameless until something is loaded.
    d.root = d.doc.append_child(pugi::node_element);
}

Variant Handle(Engine& e, const std::shared_ptr<XmlDocument>& d, pugi::xml_node node, bool list) {
    if (!node) return int32_t{0};
    auto& handles = list ? d->lists : d->elems;
    auto it = handles.find(node.internal_object());
    if (it != handles.end()) {
        auto* ref = static_cast<XmlElemRef*>(e.Native(it->second));
        if (ref != nullptr && ref->node == node && ref->generation == d->generation) return ObjectResult(it->second);
        handles.erase(it);  // the script freed it
    }
    const ClassInfo* cls = e.FindClass(list ? "TJvSimpleXmlElems" : "TJvSimpleXmlElem");
    std::shared_ptr<XmlElemRef> ref;
    if (list)
        ref = std::make_shared<XmlElemsRef>();
    else
        ref = std::make_shared<XmlElemRef>();
    ref->doc = d;
    ref->generation = d->generation;
    ref->node = node;
    Value h = e.NewObject(*cls, ref);
    handles[node.internal_object()] = h;
    return ObjectResult(h);
}

// Name and namespace prefix of a qualified name.
std::string_view LocalName(std::string_view qualified) {
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}
std::string_view Prefix(std::string_view qualified) {
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}
bool NameMatches(std::string_view qualified, std::string_view wanted) {
    return qualified == wanted || LocalName(qualified) == wanted;
}

AnsiString Text(const char* utf8) { return Utf8ToWin1250(utf8); }

const std::vector<pugi::xml_node>& Children(Engine& e, const Value& self, const ClassInfo& cls,
                                            std::string_view member) {
    const pugi::xml_node parent = NodeAndDoc<XmlElemsRef>(e, self, cls, member).first;
    XmlElemsRef& ref = SelfOf<XmlElemsRef>(e, self, cls, member);
    if (!ref.gathered) {
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element) ref.children.push_back(n);
        ref.gathered = true;
    }
    return ref.children;
}

pugi::xml_node NamedChild(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && NameMatches(n.name(), name)) return n;
    return {};
}

// Elements of the subtree, the element itself included; without recursion, for deep documents.
int SubtreeCount(pugi::xml_node top) {
    int count = 1;
    pugi::xml_node n = top.first_child();
    while (n && n != top) {
        if (n.type() == pugi::node_element) ++count;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != top && !n.next_sibling()) n = n.parent();
        if (n != top) n = n.next_sibling();
    }
    return count;
}

pugi::xml_attribute Attribute(pugi::xml_node node, int index) {
    if (index < 0) return {};
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (index-- == 0) return a;
    return {};
}

// The encoding a document declares in its first line, lower case; empty when none.
std::string DeclaredEncoding(std::string_view bytes) {
    if (!bytes.starts_with("<?xml")) return {};
    const size_t end = bytes.find("?>");
    std::string_view decl = bytes.substr(0, end);
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    const size_t quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return {};
    const size_t close = decl.find(decl[quote], quote + 1);
    if (close == std::string_view::npos) return {};
    return AsciiLowerCase(decl.substr(quote + 1, close - quote - 1));
}

// The text as UTF-8 for the parser when it is in one of the Polish 8-bit pages (declared, or
// the script's own text that is no UTF-8); otherwise the bytes as they are, which the parser
// reads by their byte-order mark or declaration.
bool ToUtf8(std::string_view bytes, bool script_text, std::string& utf8) {
    const std::string declared = DeclaredEncoding(bytes);
    int code_page = 0;
    if (declared == "windows-1250" || declared == "cp1250")
        code_page = kCodePageWin1250;
    else if (declared == "iso-8859-2" || declared == "latin2" || declared == "iso8859-2")
        code_page = kCodePageIso88592;
    else if (script_text && !IsValidUtf8(bytes))
        code_page = kCodePageWin1250;
    if (code_page == 0) return false;
    WideString wide;
    DecodeCodePage(bytes, code_page, wide);
    utf8 = WideToUtf8(wide);
    return true;
}

[[noreturn]] void ParseError(const pugi::xml_parse_result& result) {
    const std::string why = result ? "no root element" : result.description();
    throw script::ScriptError("Invalid XML: " + why + " (offset " + std::to_string(result.offset) + ")",
                              "EJvSimpleXmlError");
}

// Parses `bytes` into the document. `own` is a buffer of pugixml's allocator holding the same
// bytes, handed to the parser when no conversion is needed (the fast path of large files).
void Parse(Engine& e, XmlDocument& d, std::string_view bytes, bool script_text, void* own = nullptr) {
    DropHandles(e, d);
    std::string utf8;
    const bool converted = ToUtf8(bytes, script_text, utf8);
    // Only the document's own text: the document type is skipped, so no entity of it is expanded
    // and nothing external is read.
    constexpr unsigned kOptions = pugi::parse_default;
    pugi::xml_parse_result result;
    if (converted) {
        if (own != nullptr) pugi::get_memory_deallocation_function()(own);
        result = d.doc.load_buffer(utf8.data(), utf8.size(), kOptions, pugi::encoding_utf8);
    } else if (own != nullptr) {
        result = d.doc.load_buffer_inplace_own(own, bytes.size(), kOptions, pugi::encoding_auto);
    } else {
        result = d.doc.load_buffer(bytes.data(), bytes.size(), kOptions, pugi::encoding_auto);
    }
    d.root = d.doc.document_element();
    if (!result || !d.root) {
        Reset(d);
        ParseError(result);
    }
}

[[noreturn]] void CannotOpen(const AnsiString& file_name, int code) {
    throw script::ScriptError("Cannot open file \"" + file_name + "\". " + std::generic_category().message(code),
                              "EFOpenError");
}

std::shared_ptr<XmlDocument> DocumentOf(Engine& e, const Value& self, const ClassInfo& cls, std::string_view member) {
    auto* native = static_cast<std::shared_ptr<XmlDocument>*>(NativeOf(e, self, cls, member));
    return *native;
}

void LoadFile(Engine& e, const std::shared_ptr<XmlDocument>& d, const AnsiString& file_name) {
    if (file_name.empty()) CannotOpen(file_name, ENOENT);
    FileReader reader(e.StopCheck());
    CheckFileRead(file_name, reader.Open(LocalPath(file_name)));
    if (reader.IsDevice()) {
        std::string bytes;
        CheckFileRead(file_name, reader.ReadUpTo(bytes, UINT64_MAX));
        Parse(e, *d, bytes, false);
        d->file_name = file_name;
        return;
    }
    const size_t size = static_cast<size_t>(reader.Status().st_size);
    void* buffer = pugi::get_memory_allocation_function()(size > 0 ? size : 1);
    if (buffer == nullptr) throw script::ScriptError("Out of memory", "EOutOfMemory");
    size_t got = 0;
    const FileReadResult read = reader.ReadAt(0, static_cast<char*>(buffer), size, got);
    if (!read || got != size) {
        pugi::get_memory_deallocation_function()(buffer);
        if (read.failure == FileReadResult::Failure::kStopped) CheckFileRead(file_name, read);
        throw script::ScriptError("Read error: \"" + file_name + "\"", "EReadError");
    }
    Parse(e, *d, std::string_view(static_cast<const char*>(buffer), size), false, buffer);
    d->file_name = file_name;
}

// Writes that change nothing (read-only members as scripts may still assign them).
void Ignored(Engine&, const Value&, const ClassInfo&, const std::string&, const Variant&) {}

}  // namespace

void RegisterXmlFamily(Engine& e) {
    // The classes first, in their order: their properties name one another.
    e.AddClass("TJvSimpleXmlElems", "TObject");
    e.AddClass("TJvSimpleXmlElem", "TObject");
    e.AddClass("TJvSimpleXml", "TComponent");
    {
        auto cls = e.AddClass("TJvSimpleXmlElems", "TObject");
        cls.Method("function Value(const Name: string; Default: string = ''): string", [](Call& c) {
            const AnsiString name = StrictText(c.args[0]);
            const AnsiString fallback = StrictText(c.args[1]);
            pugi::xml_node child = NamedChild(NodeOf<XmlElemsRef>(c), Win1250ToUtf8(name));
            c.result = TextResult(child ? Text(child.text().get()) : fallback);
        });
        cls.Property(
            "Count", "Integer",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                return IntegerResult(static_cast<int32_t>(Children(en, self, k, "Count").size()));
            },
            Ignored);
        cls.DefaultProperty("Item", "Integer", "TJvSimpleXmlElem", [](Call& c) {
            const int32_t index = IntegerArg(c.args[0]);
            if (c.name.ends_with(".SET")) return;
            const auto& children = Children(c.engine, c.instance, *c.cls, c.spelled);
            const auto doc = NodeAndDoc<XmlElemsRef>(c.engine, c.instance, *c.cls, c.spelled).second;
            const bool inside = index >= 0 && static_cast<size_t>(index) < children.size();
            c.result = Handle(c.engine, doc, inside ? children[static_cast<size_t>(index)] : pugi::xml_node(), false);
        });
        cls.IndexedProperty("ItemNamed", "String", "TJvSimpleXmlElem", [](Call& c) {
            const AnsiString name = StrictText(c.args[0]);
            if (c.name.ends_with(".SET")) return;
            auto [node, doc] = NodeAndDoc<XmlElemsRef>(c.engine, c.instance, *c.cls, c.spelled);
            c.result = Handle(c.engine, doc, NamedChild(node, Win1250ToUtf8(name)), false);
        });
    }
    {
        auto cls = e.AddClass("TJvSimpleXmlElem", "TObject");
        cls.Property(
            "Items", "TJvSimpleXmlElems",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                auto [node, doc] = NodeAndDoc<XmlElemRef>(en, self, k, "Items");
                return Handle(en, doc, node, true);
            },
            Ignored);
        cls.Property(
            "Schema", "String",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                return TextResult(
                    Text(std::string(Prefix(NodeAndDoc<XmlElemRef>(en, self, k, "Schema").first.name())).c_str()));
            },
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&, const Variant& v) {
                const std::string prefix = Win1250ToUtf8(StrictText(v));
                pugi::xml_node node = NodeAndDoc<XmlElemRef>(en, self, k, "Schema").first;
                const std::string local(LocalName(node.name()));
                node.set_name((prefix.empty() ? local : prefix + ":" + local).c_str());
            });
        cls.Property(
            "Name", "String",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                return TextResult(
                    Text(std::string(LocalName(NodeAndDoc<XmlElemRef>(en, self, k, "Name").first.name())).c_str()));
            },
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&, const Variant& v) {
                const std::string name = Win1250ToUtf8(StrictText(v));
                pugi::xml_node node = NodeAndDoc<XmlElemRef>(en, self, k, "Name").first;
                const std::string prefix(Prefix(node.name()));
                node.set_name((prefix.empty() ? name : prefix + ":" + name).c_str());
            });
        cls.Property(
            "Value", "String",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                return TextResult(Text(NodeAndDoc<XmlElemRef>(en, self, k, "Value").first.text().get()));
            },
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&, const Variant& v) {
                const std::string value = Win1250ToUtf8(StrictText(v));
                NodeAndDoc<XmlElemRef>(en, self, k, "Value").first.text().set(value.c_str());
            });
        cls.Property(
            "ChildsCount", "Integer",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                return IntegerResult(SubtreeCount(NodeAndDoc<XmlElemRef>(en, self, k, "ChildsCount").first));
            },
            Ignored);
        cls.Property(
            "PropCount", "Integer",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                pugi::xml_node node = NodeAndDoc<XmlElemRef>(en, self, k, "PropCount").first;
                const auto attributes = node.attributes();
                return IntegerResult(static_cast<int32_t>(std::distance(attributes.begin(), attributes.end())));
            },
            Ignored);
        cls.IndexedProperty("PropName", "Integer", "String", [](Call& c) {
            const int32_t index = IntegerArg(c.args[0]);
            if (c.name.ends_with(".SET")) return;
            pugi::xml_attribute a = Attribute(NodeOf<XmlElemRef>(c), index);
            c.result = TextResult(a ? Text(std::string(LocalName(a.name())).c_str()) : AnsiString());
        });
        cls.IndexedProperty("PropValue", "String", "String", [](Call& c) {
            const AnsiString name = StrictText(c.args[0]);
            if (c.name.ends_with(".SET")) return;
            const std::string wanted = Win1250ToUtf8(name);
            AnsiString value;
            for (pugi::xml_attribute a = NodeOf<XmlElemRef>(c).first_attribute(); a; a = a.next_attribute())
                if (NameMatches(a.name(), wanted)) {
                    value = Text(a.value());
                    break;
                }
            c.result = TextResult(value);
        });
        cls.IndexedProperty("PropSchema", "Integer", "String", [](Call& c) {
            const int32_t index = IntegerArg(c.args[0]);
            if (c.name.ends_with(".SET")) return;
            pugi::xml_attribute a = Attribute(NodeOf<XmlElemRef>(c), index);
            c.result = TextResult(a ? Text(std::string(Prefix(a.name())).c_str()) : AnsiString());
        });
    }
    {
        auto cls = e.AddClass("TJvSimpleXml", "TComponent");
        cls.AfterConstruction([](Engine& engine, const Value& instance) {
            auto doc = std::make_shared<XmlDocument>();
            Reset(*doc);
            engine.SetNative(instance, std::make_shared<std::shared_ptr<XmlDocument>>(std::move(doc)));
        });
        cls.BeforeFree([](Engine& engine, const Value& instance) {
            auto* native = static_cast<std::shared_ptr<XmlDocument>*>(engine.Native(instance));
            if (native != nullptr && *native) DropHandles(engine, **native);
        });
        cls.Method("procedure LoadFromFile(const FileName: String)", [](Call& c) {
            const AnsiString file_name = StrictText(c.args[0]);
            LoadFile(c.engine, DocumentOf(c.engine, c.instance, *c.cls, c.spelled), file_name);
        });
        cls.Method("procedure LoadFromString(const Data: String)", [](Call& c) {
            const AnsiString data = StrictText(c.args[0]);
            Parse(c.engine, *DocumentOf(c.engine, c.instance, *c.cls, c.spelled), data, true);
        });
        cls.Property(
            "Root", "TJvSimpleXmlElem",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                std::shared_ptr<XmlDocument> doc = DocumentOf(en, self, k, "Root");
                return Handle(en, doc, doc->root, false);
            },
            Ignored);
        // Published by the platform's class, as every TComponent's own properties are.
        cls.PublishedProperty(
            "FileName", "String",
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&) {
                return TextResult(DocumentOf(en, self, k, "FileName")->file_name);
            },
            [](Engine& en, const Value& self, const ClassInfo& k, const std::string&, const Variant& v) {
                const AnsiString file_name = StrictText(v);
                LoadFile(en, DocumentOf(en, self, k, "FileName"), file_name);
            });
    }
}

}  // namespace orvix::scripting
