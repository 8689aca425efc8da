/*
 * Validates registry numbers by stripping separators, checking length and characters, and then
 * comparing a computed check digit with the one in the text. IsValid picks the check by number
 * type: REGON, KRS and PESEL share CompactDigits and write their own error text, while NIP goes
 * through CheckNIP, whose result code NIPResultText turns into text. The check digit helpers index
 * their input directly, so length and digits must be verified before they are called. No state is
 * kept between calls.
 */
#include "codes/NumberChecks.h"

#include <algorithm>
#include <initializer_list>

#include "platform/rtl/SysUtils.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix {

namespace {

// Compares with the ASCII range only, so Windows-1250 letters fail whether char is signed or not.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text, so callers check the length themselves.
bool AllDigits(std::string_view text) {
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

AnsiString WithoutChars(std::string_view text, std::string_view removed) {
    AnsiString out;
    out.reserve(text.size());
    for (char c : text)
        if (removed.find(c) == std::string_view::npos) out += c;
    return out;
}

// REGON, KRS and PESEL are written with blanks, tabs or hyphens between groups.
AnsiString CompactRegistryNumber(std::string_view number) { return Trim(WithoutChars(number, " \t-")); }

// The length given is that of the compacted number: "123-456" is reported as 6, against for
// example "9 / 14".
AnsiString LengthError(std::size_t length, std::string_view expected) {
    return AnsiString("Nieprawidłowa ("_w) + IntToStr(static_cast<int64_t>(length)) + ") " +
           AnsiString("długość numeru (różna od "_w) + AnsiString(expected) + ")!";
}

constexpr std::string_view kBadCharacters = "Numer zawiera nieprawidłowe znaki!"_w;

// The compacted number in text; False with the error text when it is not empty and its length is
// none of lengths (named by length_text) or it holds a character other than a digit.
bool CompactDigits(std::string_view number, std::initializer_list<std::size_t> lengths, std::string_view length_text,
                   AnsiString& text, AnsiString& error) {
    text = CompactRegistryNumber(number);
    // Success with an empty text means a blank number; callers have to test for it before they
    // index digits.
    if (text.empty()) return true;
    // Length is tested before characters, so "12A" is reported as a wrong length.
    if (std::find(lengths.begin(), lengths.end(), text.size()) == lengths.end()) {
        error = LengthError(text.size(), length_text);
        return false;
    }
    if (!AllDigits(text)) {
        error = kBadCharacters;
        return false;
    }
    return true;
}

// Weighted digit sum, modulo 11 with 10 taken as 0: the check digit of both REGON lengths.
int RegonCheckDigit(std::string_view digits, const int* weights, std::size_t count) {
    int sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += (digits[i] - '0') * weights[i];
    // A sum of 192 leaves 5 and the check digit is 5; a sum of 43 leaves 10, which the second
    // modulo turns into 0.
    return sum % 11 % 10;
}

// Needs exactly ten digits. For 1234563218 the weighted sum of the first nine is 118, and 118 % 11
// = 8 equals the last digit.
bool CheckPolishNIP(std::string_view digits) {
    static constexpr int kWeights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (std::size_t i = 0; i < 9; ++i) sum += (digits[i] - '0') * kWeights[i];
    return sum % 11 == digits[9] - '0';  // a sum giving 10 never matches a digit
}

// ISO 7064 MOD 11,10 check digit over the digits.
int Mod11_10CheckDigit(std::string_view digits) {
    int p = 10;
    for (char c : digits) {
        int s = (c - '0' + p) % 10;
        // With s kept in 1 to 10, p never becomes 0, so check below stays within 1 to 10 and only
        // 10 needs mapping.
        if (s == 0) s = 10;
        p = 2 * s % 11;
    }
    int check = 11 - p;
    return check == 10 ? 0 : check;
}

}  // namespace

// The texts stand in the order of the NIPResult values, so a new code needs its text at the same
// index and a higher bound. A code outside the range gives an empty view.
std::string_view NIPResultText(int code) {
    static constexpr std::string_view kTexts[] = {"OK", "zbyt krótki numer"_w, "nieprawidłowa długość numeru"_w,
                                                  "niedozwolone znaki"_w, "błąd sumy kontrolnej"_w};
    return code >= 0 && code < 5 ? kTexts[code] : std::string_view();
}

int CheckNIP(std::string_view number, int country) {
    // Upper case lets a prefix such as "pl" match the country list.
    AnsiString text = Trim(AnsiUpperCase(number));
    if (text.empty()) return kNIPOk;
    // Digits at the front mean a number without a prefix: nothing of it is cut off.
    bool unprefixed = text.size() >= 2 && IsDigit(text[0]) && IsDigit(text[1]);
    if (country == -1) {
        // No prefix means Poland. Otherwise the first two characters are looked up: PL gives 0, DE
        // gives 1, and others leave -1, which passes both country branches below.
        country = unprefixed ? 0
                             : IndexOfText(text.substr(0, 2),
                                           {AnsiString(kNIPCountries[0]), AnsiString(kNIPCountries[1])}, false);
    }
    // Cut for an explicitly given country too, so "PL1234563218" with country 0 is checked as
    // 1234563218.
    if (!unprefixed) text.erase(0, 2);
    text = WithoutChars(text, " -");
    // Comes before the country branches, so a short number is reported as too short even if it
    // also holds letters.
    if (text.size() < 8) return kNIPTooShort;
    if (country == 0) {
        if (!AllDigits(text)) return kNIPBadCharacters;
        if (text.size() != 10) return kNIPBadLength;
        return CheckPolishNIP(text) ? kNIPOk : kNIPBadChecksum;
    }
    // Germany: nine digits, the last being the check digit over the first eight. Commas are
    // dropped only here, after the minimum length was tested with them still counted.
    if (country == 1) {
        text = WithoutChars(text, ",");
        if (!AllDigits(text)) return kNIPBadCharacters;
        if (text.size() != 9) return kNIPBadLength;
        return Mod11_10CheckDigit(std::string_view(text).substr(0, 8)) == text[8] - '0' ? kNIPOk : kNIPBadChecksum;
    }
    return kNIPOk;  // another country's number is taken as it is
}

// A 14-digit number has to pass both checks, since its first nine digits form a REGON of their
// own. In 12345678512347 the first eight give 192 % 11 = 5, matching the ninth, and the first
// thirteen give 260 % 11 = 7, matching the last.
bool CheckREGON(std::string_view number, AnsiString& error) {
    static constexpr int kWeights9[8] = {8, 9, 2, 3, 4, 5, 6, 7};
    static constexpr int kWeights14[13] = {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};
    AnsiString text;
    if (!CompactDigits(number, {9, 14}, "9 / 14", text, error)) return false;
    if (text.empty()) return true;
    if (RegonCheckDigit(text, kWeights9, 8) != text[8] - '0') {
        error = "Błąd sumy kontrolnej (REGON9)!"_w;
        return false;
    }
    if (text.size() == 14 && RegonCheckDigit(text, kWeights14, 13) != text[13] - '0') {
        error = "Błąd sumy kontrolnej (REGON14)!"_w;
        return false;
    }
    return true;
}

bool CheckKRS(std::string_view number, AnsiString& error) {
    AnsiString text;
    return CompactDigits(number, {10}, "10", text, error);
}

// Length and digits are settled by CompactDigits before the checksum function sees the text. error
// is written only on failure.
bool CheckPESEL(std::string_view number, AnsiString& error) {
    AnsiString text;
    if (!CompactDigits(number, {11}, "11", text, error)) return false;
    if (text.empty() || PeselChecksumMatches(text)) return true;
    error = "Błąd sumy kontrolnej (PESEL)!"_w;
    return false;
}

bool IsValid(std::string_view number, int type, AnsiString& error) {
    error.clear();
    // Decided before the type is looked at, so a blank number is valid even with an unknown type.
    if (Trim(number).empty()) return true;
    switch (type) {
        case kNumberNIP: {
            int code = CheckNIP(number, -1);
            if (code == kNIPOk) return true;
            error = AnsiString(NIPResultText(code));
            return false;
        }
        case kNumberREGON:
            return CheckREGON(number, error);
        case kNumberKRS:
            return CheckKRS(number, error);
        case kNumberPESEL:
            return CheckPESEL(number, error);
        default:
            error = AnsiString("Nieprawidłowy ("_w) + IntToStr(type) +
                    ") typ numeru (0 - NIP, 1 - REGON, 2 - KRS, 3 - PESEL)";
            return false;
    }
}

int PlecNaPodstawieImienia(std::string_view name, std::string_view male_exceptions) {
    if (Trim(name).empty()) return kGenderUnknown;
    AnsiString upper = Trim(AnsiUpperCase(name));
    // back() needs a non-empty string, which the blank test above ensures.
    if (upper.back() != 'A') return kGenderMale;
    // The CR LF makes the name match only at the end of an entry, so the last entry needs one as
    // well. With "KUBA\r\n" in the list Kuba is male, while Anna is female.
    return male_exceptions.find(upper + "\r\n") != std::string_view::npos ? kGenderMale : kGenderFemale;
}

// The range is clamped to the text before the loop: for "AB123" with first 3 the characters 1, 2,
// 3 are tested and the result is true.
bool IsAllDigits(std::string_view text, int first, int last) {
    int size = static_cast<int>(text.size());
    if (last == -1 || last > size) last = size;
    if (first < 1) first = 1;
    for (int i = first; i <= last; ++i)
        if (!IsDigit(text[static_cast<std::size_t>(i - 1)])) return false;
    return true;
}

int IndexOfText(std::string_view text, const std::vector<AnsiString>& list, bool case_sensitive) {
    // The wanted text is converted once; each entry is converted as it is compared, so the list
    // itself may be in mixed case.
    AnsiString wanted = case_sensitive ? AnsiString(text) : AnsiUpperCase(text);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (case_sensitive ? list[i] == wanted : AnsiUpperCase(list[i]) == wanted) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace orvix
