#include "tests/ai/data/brief/BriefTestSupport.h"

#include <cmath>

#include "platform/db/Script.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Files.h"

namespace orvix::testing {

namespace {

std::string Def(std::string_view name, std::string_view value) {
    // Text parameters of the built-in-default level: the value is the default.
    return "\"NAME=" + std::string(name) + "\",\"LEVEL=9\",\"FULLNAME=x\",\"TYPE=3\",\"DEFAULT=" + std::string(value) +
           "\"";
}

std::string FloatToStrDotText(double n) {
    std::string text = FormatFloat("0.####", n);
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 2, ' '); }

std::string Quoted(std::u16string_view text) {
    std::string out = "\"";
    for (char c : WideToUtf8(text)) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

void Write(std::string& out, const TlkJSONbase& value, int depth) {
    switch (value.SelfType()) {
        case jsString:
            out += Quoted(static_cast<const TlkJSONstring&>(value).Value());
            break;
        case jsNumber: {
            const double n = static_cast<const TlkJSONnumber&>(value).Value();
            out += n == std::floor(n) ? std::to_string(static_cast<long long>(n)) : FloatToStrDotText(n);
            break;
        }
        case jsBoolean:
            out += static_cast<const TlkJSONboolean&>(value).Value() ? "true" : "false";
            break;
        case jsList:
        case jsObject: {
            const auto& list = static_cast<const TlkJSONcustomlist&>(value);
            const bool object = value.SelfType() == jsObject;
            if (list.Count() == 0) {
                out += object ? "{}" : "[]";
                break;
            }
            out += object ? "{\n" : "[\n";
            for (int i = 0; i < list.Count(); ++i) {
                Indent(out, depth + 1);
                AnsiString key;
                const TlkJSONbase* child = list.ElementWithKey(i, key);
                if (object) out += Quoted(Win1250ToWide(key)) + ": ";
                Write(out, *child, depth + 1);
                if (i + 1 < list.Count()) out += ",";
                out += "\n";
            }
            Indent(out, depth);
            out += object ? "}" : "]";
            break;
        }
        default:
            out += "null";
    }
}

}  // namespace

BriefParams::BriefParams(std::initializer_list<std::pair<std::string, std::string>> list) {
    const std::map<std::string, std::string> values(list.begin(), list.end());
    const std::map<std::string, std::string> defaults = {{"C_KNF_AI_BRIEF_DNI", "90"},
                                                         {"C_KNF_AI_BRIEF_POZYCJE", "20"},
                                                         {"C_KNF_AI_BRIEF_TRESC", "400"},
                                                         {"C_KNF_AI_BRIEF_OBSZARY", "65535"},
                                                         {"C_KNF_KONTRAHENTFORM_POKAZ_FAKPRO", "1"}};
    for (const auto& [name, value] : defaults) {
        auto given = values.find(name);
        texts_.push_back(Def(name, given != values.end() ? given->second : value));
    }
    std::vector<std::string_view> views(texts_.begin(), texts_.end());
    set_ = std::make_unique<TParametry>(views);
}

BriefParams::~BriefParams() = default;

std::string BriefJsonText(const TlkJSONbase& value) {
    std::string out;
    Write(out, value, 0);
    return out + "\n";
}

const TlkJSONobject& BriefAnswer::Result() const {
    return *static_cast<const TlkJSONobject*>(JsonAt(document.get(), "result"));
}

const TlkJSONbase* JsonAt(const TlkJSONbase* object, std::string_view path) {
    const TlkJSONbase* at = object;
    while (at != nullptr && !path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (at->SelfType() == jsObject) {
            at = static_cast<const TlkJSONobject*>(at)->FieldByName(Utf8ToWide(name));
        } else if (at->SelfType() == jsList) {
            at = static_cast<const TlkJSONlist*>(at)->Child(StrToIntDef(name, -1));
        } else {
            return nullptr;
        }
    }
    return at;
}

std::string JsonField(const TlkJSONbase* object, std::string_view path) {
    const TlkJSONbase* value = JsonAt(object, path);
    if (value == nullptr) return {};
    if (value->SelfType() == jsString) return WideToUtf8(static_cast<const TlkJSONstring*>(value)->Value());
    std::string text = BriefJsonText(*value);
    text.pop_back();
    return text;
}

const TlkJSONobject* BriefAnswer::Area(std::string_view code) const {
    const auto* areas = static_cast<const TlkJSONlist*>(JsonAt(&Result(), "areas"));
    for (int i = 0; areas != nullptr && i < areas->Count(); ++i)
        if (JsonField(areas->Child(i), "code") == code) return static_cast<const TlkJSONobject*>(areas->Child(i));
    return nullptr;
}

std::string BriefAnswer::Unavailable() const {
    std::string out;
    const auto* list = static_cast<const TlkJSONlist*>(JsonAt(&Result(), "unavailable"));
    for (int i = 0; list != nullptr && i < list->Count(); ++i) {
        if (!out.empty()) out += "|";
        out += JsonField(list->Child(i), "code");
        if (JsonAt(list->Child(i), "reason") != nullptr) out += ": " + JsonField(list->Child(i), "reason");
    }
    return out;
}

std::string BriefAnswer::Areas() const {
    std::string out;
    const auto* list = static_cast<const TlkJSONlist*>(JsonAt(&Result(), "areas"));
    for (int i = 0; list != nullptr && i < list->Count(); ++i)
        out += (out.empty() ? "" : ",") + JsonField(list->Child(i), "code");
    return out;
}

void ApplyBriefSeed(db::Database& database) {
    db::Transaction transaction(database);
    transaction.StartTransaction();
    db::ScriptRunner runner(database, transaction);
    runner.Execute(Utf8ToWin1250(test::ReadFile(test::SourcePath("tests/ai/data/brief/brief_seed.sql"))));
    transaction.Commit();
}

void BriefSuite::SetUpTestSuite() {
    SeededSuite::SetUpTestSuite();
    auto database = SuiteFile().Connect();
    ApplyBriefSeed(*database);
}

TDateTime BriefSuite::Pinned() { return EncodeDateTime(2026, 8, 20, 10, 0, 0, 0); }

namespace {

BriefAnswer RunTool(TAITool& tool, const IKontekstOperatoraPtr& context, const std::string& args) {
    tool.SetCallContext(context->OperatorId(), -1, false, false, "");
    AnsiString text, image;
    bool is_error = false;
    tool.RunTool(Utf8ToWin1250(args), text, image, is_error);
    BriefAnswer answer;
    answer.ok = !is_error;
    if (is_error) {
        answer.error = Win1250ToUtf8(text);
        return answer;
    }
    AnsiString error;
    answer.document = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(text), error);
    if (!answer.document) {
        answer.ok = false;
        answer.error = "unreadable result: " + Win1250ToUtf8(error);
    }
    return answer;
}

}  // namespace

BriefAnswer BriefSuite::Brief(const IKontekstOperatoraPtr& context, const std::string& args, TAIDataViewRegistry* views,
                              TDateTime now) {
    auto clock = std::make_shared<FakeClock>(now != 0 ? now : Pinned());
    TAIToolBriefGetData tool(clock);
    tool.SetContextFactory([context](int32_t) { return context; });
    if (views != nullptr) tool.SetViews(*views);
    return RunTool(tool, context, args);
}

BriefAnswer BriefSuite::Resource(const IKontekstOperatoraPtr& context, const std::string& args) {
    TAIToolResourceCheckAvailability tool;
    tool.SetContextFactory([context](int32_t) { return context; });
    return RunTool(tool, context, args);
}

void BriefSuite::Exec(const std::string& sql) { ExecSql(DB(), Utf8ToWin1250(sql)); }

IKontekstOperatoraPtr WithRights(int operator_id, std::vector<std::string> rights) {
    return std::make_shared<TestContext>(operator_id, std::move(rights));
}

}  // namespace orvix::testing
