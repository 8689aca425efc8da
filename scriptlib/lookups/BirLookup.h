// The public business registry's lookup (BIR1, SOAP 1.2): a Polish entity's registry data by its
// NIP, REGON or KRS number, as name=value lines, behind the script function PobierzRaportZBIR.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Win1250.h"

namespace orvix::printouts {

// Worker.ini [SCRIPT] BIR_URL: the registry's endpoint (also the wsa:To of every envelope).
struct BirSettings {
    std::string endpoint = "https://wyszukiwarkaregon.stat.gov.pl/wsBIR/UslugaBIRzewnPubl.svc";
};
void SetBirSettings(const BirSettings& settings);
BirSettings GetBirSettings();

inline constexpr std::string_view kBirNamespace = "http://CIS/BIR/PUBL/2014/07";

// Waits `ms` after a request to the service (the caller's clock; it may end early on a stop).
using BirPause = std::function<void(int ms)>;

// Kind 0 NIP, 1 REGON, 2 KRS. True with `list` filled; false with the error's text (Windows-1250),
// or with an empty error and the search columns filled when the entity has no REGON. Never
// raises for a failed request; the key appears in no message.
bool PobierzDaneZBIR(const AnsiString& number, const AnsiString& key, TStringList& list, AnsiString& error, int kind,
                     int pause_ms, const BirPause& pause);

}  // namespace orvix::printouts
