/*
 * Builds the reusable parts of view definitions: joins, columns and SQL fragments shared by views
 * that hang off a customer, a goods item or a project stage. The column helpers go through AddCol,
 * which turns a compact column description into calls on TAIDataView. Table helpers and column
 * helpers work in pairs through fixed SQL aliases, so a view must use both of a pair with the same
 * document alias and recipient column. Definition happens first; the functions that take an
 * operator context then rewrite SQL and descriptions from configuration. AIDataViews ties the two
 * phases together by installing AIDataPrepareNames as the registry's global preparation step.
 */
#include "ai/data/AIDataViewHelpers.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "service/config/StaleSQLU.h"

namespace orvix {

namespace {

// Flags are positional and case-sensitive: the letter counts only in its own position and in upper
// case. A string that is too short reads as off for the missing positions, so an empty string
// switches everything off.
bool Flag(std::string_view flags, size_t position, char letter) {
    return position < flags.size() && flags[position] == letter;
}

// Reads a configuration parameter as an integer. Surrounding blanks are ignored, and text that is
// not an integer gives the fallback instead of raising.
int ParamInt(const IKontekstOperatora& context, std::string_view name, int fallback) {
    int32_t value = fallback;
    // The fallback is assigned again so that the result does not depend on what a failed
    // conversion left in value.
    if (!TryStrToInt(Trim(VarToStr(context.GetParam(name))), value)) value = fallback;
    return value;
}

}  // namespace

// The column is added first because every later setter finds it by key. Optional settings are
// passed on only when they are non-blank or non-zero, while the character case is always set.
TAIDataColumn& AddCol(TAIDataView& view, const AIDataColDef& column) {
    std::string_view flags = column.flags;
    // The flag string runs S, W, O, G, D (selectable, filterable, sortable, groupable, default),
    // but AddColumn takes the default flag first, hence position 4 before 0 to 3. For example,
    // "SWOGd" gives a column that can do everything but is not in the default set, and "sWoGd" one
    // that can only be filtered and grouped.
    TAIDataColumn& added = view.AddColumn(
        column.key, column.caption, column.type, column.description, column.max_length, column.aliases, column.sql,
        Flag(flags, 4, 'D'), Flag(flags, 0, 'S'), Flag(flags, 1, 'W'), Flag(flags, 2, 'O'), Flag(flags, 3, 'G'));
    if (!Trim(column.requires_right).empty()) view.SetRequiresRight(column.key, column.requires_right);
    // Only the exact texts "AA" (1, upper) and "aa" (2, lower) change the case; "Aa", an empty
    // text or anything else means the value is used as given.
    view.SetCharCase(column.key, column.char_case == "AA" ? 1 : column.char_case == "aa" ? 2 : 0);
    if (!Trim(column.normalize_func).empty()) view.SetNormalizeFunc(column.key, column.normalize_func);
    if (!Trim(column.allowed_values).empty()) view.SetAllowedValues(column.key, column.allowed_values);
    // Zero means no restriction, so a column without an operator set accepts whatever its other
    // flags permit.
    if (column.allowed_ops != 0) view.SetAllowedOps(column.key, column.allowed_ops);
    return added;
}

// Adds the SZUKAJ column, which joins the text of the listed columns into one expression. The
// columns' SQL is copied at the time of the call, so a later SetColumnSQL on one of them does not
// reach SZUKAJ. The key is fixed, which allows one such column per view.
void AddSearchCol(TAIDataView& view, const std::vector<std::string_view>& keys, std::string_view char_case) {
    AnsiString sql, parts;
    std::vector<AnsiString> aliases;
    for (std::string_view key : keys) {
        TAIDataColumn* column = view.FindColumn(key);
        // An unknown key aborts the definition. Columns earlier in the list have already been
        // marked as in_search by then, so the view is not fit for use after this exception.
        if (column == nullptr)
            throw EAIDataView("AddSearchCol: widok \"" + view.Code() + "\" nie ma kolumny \"" + AnsiString(key) +
                              "\" (AddCol musi byc wolany WCZESNIEJ).");
        // In SQL, joining text with NULL gives NULL, so each part is wrapped in COALESCE;
        // otherwise one empty field would hide the whole row from the search. The blank between
        // parts keeps the end of one from running into the start of the next. Columns K.PELNANAZWA
        // and S1.NAZWA give COALESCE(K.PELNANAZWA,'') || ' ' || COALESCE(S1.NAZWA,'').
        if (!sql.empty()) sql += " || ' ' || ";
        sql += "COALESCE(" + column->sql + ",'')";
        if (!parts.empty()) parts += ", ";
        parts += LowerCase(column->caption);
        column->in_search = true;
        // The search expression reads from each table its source columns use, so it must declare
        // the union of their aliases. A column may list several, such as "IE,I,IES1", so the list
        // is split and each alias is kept once.
        TStringList items;
        items.SetCommaText(column->aliases);
        for (int i = 0; i < items.Count(); ++i) {
            AnsiString item = Trim(items[i]);
            if (!item.empty() && std::find(aliases.begin(), aliases.end(), item) == aliases.end())
                aliases.push_back(item);
        }
    }
    // Sorting makes the alias text independent of the order of the keys: K and S1 give "K,S1"
    // either way.
    std::sort(aliases.begin(), aliases.end());
    AnsiString alias_text;
    for (const auto& alias : aliases) alias_text += (alias_text.empty() ? "" : ",") + alias;
    // Filterable and groupable, but neither selectable nor sortable. The operator mask holds the
    // single bit of aoContains, 1 << 2 = 4, in line with what the description tells the model.
    AddCol(view,
           {.key = "SZUKAJ",
            .type = ft::kString,
            .aliases = alias_text,
            .flags = "sWoGd",
            .char_case = char_case,
            .sql = sql,
            .caption = "Szukaj",
            .description =
                AnsiString("Pole do wyszukiwania ogólnego po tym widoku - sklejone: "_w) + parts + ". " +
                AnsiString(
                    "Filtruj TĄ kolumną operatorem \"contains\", gdy użytkownik podał frazę identyfikującą rekord, "
                    "ale NIE wskazał jednoznacznie konkretnego pola (patrz też ogólna instrukcja w opisie narzędzia "
                    "data_query_view). Dozwolony WYŁĄCZNIE operator \"contains\" - każdy inny zostanie odrzucony jako "
                    "błąd. Gdy wynik ma zbyt wiele wierszy, zawęź wyszukiwanie do konkretnego pola dopasowanego do "
                    "charakteru frazy (np. sam ciąg cyfr - prawdopodobnie NIP - filtruj po NIP zamiast SZUKAJ)."_w),
            .allowed_ops = AIDataOpBit(aoContains)});
}

// Without a usable setting the limit is 500 characters. Configured values are forced into 50 to
// 4000, so 10 becomes 50 and 9000 becomes 4000.
int AIDataTextMax(const IKontekstOperatora& context) {
    int length = ParamInt(context, "C_KNF_AI_DATA_TEKST_MAX", 500);
    return std::clamp(length, 50, 4000);
}

// Wraps an expression so that it yields at most length characters as VARCHAR; with X.T and 500 the
// result is (CAST(SUBSTRING(X.T FROM 1 FOR 500) AS VARCHAR(500))). The outer cast is needed
// because SUBSTRING of a blob is itself a blob in Firebird. With via_utf8 the text first passes
// through character set NONE, which relabels the stored bytes as UTF8 instead of converting them.
AnsiString AIDataTextCutSQL(std::string_view sql, int length, bool via_utf8) {
    AnsiString n = IntToStr(length);
    AnsiString inner = via_utf8 ? "CAST(CAST(" + AnsiString(sql) +
                                      " AS BLOB SUB_TYPE TEXT CHARACTER SET NONE) AS BLOB SUB_TYPE TEXT CHARACTER SET "
                                      "UTF8)"
                                : AnsiString(sql);
    return "(CAST(SUBSTRING(" + inner + " FROM 1 FOR " + n + ") AS VARCHAR(" + n + ")))";
}

// Needs the operator context for the limit, so it belongs to preparation, on a column that already
// exists. SQL and description are replaced outright, not extended, so the description argument
// must carry the full text. The same n goes into both, which keeps the length told to the model
// equal to the real cut.
void AIDataCutTextColumn(TAIDataView& view, const IKontekstOperatora& context, std::string_view key, bool via_utf8,
                         std::string_view description, std::string_view sql) {
    int n = AIDataTextMax(context);
    view.SetColumnSQL(key, AIDataTextCutSQL(sql, n, via_utf8));
    view.SetColumnDescription(
        key, AnsiString(description) + AnsiString(" Tekst PRZYCIĘTY do "_w) + IntToStr(n) +
                 AnsiString(" znaków - widzisz początek, nie całość. Pobranie dłuższego wymaga zmiany "
                            "konfiguracji (parametr \"Maksymalna długość pól tekstowych w widokach AI\")."_w));
}

// Defines the column with the plain full name as its SQL and leaves a tag, "KH:K" for alias K.
// AIDataPrepareNames finds the tag later and puts in the SQL for the configured form of the name,
// which is not read at definition time.
void AddKontrahentNameCol(TAIDataView& view, std::string_view key, std::string_view alias, std::string_view flags,
                          std::string_view caption, std::string_view description) {
    AddCol(view, {.key = key,
                  .type = ft::kString,
                  .aliases = alias,
                  .flags = flags,
                  .char_case = "Aa",
                  .sql = AnsiString(alias) + ".PELNANAZWA",
                  .caption = caption,
                  .description = description});
    view.SetColumnPrepareTag(key, "KH:" + AnsiString(alias));
}

// The goods counterpart of AddKontrahentNameCol: it starts from NAZWA and tags the column "TW:"
// plus the alias.
void AddTowarNameCol(TAIDataView& view, std::string_view key, std::string_view alias, std::string_view flags,
                     std::string_view caption, std::string_view description) {
    AddCol(view, {.key = key,
                  .type = ft::kString,
                  .aliases = alias,
                  .flags = flags,
                  .char_case = "Aa",
                  .sql = AnsiString(alias) + ".NAZWA",
                  .caption = caption,
                  .description = description});
    view.SetColumnPrepareTag(key, "TW:" + AnsiString(alias));
}

// Replaces the SQL of each column tagged "KH:" or "TW:" with the configured name form. It appends
// to the existing description, so a second run on the same view would repeat the added sentence;
// it relies on preparation happening once per view.
void AIDataPrepareNames(TAIDataView& view, const IKontekstOperatora& context) {
    struct Kind {
        std::string_view tag, parameter, columns;
        AnsiString (*sql)(int, std::string_view);
        int form = -1;  // read once per preparation
    };
    // The tag prefix picks the parameter, the column hint for the description and the SQL builder.
    // Prefixes must be exactly three characters long, because the loop below compares the first
    // three and takes the rest as the alias.
    Kind kinds[] = {{"KH:", "C_KNF_KONTRAH_FORMA_PREZENTACJI", "…PELNANAZWA / …SKROTNAZWY"_w, KontrahentNameSQL},
                    {"TW:", "C_KNF_TOWARY_FORMA_PREZENTACJI", "…NAZWA / …SKROTNAZWY"_w, TowarNameSQL}};
    for (int i = 0; i < view.ColumnCount(); ++i) {
        TAIDataColumn& column = view.Columns(i);
        std::string_view tag = column.prepare_tag;
        for (Kind& kind : kinds) {
            // An untagged column has an empty tag, which matches no kind, so it stays as defined.
            if (tag.substr(0, 3) != kind.tag) continue;
            // The parameter is read at the first matching column, so a view without tagged columns
            // does not touch the configuration. With form 0 and tag "KH:K" the next call becomes
            // KontrahentNameSQL(0, "K").
            if (kind.form < 0) kind.form = ParamInt(context, kind.parameter, 0);
            view.SetColumnSQL(column.key, kind.sql(kind.form, tag.substr(3)));
            view.SetColumnDescription(
                column.key, column.description +
                                AnsiString(" Forma nazwy jak na listach wyboru Orvixa (parametr „Forma prezentacji na "
                                           "listach wyboru”): pełna nazwa. Do filtrowania po konkretnej nazwie "
                                           "używaj kolumn "_w) +
                                AnsiString(kind.columns) + " albo SZUKAJ.");
        }
    }
}

// Joins the customer of document alias a and, when r names a recipient column, the recipient as
// well. The aliases K, KO, OO, OK, KC and S1 to S7 are fixed, so the view's other tables must not
// use them.
void AddKontrahentTables(TAIDataView& view, std::string_view a, std::string_view r) {
    bool recipient = !r.empty();
    // With a recipient column this is an inner join, which drops documents whose IDKONTRAHENTA
    // matches no customer; without one it is a left join and such documents stay. In both cases it
    // is marked as always joined.
    view.AddTable("KONTRAHENT", "K", "K.ID = " + AnsiString(a) + ".IDKONTRAHENTA", recipient, true, "");
    if (recipient) {
        view.AddTable("KONTRAHENT", "KO", "KO.ID = " + AnsiString(a) + "." + AnsiString(r), false, false, "");
        // The condition reads KO, so KO is named as parent and is added first. The joins below
        // that read K name K in the same way.
        view.AddTable("OPERATOR", "OO", "OO.ID = KO.IDMANAGERA", false, false, "KO");
    }
    view.AddTable("OPERATOR", "OK", "OK.ID = K.IDMANAGERA", false, false, "K");
    view.AddTable("KONTRAHENT", "KC", "KC.ID = K.IDCENTRALI", false, false, "K");
    static constexpr std::string_view kFields[] = {"IDMIASTO",         "IDWOJEWODZTWO", "IDKRAJ",    "IDTYPKONTRAHENTA",
                                                   "IDZRODLOKONTAKTU", "STATUS",        "IDPODGRUPY"};
    // SLOWNIK is joined once per dictionary field, each time under its own alias: index 0 gives S1
    // for IDMIASTO, index 6 gives S7 for IDPODGRUPY. AddKontrahentCols refers to these aliases by
    // number, so reordering kFields would put, for instance, countries under the city column. The
    // loop bound must follow the array's length.
    for (int i = 0; i < 7; ++i) {
        AnsiString alias = "S" + IntToStr(i + 1);
        view.AddTable("SLOWNIK", alias, alias + ".ID = K." + AnsiString(kFields[i]), false, false, "K");
    }
}

// Expects the joins of AddKontrahentTables made with the same a and r. A recipient column also
// changes the wording, so that descriptions speak of the payer rather than of the document's
// customer.
void AddKontrahentCols(TAIDataView& view, std::string_view a, std::string_view r) {
    bool recipient = !r.empty();
    AnsiString w = recipient ? AnsiString("kontrahenta (płatnika)"_w) : "kontrahenta dokumentu";
    AnsiString doc(a);
    // Read straight from the document, so it needs no join. It names no alias and therefore counts
    // as belonging to the base alias, which fits when a is the view's base alias.
    AddCol(view,
           {.key = "IDKONTRAHENTA",
            .type = ft::kInteger,
            .flags = "SWOGD",
            .char_case = "Aa",
            .sql = doc + ".IDKONTRAHENTA",
            .caption = "ID kontrahenta",
            .description =
                "Identyfikator " + w +
                AnsiString(
                    " z kartoteki - filtruj po TYM polu, nie po nazwie. Do grupowania „per klient” używaj tej kolumny, "
                    "nie nazwy."_w)});
    AddKontrahentNameCol(view, "KONTRAHENT", "K", "SWOGD", "Kontrahent", "Nazwa " + w + " z kartoteki.");
    struct Col {
        std::string_view key, caption, sql, alias, case_text;
        int max;
        std::string_view before, after;
    };
    static const Col kCols[] = {
        {"KONTRAHENTPELNANAZWA", "Kontrahent - pełna nazwa"_w, "K.PELNANAZWA", "K", "AA", 250, "Pełna nazwa "_w,
         " z kartoteki."},
        {"KONTRAHENTSKROTNAZWY", "Kontrahent - skrót nazwy"_w, "K.SKROTNAZWY", "K", "AA", 30, "Skrócona nazwa "_w,
         " z kartoteki."},
        {"KONTRAHENTNIP", "Kontrahent - NIP", "K.PROSTYNIP", "K", "Aa", 20, "NIP ",
         " z kartoteki. Porównanie odporne na myślniki i spacje."_w},
        {"KONTRAHENTMIASTO", "Kontrahent - miasto", "S1.NAZWA", "S1", "AA", 80, "Miasto siedziby ",
         " - z kartoteki, nie z dokumentu."},
        {"KONTRAHENTWOJEWODZTWO", "Kontrahent - województwo"_w, "S2.NAZWA", "S2", "AA", 80, "Województwo siedziby "_w,
         " - z kartoteki."},
        {"KONTRAHENTPANSTWO", "Kontrahent - państwo"_w, "S3.NAZWA", "S3", "AA", 80, "Państwo siedziby "_w,
         " - z kartoteki."},
        {"KONTRAHENTTYP", "Kontrahent - typ", "S4.NAZWA", "S4", "AA", 80, "Typ ", " ze słownika."_w},
        {"KONTRAHENTZRODLOKONTAKTU", "Kontrahent - źródło kontaktu"_w, "S5.NAZWA", "S5", "AA", 80, "Źródło kontaktu "_w,
         " ze słownika."_w},
        {"KONTRAHENTSTATUS", "Kontrahent - status", "S6.NAZWA", "S6", "AA", 80, "Status ", " ze słownika."_w},
        {"KONTRAHENTPODGRUPA", "Kontrahent - podgrupa", "S7.NAZWA", "S7", "AA", 80, "Podgrupa ", " ze słownika."_w},
        {"KONTRAHENTADRES", "Kontrahent - adres", "K.ADRES", "K", "AA", 250, "Adres siedziby ",
         " z kartoteki - ulica."},
        {"KONTRAHENTKODPOCZTOWY", "Kontrahent - kod pocztowy", "K.KODPOCZTOWY", "K", "AA", 10, "Kod pocztowy siedziby ",
         " z kartoteki."},
    };
    // The table holds only fixed text; the phrase in w depends on the call, so each description is
    // put together here as before + w + after. The normalising function is chosen by comparing the
    // key, so renaming KONTRAHENTNIP in the table alone would silently drop it.
    for (const Col& c : kCols) {
        AddCol(view, {.key = c.key,
                      .type = ft::kString,
                      .max_length = c.max,
                      .aliases = c.alias,
                      .flags = "SWOGd",
                      .char_case = c.case_text,
                      .normalize_func = c.key == "KONTRAHENTNIP" ? "FN_UPROSCNIP" : "",
                      .sql = c.sql,
                      .caption = AnsiString(c.caption),
                      .description = AnsiString(c.before) + w + AnsiString(c.after)});
    }
    // Taken from K directly, so filtering by the manager's ID does not need the OPERATOR join that
    // the name column uses.
    AddCol(view,
           {.key = "IDMANAGERAKONTRAHENTA",
            .type = ft::kInteger,
            .aliases = "K",
            .flags = "SWOGd",
            .char_case = "Aa",
            .sql = "K.IDMANAGERA",
            .caption = AnsiString("Kontrahent - ID prowadzącego"_w),
            .description = AnsiString(
                "To samo co „Kontrahent - prowadzący”, ale jako surowe ID operatora - filtruj po TYM polu, nie po "
                "nazwisku. Żeby pokazać sprzedaż „moim klientom”, najpierw pobierz własne ID narzędziem user_get_info, "
                "potem filtruj IDMANAGERAKONTRAHENTA = (to ID)."_w)});
    // The result is NULL when the customer has no matching operator, since the left join then
    // leaves both name parts NULL.
    AddCol(view, {.key = "KONTRAHENTPROWADZACY",
                  .type = ft::kString,
                  .max_length = 121,
                  .aliases = "OK",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "OK.IMIE || ' ' || OK.NAZWISKO",
                  .caption = AnsiString("Kontrahent - prowadzący"_w),
                  .description = AnsiString("Operator prowadzący (opiekun) "_w) + w + "."});
    AddCol(view, {.key = "KONTRAHENTCENTRALA",
                  .type = ft::kString,
                  .max_length = 250,
                  .aliases = "KC",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "KC.PELNANAZWA",
                  .caption = "Kontrahent - centrala",
                  .description = AnsiString("Kontrahent będący centralą "_w) + w +
                                 AnsiString(" (dla oddziałów/filii) - z kartoteki."_w)});
    // The columns below belong to the recipient. KO and OO are joined only when r is given, so
    // adding these columns without it would produce SQL with unknown aliases.
    if (!recipient) return;
    // Reads the document's own column rather than KO.ID, so values that point to no customer
    // record remain visible and can be filtered.
    AddCol(
        view,
        {.key = "IDODBIORCY",
         .type = ft::kInteger,
         .flags = "SWOGd",
         .char_case = "Aa",
         .sql = doc + "." + AnsiString(r),
         .caption = "ID odbiorcy",
         .description = AnsiString(
             "Identyfikator kontrahenta - odbiorcy dokumentu, gdy inny niż płatnik. Wartość <= 0 oznacza, że dokument "
             "nie wskazuje odrębnego odbiorcy z kartoteki."_w)});
    AddCol(view, {.key = "ODBIORCAPELNANAZWA",
                  .type = ft::kString,
                  .max_length = 250,
                  .aliases = "KO",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "KO.PELNANAZWA",
                  .caption = AnsiString("Odbiorca - pełna nazwa"_w),
                  .description = AnsiString("Pełna nazwa kontrahenta - odbiorcy dokumentu, z kartoteki."_w)});
    AddCol(view, {.key = "ODBIORCASKROTNAZWY",
                  .type = ft::kString,
                  .max_length = 30,
                  .aliases = "KO",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "KO.SKROTNAZWY",
                  .caption = AnsiString("Odbiorca - skrót nazwy"_w),
                  .description = AnsiString("Skrócona nazwa kontrahenta - odbiorcy dokumentu, z kartoteki."_w)});
    AddCol(view, {.key = "IDMANAGERAODBIORCY",
                  .type = ft::kInteger,
                  .aliases = "KO",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "KO.IDMANAGERA",
                  .caption = AnsiString("Odbiorca - ID prowadzącego"_w),
                  .description = AnsiString(
                      "Surowe ID operatora prowadzącego odbiorcę - filtruj po TYM polu, nie po nazwisku (patrz "
                      "IDMANAGERAKONTRAHENTA)."_w)});
    AddCol(view, {.key = "ODBIORCAPROWADZACY",
                  .type = ft::kString,
                  .max_length = 121,
                  .aliases = "OO",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "OO.IMIE || ' ' || OO.NAZWISKO",
                  .caption = AnsiString("Odbiorca - prowadzący"_w),
                  .description = AnsiString("Operator prowadzący (opiekun) kontrahenta - odbiorcy dokumentu."_w)});
}

// A chain of left joins from document to stage, project and project manager, each naming the one
// before as its parent. A document without a stage keeps its row and gets NULL in the project
// columns.
void AddEtapTables(TAIDataView& view, std::string_view a) {
    view.AddTable("INWESTYCJAETAP", "IE", "IE.ID = " + AnsiString(a) + ".IDETAPU", false, false, "");
    view.AddTable("INWESTYCJA", "I", "I.ID = IE.IDINWESTYCJA", false, false, "IE");
    view.AddTable("OPERATOR", "OI", "OI.ID = I.IDMANAGERA", false, false, "I");
}

void AddEtapCols(TAIDataView& view, std::string_view a) {
    AddCol(view, {.key = "IDETAPU",
                  .type = ft::kInteger,
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = AnsiString(a) + ".IDETAPU",
                  .caption = "ID etapu projektu",
                  .description = AnsiString(
                      "Identyfikator etapu projektowego powiązanego z dokumentem - filtruj po TYM polu, nie po nazwie "
                      "projektu."_w)});
    AddCol(view, {.key = "PROJEKT",
                  .type = ft::kString,
                  .max_length = 250,
                  .aliases = "I",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "I.NAZWA",
                  .caption = "Projekt",
                  .description = AnsiString("Nazwa projektu (inwestycji) powiązanego z dokumentem - przez etap."_w)});
    AddCol(view, {.key = "PROJEKTNUMERSTR",
                  .type = ft::kString,
                  .max_length = 30,
                  .aliases = "I",
                  .flags = "SWOGd",
                  .char_case = "AA",
                  .sql = "I.NUMERSTR",
                  .caption = "Projekt - numer",
                  .description = AnsiString("Numer projektu (inwestycji) powiązanego z dokumentem."_w)});
    AddCol(view, {.key = "PROJEKTPROWADZACY",
                  .type = ft::kString,
                  .max_length = 121,
                  .aliases = "OI",
                  .flags = "SWOGd",
                  .char_case = "Aa",
                  .sql = "OI.IMIE || ' ' || OI.NAZWISKO",
                  .caption = AnsiString("Projekt - prowadzący"_w),
                  .description = AnsiString("Operator prowadzący projekt powiązany z dokumentem."_w)});
}

void AddProjektCols(TAIDataView& view) {
    AddCol(view,
           {.key = "IDINWESTYCJA",
            .type = ft::kInteger,
            .aliases = "IE",
            .flags = "SWOGd",
            .char_case = "Aa",
            .sql = "IE.IDINWESTYCJA",
            .caption = "ID projektu",
            .description = AnsiString(
                "Surowy identyfikator projektu powiązanego z rekordem (przez etap) - to samo co kolumna ID w widoku "
                "\"projekty\"."_w)});
    AddCol(
        view,
        {.key = "ETAP",
         .type = ft::kString,
         .max_length = 250,
         .aliases = "IE,I,IES1",
         .flags = "SWOGd",
         .char_case = "Aa",
         .sql = "(IES1.NAZWA)",
         .caption = "Etap",
         .description = AnsiString(
             "Etap projektu powiązanego z rekordem, w postaci ustawionej w konfiguracji (szablon kolumny Etap)."_w)});
}

// Runs at preparation, on a view that already has the ETAP column from AddProjektCols.
void AIDataPrepareEtapColumn(TAIDataView& view, const IKontekstOperatora& context) {
    // The template is the administrator's own SQL (a configuration value, not model input).
    AnsiString text = Trim(VarToStr(context.GetParam("C_KNF_PROJEKTY_ETAP_KOLUMNA")));
    // A blank setting leaves the default SQL in place. The brackets keep the template a single
    // operand when the column's SQL is placed inside a larger expression.
    if (!text.empty()) view.SetColumnSQL("ETAP", "(" + text + ")");
}

// Turns dates before 1901 into NULL: '1899-12-30' becomes NULL and '2020-05-01' stays. A NULL date
// also gives NULL, because the comparison is then not true and the CASE has no ELSE. The
// expression appears twice in the result, so it should give the same value both times.
AnsiString AIDataValidDateSQL(std::string_view sql) {
    return "(CASE WHEN " + AnsiString(sql) + " >= '1901-01-01' THEN " + AnsiString(sql) + " END)";
}

// The lock covers creation only: the preparation step is installed before a caller can get the
// reference, but later use of the registry is not guarded here. The registry starts without views;
// the catalogue has to add them.
TAIDataViewRegistry& AIDataViews() {
    static std::mutex lock;
    static std::unique_ptr<TAIDataViewRegistry> registry;
    std::lock_guard guard(lock);
    if (!registry) {
        registry = std::make_unique<TAIDataViewRegistry>();
        registry->SetGlobalPrepareProc(AIDataPrepareNames);
    }
    return *registry;
}

}  // namespace orvix
