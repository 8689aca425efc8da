// One row of WYDRUKI with the templates it joins (its root's when it has none of its own, the
// parent, the before and the after template), read once in a read-only transaction.
#pragma once

#include <optional>
#include <string>

#include "platform/db/Database.h"

namespace orvix::printouts {

class TWydrukRecord {
public:
    // Id 0 or -1 reads nothing. Raises "Nie znaleziono wydruku o ID=<id>!" for a missing row and
    // "Wydruk [<id>] "<name>" jest usunięty!" for a deleted one.
    TWydrukRecord(int id, db::Database& database);

    int id = 0, id_root = 0;
    std::string nazwa, opis, wersja;
    int fakt_timer = 0, id_tabeli = 0, podtyp = 0, rodzaj = 0, opcje = 0, id_kategorii = 0, system = 0;
    int id_parent = 0, id_before = 0, id_after = 0;
    int id_operatora_upr = 0, id_grupy_upr = 0, id_uprawnienia = 0, opcje_zoom = 0;
    std::string wydruk;  // always present, empty without a template
    std::optional<std::string> parent, before, after;
};

}  // namespace orvix::printouts
