// A QR Code symbol with its settings (TQrCode) and the drawing of one onto a new bitmap
// (QRRenderBitmap), behind the script function QRGetBitmap.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "codes/QrEncoder.h"
#include "platform/image/Bitmap.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

class TQrCode {
public:
    TQrCode();

    // Each change encodes the symbol at once, unless an update is open: EndUpdate of the
    // outermost BeginUpdate encodes it. EQRMatrixTooLarge when the data does not fit.
    void BeginUpdate() { ++update_depth_; }
    void EndUpdate();

    void SetData(std::u16string text);
    void SetEncoding(int encoding);
    // 0 L, 1 M, 2 Q, 3 H; any other number is refused with an Exception.
    void SetErrorCorrectionLevel(int level);
    // Modules of light border on each side; a value outside 0-100 is ignored.
    void SetQuietZone(int quiet_zone);

    int QuietZone() const { return quiet_zone_; }
    // Side of the bordered symbol in modules (rows and columns alike).
    int Rows() const { return symbol_size_; }
    int Columns() const { return symbol_size_; }
    // A module of the bordered symbol; the quiet zone and anything outside the symbol is light.
    bool IsBlack(int row, int column) const;
    const TQRCodeData& Encoded() const { return encoded_; }

private:
    void Update();

    std::u16string text_;
    int encoding_ = kQrEncodingAuto;
    int level_ = 1;
    int quiet_zone_ = 4;
    int update_depth_ = 0;
    int symbol_size_ = 0;
    TQRCodeData encoded_;
};

// Draws the text's symbol onto a new square bitmap that the caller owns; no bitmap for a text
// blank after trimming. text is Windows-1250. The side is bitmap_size when it is 1 or more, else
// pixel_size times the symbol's modules; with stretch the symbol fills that side, otherwise it
// takes pixel_size pixels a module; centre centres it. A side above kMaxQrBitmapSide is refused:
// the bitmap goes to a script, and keeps within the scripts' own bound on bitmaps.
inline constexpr int kMaxQrBitmapSide = 5792;
static_assert(int64_t{kMaxQrBitmapSide} * kMaxQrBitmapSide <= kMaxScriptBitmapPixels &&
              int64_t{kMaxQrBitmapSide + 1} * (kMaxQrBitmapSide + 1) > kMaxScriptBitmapPixels);
std::unique_ptr<TBitmap> QRRenderBitmap(std::string_view text, int bitmap_size = 0, int pixel_size = 1,
                                        bool stretch = true, bool centre = true, TColor pen_color = clBlack,
                                        TColor background_color = clWhite, int level = 1, int quiet_zone = 4,
                                        int encoding = kQrEncodingAuto);

}  // namespace orvix
