// The QR encoder: modes and filtering, symbols decoded by zbarimg from the PNG files we write,
// versions against libqrencode, the bitmap's geometry and the mask score on hand-made matrices.
#include <gtest/gtest.h>
#include <qrencode.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "codes/QrCode.h"
#include "platform/image/Bitmap.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

constexpr int kLevelCount = 4;

struct Symbol {
    std::string text;  // Windows-1250
    int level;
    int encoding;
};

// Renders each text at 4 pixels a module to a PNG file of its own and gives back what zbarimg
// reads from all the files in one run: the bytes of each symbol in the order of the files,
// with nothing between them (-Sbinary), so a symbol it cannot read shows as a gap.
std::string DecodeWithZbar(const test::TempDir& dir, const std::vector<Symbol>& symbols) {
    std::vector<std::string> zbarimg = {"/usr/bin/zbarimg", "--raw", "-q", "-Sbinary"};
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& s = symbols[i];
        auto bitmap = QRRenderBitmap(s.text, 0, 4, true, true, clBlack, clWhite, s.level, 4, s.encoding);
        EXPECT_TRUE(bitmap);
        if (!bitmap) return {};
        std::string file = (dir.path / ("symbol" + std::to_string(i) + ".png")).string();
        bitmap->SaveToPngFile(file);
        zbarimg.push_back(file);
    }
    std::string out;
    const int exit_code = test::RunProgram(zbarimg, &out, 120000, false);
    EXPECT_EQ(0, exit_code) << "zbarimg missed a symbol (or zbar-tools is missing)";
    return out;
}

// The version libqrencode chooses for the data in one segment of the mode.
int LibqrencodeVersion(QRencodeMode mode, const std::string& data, int level) {
    QRinput* input = QRinput_new2(0, static_cast<QRecLevel>(level));
    int version = 0;
    if (QRinput_append(input, mode, static_cast<int>(data.size()),
                       reinterpret_cast<const unsigned char*>(data.data())) == 0) {
        if (QRcode* code = QRcode_encodeInput(input)) {
            version = code->version;
            QRcode_free(code);
        }
    }
    QRinput_free(input);
    return version;
}

TEST(QrEncoder, ModeAndContentOfEachEncoding) {
    struct Case {
        const char* name;
        std::string text;  // Windows-1250
        int encoding;
        TQrMode mode;
        std::string content;  // characters (numeric, alphanumeric) or bytes (byte mode)
    };
    const Case kCases[] = {
        {"digits", "0123456789", 0, TQrMode::kNumeric, "0123456789"},
        {"capitals and hyphens", "AB-12 $%*+./:", 0, TQrMode::kAlphanumeric, "AB-12 $%*+./:"},
        {"small letters", "Ala ma kota", 0, TQrMode::kByte, "Ala ma kota"},
        {"latin-1 letter", std::string("Caf\xE9"), 0, TQrMode::kByte, "Caf\xE9"},
        {"polish letters", std::string("Zażółć gęślą"_w), 0, TQrMode::kByte, "Zażółć gęślą"},
        {"forced numeric", "12-34-56", 1, TQrMode::kNumeric, "123456"},
        {"forced alphanumeric", "abc", 2, TQrMode::kAlphanumeric, ""},
        {"forced alphanumeric keeps capitals", "abcDEF-1", 2, TQrMode::kAlphanumeric, "DEF-1"},
        {"forced bytes", "12345", 3, TQrMode::kByte, "12345"},
        {"8-bit drops polish letters", std::string("łódź"_w), 3, TQrMode::kByte,
         "\xF3"
         "d"},
        {"utf-8", std::string("łódź"_w), 4, TQrMode::kByte, "łódź"},
        {"utf-8 with bom", std::string("łódź"_w), 5, TQrMode::kByte, "\xEF\xBB\xBFłódź"},
        {"unknown encoding keeps nothing", "ABC", 7, TQrMode::kByte, ""},
        {"negative encoding keeps nothing", "ABC", -2, TQrMode::kByte, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TQRCodeData data = TEncoder::Encode(Win1250ToWide(c.text), c.encoding, TErrorCorrectionLevel::FromOrdinal(1));
        EXPECT_EQ(c.mode, data.mode);
        if (c.mode == TQrMode::kByte) {
            EXPECT_EQ(c.content, data.data_bytes);
        }
        EXPECT_EQ(static_cast<int>(c.content.size()), data.character_count);
    }
    // The byte-order mark makes the data three bytes longer.
    std::u16string polish = Win1250ToWide("Zażółć"_w);
    auto level = TErrorCorrectionLevel::FromOrdinal(1);
    EXPECT_EQ(TEncoder::Encode(polish, 4, level).character_count + 3,
              TEncoder::Encode(polish, 5, level).character_count);
}

TEST(QrEncoder, ZbarReadsTheTextOfEachMode) {
    test::TempDir dir("orvix-qr");
    struct Case {
        const char* name;
        std::string text;  // Windows-1250
        int encoding;
        std::string decoded;
    };
    const Case kCases[] = {
        {"numeric", "31415926535897932384", 0, "31415926535897932384"},
        {"alphanumeric", "HTTPS://ORVIX.PL/A-1 $%*+./:", 0, "HTTPS://ORVIX.PL/A-1 $%*+./:"},
        {"iso-8859-1 bytes", "Caf\xE9 au lait", 0, "Caf\xE9 au lait"},
        {"polish as utf-8", std::string("Zażółć gęślą jaźń ZAŻÓŁĆ"_w), 0, "Zażółć gęślą jaźń ZAŻÓŁĆ"},
        {"bom", std::string("Łódź"_w), 5, "\xEF\xBB\xBFŁódź"},
        {"forced numeric filters", "12-34-56", 1, "123456"},
        {"forced alphanumeric filters", "abcDEF-1", 2, "DEF-1"},
        {"forced 8-bit filters", std::string("Łódź żółw"_w), 3,
         "\xF3"
         "d \xF3w"},
    };
    std::vector<Symbol> symbols;
    std::string expected;
    for (const auto& c : kCases) {
        symbols.push_back({c.text, 1, c.encoding});
        expected += c.decoded;
    }
    EXPECT_EQ(expected, DecodeWithZbar(dir, symbols));
}

// Characters one symbol of the version holds in one segment of the mode.
int LongestText(TQrMode mode, int version, int level) {
    const TVersion& v = TVersion::ForNumber(version);
    int bits =
        v.ECBlocksFor(TErrorCorrectionLevel::FromOrdinal(level)).DataCodewords() * 8 - 4 - v.CharacterCountBits(mode);
    switch (mode) {
        case TQrMode::kNumeric:
            return bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
        case TQrMode::kAlphanumeric:
            return bits / 11 * 2 + (bits % 11 >= 6 ? 1 : 0);
        default:
            return bits / 8;
    }
}

std::string TextOf(TQrMode mode, int length) {
    static constexpr std::string_view kAlphabet[3] = {
        "0123456789", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:", "abcdefghijklmnopqrstuvwxyz!?#&<>=_()"};
    std::string_view alphabet = kAlphabet[static_cast<int>(mode)];
    std::string text;
    for (int i = 0; i < length; ++i) text += alphabet[static_cast<std::size_t>(i * 7 + i / 13) % alphabet.size()];
    return text;
}

const TQrMode kModes[] = {TQrMode::kNumeric, TQrMode::kAlphanumeric, TQrMode::kByte};
const QRencodeMode kLibModes[] = {QR_MODE_NUM, QR_MODE_AN, QR_MODE_8};

// Bits of the data of a mode for a text of the length, as ISO/IEC 18004 counts them.
int DataBits(TQrMode mode, int length) {
    switch (mode) {
        case TQrMode::kNumeric:
            return length / 3 * 10 + (length % 3 == 0 ? 0 : length % 3 * 3 + 1);
        case TQrMode::kAlphanumeric:
            return length / 2 * 11 + length % 2 * 6;
        default:
            return length * 8;
    }
}

// One case per level and mode, so that the runs spread over the cores.
class QrLevelAndMode : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(QrLevelAndMode, LongestTextFillsItsVersionAndZbarReadsIt) {
    const auto [level, m] = GetParam();
    test::TempDir dir("orvix-qr");
    std::vector<Symbol> symbols;
    std::string expected;
    for (int version : {1, 9, 10, 26, 27, 40}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::string text = TextOf(kModes[m], LongestText(kModes[m], version, level));
        TQRCodeData data = TEncoder::Encode(Win1250ToWide(text), 0, TErrorCorrectionLevel::FromOrdinal(level));
        EXPECT_EQ(kModes[m], data.mode);
        EXPECT_EQ(version, data.version);
        symbols.push_back({text, level, 0});
        expected += text;
    }
    std::string longer = TextOf(kModes[m], LongestText(kModes[m], 40, level) + 1);
    try {
        QRRenderBitmap(longer, 0, 4, true, true, clBlack, clWhite, level, 4, 0);
        ADD_FAILURE() << "no error for a text too long for version 40";
    } catch (const EQRMatrixTooLarge& e) {
        EXPECT_EQ(std::string("Przekroczona ilość danych dla obiektu QRCode (>177x177)"_w), e.Message());
    }
    EXPECT_EQ(expected, DecodeWithZbar(dir, symbols));
}

// At every version's edge, the longest text and one character more: the versions libqrencode
// chooses for the data in one segment of the mode (0: none holds it).
TEST_P(QrLevelAndMode, VersionsEqualLibqrencodeAtEveryEdge) {
    const auto [level, m] = GetParam();
    auto ec = TErrorCorrectionLevel::FromOrdinal(level);
    for (int version = 1; version <= 40; ++version) {
        int length = LongestText(kModes[m], version, level);
        for (int extra : {0, 1}) {
            int expected = LibqrencodeVersion(kLibModes[m], TextOf(kModes[m], length + extra), level);
            int ours = 0;  // stays 0 when the encoder refuses the text as too long
            try {
                ours = TEncoder::ChooseVersion(kModes[m], DataBits(kModes[m], length + extra), ec);
            } catch (const EQRMatrixTooLarge&) {
                EXPECT_EQ(0, expected) << "refused, but libqrencode holds it";
            }
            ASSERT_EQ(expected, ours) << "length " << length + extra;
            if (extra == 0) {
                EXPECT_EQ(version, ours);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, QrLevelAndMode, testing::Combine(testing::Range(0, kLevelCount), testing::Range(0, 3)));

TEST(QrEncoder, TextsBeyondVersion40AndLevelsOutsideTheTableAreRefused) {
    std::u16string text(1900, u'a');  // more bytes than version 40 holds at level H
    EXPECT_THROW(TEncoder::Encode(text, 0, TErrorCorrectionLevel::FromOrdinal(3)), EQRMatrixTooLarge);
    EXPECT_NO_THROW(TEncoder::Encode(text, 0, TErrorCorrectionLevel::FromOrdinal(0)));
    EXPECT_THROW(TByteMatrix(178), EQRMatrixTooLarge);
    EXPECT_NO_THROW(TByteMatrix(177));
    for (int level : {-1, 4, 100}) {
        try {
            QRRenderBitmap("ABC", 0, 1, true, true, clBlack, clWhite, level);
            ADD_FAILURE() << "level " << level << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(AnsiString("Nieprawidłowy ("_w) + std::to_string(level) +
                          AnsiString(") poziom korekcji błędów kodu QR (0 - L, 1 - M, 2 - Q, 3 - H)"_w),
                      e.Message());
        }
    }
}

TEST(QrSymbol, AnOpenUpdateDefersTheEncoding) {
    TQrCode qr;
    EXPECT_EQ(29, qr.Rows());  // the empty text at the start: version 1 with the border of 4
    qr.BeginUpdate();
    qr.BeginUpdate();
    qr.SetData(std::u16string(3000, u'x'));  // too long for any version, but not encoded yet
    qr.SetErrorCorrectionLevel(0);
    qr.SetQuietZone(2);
    EXPECT_EQ(29, qr.Rows());
    qr.SetData(std::u16string(100, u'x'));
    qr.EndUpdate();
    EXPECT_EQ(29, qr.Rows());  // the inner end leaves the update open
    qr.EndUpdate();
    EXPECT_EQ(5, qr.Encoded().version);
    EXPECT_EQ(37 + 2 * 2, qr.Rows());
    EXPECT_EQ(qr.Rows(), qr.Columns());

    EXPECT_THROW(qr.SetData(std::u16string(3000, u'x')), EQRMatrixTooLarge);
    qr.SetQuietZone(101);  // ignored
    qr.SetQuietZone(-1);   // ignored
    EXPECT_EQ(2, qr.QuietZone());

    // The finder's corner is dark; the border and whatever lies outside the symbol are light.
    qr.SetData(u"ORVIX");
    EXPECT_TRUE(qr.IsBlack(2, 2));
    EXPECT_FALSE(qr.IsBlack(1, 2));
    EXPECT_FALSE(qr.IsBlack(-1, -1));
    EXPECT_FALSE(qr.IsBlack(1000, 3));
    EXPECT_THROW(qr.SetErrorCorrectionLevel(4), Exception);
}

TEST(QrRender, GeometryOfTheBitmap) {
    EXPECT_EQ(nullptr, QRRenderBitmap("  \t "));

    auto plain = QRRenderBitmap("ORVIX");
    ASSERT_TRUE(plain);
    EXPECT_EQ(29, plain->Width());
    EXPECT_EQ(29, plain->Height());

    auto wide_border = QRRenderBitmap("ORVIX", 0, 1, true, true, clBlack, clWhite, 1, 150);
    EXPECT_EQ(29, wide_border->Width());
    auto no_border = QRRenderBitmap("ORVIX", 0, 1, true, true, clBlack, clWhite, 1, 0);
    EXPECT_EQ(21, no_border->Width());

    TQrCode qr;
    qr.SetData(u"ORVIX");
    ASSERT_EQ(29, qr.Rows());
    const TColor red = 0x0000FF;
    const TColor btn_face = static_cast<TColor>(0x8000000F);  // a system colour: F0F0F0
    struct Case {
        const char* name;
        int bitmap_size;
        int pixel_size;
        bool stretch;
        bool centre;
        int side;
        int origin;
        int square;
    };
    const Case kCases[] = {
        {"stretched over 200", 200, 1, true, true, 200, 0, 200},
        {"pixel 3 centred", 200, 3, false, true, 200, 100 - 87 / 2, 87},
        {"pixel 3 at the corner", 200, 3, false, false, 200, 0, 87},
        {"pixel 4 without a size", 0, 4, true, true, 116, 0, 116},
        {"pixel 10 cut at 100", 100, 10, false, true, 100, 50 - 290 / 2, 290},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto bitmap = QRRenderBitmap("ORVIX", c.bitmap_size, c.pixel_size, c.stretch, c.centre, red, btn_face);
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(c.side, bitmap->Width());
        ASSERT_EQ(c.side, bitmap->Height());
        int wrong = 0;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                int dx = x - c.origin;
                int dy = y - c.origin;
                bool inside = dx >= 0 && dy >= 0 && dx < c.square && dy < c.square;
                bool dark = inside && qr.IsBlack(dy * 29 / c.square, dx * 29 / c.square);
                wrong += bitmap->Pixel(x, y) != (dark ? 0x0000FFu : 0xF0F0F0u);
            }
        }
        EXPECT_EQ(0, wrong);
    }
}

TEST(QrRender, PngRoundTripKeepsEveryPixel) {
    test::TempDir dir("orvix-qr");
    auto bitmap = QRRenderBitmap("https://orvix.pl/?q=1", 0, 2, true, true, 0x336699, 0xEEDDCC);
    ASSERT_TRUE(bitmap);
    std::string file = (dir.path / "colours.png").string();
    bitmap->SaveToPngFile(file);
    TBitmap read;
    read.LoadFromPngFile(file);
    ASSERT_EQ(bitmap->Width(), read.Width());
    ASSERT_EQ(bitmap->Height(), read.Height());
    int differing = 0;
    for (int y = 0; y < read.Height(); ++y)
        for (int x = 0; x < read.Width(); ++x) differing += read.Pixel(x, y) != bitmap->Pixel(x, y);
    EXPECT_EQ(0, differing);
    EXPECT_EQ(0xEEDDCCu, read.Pixel(0, 0));  // the quiet zone
    EXPECT_THROW(read.LoadFromPngFile((dir.path / "missing.png").string()), EImageError);
    EXPECT_THROW(bitmap->SaveToPngFile((dir.path / "no" / "such" / "folder.png").string()), EImageError);
}

// '#' dark, '.' light; rows top to bottom.
TByteMatrix MatrixOf(const std::vector<std::string>& rows) {
    TByteMatrix m(static_cast<int>(rows.size()));
    for (int y = 0; y < m.Size(); ++y)
        for (int x = 0; x < m.Size(); ++x)
            m.Set(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#');
    return m;
}

std::vector<std::string> Transposed(const std::vector<std::string>& rows) {
    std::vector<std::string> out(rows.size(), std::string(rows.size(), '.'));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows.size(); ++x) out[x][y] = rows[y][x];
    return out;
}

// A square matrix of the given side: its first row as given, the other rows light.
std::vector<std::string> FirstRow(const std::string& row) {
    std::vector<std::string> rows(row.size(), std::string(row.size(), '.'));
    rows[0] = row;
    return rows;
}

TEST(QrMaskScore, EachRuleOnHandMadeMatrices) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int rule1, rule2, rule3, rule4;
    };
    const Case kCases[] = {
        {"all light 5x5: runs of five, sixteen blocks, all one colour", std::vector<std::string>(5, "....."), 30, 48, 0,
         1},
        {"checkerboard with a dark first row",
         {"######", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"},
         4,
         0,
         0,
         0},
        {"all dark 3x3", {"###", "###", "###"}, 0, 12, 0, 1},
        {"quarter dark is a half, rounded to even", {"##..", "....", "##..", "...."}, 0, 3 * 3, 0, 0},
        {"three of sixteen dark", {"#...", "....", "#...", "#..."}, 0, 6 * 3, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TByteMatrix m = MatrixOf(c.rows);
        EXPECT_EQ(c.rule1, TMatrixUtil::PenaltyRule1(m));
        EXPECT_EQ(c.rule2, TMatrixUtil::PenaltyRule2(m));
        EXPECT_EQ(c.rule3, TMatrixUtil::PenaltyRule3(m));
        EXPECT_EQ(c.rule4, TMatrixUtil::PenaltyRule4(m));
        EXPECT_EQ(c.rule1 + c.rule2 + c.rule3 + c.rule4, TMatrixUtil::MaskPenalty(m));
    }
}

// Finder look-alikes: the four light modules count only when they lie in the line.
TEST(QrMaskScore, FinderLookAlikesAtTheEdges) {
    struct Case {
        const char* name;
        std::string first_row;
        int rule3;
    };
    const Case kCases[] = {
        {"light after", "#.###.#....", 40},
        {"light before", "....#.###.#", 40},
        {"light on both sides counts once", "....#.###.#....", 40},
        {"seven modules, nothing fits", "#.###.#", 0},
        {"three light after, nothing before", "#.###.#...", 0},
        {"dark among the four after", "#.###.#..#.", 0},
        {"two patterns in one line", "#.###.#....#.###.#", 80},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rule3, TMatrixUtil::PenaltyRule3(MatrixOf(FirstRow(c.first_row))));
        EXPECT_EQ(c.rule3, TMatrixUtil::PenaltyRule3(MatrixOf(Transposed(FirstRow(c.first_row)))));
    }
}

// The chosen mask is the first with the lowest score of all eight.
TEST(QrMaskScore, FirstLowestMaskWins) {
    for (const char* text :
         {"ORVIX", "https://orvix.pl/zadania?id=12345", "0000000000000000000000000000000000000000"}) {
        SCOPED_TRACE(text);
        auto level = TErrorCorrectionLevel::FromOrdinal(1);
        TQRCodeData data = TEncoder::Encode(Win1250ToWide(text), 0, level);
        TByteMatrix functions(data.matrix.Size());
        TMatrixUtil::EmbedFunctionPatterns(TVersion::ForNumber(data.version), functions);
        int scores[8];
        for (int mask = 0; mask < 8; ++mask) {
            TByteMatrix m = data.matrix;
            for (int y = 0; y < m.Size(); ++y)
                for (int x = 0; x < m.Size(); ++x)
                    if (functions.Get(x, y) == TByteMatrix::kEmpty &&
                        TMatrixUtil::MaskBit(mask, x, y) != TMatrixUtil::MaskBit(data.mask, x, y))
                        m.Set(x, y, static_cast<int8_t>(m.Get(x, y) ^ 1));
            TMatrixUtil::EmbedFormatInfo(level, mask, m);
            scores[mask] = TMatrixUtil::MaskPenalty(m);
        }
        int first_lowest = 0;
        for (int mask = 1; mask < 8; ++mask)
            if (scores[mask] < scores[first_lowest]) first_lowest = mask;
        EXPECT_EQ(first_lowest, data.mask);
    }
}

}  // namespace
}  // namespace orvix
