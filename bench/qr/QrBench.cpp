// Text to modules, our encoder against libqrencode on the same texts at level M: a URL, 500
// bytes, 1000 digits and a text that needs version 40. Drawing the modules onto a bitmap (and
// writing it as PNG) is measured apart, since libqrencode draws nothing.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <string>

#include "codes/QrCode.h"
#include "platform/rtl/CodePage.h"

using namespace orvix;

namespace {

std::string Url() { return "https://crm.orvix.pl/zadania/szczegoly?id=1234567&widok=karta&zakladka=notatki"; }

std::string Bytes500() {
    std::string text;
    for (int i = 0; text.size() < 500; ++i)
        text += "Faktura nr " + std::to_string(i * 37) + "/2026; kwota: " + std::to_string(i * 113) + ",00 zl\n";
    return text.substr(0, 500);
}

std::string Digits1000() {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += static_cast<char>('0' + (i * 7 + i / 10) % 10);
    return text;
}

// 2300 bytes: version 40 at level M holds 2331.
std::string Version40() {
    std::string text;
    while (text.size() < 2300) text += "Zamowienie ZO/2026/" + std::to_string(text.size()) + " pozycja; ";
    return text.substr(0, 2300);
}

std::string Sample(int which) {
    switch (which) {
        case 0:
            return Url();
        case 1:
            return Bytes500();
        case 2:
            return Digits1000();
        default:
            return Version40();
    }
}

const char* kNames[] = {"url", "500_bytes", "1000_digits", "version40"};

void BM_Orvix_Modules(benchmark::State& state) {
    std::u16string text = Win1250ToWide(Sample(static_cast<int>(state.range(0))));
    auto level = TErrorCorrectionLevel::FromOrdinal(1);
    int version = 0;
    for (auto _ : state) {
        TQRCodeData data = TEncoder::Encode(text, kQrEncodingAuto, level);
        version = data.version;
        benchmark::DoNotOptimize(data.matrix.Row(0));
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + " v" + std::to_string(version));
}

void BM_Libqrencode_Modules(benchmark::State& state) {
    std::string text = Sample(static_cast<int>(state.range(0)));
    int version = 0;
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        if (!code) {
            state.SkipWithError("libqrencode refused the text");
            break;
        }
        version = code->version;
        benchmark::DoNotOptimize(code->data);
        QRcode_free(code);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + " v" + std::to_string(version));
}

// The whole script call: encode and draw at 4 pixels a module.
void BM_Orvix_RenderBitmap(benchmark::State& state) {
    std::string text = Sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto bitmap = QRRenderBitmap(text, 0, 4);
        benchmark::DoNotOptimize(bitmap->Pixel(0, 0));
    }
    state.SetLabel(kNames[state.range(0)]);
}

void BM_Orvix_WritePng(benchmark::State& state) {
    auto bitmap = QRRenderBitmap(Sample(static_cast<int>(state.range(0))), 0, 4);
    std::string file = "/tmp/orvix-qr-bench-" + std::to_string(state.range(0)) + ".png";
    for (auto _ : state) bitmap->SaveToPngFile(file);
    std::remove(file.c_str());
    state.SetLabel(kNames[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_Orvix_Modules)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Libqrencode_Modules)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Orvix_RenderBitmap)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Orvix_WritePng)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
