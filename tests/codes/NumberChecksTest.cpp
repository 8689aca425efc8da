// Number checks: the edge cases with their exact texts, and the checksums against python3-stdnum.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codes/NumberChecks.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/ConversionUtils.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

// Tests the number checks in two ways: tables of chosen inputs with the exact text or code
// expected, and thousands of generated numbers whose verdicts must match those of python3-stdnum.
// IsValid picks the rule by type and reports through a text, while CheckNIP returns a code that
// NIPResultText turns into words. GenerateNumbers supplies the bulk test, which writes the numbers
// to a file, has a Python script judge them and compares the verdicts by position. Smaller tests
// cover the digit, text search and first name helpers.
struct ValidityCase {
    const char* name;
    std::string number;
    int type;
    bool valid;
    std::string error;  // Windows-1250
};

TEST(NumberChecks, IsValidGivesTheTextOfEachFault) {
    // Expected for Polish and German numbers alike. For 5260250995 the weighted sum is 225, which
    // leaves 5 when divided by 11, the last digit; with 6 in its place the check fails. The stem
    // 144272509 sums to 175 and leaves 10, which no single digit can match, so both 0 and 1 are
    // refused.
    const std::string checksum = std::string("błąd sumy kontrolnej"_w);
    const std::string chars = std::string("Numer zawiera nieprawidłowe znaki!"_w);
    // Where several faults are possible, the rows fix which is reported. A 14-digit REGON has its
    // first nine digits checked first: 603296694 fails there and gives the REGON9 text, while a
    // wrong last digit alone gives REGON14. For an unknown prefix ten characters are enough, tabs
    // included: XX12, four tabs and 34 pass, and with three tabs the number is too short.
    const ValidityCase kCases[] = {
        {"nip digits", "5260250995", 0, true, ""},
        {"nip hyphens", "526-025-09-95", 0, true, ""},
        {"nip prefix", "PL5260250995", 0, true, ""},
        {"nip small prefix", "pl5260250995", 0, true, ""},
        {"nip blank after prefix", "PL 526 025 09 95", 0, true, ""},
        {"nip last digit changed", "5260250996", 0, false, checksum},
        {"nip nine digits after PL", "PL526025099", 0, false, std::string("nieprawidłowa długość numeru"_w)},
        {"nip letter", "52602A0995", 0, false, std::string("niedozwolone znaki"_w)},
        {"nip seven digits", "5260250", 0, false, std::string("zbyt krótki numer"_w)},
        {"nip sum 10 with 0", "1442725090", 0, false, checksum},
        {"nip sum 10 with 1", "1442725091", 0, false, checksum},
        {"nip tab inside", "526025\t0995", 0, false, std::string("niedozwolone znaki"_w)},
        {"french vat", "FR40303265045", 0, true, ""},
        {"unknown prefix short", "FR4030326", 0, false, std::string("zbyt krótki numer"_w)},
        {"tabs count as characters", "XX12\t\t\t\t34", 0, true, ""},
        {"tabs count, one short", "XX12\t\t\t34", 0, false, std::string("zbyt krótki numer"_w)},
        {"german", "DE136695976", 0, true, ""},
        {"german check 10 taken as 0", "de764961710", 0, true, ""},
        {"german comma", "DE136,695,976", 0, true, ""},
        {"german changed", "DE136695977", 0, false, checksum},
        {"german length", "DE1366959760", 0, false, std::string("nieprawidłowa długość numeru"_w)},
        {"regon 9", "123456785", 1, true, ""},
        {"regon 9 spaced", " 123-456 78\t5 ", 1, true, ""},
        {"regon 14", "60329669577372", 1, true, ""},
        {"regon 9 bad", "123456786", 1, false, std::string("Błąd sumy kontrolnej (REGON9)!"_w)},
        {"regon 14 bad tail", "60329669577373", 1, false, std::string("Błąd sumy kontrolnej (REGON14)!"_w)},
        {"regon 14 bad head", "60329669477372", 1, false, std::string("Błąd sumy kontrolnej (REGON9)!"_w)},
        {"regon 10", "1234567850", 1, false, std::string("Nieprawidłowa (10) długość numeru (różna od 9 / 14)!"_w)},
        {"regon letters", "12345678X", 1, false, chars},
        {"krs hyphens", "000-012-34-56", 2, true, ""},
        {"krs any digits", "9999999999", 2, true, ""},
        {"krs nine", "123456789", 2, false, std::string("Nieprawidłowa (9) długość numeru (różna od 10)!"_w)},
        {"krs letter", "00001234A6", 2, false, chars},
        {"pesel", "44051401359", 3, true, ""},
        {"pesel sum ending in 0", "44051415370", 3, true, ""},
        {"pesel changed", "44051401358", 3, false, std::string("Błąd sumy kontrolnej (PESEL)!"_w)},
        {"pesel short", "4405140135", 3, false, std::string("Nieprawidłowa (10) długość numeru (różna od 11)!"_w)},
        {"pesel letter", "4405140135X", 3, false, chars},
        {"unknown type", "123", 4, false,
         std::string("Nieprawidłowy (4) typ numeru (0 - NIP, 1 - REGON, 2 - KRS, 3 - PESEL)"_w)},
        {"negative type", "123", -1, false,
         std::string("Nieprawidłowy (-1) typ numeru (0 - NIP, 1 - REGON, 2 - KRS, 3 - PESEL)"_w)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts with some text, so that a valid number passes only if IsValid clears it.
        AnsiString error = "left over";
        EXPECT_EQ(c.valid, IsValid(c.number, c.type, error));
        EXPECT_EQ(c.error, error);
    }
}

TEST(NumberChecks, BlankIsValidForEveryType) {
    // Types such as -5, 4 and 99 are no known kinds, yet a blank passes for them too, so blankness
    // has to be decided before the type is looked at.
    for (int type : {-5, 0, 1, 2, 3, 4, 99}) {
        for (const char* blank : {"", "   ", " \t "}) {
            AnsiString error = "left over";
            EXPECT_TRUE(IsValid(blank, type, error)) << type;
            EXPECT_EQ("", error);
        }
    }
}

TEST(NumberChecks, CheckNIPCountryIndex) {
    struct Case {
        const char* number;
        int country;
        int code;
    };
    // With country -1 the prefix decides, 0 reads the number as Polish and 1 as German. The same
    // German number is therefore accepted under 1 and gets code 2 under 0.
    const Case kCases[] = {
        {"", -1, 0},
        {"PL5260250995", 0, 0},
        {"DE136695976", 1, 0},
        {"5260250995", 0, 0},
        {"DE136695976", 0, 0 + 2},  // read as a Polish number: nine digits
        {"AT U12345678", -1, 0},
        {"5", -1, 1},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.code, CheckNIP(c.number, c.country)) << c.number << " " << c.country;
    // Each code from 0 to 4 needs a text, the one for an accepted number included.
    for (int code = 0; code < 5; ++code) EXPECT_FALSE(NIPResultText(code).empty());
}

TEST(NumberChecks, GenderFromFirstName) {
    const std::string kMale = "BARNABA\r\nBONAWENTURA\r\nKUBA\r\nKOSMA\r\n";
    struct Case {
        std::string name;
        std::string exceptions;
        int gender;
    };
    // A name ending in "a" gives 0 unless the exceptions list it, and other names give 1: Kosma is
    // 1 with the list and 0 without. Blanks around the name and its letter case are ignored, and a
    // blank name gives 255.
    const Case kCases[] = {
        {"Anna", kMale, 0},
        {"Jan", kMale, 1},
        {"  kuba  ", kMale, 1},
        {"Kuba", kMale, 1},
        {"KOSMA", kMale, 1},
        {"Kosma", "", 0},
        {"", kMale, 255},
        {"   ", kMale, 255},
        {std::string("Łucja"_w), kMale, 0},
        {std::string("Jakub"_w), kMale, 1},
        {"Ola", "", 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.gender, PlecNaPodstawieImienia(c.name, c.exceptions)) << c.name;
}

TEST(NumberChecks, DigitRangesAndTextIndex) {
    EXPECT_TRUE(IsAllDigits("12345", 1));
    // Positions count from 1 and the last one is included. Without a last position the range runs
    // to the end, so 3 covers "345" and 2 takes in the B.
    EXPECT_TRUE(IsAllDigits("AB345", 3));
    EXPECT_FALSE(IsAllDigits("AB345", 2));
    EXPECT_TRUE(IsAllDigits("12X45", 1, 2));
    EXPECT_FALSE(IsAllDigits("12X45", 1, 3));
    // An empty range counts as all digits, so a caller that needs digits to be present must check
    // the length itself.
    EXPECT_TRUE(IsAllDigits("", 1));        // empty range
    EXPECT_TRUE(IsAllDigits("12X", 4));     // starts after the end
    EXPECT_TRUE(IsAllDigits("X12", 3, 2));  // last before first

    // The flag asks for exact case. "DE" stands here twice, and the first position is returned.
    // The Polish word shows that ignoring case has to cover letters outside ASCII.
    const std::vector<AnsiString> list = {"pl", "DE", std::string("Łódź"_w), "DE"};
    EXPECT_EQ(0, IndexOfText("PL", list, false));
    EXPECT_EQ(-1, IndexOfText("PL", list, true));
    EXPECT_EQ(1, IndexOfText("de", list, false));
    EXPECT_EQ(2, IndexOfText(std::string("ŁÓDŹ"_w), list, false));
    EXPECT_EQ(-1, IndexOfText(std::string("ŁÓDŹ"_w), list, true));
    EXPECT_EQ(-1, IndexOfText("FR", list, false));
}

TEST(NumberChecks, PeselChecksumIsSharedWithTheCore) {
    // Only agreement of the two functions is tested here, on right and wrong numbers. 44051415370
    // has the weighted sum 150, so its check digit is 10 - 0 taken as 0, a case that is easy to
    // get wrong.
    for (const char* number : {"44051401359", "44051401358", "44051415370", "00000000000", "90010112345"}) {
        AnsiString error;
        EXPECT_EQ(IsValidPESEL(number), CheckPESEL(number, error)) << number;
    }
}

// Numbers of each kind: random stems with every last digit, so about one in ten is valid and the
// rest differ from a valid one in one digit, and as many again with one inner digit changed.
std::vector<std::pair<std::string, std::string>> GenerateNumbers() {
    // The fixed seed makes a failing number come back on the next run of the same build.
    std::mt19937 random(20261214);
    auto digits = [&](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += static_cast<char>('0' + random() % 10);
        return out;
    };
    std::vector<std::pair<std::string, std::string>> numbers;
    // Only digits from first_changed on are changed: a PESEL keeps its real birth date.
    auto add_stem = [&](const std::string& kind, const std::string& stem, std::size_t first_changed = 0) {
        for (char last = '0'; last <= '9'; ++last) numbers.emplace_back(kind, stem + last);
        std::string changed = stem + static_cast<char>('0' + random() % 10);
        // Falls between first_changed and the end of the stem, so the last digit is left alone. A
        // PESEL stem has ten digits and starts at 6, which gives positions 6 to 9. The stem must
        // be longer than first_changed, or the remainder would be taken by zero.
        std::size_t at = first_changed + random() % (stem.size() - first_changed);
        // Adds 1 to 9 modulo 10, so the digit always differs from the old one: 7 with 5 added
        // becomes 2.
        changed[at] = static_cast<char>('0' + (changed[at] - '0' + 1 + random() % 9) % 10);
        numbers.emplace_back(kind, changed);
    };
    // A round adds at least four stems of eleven numbers each, so 228 rounds give no fewer than
    // 10032, just above the 10000 the test demands; 227 would guarantee only 9988.
    for (int i = 0; i < 228; ++i) {
        add_stem("NIP", digits(9));
        add_stem("DE", std::to_string(1 + random() % 9) + digits(7));  // a leading 0 is no German number
        add_stem("REGON", digits(8));
        // A 14-digit REGON needs its first nine valid: try every ninth digit.
        for (char ninth = '0'; ninth <= '9'; ++ninth) {
            std::string head = digits(8) + ninth;
            AnsiString error;
            if (CheckREGON(head, error)) {
                add_stem("REGON", head + digits(4));
                break;
            }
        }
        // PESEL stems on real birth dates of the 19th to 22nd century.
        static constexpr int kCenturyOffset[] = {80, 0, 20, 40};
        int year = static_cast<int>(random() % 100);
        int month = 1 + static_cast<int>(random() % 12);
        // Stops at 28 so that the day exists in every month, February included.
        int day = 1 + static_cast<int>(random() % 28);
        auto two = [](int n) { return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; };
        // Six digits of date and four random ones make the stem, and add_stem supplies the
        // eleventh. The 6 keeps the changed digit out of the date.
        add_stem("PESEL", two(year) + two(month + kCenturyOffset[random() % 4]) + two(day) + digits(4), 6);
    }
    return numbers;
}

TEST(NumberChecks, ChecksumsAgreeWithStdnum) {
    auto numbers = GenerateNumbers();
    ASSERT_GE(numbers.size(), 10000u);
    test::TempDir dir("orvix-stdnum");
    std::string list;
    for (const auto& [kind, number] : numbers) list += kind + " " + number + "\n";
    std::string file = dir.Write("numbers.txt", list);
    std::string verdicts;
    ASSERT_EQ(0, orvix::test::RunProgram({"/usr/bin/python3", test::SourcePath("tests/codes/stdnum_oracle.py"), file},
                                         &verdicts, 120000, false))
        << "python3-stdnum missing?";
    // The script prints two characters per number, the verdict first, so number 3 has its verdict
    // at offset 6. A different length would mean that verdicts and numbers no longer line up.
    ASSERT_EQ(numbers.size() * 2, verdicts.size());

    std::map<std::string, int> valid_count;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto& [kind, number] = numbers[i];
        bool expected = verdicts[i * 2] == '1';
        AnsiString error;
        // German numbers were generated without a prefix, so it is added here and CheckNIP is left
        // to recognise it.
        bool ours = kind == "NIP"     ? IsValid(number, kNumberNIP, error)
                    : kind == "DE"    ? CheckNIP("DE" + number, -1) == kNIPOk
                    : kind == "REGON" ? IsValid(number, kNumberREGON, error)
                                      : IsValid(number, kNumberPESEL, error);
        EXPECT_EQ(expected, ours) << kind << " " << number << " " << error;
        // Counts what the Python side accepts, not our own result, so a check that accepts too
        // much cannot raise the number.
        valid_count[kind] += expected;
    }
    // Enough valid numbers of each kind that the agreement means something.
    for (const char* kind : {"NIP", "DE", "REGON", "PESEL"}) EXPECT_GE(valid_count[kind], 150) << kind;
}

}  // namespace
}  // namespace orvix
