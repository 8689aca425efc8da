// The data views of the warehouse documents imported from the warehouse system: headers (maghead)
// and items (magdetail), under one row rule of their own.
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterMagazynViews(TAIDataViewRegistry& registry);

// Tells the views apart by the table id (79 headers, 80 items); the condition always names MH, K,
// I and IE, which both views define, whatever alias it is given.
AnsiString MagazynPermissionWhere(int table_id, const IKontekstOperatora& context, std::string_view alias, int mode);
void PrepareMagheadView(TAIDataView& view, const IKontekstOperatora& context);
void PrepareMagdetailView(TAIDataView& view, const IKontekstOperatora& context);

}  // namespace orvix
