/*
 * Loads what the service needs to know about one operator (session, groups, rights, subordinates
 * and a fixed set of parameters) and then answers from memory. UtworzKontekstOperatora builds the
 * object with default parameter values and, for a positive id, calls Load, which reads everything
 * in one read-only transaction. Load uses the connection registered for the calling thread, so
 * IBThreadDB_Register must come first; otherwise IBInTransaction raises. Table() holds the
 * definitions and their converted defaults, built once and shared, and params_ keeps the same row
 * order, so one index fits both.
 */
#include "service/config/KontekstOperatoraU.h"

#include <vector>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
#include "service/config/ParametryInit.h"
#include "service/config/Uprawnienia.h"

namespace orvix {

namespace {

// An empty default marked kFromDefinitions is the long text of the parameter definitions.
constexpr std::string_view kFromDefinitions = "\x01";

// clang-format off
constexpr TKontParamDef kKontekstParametry[kKontekstParamCount] = {
    {"C_KNF_AI_DISABLEDTOOLS", false, 4, ""},
    {"C_KNF_AI_CHAT_AIKONF", true, 0, "-1"},
    {"C_KNF_KONTRAH_SQL", true, 4, ""},
    {"C_KNF_TOWARY_DOSTEP_DO_MAGAZYNOW", true, 4, ""},
    {"C_KNF_AI_WORKDIR", true, 1, ""},
    {"C_KNF_AI_LOGDIR", true, 1, ""},
    {"C_KNF_FAKTURY_DOSTEP_DO_MAGAZYNOW", true, 4, ""},
    {"C_KNF_ZAMOWIENIA_DOSTEP_DO_MAGAZYNOW", true, 4, ""},
    {"C_KNF_DOKUMENTYM_DOSTEP_DO_MAGAZYNOW", true, 4, ""},
    {"C_KNF_FAKTURY_TOLERANCJA_ROZLICZENIA", false, 0, "0"},
    {"C_KNF_FAKTURY_SPOSOB_OBL_MARZY", false, 0, "0"},
    {"C_KNF_AI_DATA_SHOWSQL", false, 3, "0"},
    {"C_KNF_AI_DATA_TEKST_MAX", false, 0, "500"},
    {"C_KNF_AI_ZGODA_SESJA", true, 0, "2"},
    {"C_KNF_PROJEKTY_ETAP_KOLUMNA", false, 1, "IES1.NAZWA"},
    {"C_KNF_SERWIS_DATAURUCHOMIENIA_LBL", false, 1, "Data uruchomienia"},
    {"C_KNF_SERWIS_DATAINSTALACJI_LBL", false, 1, "Data instalacji"},
    {"C_KNF_SERWIS_LICZNIK_LBL", false, 1, "Licznik"},
    {"C_KNF_SERWIS_NRSERYJNY1_LBL", false, 1, "Nr seryjny 1"},
    {"C_KNF_SERWIS_NRSERYJNY2_LBL", false, 1, "Nr seryjny 2"},
    {"C_KNF_SERWIS_TUV_LBL", false, 1, "TUV"},
    {"C_KNF_SERWIS_DATAWAZNOSCI_LBL", false, 1, "Data ważności"_w},
    {"C_KNF_SERWIS_STATUS_LBL", false, 1, "Status"},
    {"C_KNF_SERWIS_TYP_LBL", false, 1, "Typ"},
    {"C_KNF_SERWIS_I_DATAURUCHOMIENIA_LBL", false, 1, "Data uruchomienia"},
    {"C_KNF_SERWIS_I_TERMINPRZEGLADU_LBL", false, 1, "Termin przeglądu"_w},
    {"C_KNF_SERWIS_I_TYP_LBL", false, 1, "Typ"},
    {"C_KNF_SERWIS_I_SERWISANT_LBL", false, 1, "Serwisant"},
    {"C_KNF_TYP_SLOWNIKOWY", false, 4, kFromDefinitions},
    {"C_KNF_TYP_SLOWNIKOWY_UZYTKOWNIKA", false, 4, kFromDefinitions},
    {"C_KNF_KONTRAH_FORMA_PREZENTACJI", false, 0, "0"},
    {"C_KNF_TOWARY_FORMA_PREZENTACJI", false, 0, "0"},
};
// clang-format on

// The DEFAULT of a parameter definition (the dictionary-type captions are long texts kept once,
// with the definitions).
AnsiString DefinitionDefault(std::string_view name) {
    // Each definition is a comma text of NAME=value items. The name must match exactly here, and
    // the first match wins; a name not found gives an empty default.
    for (std::string_view definition : ParametryDefinitions()) {
        TStringList items;
        items.SetCommaText(definition);
        if (items.Values("NAME") == name) return items.Values("DEFAULT");
    }
    return {};
}

// Three parallel lists: index i stands for the same parameter in each of them and in
// kKontekstParametry.
struct ContextTable {
    std::vector<AnsiString> defaults;  // owns the texts the views below point at
    std::array<TKontParamDef, kKontekstParamCount> rows;
    std::array<Variant, kKontekstParamCount> default_values;
};

const ContextTable& Table() {
    static const ContextTable table = [] {
        ContextTable t;
        t.defaults.reserve(kKontekstParamCount);
        for (int i = 0; i < kKontekstParamCount; ++i) {
            const auto& row = kKontekstParametry[i];
            // Compared by content, so the one-character marker is distinct from the plain empty
            // default that other rows carry.
            t.defaults.push_back(row.default_text == kFromDefinitions ? DefinitionDefault(row.name)
                                                                      : AnsiString(row.default_text));
        }
        // A second loop, because the views may only be taken once defaults has its final size;
        // later growth could move a text that a view points at.
        for (int i = 0; i < kKontekstParamCount; ++i) {
            t.rows[i] = kKontekstParametry[i];
            t.rows[i].default_text = t.defaults[i];
            t.default_values[i] = ConvertKontParamDefault(t.rows[i].kind, t.defaults[i]);
        }
        // Whether t is moved or built in place, the vector keeps its elements where they are, so
        // the views in rows stay valid.
        return t;
    }();
    return table;
}

// Ignores case and returns -1 for an unknown name, which callers must test before indexing.
int ParamIndex(std::string_view name) {
    const auto& rows = Table().rows;
    for (int i = 0; i < kKontekstParamCount; ++i)
        if (SameText(rows[i].name, name)) return i;
    return -1;
}

// Names the column that holds a value of this kind. Kinds 0 and 3 share WARTINTEGER, as a Boolean
// is stored as a number. ReadContextParam must read the field with the accessor that suits this
// choice.
std::string_view ParamColumn(uint8_t kind) {
    switch (kind) {
        case 1:
            return "WARTSTRING";
        case 2:
            return "WARTFLOAT";
        case 4:
            return "WARTBLOBSTRING";
        default:
            return "WARTINTEGER";
    }
}

// The operator's own row first, then the rows for everybody (-1): the global one and, for a
// parent parameter, the "_" one. No row: Empty.
Variant ReadContextParam(db::Database& database, db::Transaction& transaction, const TKontParamDef& def,
                         int operator_id) {
    // The descending order puts a positive operator id before -1: with rows for 7 and -1, operator
    // 7 gets its own. The column name comes from the fixed set in ParamColumn, while the names and
    // the id are bound.
    db::Statement q(database, transaction,
                    "SELECT FIRST 1 " + std::string(ParamColumn(def.kind)) +
                        " FROM PARAMETRY WHERE NAME IN (:ANAZWA, :ANAZWA2) AND IDOPERATORA IN (-1, :AID) "
                        "ORDER BY IDOPERATORA DESC");
    q.ParamByName("ANAZWA").SetString(std::string(def.name));
    // A parent parameter such as C_KNF_AI_WORKDIR is also sought as "_C_KNF_AI_WORKDIR". For
    // others the same name is bound twice, which changes nothing in the IN list.
    q.ParamByName("ANAZWA2").SetString(def.parent ? "_" + std::string(def.name) : std::string(def.name));
    q.ParamByName("AID").SetInteger(operator_id);
    q.ExecQuery();
    Variant value;
    if (!q.Eof()) {
        const db::Field& field = q.Fields(0);
        // A row holding NULL still takes the single place in the result, so Load then uses the
        // built-in default and does not look at a further row.
        if (field.IsNull())
            value = Variant::Null();
        else if (def.kind == 1 || def.kind == 4)
            value = Variant(field.AsString());
        else if (def.kind == 2)
            value = Variant(field.AsDouble());
        else if (def.kind == 3)
            value = Variant(field.AsInteger() != 0);
        else
            value = Variant(field.AsInteger());
    }
    q.Close();
    return value;
}

// Adds the trimmed, non-empty items to what rights already holds. For "A1, ,B2" the pieces start
// at 0, 3 and 5; the blank one is dropped, leaving A1 and B2.
void SplitRights(const AnsiString& rights_text, TStringList& rights) {
    std::size_t start = 0;
    while (start <= rights_text.size()) {
        std::size_t comma = rights_text.find(',', start);
        // The last item has no comma after it, so it ends with the text. The start then becomes
        // size + 1, which ends the loop; an empty text takes one pass and adds nothing.
        if (comma == std::string::npos) comma = rights_text.size();
        AnsiString item = Trim(std::string_view(rights_text).substr(start, comma - start));
        if (!item.empty()) rights.Add(item);
        start = comma + 1;
    }
}

}  // namespace

// The span points into the static table, so callers may keep it without copying the rows.
std::span<const TKontParamDef> C_KONTEKST_PARAMETRY() { return Table().rows; }

// Turns a default text into the type that ReadContextParam gives for the same kind, so a caller of
// GetParam need not know whether a value came from the database. Text that cannot be read as a
// number gives 0 and raises nothing.
Variant ConvertKontParamDefault(uint8_t kind, std::string_view text) {
    switch (kind) {
        case 0:
            return Variant(StrToIntDef(text, 0));
        case 2: {
            AnsiString number(text);
            const char separator = FormatSettings().DecimalSeparator;
            // Both signs become the separator of the current settings, so "0,5" and "0.5" are read
            // alike under any locale.
            for (char& c : number)
                if (c == ',' || c == '.') c = separator;
            double value = 0;
            if (TryStrToFloat(number, value)) return Variant(value);
            return Variant(int32_t{0});
        }
        case 3: {
            // Only 1, TAK and TRUE, in any letter case, count as true; an empty text or any other
            // word is false.
            AnsiString upper = UpperCase(text);
            return Variant(upper == "1" || upper == "TAK" || upper == "TRUE");
        }
        default:
            return Variant(AnsiString(text));
    }
}

// The defaults are in place from the start, so GetParam works on a context that was never loaded.
TKontekstOperatora::TKontekstOperatora(int operator_id) : operator_id_(operator_id), params_(Table().default_values) {}

// Meant for a newly built object: the lists are added to without being cleared, and a missing
// operator row leaves the related members as they were. An error in any query ends the transaction
// and leaves through here.
void TKontekstOperatora::Load(int operator_id) {
    operator_id_ = operator_id;
    db::Database* database = IBThreadDB_Get();
    IBInTransaction(database, true, [&](db::Transaction& transaction) {
        {
            // Of the operator's sessions without an end, the one with the highest AKTYWNA is
            // taken; with none open the session id is 0.
            db::Statement q(*database, transaction,
                            "SELECT FIRST 1 S.ID FROM SESJE S WHERE S.IDOPERATORA = :AID AND S.KONIEC IS NULL "
                            "ORDER BY S.AKTYWNA DESC");
            q.ParamByName("AID").SetInteger(operator_id);
            q.ExecQuery();
            session_id_ = q.Eof() ? 0 : q.Fields(0).AsInteger();
            q.Close();
        }
        {
            // The left join keeps the operator's row even when no permission group matches, so the
            // other columns are still read.
            db::Statement q(*database, transaction,
                            "SELECT O.IDGRUPYUPRAWNIEN, O.IDGRUPY, O.PRAWADOSTEPU, GR.PRAWADOSTEPU AS GR_PRAWA, "
                            "O.AIMAXRISKLEVELAUTO, O.AIMAXRISKLEVELCONFIRM FROM OPERATOR O "
                            "LEFT JOIN GRUPYUPRAWNIEN GR ON GR.ID = O.IDGRUPYUPRAWNIEN WHERE O.ID = :AID");
            q.ParamByName("AID").SetInteger(operator_id);
            q.ExecQuery();
            if (!q.Eof()) {
                permission_group_id_ = q.FieldByName("IDGRUPYUPRAWNIEN").AsInteger();
                group_id_ = q.FieldByName("IDGRUPY").AsInteger();
                rights_text_ = q.FieldByName("PRAWADOSTEPU").AsString() + q.FieldByName("GR_PRAWA").AsString();
                ai_risk_auto_ = q.FieldByName("AIMAXRISKLEVELAUTO").AsInteger();
                ai_risk_confirm_ = q.FieldByName("AIMAXRISKLEVELCONFIRM").AsInteger();
            }
            q.Close();
        }
        // Splits the operator's and the group's rights together. The joined text is kept as well,
        // because HasAccess works on it and not on this list.
        SplitRights(rights_text_, rights_);
        {
            // The join leaves out subordinates that have no row in OPERATOR, and the list comes in
            // ascending order of id.
            db::Statement q(*database, transaction,
                            "SELECT OP.OIDPODWLADNEGO FROM SP_SELOPERATORZYPODWLADNI(:AID, 0) OP "
                            "JOIN OPERATOR O ON O.ID = OP.OIDPODWLADNEGO ORDER BY 1");
            q.ParamByName("AID").SetInteger(operator_id);
            for (q.ExecQuery(); !q.Eof(); q.Next()) subordinates_.Add(IntToStr(q.Fields(0).AsInteger()));
            q.Close();
        }
        {
            // A group counts only while both the membership and its dictionary entry have USUNIETY
            // = 0.
            db::Statement q(*database, transaction,
                            "SELECT GU.IDNAZWY FROM GRUPYUZYTKOWNIKOW GU JOIN SLOWNIK S ON S.ID = GU.IDNAZWY "
                            "WHERE GU.IDUZYTKOWNIKA = :AID AND GU.USUNIETY = 0 AND S.USUNIETY = 0");
            q.ParamByName("AID").SetInteger(operator_id);
            for (q.ExecQuery(); !q.Eof(); q.Next()) user_groups_.Add(IntToStr(q.Fields(0).AsInteger()));
            q.Close();
        }
        const auto& table = Table();
        for (int i = 0; i < kKontekstParamCount; ++i) {
            Variant value = ReadContextParam(*database, transaction, table.rows[i], operator_id);
            // Empty (no row) and Null (a row without a value) both fall back to the default. A
            // stored 0 or an empty text is neither, so it stands.
            params_[i] = value.IsEmptyOrNull() ? table.default_values[i] : value;
        }
    });
}

Variant TKontekstOperatora::GetParam(std::string_view name) const {
    int at = ParamIndex(name);
    // An unknown name raises, so a misspelt one cannot pass for a parameter that is merely empty.
    if (at < 0)
        throw Exception("Parametr \"" + std::string(name) +
                        "\" nie jest zdefiniowany w C_KONTEKST_PARAMETRY (KontekstOperatoraU).");
    return params_[at];
}

bool TKontekstOperatora::HasAccess(std::string_view right_code) const {
    return RightsTextGrants(rights_text_, right_code);
}

// Gives a stored condition ready to be put into a larger statement. With alias K and permission
// group 5, "$TAB$.GR = :IDGRUPYUPRAWNIEN" becomes " (K.GR = 5) ". The placeholders match in any
// letter case.
AnsiString TKontekstOperatora::ParamSQL(std::string_view name, std::string_view table_alias) const {
    AnsiString text = Trim(VarToStr(GetParam(name)));
    // An empty parameter gives an empty text and not "()", so the caller must test for it before
    // joining the result with AND.
    if (text.empty()) return {};
    // Without an alias, $TAB$ stays in the text as it is.
    if (!table_alias.empty()) text = StringReplace(text, "$TAB$", table_alias, rfReplaceAll | rfIgnoreCase);
    text = StringReplace(text, ":IDOPERATORA", IntToStr(operator_id_), rfReplaceAll | rfIgnoreCase);
    text = StringReplace(text, ":IDGRUPYUPRAWNIEN", IntToStr(permission_group_id_), rfReplaceAll | rfIgnoreCase);
    // The brackets keep an OR inside the parameter from mixing with the conditions around it.
    return " (" + text + ") ";
}

IKontekstOperatoraPtr UtworzKontekstOperatora(int operator_id) {
    auto context = std::make_shared<TKontekstOperatora>(operator_id);
    // For zero or a negative id the database is not touched, so no connection need be registered
    // and the context holds the defaults. If Load raises, the caller gets no context at all.
    if (operator_id > 0) context->Load(operator_id);
    return context;
}

}  // namespace orvix
