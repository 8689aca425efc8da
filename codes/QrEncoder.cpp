#include "codes/QrEncoder.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

EQRMatrixTooLarge::EQRMatrixTooLarge()
    : Exception(std::string("Przekroczona ilość danych dla obiektu QRCode (>177x177)"_w)) {}

TErrorCorrectionLevel TErrorCorrectionLevel::FromOrdinal(int ordinal) {
    if (ordinal < 0 || ordinal > 3)
        throw Exception(AnsiString("Nieprawidłowy ("_w) + IntToStr(ordinal) +
                        AnsiString(") poziom korekcji błędów kodu QR (0 - L, 1 - M, 2 - Q, 3 - H)"_w));
    return TErrorCorrectionLevel(ordinal);
}

int TErrorCorrectionLevel::FormatBits() const {
    static constexpr int kBits[4] = {1, 0, 3, 2};  // L 01, M 00, Q 11, H 10
    return kBits[ordinal_];
}

void TBitArray::AppendBits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        if ((size_ & 7) == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> (size_ & 7)));
        ++size_;
    }
}

TByteMatrix::TByteMatrix(int size) : size_(size) {
    if (size < 0 || size > kMaxSize) throw EQRMatrixTooLarge();
    cells_.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), kEmpty);
}

// ---- versions ----

namespace {

// Error-correction codewords per block and the number of blocks, by level (L, M, Q, H) and
// version (index 0 unused): the block table of ISO/IEC 18004 in its compact form.
constexpr int8_t kEcCodewordsPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr int8_t kNumBlocks[4][41] = {
    {-1, 1, 1, 1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7, 8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Modules left for codewords and remainder bits once the function patterns are drawn.
int RawDataModules(int version) {
    int result = (16 * version + 128) * version + 64;
    if (version >= 2) {
        int alignments = version / 7 + 2;
        result -= (25 * alignments - 10) * alignments - 55;
        if (version >= 7) result -= 36;
    }
    return result;
}

}  // namespace

struct TVersionTable {
    std::vector<TVersion> versions;
    TVersionTable() {
        versions.reserve(40);
        for (int v = 1; v <= 40; ++v) versions.push_back(TVersion(v));
    }
};

TVersion::TVersion(int number) : number_(number), total_codewords_(RawDataModules(number) / 8) {
    for (int level = 0; level < 4; ++level) {
        int blocks = kNumBlocks[level][number];
        int ec = kEcCodewordsPerBlock[level][number];
        int long_blocks = total_codewords_ % blocks;
        int short_data = total_codewords_ / blocks - ec;
        ec_blocks_[static_cast<std::size_t>(level)] = {
            ec, {{blocks - long_blocks, short_data}, {long_blocks, short_data + 1}}};
    }
    if (number > 1) {
        int size = Dimension();
        int count = number / 7 + 2;
        int step = number == 32 ? 26 : (number * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
        alignment_centers_.assign(static_cast<std::size_t>(count), 6);
        for (int i = count - 1, pos = size - 7; i >= 1; --i, pos -= step)
            alignment_centers_[static_cast<std::size_t>(i)] = pos;
    }
}

const TVersion& TVersion::ForNumber(int number) {
    static const TVersionTable table;
    return table.versions.at(static_cast<std::size_t>(number - 1));
}

int TVersion::CharacterCountBits(TQrMode mode) const {
    int range = number_ <= 9 ? 0 : number_ <= 26 ? 1 : 2;
    static constexpr int kBits[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};
    return kBits[static_cast<int>(mode)][range];
}

// ---- Reed-Solomon ----

TGenericGF::TGenericGF() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        exp_[static_cast<std::size_t>(i)] = static_cast<uint8_t>(x);
        log_[static_cast<std::size_t>(x)] = i;
        x <<= 1;
        if (x & 0x100) x ^= 285;
    }
    // A second period, so that a product's log sum needs no modulo.
    for (int i = 255; i < 512; ++i) exp_[static_cast<std::size_t>(i)] = exp_[static_cast<std::size_t>(i - 255)];
}

const TGenericGF& TGenericGF::QrCodeField256() {
    static const TGenericGF field;
    return field;
}

const TGenericGFPoly& TReedSolomonEncoder::Generator(int degree) {
    // (x - a^0)(x - a^1)...(x - a^(degree-1)) for every degree a version uses, made once.
    static const std::array<TGenericGFPoly, 31> generators = [] {
        const TGenericGF& field = TGenericGF::QrCodeField256();
        std::array<TGenericGFPoly, 31> all;
        std::vector<uint8_t> poly{1};
        all[0].coefficients = poly;
        for (int d = 1; d <= 30; ++d) {
            std::vector<uint8_t> next(poly.size() + 1, 0);
            uint8_t root = field.Exp(d - 1);
            for (std::size_t i = 0; i < poly.size(); ++i) {
                next[i] ^= poly[i];
                next[i + 1] ^= field.Multiply(poly[i], root);
            }
            poly = next;
            all[static_cast<std::size_t>(d)].coefficients = poly;
        }
        return all;
    }();
    return generators.at(static_cast<std::size_t>(degree));
}

std::vector<uint8_t> TReedSolomonEncoder::Encode(const uint8_t* data, int data_count, int ec_count) {
    const TGenericGF& field = TGenericGF::QrCodeField256();
    const std::vector<uint8_t>& generator = Generator(ec_count).coefficients;
    // The remainder of data * x^ec_count divided by the generator, by long division.
    std::vector<uint8_t> remainder(static_cast<std::size_t>(ec_count), 0);
    for (int i = 0; i < data_count; ++i) {
        uint8_t factor = data[i] ^ remainder[0];
        std::move(remainder.begin() + 1, remainder.end(), remainder.begin());
        remainder.back() = 0;
        if (factor != 0)
            for (std::size_t j = 0; j < remainder.size(); ++j) remainder[j] ^= field.Multiply(generator[j + 1], factor);
    }
    return remainder;
}

// ---- matrix ----

namespace {

void DrawFinder(TByteMatrix& m, int cx, int cy) {
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            int x = cx + dx;
            int y = cy + dy;
            if (x < 0 || y < 0 || x >= m.Size() || y >= m.Size()) continue;
            int dist = std::max(std::abs(dx), std::abs(dy));
            m.Set(x, y, dist != 2 && dist != 4);
        }
    }
}

void DrawAlignment(TByteMatrix& m, int cx, int cy) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) m.Set(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

// The 15 format bits, each copy in its place, and the module that is always dark.
void DrawFormatBits(int bits, TByteMatrix& m) {
    int size = m.Size();
    auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    for (int i = 0; i <= 5; ++i) m.Set(8, i, bit(i));
    m.Set(8, 7, bit(6));
    m.Set(8, 8, bit(7));
    m.Set(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) m.Set(14 - i, 8, bit(i));
    for (int i = 0; i < 8; ++i) m.Set(size - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) m.Set(8, size - 15 + i, bit(i));
    m.Set(8, size - 8, true);
}

}  // namespace

void TMatrixUtil::EmbedFunctionPatterns(const TVersion& version, TByteMatrix& m) {
    int size = m.Size();
    for (int i = 0; i < size; ++i) {
        m.Set(6, i, i % 2 == 0);
        m.Set(i, 6, i % 2 == 0);
    }
    DrawFinder(m, 3, 3);
    DrawFinder(m, size - 4, 3);
    DrawFinder(m, 3, size - 4);
    const std::vector<int>& centers = version.AlignmentCenters();
    std::size_t n = centers.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            bool at_finder = (i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0);
            if (!at_finder) DrawAlignment(m, centers[i], centers[j]);
        }
    DrawFormatBits(0, m);  // reserves the format areas; the chosen mask's bits replace them
    if (version.Number() >= 7) {
        int rem = version.Number();
        for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
        int bits = version.Number() << 12 | rem;
        for (int i = 0; i < 18; ++i) {
            bool dark = ((bits >> i) & 1) != 0;
            int a = size - 11 + i % 3;
            int b = i / 3;
            m.Set(a, b, dark);
            m.Set(b, a, dark);
        }
    }
}

void TMatrixUtil::EmbedData(const std::vector<uint8_t>& codewords, TByteMatrix& m) {
    int size = m.Size();
    std::size_t total_bits = codewords.size() * 8;
    std::size_t i = 0;
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;  // the vertical timing pattern takes a column of its own
        bool upward = ((right + 1) & 2) == 0;
        for (int vert = 0; vert < size; ++vert) {
            int y = upward ? size - 1 - vert : vert;
            for (int j = 0; j < 2; ++j) {
                int x = right - j;
                if (m.Get(x, y) != TByteMatrix::kEmpty) continue;
                bool dark = i < total_bits && ((codewords[i >> 3] >> (7 - (i & 7))) & 1) != 0;
                m.Set(x, y, dark);
                ++i;
            }
        }
    }
}

void TMatrixUtil::EmbedFormatInfo(const TErrorCorrectionLevel& level, int mask, TByteMatrix& m) {
    int data = level.FormatBits() << 3 | mask;
    int rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    DrawFormatBits((data << 10 | rem) ^ 0x5412, m);
}

bool TMatrixUtil::MaskBit(int mask, int x, int y) {
    switch (mask) {
        case 0:
            return (x + y) % 2 == 0;
        case 1:
            return y % 2 == 0;
        case 2:
            return x % 3 == 0;
        case 3:
            return (x + y) % 3 == 0;
        case 4:
            return (x / 3 + y / 2) % 2 == 0;
        case 5:
            return x * y % 2 + x * y % 3 == 0;
        case 6:
            return (x * y % 2 + x * y % 3) % 2 == 0;
        default:
            return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

namespace {

// The scores work on dark (1) and light (0) cells, row by row. Rules 1 and 3 look along columns
// over all columns at once (loops the compiler turns into vector code) and along rows the same
// way over the transposed matrix.
std::vector<int8_t> Transpose(const TByteMatrix& m) {
    int n = m.Size();
    std::vector<int8_t> t(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (int y = 0; y < n; ++y) {
        const int8_t* row = m.Row(y);
        for (int x = 0; x < n; ++x)
            t[static_cast<std::size_t>(x) * static_cast<std::size_t>(n) + static_cast<std::size_t>(y)] = row[x];
    }
    return t;
}

// Runs of five and more along the columns: 3 at the fifth module, 1 for each further one.
int ColumnRuns(const int8_t* cells, int n) {
    if (n == 0) return 0;
    std::vector<int32_t> runs(static_cast<std::size_t>(n), 1);
    int32_t* __restrict run = runs.data();  // cells are chars, which may alias anything else
    int penalty = 0;
    for (int y = 1; y < n; ++y) {
        const int8_t* __restrict prev = cells + static_cast<std::ptrdiff_t>(y - 1) * n;
        const int8_t* __restrict cur = prev + n;
        for (int x = 0; x < n; ++x) {
            int32_t r = 1 + (cur[x] == prev[x]) * run[x];
            run[x] = r;
            penalty += (r == 5) * 3 + (r > 5);
        }
    }
    return penalty;
}

// Dark, light, dark, dark, dark, light, dark down a column, with four light modules below it or,
// failing that, above it. The pattern must lie wholly in the column, and so must the four light
// modules: past the column's end there is nothing light to see, so a pattern that touches both
// ends of a seven-module column scores nothing.
int ColumnFinderLookAlikes(const int8_t* cells, int n) {
    if (n < 7) return 0;
    // Four rows that do not fit stand for a dark row, which is never four light modules.
    std::vector<int8_t> dark_row(static_cast<std::size_t>(n), 1);
    auto row = [&](int y) { return y >= 0 && y < n ? cells + static_cast<std::ptrdiff_t>(y) * n : dark_row.data(); };
    int count = 0;
    for (int y = 0; y + 7 <= n; ++y) {
        bool below_fits = y + 11 <= n;
        bool above_fits = y >= 4;
        const int8_t *r0 = row(y), *r1 = row(y + 1), *r2 = row(y + 2), *r3 = row(y + 3), *r4 = row(y + 4),
                     *r5 = row(y + 5), *r6 = row(y + 6);
        const int8_t *b0 = below_fits ? row(y + 7) : dark_row.data(), *b1 = below_fits ? row(y + 8) : dark_row.data(),
                     *b2 = below_fits ? row(y + 9) : dark_row.data(), *b3 = below_fits ? row(y + 10) : dark_row.data();
        const int8_t *a0 = above_fits ? row(y - 4) : dark_row.data(), *a1 = above_fits ? row(y - 3) : dark_row.data(),
                     *a2 = above_fits ? row(y - 2) : dark_row.data(), *a3 = above_fits ? row(y - 1) : dark_row.data();
        for (int x = 0; x < n; ++x) {
            int pattern = r0[x] & (r1[x] ^ 1) & r2[x] & r3[x] & r4[x] & (r5[x] ^ 1) & r6[x];
            int light_below = (b0[x] | b1[x] | b2[x] | b3[x]) ^ 1;
            int light_above = (a0[x] | a1[x] | a2[x] | a3[x]) ^ 1;
            count += pattern & (light_below | light_above);
        }
    }
    return count * 40;
}

int Blocks(const int8_t* cells, int n) {
    int count = 0;
    for (int y = 0; y + 1 < n; ++y) {
        const int8_t* row = cells + static_cast<std::ptrdiff_t>(y) * n;
        const int8_t* next = row + n;
        for (int x = 0; x + 1 < n; ++x)
            count += (row[x] == row[x + 1]) & (row[x] == next[x]) & (next[x] == next[x + 1]);
    }
    return count * 3;
}

int Balance(const int8_t* cells, int n) {
    int64_t total = static_cast<int64_t>(n) * n;
    if (total == 0) return 0;
    int64_t dark = 0;
    for (int64_t i = 0; i < total; ++i) dark += cells[i];
    // |dark% - 50| / 50 = |2 dark - total| / total, at most 1; rounded with halves to even it is
    // 1 only above one half.
    return 2 * std::abs(2 * dark - total) > total ? 1 : 0;
}

}  // namespace

int TMatrixUtil::PenaltyRule1(const TByteMatrix& m) {
    return ColumnRuns(m.Row(0), m.Size()) + ColumnRuns(Transpose(m).data(), m.Size());
}

int TMatrixUtil::PenaltyRule2(const TByteMatrix& m) { return Blocks(m.Row(0), m.Size()); }

int TMatrixUtil::PenaltyRule3(const TByteMatrix& m) {
    return ColumnFinderLookAlikes(m.Row(0), m.Size()) + ColumnFinderLookAlikes(Transpose(m).data(), m.Size());
}

int TMatrixUtil::PenaltyRule4(const TByteMatrix& m) { return Balance(m.Row(0), m.Size()); }

int TMatrixUtil::MaskPenalty(const TByteMatrix& m) {
    int n = m.Size();
    if (n == 0) return 0;
    std::vector<int8_t> transposed = Transpose(m);
    return ColumnRuns(m.Row(0), n) + ColumnRuns(transposed.data(), n) + Blocks(m.Row(0), n) +
           ColumnFinderLookAlikes(m.Row(0), n) + ColumnFinderLookAlikes(transposed.data(), n) + Balance(m.Row(0), n);
}

// ---- encoder ----

bool TEncoder::IsAlphanumeric(char16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '*' ||
           c == '+' || c == '-' || c == '.' || c == '/' || c == ':';
}

namespace {

bool IsDigit16(char16_t c) { return c >= '0' && c <= '9'; }

int AlphanumericValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    static constexpr std::string_view kSymbols = " $%*+-./:";
    return 36 + static_cast<int>(kSymbols.find(c));
}

void AppendDataBits(TQrMode mode, std::string_view content, TBitArray& bits) {
    std::size_t n = content.size();
    switch (mode) {
        case TQrMode::kNumeric:
            for (std::size_t i = 0; i < n; i += 3) {
                std::size_t len = std::min<std::size_t>(3, n - i);
                uint32_t value = 0;
                for (std::size_t k = 0; k < len; ++k) value = value * 10 + static_cast<uint32_t>(content[i + k] - '0');
                bits.AppendBits(value, static_cast<int>(len * 3 + 1));
            }
            break;
        case TQrMode::kAlphanumeric:
            for (std::size_t i = 0; i + 1 < n; i += 2)
                bits.AppendBits(
                    static_cast<uint32_t>(AlphanumericValue(content[i]) * 45 + AlphanumericValue(content[i + 1])), 11);
            if (n % 2) bits.AppendBits(static_cast<uint32_t>(AlphanumericValue(content[n - 1])), 6);
            break;
        case TQrMode::kByte:
            for (char c : content) bits.AppendBits(static_cast<uint8_t>(c), 8);
            break;
    }
}

// Smallest version whose data codewords hold the bits, 0 when none.
int SmallestVersionFor(int total_bits, const TErrorCorrectionLevel& level) {
    int bytes = (total_bits + 7) / 8;
    for (int v = 1; v <= 40; ++v)
        if (TVersion::ForNumber(v).ECBlocksFor(level).DataCodewords() >= bytes) return v;
    return 0;
}

}  // namespace

TQrMode TEncoder::ChooseMode(std::u16string_view text, int& encoding) {
    if (encoding == kQrEncodingNumeric) return TQrMode::kNumeric;
    if (encoding == kQrEncodingAlphaNumeric) return TQrMode::kAlphanumeric;
    if (encoding != kQrEncodingAuto) return TQrMode::kByte;
    if (!text.empty()) {
        if (std::all_of(text.begin(), text.end(), IsDigit16)) return TQrMode::kNumeric;
        if (std::all_of(text.begin(), text.end(), IsAlphanumeric)) return TQrMode::kAlphanumeric;
        if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 256; })) {
            encoding = kQrEncoding8Bit;
            return TQrMode::kByte;
        }
    }
    encoding = kQrEncodingUtf8NoBom;
    return TQrMode::kByte;
}

std::string TEncoder::FilterContent(std::u16string_view text, TQrMode mode, int encoding) {
    std::string out;
    switch (mode) {
        case TQrMode::kNumeric:
            for (char16_t c : text)
                if (IsDigit16(c)) out += static_cast<char>(c);
            break;
        case TQrMode::kAlphanumeric:
            for (char16_t c : text)
                if (IsAlphanumeric(c)) out += static_cast<char>(c);
            break;
        case TQrMode::kByte:
            if (encoding == kQrEncoding8Bit) {
                for (char16_t c : text)
                    if (c < 256) out += static_cast<char>(c);
            } else if (encoding == kQrEncodingUtf8NoBom || encoding == kQrEncodingUtf8Bom) {
                if (encoding == kQrEncodingUtf8Bom) out = "\xEF\xBB\xBF";
                out += WideToUtf8(text);
            }
            break;
    }
    return out;
}

int TEncoder::ChooseVersion(TQrMode mode, int data_bits, const TErrorCorrectionLevel& level) {
    int version = SmallestVersionFor(4 + TVersion::ForNumber(1).CharacterCountBits(mode) + data_bits, level);
    if (version == 0) throw EQRMatrixTooLarge();
    version = SmallestVersionFor(4 + TVersion::ForNumber(version).CharacterCountBits(mode) + data_bits, level);
    if (version == 0) throw EQRMatrixTooLarge();
    return version;
}

TQRCodeData TEncoder::Encode(std::u16string_view text, int encoding, const TErrorCorrectionLevel& level) {
    TQRCodeData result;
    result.mode = ChooseMode(text, encoding);
    std::string content = FilterContent(text, result.mode, encoding);
    result.character_count = static_cast<int>(content.size());
    TBitArray data;
    AppendDataBits(result.mode, content, data);
    if (result.mode == TQrMode::kByte) result.data_bytes = content;
    result.version = ChooseVersion(result.mode, data.Size(), level);
    const TVersion& version = TVersion::ForNumber(result.version);
    const TECBlocks& blocks = version.ECBlocksFor(level);

    TBitArray stream;
    static constexpr uint32_t kModeIndicator[3] = {1, 2, 4};
    stream.AppendBits(kModeIndicator[static_cast<int>(result.mode)], 4);
    stream.AppendBits(static_cast<uint32_t>(result.character_count), version.CharacterCountBits(result.mode));
    for (int i = 0; i < data.Size(); ++i) stream.AppendBits(data.Get(i) ? 1 : 0, 1);
    int capacity_bits = blocks.DataCodewords() * 8;
    stream.AppendBits(0, std::min(4, capacity_bits - stream.Size()));
    if (stream.Size() % 8) stream.AppendBits(0, 8 - stream.Size() % 8);
    for (uint32_t pad = 0xEC; stream.Size() < capacity_bits; pad ^= 0xEC ^ 0x11) stream.AppendBits(pad, 8);

    // Blocks with their error-correction codewords, interleaved.
    const std::vector<uint8_t>& bytes = stream.Bytes();
    std::vector<std::pair<int, int>> block_spans;  // offset and length of each block's data
    int offset = 0;
    for (const TBlockPair& group : blocks.groups)
        for (int b = 0; b < group.count; ++b) {
            block_spans.emplace_back(offset, group.data_codewords);
            offset += group.data_codewords;
        }
    std::vector<std::vector<uint8_t>> ec;
    ec.reserve(block_spans.size());
    for (auto [start, length] : block_spans)
        ec.push_back(TReedSolomonEncoder::Encode(bytes.data() + start, length, blocks.ec_codewords_per_block));
    std::vector<uint8_t> codewords;
    codewords.reserve(static_cast<std::size_t>(version.TotalCodewords()));
    int longest = blocks.groups[1].count ? blocks.groups[1].data_codewords : blocks.groups[0].data_codewords;
    for (int i = 0; i < longest; ++i)
        for (auto [start, length] : block_spans)
            if (i < length) codewords.push_back(bytes[static_cast<std::size_t>(start + i)]);
    for (int i = 0; i < blocks.ec_codewords_per_block; ++i)
        for (const auto& block_ec : ec) codewords.push_back(block_ec[static_cast<std::size_t>(i)]);

    // Layout, then each mask in turn; the first with the lowest score stays.
    TByteMatrix base(version.Dimension());
    TMatrixUtil::EmbedFunctionPatterns(version, base);
    // The modules the masks touch, each with the eight mask bits of its place (bit m for mask m).
    static const std::vector<uint8_t> kMaskBitsOfPlace = [] {
        std::vector<uint8_t> bits(TByteMatrix::kMaxSize * TByteMatrix::kMaxSize);
        for (int y = 0; y < TByteMatrix::kMaxSize; ++y)
            for (int x = 0; x < TByteMatrix::kMaxSize; ++x)
                for (int mask = 0; mask < 8; ++mask)
                    bits[static_cast<std::size_t>(y * TByteMatrix::kMaxSize + x)] |=
                        static_cast<uint8_t>(TMatrixUtil::MaskBit(mask, x, y) << mask);
        return bits;
    }();
    int size = base.Size();
    std::vector<uint8_t> mask_bits(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                   0);  // 0 where no mask reaches
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (base.Get(x, y) == TByteMatrix::kEmpty)
                mask_bits[static_cast<std::size_t>(y * size + x)] =
                    kMaskBitsOfPlace[static_cast<std::size_t>(y * TByteMatrix::kMaxSize + x)];
    TMatrixUtil::EmbedData(codewords, base);
    int best_penalty = -1;
    for (int mask = 0; mask < 8; ++mask) {
        TByteMatrix candidate = base;
        int8_t* __restrict cells = candidate.Cells();
        const uint8_t* __restrict bits = mask_bits.data();
        for (std::size_t i = 0; i < mask_bits.size(); ++i)
            cells[i] = static_cast<int8_t>(cells[i] ^ ((bits[i] >> mask) & 1));
        TMatrixUtil::EmbedFormatInfo(level, mask, candidate);
        int penalty = TMatrixUtil::MaskPenalty(candidate);
        if (best_penalty < 0 || penalty < best_penalty) {
            best_penalty = penalty;
            result.mask = mask;
            result.matrix = std::move(candidate);
        }
    }
    return result;
}

}  // namespace orvix
