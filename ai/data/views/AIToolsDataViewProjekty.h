// The data views of projects, which are also the sales opportunities: projects (projekty), their
// stages (etapy), the goods linked to them (inwestycjatowary) and the contractors linked to them
// (grupyinwestycji).
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterProjektyViews(TAIDataViewRegistry& registry);

// The row rule of grupyinwestycji: the project's rule and the contractor's rule together.
AnsiString GrupyInwestycjiWhere(int table, const IKontekstOperatora& context, std::string_view alias, int mode);

}  // namespace orvix
