#include "scriptlib/ReportHelper.h"

#include <algorithm>
#include <array>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "scriptlib/http/RequestObject.h"

namespace orvix::printouts {

namespace {

// Catalogue names are ASCII identifiers, unique regardless of case. The index is built once: an
// open-addressing table over the upper-case names, probed without building an upper-case copy of
// the called name, so a call costs one pass over the name.

class NameIndex {
public:
    NameIndex() {
        const auto catalogue = FunctionCatalogue();
        for (size_t i = 0; i < catalogue.size(); ++i) {
            std::string upper(catalogue[i].Name);
            for (char& ch : upper) ch = AsciiUpper(ch);
            names_[i] = upper;
            // The last equal entry wins, as a scan over the whole catalogue keeps it.
            size_t slot = Hash(upper) & kMask;
            while (slots_[slot] >= 0 && names_[static_cast<size_t>(slots_[slot])] != upper) slot = (slot + 1) & kMask;
            slots_[slot] = static_cast<int>(i);
        }
    }
    int Find(std::string_view name) const {
        for (size_t slot = Hash(name) & kMask; slots_[slot] >= 0; slot = (slot + 1) & kMask) {
            const std::string& candidate = names_[static_cast<size_t>(slots_[slot])];
            if (Equal(candidate, name)) return slots_[slot];
        }
        return -1;
    }

private:
    static constexpr size_t kSlots = 1024;  // a power of two, well above the catalogue's size
    static constexpr size_t kMask = kSlots - 1;
    static size_t Hash(std::string_view s) {
        size_t h = 1469598103934665603ull;
        for (char ch : s) h = (h ^ static_cast<unsigned char>(AsciiUpper(ch))) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    static bool Equal(const std::string& upper, std::string_view name) {
        if (upper.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (upper[i] != AsciiUpper(name[i])) return false;
        return true;
    }
    std::array<std::string, kFunctionCount> names_;
    std::array<int, kSlots> slots_ = [] {
        std::array<int, kSlots> empty;
        empty.fill(-1);
        return empty;
    }();
};

const NameIndex& Index() {
    static const NameIndex index;
    return index;
}

using Args = std::vector<orvix::Variant>;

const NamedFunc kCore[] = {
    {"AddPair", [](TReportHelper& lib, script::Engine&, Args& a,
                   orvix::Variant& r) { r = lib.DoAddPair(orvix::VarToStr(a[0]), orvix::VarToStr(a[1]), a[2]); }},
    {"GetRequestObject",
     [](TReportHelper& lib, script::Engine& host, Args&, orvix::Variant& r) { r = lib.DoGetRequestObject(host); }},
    {"GetAIToolContext",
     [](TReportHelper& lib, script::Engine& host, Args&, orvix::Variant& r) { r = lib.DoGetAIToolContext(host); }},
    {"StrToArrayOfByte",
     [](TReportHelper& lib, script::Engine&, Args&, orvix::Variant& r) { r = int32_t{lib.StrToArrayOfByte()}; }},
};

IReportHelperFuncs BuildFuncs() {
    IReportHelperFuncs funcs;
    auto add = [&](std::span<const NamedFunc> family) {
        for (const auto& f : family) {
            const int i = TBaseReportClass::IndexOfFunction(f.name);
            if (i < 0) throw orvix::Exception("Function outside the catalogue: " + std::string(f.name));
            funcs.entries[static_cast<size_t>(i)] = f.fn;
        }
    };
    add(kCore);
    add(DesktopFunctions());
    add(TextFunctions());
    add(DateFunctions());
    add(JsonFunctions());
    add(DatabaseFunctions());
    add(FileFunctions());
    add(NetFunctions());
    add(ProgramFunctions());
    return funcs;
}

}  // namespace

// ---- TBaseReportClass ----

TBaseReportClass::TBaseReportClass(TWydrukiDM& engine, bool silent)
    : binding_(std::make_shared<Binding>(Binding{this})), engine_(engine), report_bound_(true) {
    // Script errors of a report run always reach the caller of PrintExecute in this service: no
    // dialog exists to show them, so the silent flag has nothing left to switch.
    (void)silent;
    RegisterFunctions(true);
}

TBaseReportClass::TBaseReportClass(script::Engine& script, ScriptCallback callback, TWydrukiDM& engine)
    : binding_(std::make_shared<Binding>(Binding{this})),
      engine_(engine),
      script_(&script),
      callback_(std::move(callback)) {
    script.SetVariable("WYDRUK_WORKER", int32_t{1});
}

// The engine keeps its registration hook, which finds no library from now on and registers
// nothing: clearing the hook here could drop the hook of a library bound after this one.
TBaseReportClass::~TBaseReportClass() { binding_->library = nullptr; }

void TBaseReportClass::RegisterFunctions(bool all) {
    if (report_bound_) {
        // Each template's script is a fresh engine state: register there, every time.
        engine_.SetScriptRegistration([binding = binding_, all](script::Engine& e) {
            if (!binding->library) return;
            e.SetVariable("WYDRUK_WORKER", int32_t{1});
            binding->library->RegisterOn(e, all);
        });
    }
    if (script_) RegisterOn(*script_, all);
}

void RegisterCatalogueTypes(script::Engine& e) {
    // The types the declarations name; families that give them members extend these classes.
    for (const char* cls : {"TlkJSONbase", "TParamsClass", "TDataProvider", "TAIToolContext", "TBitmap"})
        e.AddClass(cls, "TObject");
    // What GetTrans hands out: a reference the script can only keep and pass on.
    e.AddClass("TIBTransaction", "TObject");
    // What GetPrintOwner hands out: the printout engine, a data module, so a component whose own
    // components FindComponent finds by name.
    e.AddClass("TWydrukiDM", "TComponent");
    e.AddClass("TForm", "TComponent");
    for (const char* cls :
         {"TlkJSONnumber", "TlkJSONstring", "TlkJSONboolean", "TlkJSONnull", "TlkJsonDateTime", "TlkJSONcustomlist"})
        e.AddClass(cls, "TlkJSONbase");
    e.AddClass("TlkJSONlist", "TlkJSONcustomlist");
    e.AddClass("TlkJSONobject", "TlkJSONcustomlist");
    e.AddEnum("TMsgDlgType", "mtWarning, mtError, mtInformation, mtConfirmation, mtCustom");
    e.AddEnum("TMsgDlgBtn",
              "mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp");
    e.AddType("TMsgDlgButtons", "set of TMsgDlgBtn");
    e.AddType("TArrayofByte", "array of Byte");
}

void TBaseReportClass::RegisterOn(script::Engine& e, bool all) {
    RegisterCatalogueTypes(e);
    script::CallHandler handler;
    if (callback_) {
        handler = [binding = binding_, callback = callback_](script::Call& c) {
            if (!binding->library)
                throw script::ScriptError(std::string("Nie odnaleziono metody "_w) + "\"" + c.spelled + "\"");
            callback(c.engine, c.spelled, c.args, c.result);
        };
    } else {
        handler = [binding = binding_](script::Call& c) {
            if (!binding->library)
                throw script::ScriptError(std::string("Nie odnaleziono metody "_w) + "\"" + c.spelled + "\"");
            binding->library->CallFunction(c.engine, c.spelled, c.args, c.result);
        };
    }
    for (const auto& f : FunctionCatalogue()) {
        // The functions convert their arguments themselves: a Variant reaches them as the script gave
        // it. The three that answer any wrong object with False, Null or nil get any integer too.
        const bool any_object = f.Name == "SetProp" || f.Name == "GetProp" || f.Name == "FindComponent";
        if (all || f.GuiOnly == 0)
            e.AddFunction(
                f.Declaration, handler, f.Category, f.Description,
                any_object ? script::Engine::VariantArgs::kAsGivenAnyObject : script::Engine::VariantArgs::kAsGiven);
    }
}

int TBaseReportClass::IndexOfFunction(std::string_view name) { return Index().Find(name); }

void TBaseReportClass::CallFunction(script::Engine& host, std::string_view name, std::vector<orvix::Variant>& args,
                                    orvix::Variant& result) {
    const IReportHelperFuncs* funcs = Funcs();
    TReportHelper* helper = AsHelper();
    if (!funcs || !helper)
        throw script::ScriptError(std::string("Brak implementacji interfejsu dla obiektu ") + ClassName());
    const int i = IndexOfFunction(name);
    if (i < 0) throw script::ScriptError(std::string("Nie odnaleziono metody "_w) + "\"" + std::string(name) + "\"");
    ReportHelperFunc fn = funcs->entries[static_cast<size_t>(i)];
    if (!fn)
        throw script::ScriptError(std::string("Funkcja \""_w) + std::string(FunctionCatalogue()[size_t(i)].Name) +
                                  std::string("\" nie jest dostępna w tej wersji usługi."_w));
    fn(*helper, host, args, result);
}

// ---- TReportHelper ----

std::unique_ptr<TReportHelper> TReportHelper::Create(TWydrukiDM& engine, bool silent) {
    return std::unique_ptr<TReportHelper>(new TReportHelper(engine, silent));
}

std::unique_ptr<TReportHelper> TReportHelper::CreateForScript(script::Engine& script, ScriptCallback callback,
                                                              TWydrukiDM& engine) {
    return std::unique_ptr<TReportHelper>(new TReportHelper(script, std::move(callback), engine));
}

TReportHelper::~TReportHelper() = default;

const IReportHelperFuncs* TReportHelper::Funcs() const {
    static const IReportHelperFuncs funcs = BuildFuncs();
    return &funcs;
}

std::vector<std::string_view> TReportHelper::LiveFunctions() {
    static const IReportHelperFuncs funcs = BuildFuncs();
    std::vector<std::string_view> names;
    const auto catalogue = FunctionCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (funcs.entries[i]) names.push_back(catalogue[i].Name);
    return names;
}

orvix::Variant TReportHelper::DoGetRequestObject(script::Engine& host) {
    if (!request_) request_ = std::make_shared<TRequestObject>();
    return request_->ScriptObject(host, request_);
}

orvix::Variant TReportHelper::DoGetPrintOwner(script::Engine& host) {
    const script::ClassInfo* cls = host.FindClass("TWydrukiDM");
    if (!cls) return int32_t{0};
    if (owner_host_ != &host || host.Native(owner_object_, cls) != &Engine()) {
        owner_object_ = host.NewObject(*cls, std::shared_ptr<void>(std::shared_ptr<void>(), &Engine()));
        owner_host_ = &host;
    }
    return script::VariantOf(owner_object_);
}

orvix::Variant TReportHelper::DoFindComponent(script::Engine& host, const script::Value& object,
                                              const AnsiString& name) {
    const script::ClassInfo* owner_class = host.FindClass("TWydrukiDM");
    const script::ClassInfo* component = host.FindClass("TComponent");
    if (!owner_class || !component || host.Native(object, owner_class) != &Engine()) return int32_t{0};
    const auto& names = TWydrukiDM::ComponentNames();
    const auto it = std::find_if(names.begin(), names.end(), [&](std::string_view n) { return SameText(n, name); });
    if (it == names.end()) return int32_t{0};
    // One object per component and host, so that two look-ups give the same reference.
    if (components_host_ != &host) {
        components_.clear();
        components_host_ = &host;
    }
    script::Value& found = components_[std::string(*it)];
    if (!host.ClassOf(found)) found = ComponentObject(host, *it);
    if (!host.ClassOf(found)) found = host.NewObject(*component, nullptr);
    return script::VariantOf(found);
}

script::Value TReportHelper::ComponentObject(script::Engine& host, std::string_view name) {
    if (name == "frxReport") {
        // A template's script has its report as the variable Report.
        const script::ClassInfo* report = host.FindClass("TfrxReport");
        if (!report || !host.HasVariable("Report")) return {};
        const script::Value object = script::Engine::ObjectFrom(host.GetVariable("Report"));
        return host.Native(object, report) ? object : script::Value();
    }
    const TWydrukiDM::ComponentInfo info = Engine().Component(name);
    if (info.kind == TWydrukiDM::ComponentInfo::kOther) return {};
    const std::string own_name(name);
    if (info.kind == TWydrukiDM::ComponentInfo::kTransaction) {
        script::Value transaction =
            info.transaction == &Engine().IBDBT()
                ? TransactionObject(host)
                : scriptclasses::HostTransactionObject(host, Engine().Database(), *info.transaction);
        host.SetProperty(transaction, "Name", own_name);
        return transaction;
    }
    // A query or procedure runs on the object FindComponent gives for its transaction.
    script::Value transaction;
    for (std::string_view n : TWydrukiDM::ComponentNames()) {
        const TWydrukiDM::ComponentInfo t = Engine().Component(n);
        if (t.kind != TWydrukiDM::ComponentInfo::kTransaction || t.transaction != info.transaction) continue;
        script::Value& cached = components_[std::string(n)];
        if (!host.ClassOf(cached)) cached = ComponentObject(host, n);
        transaction = cached;
    }
    return scriptclasses::HostDataSetObject(host, transaction, info.kind == TWydrukiDM::ComponentInfo::kStoredProc,
                                            own_name, info.text);
}

script::Value TReportHelper::TransactionObject(script::Engine& host) {
    const script::ClassInfo* cls = host.FindClass("TIBTransaction");
    if (!cls) return {};
    // One object per host, made on first use: a script asking in a loop does not fill the
    // host's object table. It is a TIBTransaction of the script on this engine's connection.
    if (trans_host_ != &host || !host.Native(trans_object_, cls)) {
        trans_object_ = scriptclasses::HostTransactionObject(host, Engine().Database(), Engine().IBDBT());
        host.SetProperty(trans_object_, "Name", std::string("IBDBT"));
        trans_host_ = &host;
    }
    return trans_object_;
}

orvix::Variant TReportHelper::DoGetTrans(script::Engine& host) {
    if (!Engine().IBDBT().Active()) return int32_t{0};
    const script::Value object = TransactionObject(host);
    if (!host.ClassOf(object)) return int32_t{0};
    return script::VariantOf(object);
}

namespace {
ToolContextBinder& InstalledToolContextBinder() {
    static ToolContextBinder binder;
    return binder;
}
}  // namespace

void SetToolContextBinder(ToolContextBinder binder) { InstalledToolContextBinder() = std::move(binder); }

orvix::Variant TReportHelper::DoGetAIToolContext(script::Engine& host) {
    const ToolContextBinder& binder = InstalledToolContextBinder();
    if (!binder.make || !binder.bind)
        throw script::ScriptError(std::string("Funkcja \"GetAIToolContext\" nie jest dostępna w tej wersji usługi."_w));
    if (!tool_context_) tool_context_ = binder.make();
    // One script object per host: a report's fresh script state gets its own.
    if (tool_context_host_ != &host || !tool_context_object_.lease || !host.Native(tool_context_object_.object)) {
        tool_context_object_ = binder.bind(host, tool_context_.get());
        tool_context_host_ = &host;
    }
    return script::VariantOf(tool_context_object_.object);
}

std::string TReportHelper::DoAddPair(const std::string& json, const std::string& key, const orvix::Variant& value) {
    // Key and text values go in unescaped: scripts written for this writer build their own
    // escaping around it, and a changed form would break their output.
    std::string pair = "\"" + key + "\": ";
    switch (value.VarType()) {
        case orvix::varInteger:
            pair += std::to_string(value.AsInteger());
            break;
        case orvix::varDouble:
        case orvix::varCurrency:
        case orvix::varDate: {
            std::string number =
                value.VarType() == orvix::varCurrency
                    ? orvix::FloatToStr(orvix::CurrencyAmount{value.AsCurrencyScaled()}, orvix::FormatSettings())
                    : orvix::FloatToStr(value.AsDouble());
            const char separator = orvix::FormatSettings().DecimalSeparator;
            for (char& ch : number)
                if (ch == separator) ch = '.';
            pair += number;
            break;
        }
        case orvix::varString:
        case orvix::varOleStr:
            pair += "\"" + value.AsString() + "\"";
            break;
        case orvix::varBoolean:
            pair += value.AsBoolean() ? "true" : "false";
            break;
        default:
            pair += "null";
    }
    if (!orvix::Trim(json).empty() && json.size() > 6) {
        const size_t brace = json.rfind('}');
        if (brace != std::string::npos) return json.substr(0, brace) + ", " + pair + json.substr(brace);
    }
    return "{" + pair + "}";
}

}  // namespace orvix::printouts
