// The data views of the service module: installations (instalacje), serviced devices with their
// current data (urzadzenia) and the services carried out (przeglady), with the helpers they share.
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterSerwisViews(TAIDataViewRegistry& registry);

// Rewrites a column's description from the installation's label for that field (blank: the field
// is switched off there).
void UstawOpisSerwisu(TAIDataView& view, const IKontekstOperatora& context, std::string_view key,
                      std::string_view parameter);
// Days from today to the date (negative when past); null for a missing date or one before 1901.
AnsiString AIDataDaysToDateSQL(std::string_view date_sql);
// The payer, recipient, contact, place and stage joins over the installation INS.
void DodajTabeleSerwisu(TAIDataView& view, bool payer_inner);
// The installation's columns; ins is "" when the installation is the base table, else "INS".
void DodajKolumnyInstalacji(TAIDataView& view, std::string_view ins);

}  // namespace orvix
