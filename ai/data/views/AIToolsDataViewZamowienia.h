// The data views of offers and orders, one document type in two states: headers (zamhead) and
// lines (zamdetail), with the price and margin SQL both share.
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterZamowieniaViews(TAIDataViewRegistry& registry);

// SQL over a price field of ZAMDETAIL ZD (the discount ZD.RABATPROC is a negative fraction).
AnsiString ZamCenaPoRabacieSQL(std::string_view price_field);
AnsiString ZamWartoscPoRabacieSQL(std::string_view price_field);
AnsiString ZamWartoscPrzedRabatemSQL(std::string_view price_field);
AnsiString ZamRabatSQL(std::string_view price_field);
// Net value plus VAT at the line's rate (SVAT) on a net-priced document, the discounted gross
// price times the quantity on a gross-priced one.
AnsiString ZamWartoscBruttoSQL(std::string_view net_price_field, std::string_view gross_price_field);

// The margin's denominator and percentage by the mode (1 on the net value, else on the cost).
AnsiString MianownikMarzySQL(std::string_view cost_sql, std::string_view net_sql, int mode);
AnsiString MarzaSQL(std::string_view cost_sql, std::string_view net_sql, int mode);
// Sets MARZA, MIANOWNIKMARZY and the description of MARZA by the context's margin mode.
void UstawMarze(TAIDataView& view, const IKontekstOperatora& context, std::string_view cost_sql,
                std::string_view net_sql);

void DodajTabeleZamowienia(TAIDataView& view);
void DodajSzukajKontrahentaZamowienia(TAIDataView& view);
void DodajKolumnyFaktury(TAIDataView& view, bool full);

}  // namespace orvix
