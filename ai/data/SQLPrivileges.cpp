/*
 * Builds the SQL text that limits which rows of a table an operator may see, and answers whether
 * the operator may open an area at all. Where picks a rule by table number, and each rule combines
 * the operator's rights, subordinates and user groups into one condition. Many rules name fixed
 * aliases such as K, KO, IE or FH; WhereJoins runs Where again, looks for those aliases in the
 * text and returns the joins that supply them. Both must therefore be called with the same table,
 * alias and mode. MaUprawnienieDoObszaru stands apart and only tests rights, without producing
 * SQL.
 */
#include "ai/data/SQLPrivileges.h"

#include <array>
#include <vector>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "service/config/StaleSQLU.h"

namespace orvix::SQLPrivileges {

namespace {

// By mode: index 1 for a contractor's card, 2 for a project's card, 0 otherwise.
int ModeIndex(int mode) { return mode == 1 || mode == 2 ? mode : 0; }

// One right in its three variants, ordered by ModeIndex: elsewhere, contractor's card, project's
// card. With {"f30", "f40", "f30"}, mode 1 asks for f40, while mode 2 and an unlisted mode such as
// 7 both ask for f30.
struct ModeRights {
    std::array<std::string_view, 3> codes;
    std::string_view For(int mode) const { return codes[ModeIndex(mode)]; }
};

// Used in the middle of an OR chain: callers append the next term straight after it, so the
// returned text has to carry its own closing OR and add nothing that breaks the chain when the
// list is empty.
AnsiString OrList(const AnsiString& field, const TStringList& list) { return BuildOrCondition(field, list); }
// The counterpart of OrList for use after a finished condition: the joining word goes in front, as
// " OR" or " AND", so nothing is left dangling when this is the last term.
AnsiString Cond(const AnsiString& field, const TStringList& list, std::string_view prefix) {
    return BuildFieldCondition(field, list, prefix, " ");
}

// A warehouse list from the configuration goes into the SQL only when every item is an integer;
// anything else could change the statement, so it then admits no warehouse at all.
AnsiString WarehouseList(const IKontekstOperatora& context, std::string_view parameter, bool& valid) {
    // The text is returned even when an item fails, so the caller must look at valid before using
    // it. An empty setting returns early with valid still true, which WarehouseCondition reads as
    // no warehouse limit.
    AnsiString text = Trim(VarToStr(context.GetParam(parameter)));
    valid = true;
    if (text.empty()) return text;
    size_t start = 0;
    // The bound is <= so that a trailing comma is noticed: for "1,2," the last pass starts at 4,
    // equal to the size, finds an empty item and clears valid. With < that pass would be skipped.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        AnsiString item = Trim(std::string_view(text).substr(start, end - start));
        int64_t number = 0;
        if (item.empty() || !TryStrToInt64(item, number)) valid = false;
        start = end + 1;
    }
    return text;
}

// Joins the items as they are, without quoting. An empty list gives empty text, and since IN () is
// not valid SQL, callers test for emptiness before building the IN.
AnsiString CommaList(const TStringList& list) {
    AnsiString out;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) out += ",";
        out += list[i];
    }
    return out;
}

AnsiString InvoiceRule(const IKontekstOperatora& ctx, const AnsiString& h, const AnsiString& d, int mode) {
    static const ModeRights kAll{{"f1", "f21", "f1"}}, kSubs{{"f30", "f40", "f30"}}, kMc{{"f31", "f41", "f31"}},
        kCg{{"f32", "f42", "f32"}}, kMr{{"f33", "f43", "f33"}}, kRg{{"f34", "f44", "f34"}}, kMp{{"f35", "f45", "f35"}},
        kMs{{"f36", "f46", "f36"}}, kSa{{"f37", "f47", "f37"}};
    AnsiString op = IntToStr(ctx.OperatorId());
    const TStringList& subs = ctx.Subordinates();
    const TStringList& groups = ctx.UserGroups();
    AnsiString result = "1=1";
    if (!ctx.HasAccess(kAll.For(mode))) {
        AnsiString t = h + ".IDOPERATORA = " + op + " OR " + h + ".IDMANAGERA = " + op;
        if (!d.empty()) t += " OR " + d + ".IDOPERATORA = " + op;
        if (ctx.HasAccess(kSubs.For(mode))) {
            t += Cond(h + ".IDOPERATORA", subs, " OR") + Cond(h + ".IDMANAGERA", subs, " OR");
            if (!d.empty()) t += Cond(d + ".IDOPERATORA", subs, " OR");
        }
        if (ctx.HasAccess(kMc.For(mode))) t += " OR K.IDMANAGERA = " + op;
        if (ctx.HasAccess(kCg.For(mode))) t += Cond("K.IDGRUPAMANAGEROW", groups, " OR");
        if (ctx.HasAccess(kMr.For(mode))) t += " OR KO.IDMANAGERA = " + op;
        if (ctx.HasAccess(kRg.For(mode))) t += Cond("KO.IDGRUPAMANAGEROW", groups, " OR");
        if (ctx.HasAccess(kMp.For(mode))) t += " OR I.IDMANAGERA = " + op;
        if (ctx.HasAccess(kMs.For(mode))) t += " OR IE.IDMANAGERA = " + op;
        // Looks up stage staff in a subquery with its own alias IEO, so this term needs no stage
        // join: it compares with IDETAPU of the head directly. A person counts either by name or
        // through one of the user groups.
        if (ctx.HasAccess(kSa.For(mode)))
            t += " OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP IEO WHERE IEO.IDETAPU = " + h +
                 ".IDETAPU AND (IEO.IDOPERATORA = " + op + Cond("IEO.IDGRUPY", groups, " OR") + "))";
        // The brackets are required because type and warehouse limits are added with AND, which
        // binds tighter than OR; without them those limits would apply to the last OR term only.
        result = "( " + t + " )";
    }
    // The type is read from the second table when there is one: table 5 under alias R filters
    // R.IDTYPU, table 3 filters FH.IDTYPU.
    AnsiString x = d.empty() ? h : d;
    if (mode != 1) {
        if (!ctx.HasAccess("f59")) result += " AND " + x + ".IDTYPU = 2";
    } else if (d.empty()) {
        // On a contractor's card f14 admits type 2 and f16 type 1. With neither, 1=0 keeps the
        // statement valid but returns no rows.
        bool sales = ctx.HasAccess("f14"), purchase = ctx.HasAccess("f16");
        if (sales && purchase)
            result += " AND " + x + ".IDTYPU IN (2, 1)";
        else if (sales)
            result += " AND " + x + ".IDTYPU = 2";
        else if (purchase)
            result += " AND " + x + ".IDTYPU = 1";
        else
            result += " AND 1=0";
    }
    // Applied outside the rights block, so even an operator with the full right is held to the
    // configured warehouses. It reads the head's column, which makes WhereJoins add FH for tables
    // 3 and 5 even if nothing else needs it.
    AnsiString warehouses = WarehouseCondition(ctx, "C_KNF_FAKTURY_DOSTEP_DO_MAGAZYNOW", h + ".IDMAGAZYNU");
    if (!warehouses.empty()) result += " AND " + warehouses;
    return result;
}

// A configured condition from C_KNF_KONTRAH_SQL applies in both cases: alone for holders of k2,
// otherwise joined by AND to the ownership rule. Contractors whose IDMANAGERA is zero or negative
// are open to everyone under that rule.
AnsiString ContractorRule(const IKontekstOperatora& ctx, const AnsiString& a) {
    AnsiString op = IntToStr(ctx.OperatorId());
    AnsiString p = Trim(ctx.ParamSQL("C_KNF_KONTRAH_SQL", a));
    if (ctx.HasAccess("k2")) return p.empty() ? AnsiString("1=1") : p;
    AnsiString r = "(" + a + ".IDMANAGERA = " + op + " OR" + OrList(a + ".IDGRUPAMANAGEROW", ctx.UserGroups());
    if (ctx.HasAccess("k27")) r += OrList(a + ".IDMANAGERA", ctx.Subordinates());
    r += " " + a + ".IDMANAGERA <= 0)";
    return p.empty() ? r : p + " AND " + r;
}

// The text before the last term always ends in OR, so the final IDPOWIAZANY <= 0 both closes the
// chain and admits resources linked to nobody. A new optional term must go before it and end in OR
// as well.
AnsiString ResourceRule(const IKontekstOperatora& ctx, const AnsiString& a) {
    if (ctx.HasAccess("zas13")) return "1=1";
    AnsiString r = "(" + a + ".IDPOWIAZANY = " + IntToStr(ctx.OperatorId()) + " OR";
    if (ctx.HasAccess("zas14")) r += OrList(a + ".IDPOWIAZANY", ctx.Subordinates());
    return r + " " + a + ".IDPOWIAZANY <= 0)";
}

// Same shape as ResourceRule, keyed on the reservation's operator. The full right depends on the
// mode, but zas16 for subordinates is shared by all modes. Table 78 relies on the exact text "1=1"
// returned here for full access.
AnsiString ReservationRule(const IKontekstOperatora& ctx, const AnsiString& a, int mode) {
    static const ModeRights kAll{{"zas15", "zas17", "zas18"}};
    if (ctx.HasAccess(kAll.For(mode))) return "1=1";
    AnsiString r = "(" + a + ".IDOPERATORA = " + IntToStr(ctx.OperatorId()) + " OR";
    if (ctx.HasAccess("zas16")) r += OrList(a + ".IDOPERATORA", ctx.Subordinates());
    return r + " " + a + ".IDOPERATORA <= 0)";
}

// Serves the order head under alias h and order lines through the head ZH. Without the full right
// the operator sees own orders, those of own groups and those granted in UPRAWNIENI, plus linked
// and subordinates' orders by right.
AnsiString OrderRule(const IKontekstOperatora& ctx, const AnsiString& h, int mode) {
    static const ModeRights kAll{{"z1", "z15", "z17"}}, kLinked{{"z14", "z16", "z18"}}, kSubs{{"z30", "z31", "z32"}};
    AnsiString op = IntToStr(ctx.OperatorId());
    AnsiString result = "1=1";
    if (!ctx.HasAccess(kAll.For(mode))) {
        AnsiString g = CommaList(ctx.UserGroups());
        result = "(" + h + ".IDOPERATORA = " + op;
        if (ctx.HasAccess(kLinked.For(mode)))
            result += " OR K.IDMANAGERA = " + op + " OR IE.IDMANAGERA = " + op + " OR I.IDMANAGERA = " + op +
                      " OR KO.IDMANAGERA = " + op;
        if (ctx.HasAccess(kSubs.For(mode)) && ctx.Subordinates().Count() > 0)
            result += " OR " + h + ".IDOPERATORA IN (" + CommaList(ctx.Subordinates()) + ")";
        if (!g.empty()) result += " OR " + h + ".IDGRUPAMANAGEROW IN (" + g + ")";
        // Grants are looked up by the order head's ID with IDTABELI = 52, also when the rule is
        // asked for table 51, because h is then ZH. The three brackets added at the end close the
        // inner OR group, the EXISTS and the whole rule.
        result += " OR EXISTS (SELECT 1 FROM UPRAWNIENI UPZ WHERE UPZ.IDOBIEKTU = " + h +
                  ".ID AND UPZ.IDTABELI = 52 AND (UPZ.IDOPERATORA = " + op;
        if (!g.empty()) result += " OR UPZ.IDGRUPY IN (" + g + ")";
        result += " )))";
    }
    AnsiString warehouses = WarehouseCondition(ctx, "C_KNF_ZAMOWIENIA_DOSTEP_DO_MAGAZYNOW", h + ".IDMAGAZYNU");
    if (!warehouses.empty()) result += " AND " + warehouses;
    return result;
}

AnsiString TaskRule(const IKontekstOperatora& ctx, const AnsiString& a, int mode) {
    static const ModeRights kAll{{"d2", "d16", "d18"}}, kLinked{{"d15", "d17", "d19"}}, kSubs{{"d24", "d25", "d26"}};
    AnsiString op = IntToStr(ctx.OperatorId());
    const TStringList& subs = ctx.Subordinates();
    // Privacy comes first and is kept even for holders of the full right: a task with PRYWATNE
    // other than 0 is shown only to its IDZLECENIOBIORCY or IDZLECENIODAWCY. Every other right
    // only widens the second part, which is joined by AND.
    AnsiString v =
        "(" + a + ".PRYWATNE = 0 OR " + a + ".IDZLECENIOBIORCY = " + op + " OR " + a + ".IDZLECENIODAWCY = " + op + ")";
    if (ctx.HasAccess(kAll.For(mode))) return v;
    // Each piece from here on ends in " OR ", and the closing IDZLECENIOBIORCY term completes the
    // chain. Group membership is read from GRUPYUZYTKOWNIKOW inside the query rather than from the
    // context's group list.
    AnsiString r = "(" + a + ".IDZLECENIODAWCY = " + op +
                   " OR EXISTS (SELECT 0 FROM ZADANIAOP ZOP1 WHERE ZOP1.IDOPERATORA = " + op +
                   " AND ZOP1.IDZADANIA = " + a +
                   ".ID) OR EXISTS (SELECT 0 FROM ZADANIAOP ZOP2 JOIN GRUPYUZYTKOWNIKOW GU ON GU.IDNAZWY = "
                   "ZOP2.IDGRUPY AND GU.IDUZYTKOWNIKA = " +
                   op + " AND GU.USUNIETY = 0 WHERE ZOP2.IDZADANIA = " + a + ".ID) OR ";
    if (ctx.HasAccess(kLinked.For(mode)))
        r += "I.IDMANAGERA = " + op + " OR KH.IDMANAGERA = " + op + " OR IE.IDMANAGERA = " + op + " OR ";
    // The count test matters because the list is the only thing tying the two EXISTS to particular
    // people. Without a list condition they would match any task that has someone assigned.
    if (ctx.HasAccess(kSubs.For(mode)) && subs.Count() > 0)
        r += OrList(a + ".IDZLECENIOBIORCY", subs) + " EXISTS (SELECT 0 FROM ZADANIAOP ZO WHERE ZO.IDZADANIA = " + a +
             ".ID" + Cond("ZO.IDOPERATORA", subs, " AND") +
             ") OR EXISTS (SELECT 0 FROM ZADANIAOP ZO JOIN GRUPYUZYTKOWNIKOW GU ON GU.IDNAZWY = ZO.IDGRUPY WHERE "
             "ZO.IDZADANIA = " +
             a + ".ID AND GU.USUNIETY = 0" + Cond("GU.IDUZYTKOWNIKA", subs, " AND") + ") OR ";
    if (ctx.HasAccess("d22")) r += a + ".IDINSTALACJI > 0 OR ";
    r += a + ".IDZLECENIOBIORCY = " + op + ")";
    return v + " AND " + r;
}

// Reads two tables: a is the row with the addressee, stage and contractor, KOR the correspondence
// it belongs to. Optional terms each end in OR and the addressee test closes the chain, so it has
// to stay last. KH and KP are the contractor of the row and the related contractor of KOR.
AnsiString CorrespondenceRule(const IKontekstOperatora& ctx, const AnsiString& a, int mode) {
    static const ModeRights kAll{{"l2", "l14", "l17"}}, kSubs{{"l35", "l36", "l37"}}, kCm{{"l11", "l15", "l18"}},
        kPm{{"l20", "l24", "l28"}}, kSm{{"l21", "l25", "l29"}}, kCg{{"l22", "l26", "l30"}}, kSo{{"l23", "l27", "l31"}};
    if (ctx.HasAccess(kAll.For(mode))) return "1=1";
    AnsiString op = IntToStr(ctx.OperatorId());
    AnsiString r = "(KOR.IDOPERATORA = " + op + " OR";
    if (ctx.HasAccess(kSubs.For(mode)))
        r += OrList("KOR.IDOPERATORA", ctx.Subordinates()) + OrList(a + ".IDADRESATFIRMA", ctx.Subordinates());
    if (ctx.HasAccess(kCg.For(mode))) r += OrList("KH.IDGRUPAMANAGEROW", ctx.UserGroups());
    if (ctx.HasAccess(kSo.For(mode)))
        r += " EXISTS (SELECT 0 FROM INWESTYCJAETAPOP IEO WHERE IEO.IDETAPU = " + a +
             ".IDETAPU AND (IEO.IDOPERATORA = " + op + Cond("IEO.IDGRUPY", ctx.UserGroups(), " OR") + ")) OR";
    if (ctx.HasAccess(kCm.For(mode))) r += " (KH.IDMANAGERA = " + op + ") OR (KP.IDMANAGERA = " + op + ") OR";
    if (ctx.HasAccess(kPm.For(mode))) r += " (I.IDMANAGERA = " + op + ") OR";
    if (ctx.HasAccess(kSm.For(mode))) r += " (IE.IDMANAGERA = " + op + ") OR";
    return r + " " + a + ".IDADRESATFIRMA = " + op + ")";
}

// Combines three independent limits with AND: ownership unless ks3 is held, document type by ks4
// to ks6, and hidden rows unless ks7 is held. Holding ks3 therefore lifts only the first.
AnsiString KsefRule(const IKontekstOperatora& ctx, const AnsiString& a) {
    AnsiString op = IntToStr(ctx.OperatorId());
    AnsiString result = "1=1";
    if (!ctx.HasAccess("ks3")) {
        AnsiString t = a + ".IDOPERATORA = " + op + " OR " + OrList(a + ".IDGRUPY", ctx.UserGroups());
        if (ctx.HasAccess("ks12")) t += OrList(a + ".IDOPERATORA", ctx.Subordinates());
        if (ctx.HasAccess("ks8"))
            t += "KH.IDMANAGERA = " + op + " OR KO.IDMANAGERA = " + op + " OR KP.IDMANAGERA = " + op + " OR ";
        if (ctx.HasAccess("ks10")) t += "I.IDMANAGERA = " + op + " OR ";
        if (ctx.HasAccess("ks9")) t += "IE.IDMANAGERA = " + op + " OR ";
        if (ctx.HasAccess("ks11")) t += "FH.IDMANAGERA = " + op + " OR ";
        // No fixed term closes this chain, so the last OR is cut off instead. With ks10 as the
        // last right held, text ending in "I.IDMANAGERA = 7 OR " loses its final four characters.
        // New terms must end in exactly " OR " for this to work.
        if (t.size() >= 4 && UpperCase(t.substr(t.size() - 4)) == " OR ") t.resize(t.size() - 4);
        result = "(" + t + ")";
    }
    bool sales = ctx.HasAccess("ks4"), purchase = ctx.HasAccess("ks5"), other = ctx.HasAccess("ks6");
    // With all three rights there is no type condition at all, so rows of any other type pass too.
    // With ks4 and ks6 the result is IDTYPU IN (2,0), and with none 1=0.
    if (!(sales && purchase && other)) {
        std::vector<std::string_view> kinds;
        if (sales) kinds.push_back("2");
        if (purchase) kinds.push_back("1");
        if (other) kinds.push_back("0");
        if (kinds.empty()) {
            result += " AND 1=0";
        } else {
            AnsiString k;
            for (size_t i = 0; i < kinds.size(); ++i) k += (i > 0 ? "," : "") + AnsiString(kinds[i]);
            result += " AND " + a + ".IDTYPU IN (" + k + ")";
        }
    }
    if (!ctx.HasAccess("ks7")) result += " AND " + a + ".UKRYTY = 0";
    return result;
}

// Being noreturn lets MaUprawnienieDoObszaru end its default branch without a return value.
[[noreturn]] void NoRule(std::string_view operation, int table) {
    throw Exception("SQLPrivileges." + AnsiString(operation) +
                    ": brak zdefiniowanej reguly dostepu dla tabeli o Id=" + IntToStr(table) + ".");
}

}  // namespace

// Gives one of three results: empty text for no limit, field IN (...) for a list of integers, or a
// condition that is never true. A setting of "3, 5" yields "FH.IDMAGAZYNU IN (3, 5)", while "3,x"
// yields "(1 = 0)". Callers must test for empty text before adding AND.
AnsiString WarehouseCondition(const IKontekstOperatora& context, std::string_view parameter, const AnsiString& field) {
    bool valid = true;
    AnsiString list = WarehouseList(context, parameter, valid);
    if (list.empty()) return {};
    return valid ? field + " IN (" + list + ")" : AnsiString("(1 = 0)");
}

// Returns a condition without the WHERE word. An unknown table throws rather than returning "1=1",
// so a table without a rule cannot be read unrestricted by accident. The result can be empty for
// table 24, so a caller must not put AND in front of it blindly.
AnsiString Where(int table, const IKontekstOperatora& ctx, std::string_view alias_view, int mode) {
    AnsiString a(alias_view);
    AnsiString op = IntToStr(ctx.OperatorId());
    const TStringList& subs = ctx.Subordinates();
    const TStringList& groups = ctx.UserGroups();
    switch (table) {
        case 3:
            if (mode == 1)
                throw Exception(
                    "SQLPrivileges.Where: pozycje faktur w kontekscie kartoteki kontrahenta nie maja zweryfikowanej "
                    "reguly.");
            return InvoiceRule(ctx, "FH", "", mode);
        case 4:
            return InvoiceRule(ctx, a, "", mode);
        case 5:
            return InvoiceRule(ctx, "FH", a, mode);
        case 21: {
            if (ctx.HasAccess("p2")) return "1=1";
            // A project without a manager, NULL or not positive, falls back to its IDOPERATORA;
            // NULL needs its own test because NULL <= 0 is not true in SQL. The IE and OP used
            // below are declared inside subqueries, so table 21 needs no joins.
            AnsiString r = "((" + a + ".IDMANAGERA = " + op + ") OR (((" + a + ".IDMANAGERA IS NULL) OR (" + a +
                           ".IDMANAGERA <= 0)) AND (" + a + ".IDOPERATORA = " + op + "))";
            if (ctx.HasAccess("p14"))
                r +=
                    " OR EXISTS (SELECT 0 FROM INWESTYCJAETAP IE WHERE IE.IDINWESTYCJA = " + a +
                    ".ID AND IE.USUNIETY = 0 AND (IE.IDMANAGERA = " + op +
                    " OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP IEO WHERE IEO.IDETAPU = IE.ID AND (IEO.IDOPERATORA = " +
                    op + Cond("IEO.IDGRUPY", groups, " OR") + "))))";
            if (ctx.HasAccess("p22"))
                r += " OR EXISTS (SELECT 0 FROM OPERATORZYPOWIAZANI OP WHERE OP.USUNIETY = 0 AND OP.ARC = 0 AND "
                     "OP.IDTABELI = 21 AND OP.IDREKORDU = " +
                     a + ".ID AND OP.IDOPERATORA = " + op + ")";
            return r + " )";
        }
        case 22:
            if (ctx.HasAccess("p5")) return "1=1";
            return "(" + a + ".IDMANAGERA = " + op + " OR I.IDMANAGERA = " + op +
                   " OR EXISTS (SELECT 0 FROM INWESTYCJAETAPOP IEO WHERE IEO.IDETAPU = " + a +
                   ".ID AND (IEO.IDOPERATORA = " + op + Cond("IEO.IDGRUPY", groups, " OR") + ")))";
        case 24: {
            if (ctx.HasAccess("k6")) return {};
            AnsiString r = "(KH.IDMANAGERA = " + op + " OR" + OrList("KH.IDGRUPAMANAGEROW", groups);
            if (ctx.HasAccess("k27")) r += OrList("KH.IDMANAGERA", subs);
            return r + " KH.IDMANAGERA <= 0)";
        }
        case 25:
            return ContractorRule(ctx, a);
        case 27:
            return CorrespondenceRule(ctx, a, mode);
        case 42:
            return "1=1";
        case 46:
            return TaskRule(ctx, a, mode);
        case 51:
            return OrderRule(ctx, "ZH", mode);
        case 52:
            return OrderRule(ctx, a, mode);
        case 57:
            return ResourceRule(ctx, a);
        case 58:
            return ReservationRule(ctx, a, mode);
        case 78: {
            // The row links a reservation ZR with a resource Z, and both rules must hold. A side
            // that equals "1=1" is dropped, so its alias does not appear in the text and
            // WhereJoins leaves out that join.
            AnsiString reservations = ReservationRule(ctx, "ZR", mode);
            AnsiString resources = ResourceRule(ctx, "Z");
            if (reservations == "1=1") return resources;
            if (resources != "1=1") return "(" + reservations + " AND " + resources + ")";
            return reservations;
        }
        case 110: {
            if (ctx.HasAccess("pl1")) return "1=1";
            AnsiString r = "(" + a + ".IDOPERATORA = " + op +
                           " OR EXISTS (SELECT 0 FROM GRUPYUZYTKOWNIKOW PLGU WHERE PLGU.IDUZYTKOWNIKA = " + op +
                           " AND PLGU.IDNAZWY = " + a + ".IDGRUPY AND PLGU.USUNIETY = 0)";
            if (ctx.HasAccess("pl7"))
                r += " OR EXISTS (SELECT 0 FROM OPERATORZYPODWLADNI PLPD WHERE PLPD.IDOPERATORA = " + op +
                     " AND PLPD.IDPODWLADNEGO = " + a + ".IDOPERATORA)";
            if (ctx.HasAccess("pl8"))
                r += " OR EXISTS (SELECT 0 FROM PLANY_OPERATORZY PLPO WHERE PLPO.IDPLANU = " + a +
                     ".ID AND PLPO.IDOPERATORA = " + op + ")";
            return r + ")";
        }
        case 118: {
            // The privacy test uses the parent task Z, while ownership uses the row itself. As in
            // TaskRule, the full right, here zp2, does not lift the privacy test.
            AnsiString v = "(Z.PRYWATNE = 0 OR Z.IDZLECENIOBIORCY = " + op + " OR Z.IDZLECENIODAWCY = " + op + ")";
            if (ctx.HasAccess("zp2")) return v;
            AnsiString r = "(" + a + ".IDOPERATORA = " + op;
            if (ctx.HasAccess("zp16")) r += Cond(a + ".IDOPERATORA", subs, " OR");
            return r + ") AND " + v;
        }
        case 127:
            return KsefRule(ctx, a);
        case 136: {
            AnsiString warehouses = WarehouseCondition(ctx, "C_KNF_TOWARY_DOSTEP_DO_MAGAZYNOW", a + ".IDMAGAZYNU");
            return warehouses.empty() ? AnsiString("1=1") : warehouses;
        }
        default:
            throw Exception(AnsiString("SQLPrivileges.Where: brak zdefiniowanej reguły uprawnień dla tabeli o Id="_w) +
                            IntToStr(table) + ".");
    }
}

namespace {

// A join that may be needed. parent is the alias its ON clause refers to, left empty when it
// refers only to the main table. A parent has to be listed before its children, both for the
// marking pass and for valid SQL order.
struct Candidate {
    AnsiString alias;
    AnsiString parent;
    AnsiString line;
};

// x is the document's alias and parent its entry in the list, empty when the document is the main
// table. The recipient column is passed in because invoices and orders name it differently.
void DocumentBlock(std::vector<Candidate>& out, const AnsiString& x, const AnsiString& parent,
                   std::string_view recipient) {
    out.push_back({"K", parent, "LEFT JOIN KONTRAHENT K ON K.ID = " + x + ".IDKONTRAHENTA"});
    out.push_back({"KO", parent, "LEFT JOIN KONTRAHENT KO ON KO.ID = " + x + "." + AnsiString(recipient)});
    out.push_back({"IE", parent, "LEFT JOIN INWESTYCJAETAP IE ON IE.ID = " + x + ".IDETAPU"});
    out.push_back({"I", "IE", "LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA"});
}

// Finds "ALIAS." only where it starts a word. With alias K, the text "FK.IDOPERATORA" contains
// "K." but is passed over because F precedes it. The text must already be in upper case.
bool UsesAlias(const AnsiString& upper_text, const AnsiString& alias) {
    AnsiString needle = alias + ".";
    for (size_t at = upper_text.find(needle); at != std::string::npos; at = upper_text.find(needle, at + 1)) {
        if (at == 0) return true;
        char c = upper_text[at - 1];
        bool word = IsAsciiUpper(c) || IsAsciiDigit(c) || c == '_' || c == '$';
        if (!word) return true;
    }
    return false;
}

}  // namespace

AnsiString WhereJoins(int table, const IKontekstOperatora& context, std::string_view alias_view, int mode,
                      std::string_view existing) {
    AnsiString condition = UpperCase(Where(table, context, alias_view, mode));
    AnsiString a(alias_view);
    AnsiString existing_text;
    for (char c : existing)
        if (c != ' ') existing_text += c;
    // Surrounding commas make the search match whole aliases: ",I," is not found in ",IE,T,". The
    // main alias is added so that it is never joined a second time.
    AnsiString skip = "," + UpperCase(existing_text) + "," + UpperCase(a) + ",";
    std::vector<Candidate> candidates;
    switch (table) {
        case 3:
        case 5:
            candidates.push_back({"FH", "", "JOIN FAKHEAD FH ON FH.ID = " + a + ".IDHEAD"});
            DocumentBlock(candidates, "FH", "FH", "IDODBIORCY");
            break;
        case 4:
            DocumentBlock(candidates, a, "", "IDODBIORCY");
            break;
        case 22:
            candidates.push_back({"I", "", "JOIN INWESTYCJA I ON I.ID = " + a + ".IDINWESTYCJA"});
            break;
        case 24:
            candidates.push_back({"KH", "", "LEFT JOIN KONTRAHENT KH ON KH.ID = " + a + ".IDKONTRAHENTA"});
            break;
        case 27:
            candidates.push_back({"KOR", "", "JOIN KORESPONDENCJA KOR ON KOR.ID = " + a + ".IDKORESPONDENCJI"});
            candidates.push_back({"KH", "", "LEFT JOIN KONTRAHENT KH ON KH.ID = " + a + ".IDKONTRAHENTA"});
            candidates.push_back({"KP", "KOR", "LEFT JOIN KONTRAHENT KP ON KP.ID = KOR.IDKONTRAHENTAPOWIAZANEGO"});
            candidates.push_back({"IE", "", "LEFT JOIN INWESTYCJAETAP IE ON IE.ID = " + a + ".IDETAPU"});
            candidates.push_back({"I", "IE", "LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA"});
            break;
        case 46:
            candidates.push_back({"KH", "", "LEFT JOIN KONTRAHENT KH ON KH.ID = " + a + ".IDKONTRAHENTA"});
            candidates.push_back({"IE", "", "LEFT JOIN INWESTYCJAETAP IE ON IE.ID = " + a + ".IDETAPU"});
            candidates.push_back({"I", "IE", "LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA"});
            break;
        case 51:
            candidates.push_back({"ZH", "", "JOIN ZAMHEAD ZH ON ZH.ID = " + a + ".IDHEAD"});
            DocumentBlock(candidates, "ZH", "ZH", "IDODBIORCYFPP");
            break;
        case 52:
            DocumentBlock(candidates, a, "", "IDODBIORCYFPP");
            break;
        case 78:
            candidates.push_back({"ZR", "", "JOIN ZASOBYREZERWACJE ZR ON ZR.ID = " + a + ".IDREZERWACJI"});
            candidates.push_back({"Z", "", "JOIN ZASOBY Z ON Z.ID = " + a + ".IDZASOBU"});
            break;
        case 118:
            candidates.push_back({"Z", "", "JOIN ZADANIA Z ON Z.ID = " + a + ".IDZADANIA"});
            break;
        case 127:
            candidates.push_back({"KH", "", "LEFT JOIN KONTRAHENT KH ON KH.ID = " + a + ".IDKONTRAHENTA"});
            candidates.push_back({"KO", "", "LEFT JOIN KONTRAHENT KO ON KO.ID = " + a + ".IDODBIORCY"});
            candidates.push_back({"KP", "", "LEFT JOIN KONTRAHENT KP ON KP.ID = " + a + ".IDKONTRAHENTAPOWIAZANEGO"});
            candidates.push_back({"IE", "", "LEFT JOIN INWESTYCJAETAP IE ON IE.ID = " + a + ".IDETAPU"});
            candidates.push_back({"I", "IE", "LEFT JOIN INWESTYCJA I ON I.ID = IE.IDINWESTYCJA"});
            candidates.push_back({"FH", "", "LEFT JOIN FAKHEAD FH ON FH.NUMERKSEF = " + a + ".NUMERKSEF"});
            break;
        default:
            break;
    }
    std::vector<bool> used(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) used[i] = UsesAlias(condition, candidates[i].alias);
    for (size_t i = candidates.size(); i-- > 0;) {
        if (!used[i] || candidates[i].parent.empty()) continue;
        for (size_t j = 0; j < i; ++j)
            if (candidates[j].alias == candidates[i].parent) used[j] = true;
    }
    AnsiString result;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // Aliases the caller already has are skipped only now, after parents were marked, so a
        // parent missing from existing is still added for its child.
        if (!used[i] || skip.find("," + candidates[i].alias + ",") != std::string::npos) continue;
        result += " " + candidates[i].line;
    }
    // A space on each side lets the caller insert the text between FROM and WHERE; with no join
    // needed the result stays empty.
    if (!result.empty()) result += " ";
    return result;
}

// Decides on the area as a whole, not on rows, so true does not replace the condition from Where.
// Only mode 1 is treated specially; a project's card counts like any other place. The tables known
// here and in Where differ: 60 is accepted here but throws there, and 25 the other way round.
bool MaUprawnienieDoObszaru(int table, const IKontekstOperatora& ctx, int mode) {
    bool card = mode == 1;
    switch (table) {
        case 4:
            // Either right opens the invoices on the card; InvoiceRule then uses the same two
            // rights to choose the types shown.
            return card ? ctx.HasAccess("f14") || ctx.HasAccess("f16") : ctx.HasAccess("f11");
        case 5:
            return ctx.HasAccess(card ? "f27" : "f8");
        case 21:
        case 24:
        case 48:
            if (card) return true;
            throw Exception("SQLPrivileges.MaUprawnienieDoObszaru: regula dla tabeli o Id=" + IntToStr(table) +
                            " jest sprawdzona tylko dla kartoteki kontrahenta.");
        // These areas are open to everyone, and access is narrowed row by row in
        // CorrespondenceRule and TaskRule.
        case 27:
        case 46:
            return true;
        case 51:
            return ctx.HasAccess("z34");
        case 52:
            return ctx.HasAccess("z33");
        case 57:
        case 58:
        case 78:
            return ctx.HasAccess("zas0");
        case 60:
            return ctx.HasAccess(card ? "se23" : "se5");
        case 61:
            return ctx.HasAccess(card ? "se18" : "se1");
        case 63:
            if (card)
                throw Exception(
                    "SQLPrivileges.MaUprawnienieDoObszaru: przeglady w kartotece kontrahenta ida za instalacja "
                    "(T_INSTALACJE) albo urzadzeniem (T_URZADZENIA).");
            return ctx.HasAccess("se10");
        case 100:
            return ctx.HasAccess("k24");
        case 110:
            return ctx.HasAccess("pl0");
        case 118:
            return ctx.HasAccess(card ? "zp14" : "zp1");
        case 127:
            return ctx.HasAccess(card ? "ks1" : "ks0");
        default:
            NoRule("MaUprawnienieDoObszaru", table);
    }
}

}  // namespace orvix::SQLPrivileges
