// The public data views other views' values point to: the colours records are marked with
// (kolory, as HTML #RRGGBB) and the single table of every pick list (slownik), whose type names
// come from the configuration at the view's first use.
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterSlownikiViews(TAIDataViewRegistry& registry);

// SQL giving "#RRGGBB" of a stored colour number (red in the lowest byte), NULL for NULL or a
// negative (system) colour.
AnsiString KolorHexSQL(std::string_view colour);
// SQL giving the two upper-case hexadecimal digits of a byte 0..255.
AnsiString ByteHexSQL(std::string_view value);
void PrepareSlownikView(TAIDataView& view, const IKontekstOperatora& context);

}  // namespace orvix
