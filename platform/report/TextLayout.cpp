/*
 * Turns a memo's text into drawable lines in two steps: the text is first parsed into runs of one
 * look each, then the runs are broken into lines no wider than a given width. Both the breaking
 * and the height and width helpers rest on per-character widths read from the font's TrueType file
 * through libharu. Those metrics live in process-wide maps behind a mutex, with a small per-thread
 * memory in front. Entries are not removed from the maps, so a reference to metrics stays good
 * after the lock is released. Sizes come in as pixels and leave as points.
 */
#include "platform/report/TextLayout.h"

#include <hpdf.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/report/PdfWriter.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"

namespace orvix::report {

namespace {

// Returns instead of aborting or throwing through the C library, so a failed libharu call shows up
// as a null result that ReadMetrics tests itself.
void IgnoreHaruError(HPDF_STATUS, HPDF_STATUS, void*) {}

// Declared ahead because MetricsOf, outside the unnamed namespace, calls it before its definition
// further down.
const FontMetrics& LookUpMetrics(const Font& font);

// Reads the widths through the same library and code page the writer draws with.
std::unique_ptr<FontMetrics> ReadMetrics(const std::string& file) {
    auto m = std::make_unique<FontMetrics>();
    m->file = file;
    HPDF_Doc doc = HPDF_New(IgnoreHaruError, nullptr);
    if (!doc) throw orvix::Exception("PDF: out of memory");
    // HPDF_FALSE leaves the font program out of the document: this document exists only to measure
    // and is freed without being saved.
    const char* name = HPDF_LoadTTFontFromFile(doc, file.c_str(), HPDF_FALSE);
    HPDF_Font font = name ? HPDF_GetFont(doc, name, "CP1250") : nullptr;
    // The document is a raw handle, so it has to be freed by hand before the throw as well as on
    // the normal path.
    if (!font) {
        HPDF_Free(doc);
        throw orvix::Exception("PDF: the font file \"" + file + "\" cannot be read");
    }
    // Codes below 32 keep the zero width they were initialised with, so control characters add
    // nothing but the character spacing.
    for (int c = 32; c < 256; ++c) {
        auto byte = static_cast<HPDF_BYTE>(c);
        m->widths[c] = HPDF_Font_TextWidth(font, &byte, 1).width;
    }
    m->ascent = HPDF_Font_GetAscent(font);
    m->descent = HPDF_Font_GetDescent(font);
    // A font without usable values gets the defaults of FontMetrics. The descent has to be
    // negative, since LineHeight subtracts it to make the line taller.
    if (m->ascent <= 0) m->ascent = 905;
    if (m->descent >= 0) m->descent = -212;
    HPDF_Free(doc);
    return m;
}

}  // namespace

const FontMetrics& MetricsOf(const Font& font) {
    // Memos are measured run by run, mostly in one or two faces: the last ones asked for are
    // remembered without a lock.
    struct Recent {
        std::string name;
        bool bold = false, italic = false;
        const FontMetrics* metrics = nullptr;
    };
    // A ring of four faces for each thread. A fifth face overwrites the oldest entry, which costs
    // only another locked lookup. The pointers refer to objects owned by LookUpMetrics' map.
    thread_local Recent recent[4];
    thread_local unsigned next = 0;
    for (const auto& r : recent)
        if (r.metrics && r.bold == font.bold && r.italic == font.italic && r.name == font.name) return *r.metrics;
    const FontMetrics& found = LookUpMetrics(font);
    recent[next++ % 4] = {font.name, font.bold, font.italic, &found};
    return found;
}

namespace {

// Uses two maps: by_file owns the metrics, by_face points into it, so several faces that resolve
// to one file share one reading. The face name is upper-cased for the key, so spellings differing
// in case meet in one entry.
const FontMetrics& LookUpMetrics(const Font& font) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, const FontMetrics*> by_face;
    static std::map<std::string, std::unique_ptr<FontMetrics>> by_file;
    auto key = std::make_tuple(UpperCase(font.name), font.bold, font.italic);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = by_face.find(key); it != by_face.end()) return *it->second;
    }
    // The font file is sought without the lock. Two threads may both miss and search for the same
    // face; the second then finds the slot already filled.
    std::string file = FontFileFor(font.name, font.bold, font.italic);
    if (file.empty()) throw orvix::Exception("PDF: no TrueType font found (fontconfig)");
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = by_file[file];
    // Reading under the lock makes sure a file is read by one thread only. If ReadMetrics throws,
    // the slot stays null and the next request tries again.
    if (!slot) slot = ReadMetrics(file);
    by_face[key] = slot.get();
    return *slot;
}

}  // namespace

double RunSize(const Font& font, int script) {
    double size = font.height_px * kPxToPt;
    // Either sign of script shrinks the text: a 10 pt font gives 6.6 pt for both subscript and
    // superscript.
    return script ? size * 0.66 : size;
}

// Sums thousandths of the em and scales them by the run's size. Widths 500 and 600 at 10 pt with 1
// pt spacing give 1100 * 10 / 1000 + 2 = 13 pt; the last character gets its spacing too.
double TextWidth(const Font& font, int script, std::string_view text, double char_spacing) {
    const FontMetrics& m = MetricsOf(font);
    double units = 0;
    // The unsigned type matters: bytes from 128 up would be negative indexes where char is signed.
    for (unsigned char c : text) units += m.widths[c];
    return units * RunSize(font, script) / 1000.0 + char_spacing * static_cast<double>(text.size());
}

double LineWidth(const TextLine& line, double char_spacing) {
    double w = 0;
    for (const auto& r : line.runs) w += TextWidth(r, r.text, char_spacing);
    return w;
}

double LineHeight(const Font& font, double line_spacing_pt) {
    const FontMetrics& m = MetricsOf(font);
    // With ascent 905 and descent -212 a 10 pt font gives 11.17 pt plus the spacing. The full font
    // size counts, even for lines holding only small script runs.
    return (m.ascent - m.descent) * font.height_px * kPxToPt / 1000.0 + line_spacing_pt;
}

namespace {

// Decides whether neighbouring text may merge into one run. A font property that affects drawing
// and is not compared here would be lost in the merge.
bool SameLook(const TextRun& run, const Font& font, int script) {
    const Font& f = run.font;
    return run.script == script && f.bold == font.bold && f.italic == font.italic && f.underline == font.underline &&
           f.strike == font.strike && f.color == font.color && f.height_px == font.height_px && f.name == font.name;
}

// A colour of a font tag: "#RRGGBB", "$BBGGRR" or a colour constant's name; false when unknown.
bool TagColor(std::string_view v, uint32_t& out) {
    auto hex = [](std::string_view s, uint32_t& value) {
        // Eight digits are the most that fit in 32 bits, so the value cannot overflow.
        if (s.empty() || s.size() > 8) return false;
        value = 0;
        for (char c : s) {
            const int d = HexDigitValue(c);
            if (d < 0) return false;
            value = value * 16 + static_cast<uint32_t>(d);
        }
        return true;
    };
    uint32_t value = 0;
    if (v.size() == 7 && v[0] == '#' && hex(v.substr(1), value)) {
        // "#FF8000" is read as 0xFF8000 and becomes 0x0080FF: red and blue change places, green
        // stays.
        out = ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);  // RRGGBB to BBGGRR
        return true;
    }
    if (v.size() > 1 && v[0] == '$' && hex(v.substr(1), value)) {
        // One to eight digits are taken and anything above the low 24 bits is dropped, so
        // "$010000FF" gives 0xFF, red.
        out = value & 0xFFFFFF;
        return true;
    }
    static const std::pair<const char*, uint32_t> kNames[] = {
        {"clBlack", 0},         {"clMaroon", 0x80},      {"clGreen", 0x8000},  {"clOlive", 0x8080},
        {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000}, {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0}, {"clRed", 0xFF},         {"clLime", 0xFF00},   {"clYellow", 0xFFFF},
        {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF}};
    // Each name also matches without its "cl", so "Red" works like "clRed". The values are in
    // BBGGRR order.
    for (const auto& [name, color] : kNames)
        if (SameText(v, name) || SameText(v, std::string_view(name).substr(2))) {
            out = color;
            return true;
        }
    return false;
}

}  // namespace

// Walks the text once, keeping the current look in `now` and adding text under it. Known tags
// change counters or the font stack, then apply() rebuilds the look. The result holds at least one
// run, even for empty text.
std::vector<TextRun> ParseRuns(std::string_view text, const Font& font, bool html) {
    std::vector<TextRun> runs;
    if (!html) {
        runs.push_back({std::string(text), font, 0});
        return runs;
    }
    struct Look {
        Font font;
        int script = 0;
    };
    // The bottom entry is the memo's own font and is not popped, so fonts.back() is valid
    // throughout.
    std::vector<Look> fonts{{font, 0}};  // the <font> stack
    Look now{font, 0};
    // Counters rather than flags, so in "<b><b>x</b>y</b>" the y is still bold.
    int bold = 0, italic = 0, underline = 0, strike = 0, sub = 0, sup = 0;
    // Rebuilds the look from the stack and the counters. A style the memo's font already has
    // cannot be switched off by a closing tag, and superscript wins when both script counters are
    // set.
    auto apply = [&] {
        now.font = fonts.back().font;
        now.font.bold = font.bold || bold > 0;
        now.font.italic = font.italic || italic > 0;
        now.font.underline = font.underline || underline > 0;
        now.font.strike = font.strike || strike > 0;
        now.script = sup > 0 ? 1 : sub > 0 ? -1 : 0;
    };
    auto add = [&](std::string_view s) {
        if (s.empty()) return;
        // Text of an unchanged look joins the last run, so plain text split by entities or by tags
        // without effect still ends up as one run.
        if (!runs.empty() && SameLook(runs.back(), now.font, now.script))
            runs.back().text.append(s);
        else
            runs.push_back({std::string(s), now.font, now.script});
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '&') {
            if (const TEntity* entity = EntityAt(text, i, kMemoEntityRules)) {
                add(entity->text);
                i += entity->entity.size();
            } else {
                // An ampersand that starts no known entity is kept as a character, and the scan
                // moves on by one.
                add(text.substr(i++, 1));
            }
            continue;
        }
        if (c != '<') {
            size_t next = text.find_first_of("<&", i);
            if (next == std::string_view::npos) next = text.size();
            add(text.substr(i, next - i));
            i = next;
            continue;
        }
        size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            // A "<" with no ">" after it is no tag: the remainder is kept as it stands, its
            // entities undecoded.
            add(text.substr(i));
            break;
        }
        std::string_view tag = text.substr(i + 1, close - i - 1);
        bool end = !tag.empty() && tag[0] == '/';
        if (end) tag.remove_prefix(1);
        size_t name_end = tag.find_first_of(" \t\r\n");
        std::string_view name = tag.substr(0, name_end);
        bool known = true;
        int delta = end ? -1 : 1;
        // Stopping at zero keeps a stray closing tag from cancelling an opening tag that comes
        // later.
        auto bump = [&](int& counter) { counter = std::max(0, counter + delta); };
        if (SameText(name, "b"))
            bump(bold);
        else if (SameText(name, "i"))
            bump(italic);
        else if (SameText(name, "u"))
            bump(underline);
        else if (SameText(name, "s"))
            bump(strike);
        else if (SameText(name, "sub"))
            bump(sub);
        else if (SameText(name, "sup"))
            bump(sup);
        else if (SameText(name, "br") && !end)
            add("\n");
        else if (SameText(name, "font")) {
            if (end) {
                if (fonts.size() > 1) fonts.pop_back();
            } else {
                // Starts from the enclosing entry, so a nested tag without a colour inherits the
                // outer one. It is pushed even when nothing changed, to give the matching closing
                // tag something to pop.
                Look look = fonts.back();
                std::string_view attrs = name_end == std::string_view::npos ? "" : tag.substr(name_end);
                size_t at = 0;
                // Finds each "=" and reads the key backwards and the value forwards from it. In `
                // color="red"` the sign is at 6, the key spans 1 to 5, the value 8 to 10, and the
                // search resumes at 11.
                while ((at = attrs.find('=', at)) != std::string_view::npos) {
                    size_t key_end = at;
                    while (key_end > 0 && attrs[key_end - 1] == ' ') --key_end;
                    size_t key_start = attrs.find_last_of(" \t", key_end - 1);
                    key_start = key_start == std::string_view::npos ? 0 : key_start + 1;
                    std::string_view key = attrs.substr(key_start, key_end - key_start);
                    size_t v = at + 1;
                    while (v < attrs.size() && attrs[v] == ' ') ++v;
                    char quote = v < attrs.size() && (attrs[v] == '"' || attrs[v] == '\'') ? attrs[v] : 0;
                    size_t v_start = quote ? v + 1 : v;
                    size_t v_end = quote ? attrs.find(quote, v_start) : attrs.find_first_of(" \t", v_start);
                    // A value whose closing quote is absent, or an unquoted one with no blank
                    // after it, runs to the end of the tag.
                    if (v_end == std::string_view::npos) v_end = attrs.size();
                    std::string_view value = attrs.substr(v_start, v_end - v_start);
                    uint32_t color = 0;
                    // Other attributes are skipped, and an unknown colour leaves the inherited one
                    // in place.
                    if (SameText(key, "color") && TagColor(value, color)) look.font.color = color;
                    // Continuing after the value keeps an "=" inside it from being taken for
                    // another attribute.
                    at = v_end;
                }
                fonts.push_back(look);
            }
        } else
            known = false;
        if (!known) {
            add(text.substr(i, close + 1 - i));
        } else {
            apply();
        }
        i = close + 1;
    }
    // Markup without text, such as "<b></b>", still yields one empty run, in the memo's own font.
    if (runs.empty()) runs.push_back({std::string(), font, 0});
    return runs;
}

namespace {

// Most memos hold one short line of one look: it stays whole.
bool OneWholeLine(const std::vector<TextRun>& runs, double width, double char_spacing, bool wrap) {
    return runs.size() == 1 && FitsOneLine(runs[0].text, runs[0].font, runs[0].script, width, char_spacing, wrap);
}

}  // namespace

bool FitsOneLine(std::string_view text, const Font& font, int script, double width, double char_spacing, bool wrap) {
    // A width of zero or less means no limit. The 0.01 pt allowance absorbs rounding and has to
    // match the one in BreakLines, or the shortcut and the full breaking would disagree on a text
    // that just fits.
    return text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos &&
           (!wrap || width <= 0 || TextWidth(font, script, text, char_spacing) <= width + 0.01);
}

std::vector<TextLine> BreakLines(std::vector<TextRun>&& runs, double width, double char_spacing, bool wrap) {
    // A named rvalue reference is an lvalue, so this reaches the const overload; with std::move it
    // would call itself without end.
    if (!OneWholeLine(runs, width, char_spacing, wrap)) return BreakLines(runs, width, char_spacing, wrap);
    std::vector<TextLine> lines(1);
    lines[0].runs = std::move(runs);
    return lines;
}

// Collects a word and the blanks before it, then places both once the word is complete. With 10 pt
// characters and a width of 45, "aaa bbb" needs 30 + 10 + 30 = 70, so "bbb" starts a new line and
// the blank is dropped. At least one line is returned, even for no runs.
std::vector<TextLine> BreakLines(const std::vector<TextRun>& runs, double width, double char_spacing, bool wrap) {
    std::vector<TextLine> lines;
    if (OneWholeLine(runs, width, char_spacing, wrap)) {
        lines.push_back({{runs[0]}, true});
        return lines;
    }
    TextLine line;
    double line_w = 0;
    // The words that wrap: a word may span runs; its pieces wait here until it is placed.
    struct Piece {
        // An index into `runs`, which supplies the look when the piece is measured and appended.
        size_t run;
        std::string text;
        double width;
    };
    std::vector<Piece> word, spaces;
    double word_w = 0, spaces_w = 0;

    // Adds text only; the caller keeps line_w in step.
    auto append = [&](TextLine& l, size_t run, std::string_view s) {
        if (s.empty()) return;
        if (!l.runs.empty() && SameLook(l.runs.back(), runs[run].font, runs[run].script))
            l.runs.back().text.append(s);
        else
            l.runs.push_back({std::string(s), runs[run].font, runs[run].script});
    };
    auto end_line = [&](bool paragraph_end) {
        // Blanks at the end of a wrapped line are not drawn.
        if (!paragraph_end) {
            // Goes back across runs: one holding only blanks is removed whole and the trimming
            // continues in the run before it.
            while (!line.runs.empty()) {
                std::string& s = line.runs.back().text;
                while (!s.empty() && s.back() == ' ') s.pop_back();
                if (!s.empty()) break;
                line.runs.pop_back();
            }
        }
        line.paragraph_end = paragraph_end;
        lines.push_back(std::move(line));
        line = TextLine();
        line_w = 0;
    };
    auto place_word = [&] {
        if (word.empty()) {
            return;
        }
        // The test for an empty line keeps a first word that is too wide from leaving a blank line
        // above it; such a word is cut below instead.
        if (wrap && width > 0 && !line.runs.empty() && line_w + spaces_w + word_w > width + 0.01) {
            end_line(false);
            spaces.clear();
            spaces_w = 0;
        }
        for (auto& s : spaces) append(line, s.run, s.text);
        line_w += spaces_w;
        spaces.clear();
        spaces_w = 0;
        for (auto& p : word) {
            // A word wider than a whole line is cut where the line ends.
            size_t at = 0;
            // Cuts off full lines until the remainder fits. With 10 pt characters and a width of
            // 25, "abcde" becomes "ab" and "cd", and "e" is left to start the next line.
            while (wrap && width > 0 && at < p.text.size()) {
                double w = TextWidth(runs[p.run], std::string_view(p.text).substr(at), char_spacing);
                if (line_w + w <= width + 0.01) break;
                size_t fit = 0;
                double used = 0;
                while (at + fit < p.text.size()) {
                    double cw = TextWidth(runs[p.run], std::string_view(p.text).substr(at + fit, 1), char_spacing);
                    if (line_w + used + cw > width + 0.01) break;
                    used += cw;
                    ++fit;
                }
                // If nothing fits behind existing text, the line is ended and the piece tried
                // again on an empty one. There one character is forced, otherwise the loop would
                // never advance.
                if (fit == 0 && line.runs.empty()) fit = 1;  // at least one character a line
                append(line, p.run, std::string_view(p.text).substr(at, fit));
                at += fit;
                end_line(false);
            }
            std::string_view rest = std::string_view(p.text).substr(at);
            append(line, p.run, rest);
            line_w += TextWidth(runs[p.run], rest, char_spacing);
        }
        word.clear();
        word_w = 0;
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        const std::string& s = runs[r].text;
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\r' || c == '\n') {
                // The pending word goes first, as it may itself wrap; the blanks after it are then
                // kept, because this line ends a paragraph.
                place_word();
                for (auto& sp : spaces) append(line, sp.run, sp.text);
                spaces.clear();
                spaces_w = 0;
                end_line(true);
                // CR LF within a run counts as one break, a lone CR or LF as one each.
                i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            // A run of blanks waits to see whether the next word stays on the line; a word's
            // pieces wait for the word's end.
            bool blank = c == ' ';
            // Only a blank or a line break completes a word, not the end of a run, so
            // "foo<b>bar</b>" wraps as one word. A tab does not separate words.
            if (blank) place_word();
            size_t j = blank ? s.find_first_not_of(' ', i) : s.find_first_of(" \r\n", i);
            if (j == std::string::npos) j = s.size();
            std::string piece = s.substr(i, j - i);
            // Measured before the piece is moved into its list.
            double w = TextWidth(runs[r], piece, char_spacing);
            (blank ? spaces : word).push_back({r, std::move(piece), w});
            (blank ? spaces_w : word_w) += w;
            i = j;
        }
    }
    place_word();
    for (auto& sp : spaces) append(line, sp.run, sp.text);
    // The last line is added even when empty, so "a\n" gives two lines.
    end_line(true);
    return lines;
}

}  // namespace orvix::report
