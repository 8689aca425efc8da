// The text builder against plain std::string appends, and the code-page converters against
// glibc's iconv, side by side on the same input.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>

#include "service/helpers/TextBuilder.h"
#include "service/helpers/TextConversions.h"

using namespace orvix;

namespace {

// About 64 KB of Polish text in Windows-1250 with some JSON-hostile characters.
const std::string& AnsiSample() {
    static const std::string text = [] {
        std::string one(std::string("Zażółć gęślą jaźń – \"cytat\" \\ ścieżka\tkolumna\n"_w));
        std::string all;
        while (all.size() < 65536) all += one;
        return all;
    }();
    return text;
}

// The same 1425 lines in UTF-8, where the Polish letters and the dash take more than one byte: 59
// bytes a line, 84075 in all. It depends on AnsiToUtf8Str, which is itself measured below.
const std::string& Utf8Sample() {
    static const std::string text = AnsiToUtf8Str(AnsiSample());
    return text;
}

// 256 KiB of the same text in UTF-8, cut at a line's end.
const std::string& Utf8Sample256K() {
    static const std::string text = [] {
        std::string all;
        while (all.size() < 256 * 1024) all += Utf8Sample();
        // Four copies pass the limit, and the cut goes after the last line feed at or before
        // offset 262144, leaving 4443 lines or 262137 bytes. Cutting at a line's end also keeps a
        // multi-byte character from being split.
        return all.substr(0, all.rfind('\n', 256 * 1024) + 1);
    }();
    return text;
}

// out_per_byte: room for the output, in bytes per input byte.
std::string IconvConvert(iconv_t cd, const std::string& in, std::size_t out_per_byte = 4) {
    std::string out(in.size() * out_per_byte, '\0');
    // The descriptor is reused for each iteration; a call with null buffers puts it back into its
    // initial state.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a pointer to non-const input although it only reads the bytes.
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    iconv(cd, &src, &src_left, &dst, &dst_left);
    // dst_left is the room not used, so the string shrinks to the bytes really written.
    out.resize(out.size() - dst_left);
    return out;
}

// The builder is created inside the timed loop, so its growth from the start is measured, as it is
// for the plain string in the next benchmark. One iteration writes 108890 bytes: 7 fixed
// characters and the number's digits, 10000 times.
void BM_TextBuilderAppend(benchmark::State& state) {
    for (auto _ : state) {
        TAITextBuilder b(16);
        for (int i = 0; i < 10000; ++i) {
            b.Append("{\"id\":");
            b.AppendInt(i);
            b.AppendChar(',');
        }
        benchmark::DoNotOptimize(b.GetText());
    }
}

// Builds the same text as the builder benchmark, without reserve, so the string's reallocations
// are counted; to_string also makes a temporary for each number.
void BM_StdStringAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < 10000; ++i) {
            s += "{\"id\":";
            s += std::to_string(i);
            s += ',';
        }
        benchmark::DoNotOptimize(s);
    }
}

void BM_TextBuilderJsonString(benchmark::State& state) {
    const std::string& text = AnsiSample();
    for (auto _ : state) {
        TAITextBuilder b(16);
        b.AppendJsonString(text);
        benchmark::DoNotOptimize(b.GetText());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The plain rival of AppendJsonString, escaping only the four characters that occur in the sample.
// Each line has five of them, so 65550 bytes grow by 7125 and the two outer quotes to 72677. A
// sample with other control characters would need more cases here.
void BM_StdStringJsonString(benchmark::State& state) {
    const std::string& text = AnsiSample();
    for (auto _ : state) {
        std::string s = "\"";
        for (char c : text) {
            switch (c) {
                case '"':
                    s += "\\\"";
                    break;
                case '\\':
                    s += "\\\\";
                    break;
                case '\n':
                    s += "\\n";
                    break;
                case '\t':
                    s += "\\t";
                    break;
                default:
                    s += c;
            }
        }
        s += '"';
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_AnsiToUtf8Str(benchmark::State& state) {
    const std::string& text = AnsiSample();
    for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf8Str(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvCp1250ToUtf8(benchmark::State& state) {
    const std::string& text = AnsiSample();
    // Opened once outside the loop, as in the other iconv benchmarks, so setting up the converter
    // is not timed.
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    for (auto _ : state) benchmark::DoNotOptimize(IconvConvert(cd, text));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The rate counts UTF-8 input bytes, 84075 per pass, not the shorter output; the iconv rival
// counts the same way, so the two rates compare.
void BM_Utf8ToAnsiStr(benchmark::State& state) {
    const std::string& text = Utf8Sample();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToAnsiStr(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvUtf8ToCp1250(benchmark::State& state) {
    const std::string& text = Utf8Sample();
    iconv_t cd = iconv_open("CP1250", "UTF-8");
    for (auto _ : state) benchmark::DoNotOptimize(IconvConvert(cd, text));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The row of the performance table (bench/pairs.py): the service's UTF-8 readers and iconv on
// 256 KiB.
void BM_Utf8ToWin1250_256K(benchmark::State& state) {
    const std::string& text = Utf8Sample256K();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToWin1250(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Utf8ToAnsiStr_256K(benchmark::State& state) {
    const std::string& text = Utf8Sample256K();
    for (auto _ : state) benchmark::DoNotOptimize(Utf8ToAnsiStr(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvUtf8ToCp1250_256K(benchmark::State& state) {
    const std::string& text = Utf8Sample256K();
    iconv_t cd = iconv_open("CP1250", "UTF-8");
    // As much room as our readers take: one byte per byte read.
    for (auto _ : state) benchmark::DoNotOptimize(IconvConvert(cd, text, 1));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The sample's bytes are read as ISO 8859-2 although they were written as Windows-1250. Some
// become other characters, but each byte has a meaning in that code page, so the work is still one
// character per byte.
void BM_DecodeIso88592ToWide(benchmark::State& state) {
    const std::string& text = AnsiSample();
    // Lives across the iterations, so its buffer can be reused, while the iconv rival allocates a
    // new one each time.
    WideString out;
    for (auto _ : state) {
        DecodeCodePage(text, kCodePageIso88592, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvIso88592ToUtf16(benchmark::State& state) {
    const std::string& text = AnsiSample();
    // Naming the byte order keeps iconv from writing a byte order mark in front of the text.
    iconv_t cd = iconv_open("UTF-16LE", "ISO-8859-2");
    for (auto _ : state) benchmark::DoNotOptimize(IconvConvert(cd, text));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_EncodeWideToCp1252(benchmark::State& state) {
    WideString wide;
    // The wide text is made from the same code page it is then encoded to, outside the timed loop,
    // so only the way back is measured.
    DecodeCodePage(AnsiSample(), 1252, wide);
    std::string out;
    for (auto _ : state) {
        EncodeCodePage(wide, 1252, Unmappable::kReplace, out);
        benchmark::DoNotOptimize(out);
    }
    // Counts 16-bit units, not their two bytes each; the iconv rival below does the same although
    // its input is twice as many bytes, so the rates stay comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size()));
}

void BM_IconvUtf16ToCp1252(benchmark::State& state) {
    WideString wide;
    DecodeCodePage(AnsiSample(), 1252, wide);
    // Copies the wide text as raw bytes, two per unit; the UTF-16LE name below matches this layout
    // on a little-endian machine.
    std::string bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    iconv_t cd = iconv_open("CP1252", "UTF-16LE");
    for (auto _ : state) benchmark::DoNotOptimize(IconvConvert(cd, bytes));
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size()));
}

}  // namespace

// Benchmarks run in the order of registration, so each one is listed next to its rival and their
// results print together.
BENCHMARK(BM_TextBuilderAppend);
BENCHMARK(BM_StdStringAppend);
BENCHMARK(BM_TextBuilderJsonString);
BENCHMARK(BM_StdStringJsonString);
BENCHMARK(BM_AnsiToUtf8Str);
BENCHMARK(BM_IconvCp1250ToUtf8);
BENCHMARK(BM_Utf8ToAnsiStr);
BENCHMARK(BM_IconvUtf8ToCp1250);
BENCHMARK(BM_Utf8ToWin1250_256K);
BENCHMARK(BM_Utf8ToAnsiStr_256K);
BENCHMARK(BM_IconvUtf8ToCp1250_256K);
BENCHMARK(BM_DecodeIso88592ToWide);
BENCHMARK(BM_IconvIso88592ToUtf16);
BENCHMARK(BM_EncodeWideToCp1252);
BENCHMARK(BM_IconvUtf16ToCp1252);
