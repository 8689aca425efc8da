// Row-permission rules: an operator's rights turned into SQL for a CRM table (by object-type
// number): the condition limiting rows to those the operator may see, the JOIN lines it needs,
// and whether the operator may use the table's area at all. Stateless; any thread.
#pragma once

#include <string_view>

#include "platform/rtl/Classes.h"
#include "service/config/KontekstOperatoraU.h"

namespace orvix::SQLPrivileges {

// Mode: 0 registers (every data view), 1 a contractor's card, 2 a project's card.
// "1=1" or an empty text means no restriction. Raises Exception for a table without a rule.
AnsiString Where(int table, const IKontekstOperatora& context, std::string_view alias, int mode);
// The JOIN lines the condition of Where needs, leaving out the aliases in existing (a comma list)
// and alias itself; each line preceded by a blank, a blank at the end of a non-empty text.
AnsiString WhereJoins(int table, const IKontekstOperatora& context, std::string_view alias, int mode,
                      std::string_view existing);
// "FIELD IN (list)" for the operator's warehouse-list parameter; empty for an empty list, "(1 = 0)"
// for a list that is not comma-separated integers (it would otherwise go into the SQL as it is).
AnsiString WarehouseCondition(const IKontekstOperatora& context, std::string_view parameter, const AnsiString& field);
bool MaUprawnienieDoObszaru(int table, const IKontekstOperatora& context, int mode);

}  // namespace orvix::SQLPrivileges
