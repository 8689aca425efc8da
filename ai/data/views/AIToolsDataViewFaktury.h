// The data views of the invoice register: headers (fakhead), items (fakdetail) and payments
// (fakwplaty), with the settled test and the customer search column they share (the customer
// brief reads the settled test too).
#pragma once

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterFakturyViews(TAIDataViewRegistry& registry);

// The settlement tolerance of the context (grosze) as zloty with a point and two decimals; a
// negative or non-numeric setting counts as 0.
AnsiString TolerancjaRozliczeniaText(const IKontekstOperatora& context);
// 1 when the invoice FH is settled: its gross amount and payments differ by no more than the
// tolerance, or (with the mark) it is marked settled by hand.
AnsiString FakturaRozliczonaSQL(const IKontekstOperatora& context, bool with_mark);
// SZUKAJKONTRAHENTA of a view that has the aliases FH, K and KO.
void AddSzukajKontrahentaCol(TAIDataView& view);
// C_KNF_FAKTURY_SPOSOB_OBL_MARZY: 1 margin on the sale value, anything else on the cost.
int SposobLiczeniaMarzy(const IKontekstOperatora& context);

}  // namespace orvix
