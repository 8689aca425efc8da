// The pieces of the QR Code encoder (ISO/IEC 18004, Model 2, versions 1 to 40): mode choice and
// filtering, the bit stream, version tables, Reed-Solomon coding, matrix layout and the mask
// score. TQrCode (QrCode.h) puts them together; the tests score hand-made matrices with them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exception.h"

namespace orvix {

// No version up to 40 holds the data, or a matrix above 177 by 177 would be made.
class EQRMatrixTooLarge : public Exception {
public:
    EQRMatrixTooLarge();
    const char* ClassName() const noexcept override { return "EQRMatrixTooLarge"; }
};

// Error-correction levels by their script numbers: 0 L, 1 M, 2 Q, 3 H.
class TErrorCorrectionLevel {
public:
    // Exception for a number outside 0-3: the tables have no other level.
    static TErrorCorrectionLevel FromOrdinal(int ordinal);
    int Ordinal() const { return ordinal_; }
    int FormatBits() const;  // the two level bits of the format information

private:
    explicit TErrorCorrectionLevel(int ordinal) : ordinal_(ordinal) {}
    int ordinal_;
};

// Encoding settings (qr01_Auto ... qr06_Utf8Bom).
inline constexpr int kQrEncodingAuto = 0;
inline constexpr int kQrEncodingNumeric = 1;
inline constexpr int kQrEncodingAlphaNumeric = 2;
inline constexpr int kQrEncoding8Bit = 3;
inline constexpr int kQrEncodingUtf8NoBom = 4;
inline constexpr int kQrEncodingUtf8Bom = 5;

enum class TQrMode { kNumeric, kAlphanumeric, kByte };

// Bits appended most significant first.
class TBitArray {
public:
    void AppendBits(uint32_t value, int count);
    int Size() const { return size_; }
    bool Get(int index) const { return (bytes_[static_cast<std::size_t>(index >> 3)] >> (7 - (index & 7))) & 1; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }  // the last byte padded with 0 bits

private:
    std::vector<uint8_t> bytes_;
    int size_ = 0;
};

// A square module matrix while it is built: kEmpty, kLight or kDark per module.
class TByteMatrix {
public:
    static constexpr int8_t kEmpty = -1;
    static constexpr int8_t kLight = 0;
    static constexpr int8_t kDark = 1;
    static constexpr int kMaxSize = 177;

    // EQRMatrixTooLarge above 177 by 177.
    explicit TByteMatrix(int size);
    int Size() const { return size_; }
    int8_t Get(int x, int y) const { return cells_[Index(x, y)]; }
    void Set(int x, int y, int8_t value) { cells_[Index(x, y)] = value; }
    void Set(int x, int y, bool dark) { cells_[Index(x, y)] = dark ? kDark : kLight; }
    const int8_t* Row(int y) const { return &cells_[Index(0, y)]; }
    int8_t* Cells() { return cells_.data(); }

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(x);
    }
    int size_;
    std::vector<int8_t> cells_;
};

// One group of equal blocks of a version's error-correction table.
struct TBlockPair {
    int count;
    int data_codewords;
};

// The blocks of one version and level.
struct TECBlocks {
    int ec_codewords_per_block;
    TBlockPair groups[2];  // the second group's blocks hold one data codeword more; count may be 0
    int DataCodewords() const {
        return groups[0].count * groups[0].data_codewords + groups[1].count * groups[1].data_codewords;
    }
};

class TVersion {
public:
    static const TVersion& ForNumber(int number);  // 1 to 40
    int Number() const { return number_; }
    int Dimension() const { return 17 + 4 * number_; }
    int TotalCodewords() const { return total_codewords_; }
    const TECBlocks& ECBlocksFor(const TErrorCorrectionLevel& level) const { return ec_blocks_[level.Ordinal()]; }
    const std::vector<int>& AlignmentCenters() const { return alignment_centers_; }
    // Length of the character-count field of the mode in this version.
    int CharacterCountBits(TQrMode mode) const;

private:
    explicit TVersion(int number);
    friend struct TVersionTable;
    int number_;
    int total_codewords_;
    std::array<TECBlocks, 4> ec_blocks_;
    std::vector<int> alignment_centers_;
};

// GF(256) with the primitive polynomial 285 (x^8 + x^4 + x^3 + x^2 + 1).
class TGenericGF {
public:
    static const TGenericGF& QrCodeField256();
    uint8_t Exp(int power) const { return exp_[static_cast<std::size_t>(power % 255)]; }
    uint8_t Multiply(uint8_t a, uint8_t b) const {
        return a == 0 || b == 0 ? 0 : exp_[static_cast<std::size_t>(log_[a] + log_[b])];
    }

private:
    TGenericGF();
    std::array<uint8_t, 512> exp_{};
    std::array<int, 256> log_{};
};

// A polynomial over the field, highest power first.
struct TGenericGFPoly {
    std::vector<uint8_t> coefficients;
};

class TReedSolomonEncoder {
public:
    // The ec_count error-correction codewords of the data (generator base 0).
    static std::vector<uint8_t> Encode(const uint8_t* data, int data_count, int ec_count);

private:
    static const TGenericGFPoly& Generator(int degree);
};

// Layout of the symbol: function patterns, format and version information, data placement and
// the masks; and the mask score.
class TMatrixUtil {
public:
    // Marks every function module of the version (format areas as light) in an empty matrix.
    static void EmbedFunctionPatterns(const TVersion& version, TByteMatrix& matrix);
    // Fills the modules still empty with the codeword bits in the zigzag order (remainder bits light).
    static void EmbedData(const std::vector<uint8_t>& codewords, TByteMatrix& matrix);
    static void EmbedFormatInfo(const TErrorCorrectionLevel& level, int mask, TByteMatrix& matrix);
    static bool MaskBit(int mask, int x, int y);

    // The four penalties and their sum; a tie between masks goes to the lower mask number.
    static int PenaltyRule1(const TByteMatrix& matrix);  // runs of five and more
    static int PenaltyRule2(const TByteMatrix& matrix);  // two-by-two blocks
    static int PenaltyRule3(const TByteMatrix& matrix);  // finder look-alikes
    static int PenaltyRule4(const TByteMatrix& matrix);  // balance of dark and light
    static int MaskPenalty(const TByteMatrix& matrix);
};

// The result of one encoding.
struct TQRCodeData {
    TQrMode mode = TQrMode::kByte;
    int version = 0;
    int mask = 0;
    int character_count = 0;  // characters (numeric, alphanumeric) or bytes (byte mode)
    std::string data_bytes;   // byte mode: the bytes written
    TByteMatrix matrix{21};
};

class TEncoder {
public:
    // Mode for the encoding setting; auto may turn the setting into 3 or 4.
    static TQrMode ChooseMode(std::u16string_view text, int& encoding);
    // What the mode keeps of the text; byte mode gives the bytes written.
    static std::string FilterContent(std::u16string_view text, TQrMode mode, int encoding);
    static TQRCodeData Encode(std::u16string_view text, int encoding, const TErrorCorrectionLevel& level);
    // The version chosen for the bit count of the data of a mode (EQRMatrixTooLarge when none).
    static int ChooseVersion(TQrMode mode, int data_bits, const TErrorCorrectionLevel& level);
    static bool IsAlphanumeric(char16_t c);
};

}  // namespace orvix
