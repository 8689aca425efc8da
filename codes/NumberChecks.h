// Checks of Polish tax and registry numbers (NIP, also with an EU prefix; REGON; KRS; PESEL) with
// their Polish error texts, and the first-name gender guess: the pure text functions behind the
// script library's IsValid, NIPIsValid and PlecNaPodstawieImienia. All texts are Windows-1250.
#pragma once

#include <string_view>
#include <vector>

#include "platform/rtl/Win1250.h"

namespace orvix {

// Number types of IsValid.
inline constexpr int kNumberNIP = 0;
inline constexpr int kNumberREGON = 1;
inline constexpr int kNumberKRS = 2;
inline constexpr int kNumberPESEL = 3;

// Country prefixes CheckNIP knows, by index ("PL" 0, "DE" 1).
inline constexpr std::string_view kNIPCountries[] = {"PL", "DE"};

// Result codes of CheckNIP; NIPResultText gives their texts.
enum NIPResult : int {
    kNIPOk = 0,
    kNIPTooShort = 1,
    kNIPBadLength = 2,
    kNIPBadCharacters = 3,
    kNIPBadChecksum = 4,
};
std::string_view NIPResultText(int code);

// True when the number of the type is valid; a number blank after trimming is valid. error is
// cleared first and set when the result is False.
bool IsValid(std::string_view number, int type, AnsiString& error);

// NIP with an optional country prefix; country -1 takes it from the text. A number with an
// unknown prefix is accepted unchecked once it has eight characters.
int CheckNIP(std::string_view number, int country);

bool CheckREGON(std::string_view number, AnsiString& error);
bool CheckKRS(std::string_view number, AnsiString& error);    // ten digits, no check digit
bool CheckPESEL(std::string_view number, AnsiString& error);  // checksum only, not the date

// Gender guessed from a first name: 1 male, 0 female, 255 unknown (blank). A name ending in A is
// female unless the upper-case name followed by CR LF occurs in `male_exceptions`.
inline constexpr int kGenderFemale = 0;
inline constexpr int kGenderMale = 1;
inline constexpr int kGenderUnknown = 255;
int PlecNaPodstawieImienia(std::string_view name, std::string_view male_exceptions);

// True when every character from the 1-based position `first` to `last` (-1: to the end) is a
// digit 0-9; positions outside the text are not looked at, so an empty range is True.
bool IsAllDigits(std::string_view text, int first, int last = -1);

// Position of the first entry equal to text, -1 when none; without case_sensitive both sides
// are compared in upper case (Windows-1250 letters included).
int IndexOfText(std::string_view text, const std::vector<AnsiString>& list, bool case_sensitive);

}  // namespace orvix
