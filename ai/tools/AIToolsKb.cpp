#include "ai/tools/AIToolsKb.h"

namespace orvix {

namespace {

constexpr bool kOperator = true;
constexpr const char* kTopicsResult = "Wynik: [{int id, string kb, string topic, string description}]";

}  // namespace

TAIToolKbListTopics::TAIToolKbListTopics() {
    Init("kb_list_topics", "Spis treści bazy wiedzy"_wa,
         WithResultLine("Zwraca spis rozdziałów baz wiedzy - wywołaj przed odpowiedzią z własnej wiedzy na pytanie, "
                        "które baza może obejmować; kilka kodów naraz. Id rozdziałów podaj do kb_read_topics."_wa,
                        kTopicsResult),
         2, ArgsClassOf<TAIToolKbListTopicsArgs>(), nullptr, false, kOperator);
}

void TAIToolKbListTopics::DefineArgs(TJSONSchema& s) {
    s.AddArray("kb", "Kod bazy wiedzy - można podać kilka naraz."_wa, jspString, true);
    s.SetAdditionalProperties(false);
}

TAIToolKbSearchTopics::TAIToolKbSearchTopics() {
    Init("kb_search_topics", "Szukaj w bazie wiedzy"_wa,
         WithResultLine("Szuka rozdziałów baz wiedzy po frazach; id rozdziałów podaj do kb_read_topics."_wa,
                        kTopicsResult),
         2, ArgsClassOf<TAIToolKbSearchTopicsArgs>(), nullptr, false, kOperator);
}

void TAIToolKbSearchTopics::DefineArgs(TJSONSchema& s) {
    s.AddArray("query", "Fraza albo kilka fraz do wyszukania."_wa, jspString, true);
    s.AddString("match", "any - dowolna z fraz, all - wszystkie naraz."_wa, false, "any");
    s.SetEnum("match", "any;all");
    s.SetAdditionalProperties(false);
}

TAIToolKbReadTopics::TAIToolKbReadTopics() {
    Init("kb_read_topics", "Wczytaj rozdziały z bazy wiedzy"_wa,
         WithResultLine("Zwraca pełną treść rozdziałów o podanych id (z kb_list_topics albo kb_search_topics)."_wa,
                        "Wynik: [{string kb, string topic, string description, string content}]"),
         2, ArgsClassOf<TAIToolKbReadTopicsArgs>(), nullptr, false, kOperator);
}

void TAIToolKbReadTopics::DefineArgs(TJSONSchema& s) {
    s.AddArray("ids", "Id rozdziałów zwrócone przez kb_list_topics albo kb_search_topics."_wa, jspInteger, true);
    s.SetAdditionalProperties(false);
}

}  // namespace orvix
