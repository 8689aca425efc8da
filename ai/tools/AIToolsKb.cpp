#include "ai/tools/AIToolsKb.h"

#include <map>

#include "ai/tools/AIToolsDb.h"
#include "platform/rtl/SysUtils.h"
#include "service/config/Uprawnienia.h"

namespace orvix {

namespace {

constexpr const char* kTopicsResult = "Wynik: [{int id, string kb, string topic, string description}]";

// Chapters that are visible (they and their bases neither deleted nor archived) with their base's
// code and both right ids; the caller adds its condition and the order.
constexpr const char* kVisibleTopics =
    "SELECT H.ID, B.KOD, H.TEMAT, H.OPIS, B.IDUPRAWNIENIA AS KB_RIGHT, H.IDUPRAWNIENIA AS TOPIC_RIGHT "
    "FROM AIKBHEAD H JOIN AIKB B ON B.ID = H.IDAIKB "
    "WHERE B.USUNIETY = 0 AND B.ARC = 0 AND H.USUNIETY = 0 ";
constexpr const char* kTopicOrder = " ORDER BY B.KOD, H.TEMAT";

// Whether the operator may read a chapter: they must hold its base's right and its own (a NULL
// right reads as 0). Each right is asked once per call.
class KbReadAccess {
public:
    explicit KbReadAccess(int32_t operator_id) : operator_id_(operator_id) {}

    bool Allows(const db::Statement& q) {
        return Holds(q.FieldByName("KB_RIGHT").AsInteger()) && Holds(q.FieldByName("TOPIC_RIGHT").AsInteger());
    }

private:
    bool Holds(int32_t right) {
        auto found = held_.find(right);
        if (found == held_.end()) found = held_.emplace(right, OperatorMaUprawnienie(operator_id_, right)).first;
        return found->second;
    }

    int32_t operator_id_;
    std::map<int32_t, bool> held_;
};

// Runs the visible-topics query with the condition, binding its parameters with bind, and lists
// the chapters the operator may read as topic entries.
template <typename Bind>
bool ListTopics(const TAITool& tool, std::string_view prefix, const AnsiString& condition, Bind&& bind,
                TAIToolResult& result, AnsiString& error) {
    TlkJSONlist* topics = result.AddArrayField("topics");
    KbReadAccess access(tool.IdOperatora());
    return InThreadTransaction(prefix, true, error, [&](db::Transaction& tr) {
        db::Statement q(*IBThreadDB_Get(), tr, AnsiString(kVisibleTopics) + "AND (" + condition + ")" + kTopicOrder);
        bind(q);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            if (!access.Allows(q)) continue;
            auto topic = TlkJSONobject::NewObject(true);
            topic->AddInt(u"id", q.FieldByName("ID").AsInteger());
            AddText(*topic, u"kb", FieldText(q, "KOD"));
            AddText(*topic, u"topic", FieldText(q, "TEMAT"));
            AddText(*topic, u"description", FieldText(q, "OPIS"));
            topics->AddObject(std::move(topic));
        }
    });
}

}  // namespace

// ---- kb_list_topics ----

TAIToolKbListTopics::TAIToolKbListTopics() {
    AnsiString available;
    try {
        IBInTransaction(IBThreadDB_Get(), true, [&](db::Transaction& tr) {
            db::Statement q(*IBThreadDB_Get(), tr,
                            "SELECT KOD, OPIS FROM AIKB WHERE USUNIETY = 0 AND ARC = 0 ORDER BY KOD");
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                AnsiString code = FieldText(q, "KOD");
                if (!available.empty()) available += "; ";
                available += "\"" + code + "\" - " + FieldText(q, "OPIS");
                kb_codes_.push_back(std::move(code));
            }
        });
        if (available.empty()) available = "(brak zdefiniowanych baz wiedzy)";
    } catch (const std::exception& e) {
        kb_codes_.clear();
        available = "(nie udało się wczytać listy baz wiedzy: "_wa + e.what() + ")";
    }
    kb_description_ = "Kod bazy wiedzy - można podać kilka naraz. Dostępne: "_wa + available;

    Init(
        "kb_list_topics", "Spis treści bazy wiedzy"_wa,
        WithResultLine(
            "Zwraca spis rozdziałów baz wiedzy - wywołaj przed odpowiedzią z własnej wiedzy na każde pytanie, które baza może obejmować; kilka kodów naraz. Id rozdziałów nie niosą treści - podaj je do kb_read_topics. Gdy nie wiadomo, która baza, albo szukasz konkretnego terminu (nazwy funkcji, kodu błędu), użyj kb_search_topics."_wa,
            kTopicsResult),
        2, ArgsClassOf<TAIToolKbListTopicsArgs>(), nullptr, false, kRequiresOperator);
}

void TAIToolKbListTopics::DefineArgs(TJSONSchema& s) {
    s.AddArray("kb", kb_description_, jspString, true);
    // The codes go to the enumeration as they are stored; a separator that no code holds keeps
    // each one whole. A base whose code is blank cannot be named and is left out.
    constexpr char kSeparator = '\x1f';
    AnsiString codes;
    for (const AnsiString& code : kb_codes_) {
        if (Trim(code).empty() || code.find(kSeparator) != std::string::npos) continue;
        codes += code;
        codes += kSeparator;
    }
    if (!codes.empty()) s.SetEnum("kb", codes, kSeparator);
    s.SetAdditionalProperties(false);
}

bool TAIToolKbListTopics::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolKbListTopicsArgs&>(base_args);
    const int count = args.CodeCount();
    if (count == 0) {
        error = "Podaj co najmniej jeden kod bazy wiedzy."_wa;
        return false;
    }
    // Only parameter names enter the text; the codes travel as bound values.
    AnsiString condition = "UPPER(B.KOD) IN (";
    for (int i = 0; i < count; ++i) condition += (i > 0 ? ", :KB" : ":KB") + IntToStr(i);
    condition += ")";
    return ListTopics(
        *this, "Nie udało się pobrać spisu treści: "_w, condition,
        [&](db::Statement& q) {
            for (int i = 0; i < count; ++i) q.ParamByName("KB" + IntToStr(i)).SetString(UpperCase(Trim(args.Code(i))));
        },
        result, error);
}

// ---- kb_search_topics ----

TAIToolKbSearchTopics::TAIToolKbSearchTopics() {
    Init(
        "kb_search_topics", "Szukaj w bazie wiedzy"_wa,
        WithResultLine(
            "Szuka rozdziałów baz wiedzy po frazach - gdy nie wiadomo, która baza, albo szukasz konkretnego terminu (nazwy funkcji, kodu błędu). match \"any\" - rozdział z co najmniej jedną frazą, \"all\" - ze wszystkimi. Id rozdziałów nie niosą treści - podaj je do kb_read_topics."_wa,
            kTopicsResult),
        2, ArgsClassOf<TAIToolKbSearchTopicsArgs>(), nullptr, false, kRequiresOperator);
}

void TAIToolKbSearchTopics::DefineArgs(TJSONSchema& s) {
    s.AddArray("query", "Fraza albo kilka fraz do wyszukania."_wa, jspString, true);
    s.AddString("match", "any - dowolna z fraz, all - wszystkie naraz."_wa, false, "any");
    s.SetEnum("match", "any;all");
    s.SetAdditionalProperties(false);
}

bool TAIToolKbSearchTopics::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolKbSearchTopicsArgs&>(base_args);
    const int phrases = args.QueryCount();
    if (phrases == 0) {
        error = "Podaj co najmniej jedną frazę do wyszukania."_wa;
        return false;
    }
    const char* connector = LowerCase(Trim(args.Match())) == "all" ? " AND " : " OR ";
    AnsiString condition;
    for (int i = 0; i < phrases; ++i) {
        const AnsiString q = ":Q" + IntToStr(i);
        if (i > 0) condition += connector;
        condition += "(H.OPIS CONTAINING " + q + "O OR H.TEMAT CONTAINING " + q +
                     "T OR EXISTS (SELECT 1 FROM AIKBDETAIL D WHERE D.IDAIKBHEAD = H.ID AND D.USUNIETY = 0 "
                     "AND D.CONTENT CONTAINING " +
                     q + "C))";
    }
    return ListTopics(
        *this, "Nie udało się wyszukać rozdziałów: "_w, condition,
        [&](db::Statement& q) {
            for (int i = 0; i < phrases; ++i) {
                const AnsiString phrase = Trim(args.Query(i));
                const AnsiString name = "Q" + IntToStr(i);
                for (const char* kind : {"O", "T", "C"}) q.ParamByName(name + kind).SetString(phrase);
            }
        },
        result, error);
}

// ---- kb_read_topics ----

TAIToolKbReadTopics::TAIToolKbReadTopics() {
    Init(
        "kb_read_topics", "Wczytaj rozdziały z bazy wiedzy"_wa,
        WithResultLine(
            "Zwraca pełną treść rozdziałów o podanych id. Id muszą pochodzić z wcześniejszego wyniku kb_list_topics albo kb_search_topics w tej rozmowie - nigdy ich nie zgaduj. Nieznane id i rozdziały bez dostępu są pomijane bez komunikatu."_wa,
            "Wynik: [{string kb, string topic, string description, string content}]"),
        2, ArgsClassOf<TAIToolKbReadTopicsArgs>(), nullptr, false, kRequiresOperator);
}

void TAIToolKbReadTopics::DefineArgs(TJSONSchema& s) {
    s.AddArray("ids", "Id rozdziałów zwrócone przez kb_list_topics albo kb_search_topics."_wa, jspInteger, true);
    s.SetAdditionalProperties(false);
}

bool TAIToolKbReadTopics::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolKbReadTopicsArgs&>(base_args);
    const int count = args.IdCount();
    if (count == 0) {
        error = "Podaj co najmniej jeden identyfikator rozdziału."_wa;
        return false;
    }
    TlkJSONlist* topics = result.AddArrayField("topics");
    KbReadAccess access(IdOperatora());
    return InThreadTransaction("Nie udało się wczytać rozdziałów: "_w, true, error, [&](db::Transaction& tr) {
        db::Database& database = *IBThreadDB_Get();
        db::Statement head(database, tr, AnsiString(kVisibleTopics) + "AND H.ID = :ID");
        db::Statement parts(database, tr,
                            "SELECT CONTENT FROM AIKBDETAIL WHERE IDAIKBHEAD = :ID AND USUNIETY = 0 ORDER BY LP, ID");
        for (int i = 0; i < count; ++i) {
            const int32_t id = args.Id(i);
            if (id <= 0) continue;
            head.ParamByName("ID").SetInteger(id);
            head.ExecQuery();
            const bool readable = !head.Eof() && access.Allows(head);
            if (readable) {
                auto topic = TlkJSONobject::NewObject(true);
                AddText(*topic, u"kb", FieldText(head, "KOD"));
                AddText(*topic, u"topic", FieldText(head, "TEMAT"));
                AddText(*topic, u"description", FieldText(head, "OPIS"));
                AnsiString content;
                parts.ParamByName("ID").SetInteger(id);
                bool first = true;
                for (parts.ExecQuery(); !parts.Eof(); parts.Next()) {
                    if (!first) content += "\r\n\r\n";
                    first = false;
                    content += FieldText(parts, "CONTENT");
                }
                parts.Close();
                AddText(*topic, u"content", content);
                topics->AddObject(std::move(topic));
            }
            head.Close();
        }
    });
}

}  // namespace orvix
