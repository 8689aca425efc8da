/*
 * Loads one template row by its id into plain fields. A single SELECT joins WYDRUKI to itself four
 * times, so the root's, parent's, before and after texts come with the row. Errors are raised from
 * inside the constructor, so a caller never holds a half-read record.
 */
#include "printouts/WydrukRecord.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

using orvix::operator""_w;

TWydrukRecord::TWydrukRecord(int template_id, db::Database& database) {
    // For these two ids the fields keep the defaults from the header, which is how a printout with
    // a template text of its own gets an empty record.
    if (template_id == 0 || template_id == -1) return;
    db::Transaction tr(database, {"read_committed", "rec_version", "nowait", "read"});
    tr.StartTransaction();
    {
        // The inner block ends the statement before the Commit below closes its transaction.
        db::Statement st(database, tr,
                         "SELECT W.ID, W.IDROOT, W.NAZWA, W.OPIS, W.WERSJA, W.FAKTTIMER, W.IDTABELI, W.PODTYP, "
                         "COALESCE(W.WYDRUK, WR.WYDRUK) WYDRUK, W.RODZAJ, W.OPCJE, W.USUNIETY, W.IDOPERATORAUPR, "
                         "W.IDGRUPYUPR, W.OPCJEZOOM, W.IDUPRAWNIENIA, W.IDKATEGORII, W.IDPARENT, W.IDBEFORE, "
                         "W.IDAFTER, W.SYSTEM, WP.WYDRUK PARENT, WB.WYDRUK BEFORE, WA.WYDRUK AFTER FROM WYDRUKI W "
                         "LEFT JOIN WYDRUKI WR ON WR.ID = W.IDROOT LEFT JOIN WYDRUKI WP ON WP.ID = W.IDPARENT "
                         "LEFT JOIN WYDRUKI WB ON WB.ID = W.IDBEFORE LEFT JOIN WYDRUKI WA ON WA.ID = W.IDAFTER "
                         "WHERE W.ID = " +
                             std::to_string(template_id));
        // The id is an int joined into the text as digits, so the statement has no parameters to
        // look for.
        st.SetParamCheck(false);
        st.ExecQuery();
        if (st.Eof())
            throw orvix::Exception(std::string("Nie znaleziono wydruku o ID="_w) + std::to_string(template_id) + "!");
        auto i = [&](const char* n) { return st.FieldByName(n).AsInteger(); };
        auto s = [&](const char* n) { return st.FieldByName(n).AsString(); };
        nazwa = s("NAZWA");
        // The name is read ahead of this test because the message quotes it.
        if (i("USUNIETY") == 1)
            throw orvix::Exception("Wydruk [" + std::to_string(template_id) + "] \"" + nazwa + "\" " +
                                   std::string("jest usunięty!"_w));
        id = i("ID");
        id_root = i("IDROOT");
        opis = s("OPIS");
        wersja = s("WERSJA");
        fakt_timer = i("FAKTTIMER");
        id_tabeli = i("IDTABELI");
        podtyp = i("PODTYP");
        rodzaj = i("RODZAJ");
        opcje = i("OPCJE");
        id_operatora_upr = i("IDOPERATORAUPR");
        id_grupy_upr = i("IDGRUPYUPR");
        opcje_zoom = i("OPCJEZOOM");
        id_uprawnienia = i("IDUPRAWNIENIA");
        id_kategorii = i("IDKATEGORII");
        id_parent = i("IDPARENT");
        id_before = i("IDBEFORE");
        id_after = i("IDAFTER");
        system = i("SYSTEM");
        // NULL here means that neither the row nor its root has a template; wydruk then stays
        // empty.
        if (!st.FieldByName("WYDRUK").IsNull()) wydruk = s("WYDRUK");
        // NULL leaves the optional unset, while an empty text sets it. PrepareAll tests just that
        // difference to decide whether a linked template runs.
        auto blob = [&](const char* n, std::optional<std::string>& out) {
            if (!st.FieldByName(n).IsNull()) out = s(n);
        };
        blob("PARENT", parent);
        blob("BEFORE", before);
        blob("AFTER", after);
    }
    tr.Commit();
}

}  // namespace orvix::printouts
