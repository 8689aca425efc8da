#include "platform/report/Barcode.h"

#include <cctype>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

// Code 128: bar and space widths of the symbols 0 to 105, and the stop pattern.
constexpr const char* kCode128[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char* kCode128Stop = "2331112";
constexpr int kStartA = 103, kStartB = 104, kStartC = 105, kCodeA = 101, kCodeB = 100;

// Code 39: nine elements a character, bar first; 1 marks a wide one.
constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr const char* kCode39[] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000", "000100101", "100100100",
    "001100100", "100001001", "001001001", "101001000", "000011001", "100011000", "001011000", "000001101", "100001100",
    "001001100", "000011100", "100000011", "001000011", "101000010", "000010011", "100010010", "001010010", "000000111",
    "100000110", "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000", "011010000",
    "010000101", "110000100", "011000100", "010101000", "010100010", "010001010", "000101010", "010010100"};

// EAN and UPC digit sets: the odd (L) set; the even (G) set is the right-hand (R) set reversed,
// and R is L with bars and spaces exchanged.
constexpr const char* kEanL[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                 "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kEanParity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                      "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// Interleaved 2 of 5: the five elements of each digit, 1 wide.
constexpr const char* kItf[] = {"00110", "10001", "01001", "11000", "00101",
                                "10100", "01100", "00011", "10010", "01010"};

bool AllDigits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return !s.empty();
}

// Module strings ("0101...") into run lengths, starting with a bar.
void AddModules(std::vector<float>& elements, std::string_view modules) {
    for (char m : modules) {
        bool bar = m == '1';
        bool expect_bar = elements.size() % 2 == 0;
        if (bar == expect_bar)
            elements.push_back(1);
        else
            elements.back() += 1;
    }
}

// The check digit of an EAN or UPC number: weights 3 and 1 from the right.
int EanCheckDigit(std::string_view digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i] - '0';
        sum += (i % 2 == 0) ? d * 3 : d;
    }
    return (10 - sum % 10) % 10;
}

bool EanDigits(std::string_view data, size_t length, std::string& digits, std::string& error) {
    if (!AllDigits(data) || (data.size() != length - 1 && data.size() != length)) {
        error = std::string("Kod wymaga "_w) + std::to_string(length - 1) + " lub " + std::to_string(length) + " cyfr";
        return false;
    }
    digits = std::string(data.substr(0, length - 1));
    char check = static_cast<char>('0' + EanCheckDigit(digits));
    if (data.size() == length && data.back() != check) {
        error = std::string("Nieprawidłowa cyfra kontrolna kodu "_w) + std::string(data);
        return false;
    }
    digits += check;
    return true;
}

// EAN-13 (UPC-A is EAN-13 with a leading zero).
void Ean13(std::string_view digits, EncodedBarcode& out) {
    std::string m = "101";
    std::string_view parity = kEanParity[digits[0] - '0'];
    for (int i = 1; i <= 6; ++i) {
        std::string l = kEanL[digits[i] - '0'];
        if (parity[i - 1] == 'G') {
            std::string g;
            for (auto it = l.rbegin(); it != l.rend(); ++it) g += *it == '1' ? '0' : '1';
            l = g;
        }
        m += l;
    }
    m += "01010";
    for (int i = 7; i <= 12; ++i)
        for (char c : std::string_view(kEanL[digits[i] - '0'])) m += c == '1' ? '0' : '1';
    m += "101";
    AddModules(out.elements, m);
}

void Ean8(std::string_view digits, EncodedBarcode& out) {
    std::string m = "101";
    for (int i = 0; i < 4; ++i) m += kEanL[digits[i] - '0'];
    m += "01010";
    for (int i = 4; i < 8; ++i)
        for (char c : std::string_view(kEanL[digits[i] - '0'])) m += c == '1' ? '0' : '1';
    m += "101";
    AddModules(out.elements, m);
}

void Code128Symbol(std::vector<float>& elements, int value) {
    for (char w : std::string_view(value < 106 ? kCode128[value] : kCode128Stop))
        elements.push_back(static_cast<float>(w - '0'));
}

bool Code128(BarcodeType type, std::string_view data, EncodedBarcode& out, std::string& error) {
    if (data.empty()) {
        error = "Brak danych kodu";
        return false;
    }
    std::vector<int> values;
    auto in_a = [](unsigned char c) { return c < 96; };
    auto in_b = [](unsigned char c) { return c >= 32 && c < 128; };
    bool digits_even = AllDigits(data) && data.size() % 2 == 0;
    if (type == BarcodeType::Code128C || (type == BarcodeType::Code128 && digits_even && data.size() >= 2)) {
        if (!digits_even) {
            error = std::string("Kod 128C wymaga parzystej liczby cyfr"_w);
            return false;
        }
        values.push_back(kStartC);
        for (size_t i = 0; i < data.size(); i += 2) values.push_back((data[i] - '0') * 10 + (data[i + 1] - '0'));
    } else {
        // Set B where it can be, set A for control characters.
        int set = type == BarcodeType::Code128A ? kStartA : kStartB;
        for (unsigned char c : data)
            if (type == BarcodeType::Code128 && !in_b(c) && in_a(c)) {
                set = kStartA;
                break;
            }
        values.push_back(set);
        for (unsigned char c : data) {
            bool a = set == kStartA;
            if (a ? !in_a(c) : !in_b(c)) {
                if (type != BarcodeType::Code128 || !(a ? in_b(c) : in_a(c))) {
                    error = "Znak poza zestawem kodu 128";
                    return false;
                }
                values.push_back(a ? kCodeB : kCodeA);
                set = a ? kStartB : kStartA;
                a = !a;
            }
            values.push_back(a ? (c < 32 ? c + 64 : c - 32) : c - 32);
        }
    }
    int sum = values[0];
    for (size_t i = 1; i < values.size(); ++i) sum += static_cast<int>(i) * values[i];
    values.push_back(sum % 103);
    for (int v : values) Code128Symbol(out.elements, v);
    Code128Symbol(out.elements, 106);
    out.text = std::string(data);
    return true;
}

bool Code39(std::string_view data, bool checksum, double wide, EncodedBarcode& out, std::string& error) {
    const std::string text = AsciiUpperCase(data);
    int sum = 0;
    for (char c : text) {
        size_t at = kCode39Chars.find(c);
        if (at == std::string_view::npos || c == '*') {
            error = std::string("Znak spoza zestawu kodu 39: "_w) + c;
            return false;
        }
        sum += static_cast<int>(at);
    }
    std::string symbols = "*" + text;
    if (checksum) symbols += kCode39Chars[sum % 43];
    symbols += "*";
    for (size_t i = 0; i < symbols.size(); ++i) {
        for (char w : std::string_view(kCode39[kCode39Chars.find(symbols[i])]))
            out.elements.push_back(w == '1' ? static_cast<float>(wide) : 1.0f);
        if (i + 1 < symbols.size()) out.elements.push_back(1);  // the gap between characters
    }
    out.text = text;
    return true;
}

bool Interleaved2of5(std::string_view data, bool checksum, double wide, EncodedBarcode& out, std::string& error) {
    if (!AllDigits(data)) {
        error = "Kod 2 z 5 przeplatany wymaga cyfr";
        return false;
    }
    std::string digits(data);
    if (checksum) {
        int sum = 0;
        for (size_t i = 0; i < digits.size(); ++i) {
            int d = digits[digits.size() - 1 - i] - '0';
            sum += (i % 2 == 0) ? d * 3 : d;
        }
        digits += static_cast<char>('0' + (10 - sum % 10) % 10);
    }
    if (digits.size() % 2) digits.insert(digits.begin(), '0');
    auto w = [&](char c) { return c == '1' ? static_cast<float>(wide) : 1.0f; };
    out.elements = {1, 1, 1, 1};
    for (size_t i = 0; i < digits.size(); i += 2) {
        std::string_view bars = kItf[digits[i] - '0'], spaces = kItf[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            out.elements.push_back(w(bars[k]));
            out.elements.push_back(w(spaces[k]));
        }
    }
    out.elements.push_back(static_cast<float>(wide));
    out.elements.push_back(1);
    out.elements.push_back(1);
    out.text = digits;
    return true;
}

}  // namespace

bool EncodeBarcode(BarcodeType type, std::string_view data, bool checksum, double wide_ratio, EncodedBarcode& out,
                   std::string& error) {
    out = EncodedBarcode();
    std::string digits;
    switch (type) {
        case BarcodeType::Code128:
        case BarcodeType::Code128A:
        case BarcodeType::Code128B:
        case BarcodeType::Code128C:
            return Code128(type, data, out, error);
        case BarcodeType::Code39:
            return Code39(data, checksum, wide_ratio, out, error);
        case BarcodeType::EAN13:
            if (!EanDigits(data, 13, digits, error)) return false;
            Ean13(digits, out);
            out.text = digits;
            return true;
        case BarcodeType::EAN8:
            if (!EanDigits(data, 8, digits, error)) return false;
            Ean8(digits, out);
            out.text = digits;
            return true;
        case BarcodeType::UPCA:
            if (!EanDigits(data, 12, digits, error)) return false;
            Ean13("0" + digits, out);
            out.text = digits;
            return true;
        case BarcodeType::Interleaved2of5:
            return Interleaved2of5(data, checksum, wide_ratio, out, error);
    }
    error = "Nieznany rodzaj kodu";
    return false;
}

}  // namespace orvix::report
