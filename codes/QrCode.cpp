#include "codes/QrCode.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace orvix {

TQrCode::TQrCode() { Update(); }

void TQrCode::EndUpdate() {
    if (update_depth_ > 0 && --update_depth_ == 0) Update();
}

void TQrCode::SetData(std::u16string text) {
    text_ = std::move(text);
    Update();
}

void TQrCode::SetEncoding(int encoding) {
    encoding_ = encoding;
    Update();
}

void TQrCode::SetErrorCorrectionLevel(int level) {
    TErrorCorrectionLevel::FromOrdinal(level);  // refuses a number without a level
    level_ = level;
    Update();
}

void TQrCode::SetQuietZone(int quiet_zone) {
    if (quiet_zone < 0 || quiet_zone > 100) return;
    quiet_zone_ = quiet_zone;
    Update();
}

void TQrCode::Update() {
    if (update_depth_ > 0) return;
    encoded_ = TEncoder::Encode(text_, encoding_, TErrorCorrectionLevel::FromOrdinal(level_));
    symbol_size_ = encoded_.matrix.Size() + 2 * quiet_zone_;
}

bool TQrCode::IsBlack(int row, int column) const {
    int x = column - quiet_zone_;
    int y = row - quiet_zone_;
    int size = encoded_.matrix.Size();
    if (x < 0 || y < 0 || x >= size || y >= size) return false;
    return encoded_.matrix.Get(x, y) == TByteMatrix::kDark;
}

std::unique_ptr<TBitmap> QRRenderBitmap(std::string_view text, int bitmap_size, int pixel_size, bool stretch,
                                        bool centre, TColor pen_color, TColor background_color, int level,
                                        int quiet_zone, int encoding) {
    if (Trim(text).empty()) return nullptr;
    TQrCode qr;
    qr.BeginUpdate();
    qr.SetData(Win1250ToWide(text));
    qr.SetErrorCorrectionLevel(level);
    qr.SetQuietZone(quiet_zone);
    qr.SetEncoding(encoding);
    qr.EndUpdate();

    int modules = qr.Rows();
    int64_t side = bitmap_size >= 1 ? bitmap_size : static_cast<int64_t>(pixel_size) * modules;
    int64_t square = stretch ? side : static_cast<int64_t>(pixel_size) * modules;
    // A side from the script is checked before any memory is taken for it.
    if (side > kMaxQrBitmapSide || square > kMaxQrBitmapSide)
        throw Exception(AnsiString("Nieprawidłowy rozmiar bitmapy kodu QR ("_w) + IntToStr(std::max(side, square)) +
                        " > " + IntToStr(kMaxQrBitmapSide) + ")");
    auto bitmap = std::make_unique<TBitmap>(static_cast<int>(side), static_cast<int>(side));
    bitmap->Fill(background_color);

    TBitmap symbol(modules, modules);
    uint32_t pen = ColorToRGB(pen_color);
    uint32_t background = ColorToRGB(background_color);
    for (int row = 0; row < modules; ++row)
        for (int column = 0; column < modules; ++column)
            symbol.SetPixel(column, row, static_cast<TColor>(qr.IsBlack(row, column) ? pen : background));
    int origin = centre ? static_cast<int>(side / 2 - square / 2) : 0;
    bitmap->StretchDraw(origin, origin, static_cast<int>(square), static_cast<int>(square), symbol);
    return bitmap;
}

}  // namespace orvix
