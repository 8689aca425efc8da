// The text of memos laid out in lines: the report engine breaks a memo's text into lines when it
// prepares a page (a stretching memo needs its height then), and the PDF writer draws those very
// lines. Widths come from the TrueType file the writer embeds for the font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Template.h"

namespace orvix::report {

// Advance widths of the 256 Windows-1250 characters of one face, ascent and descent, all in
// thousandths of the em.
struct FontMetrics {
    std::string file;  // the TrueType file the PDF writer embeds
    double widths[256] = {};
    double ascent = 905, descent = -212;
};

// The metrics of a template font (its face as the PDF writer substitutes it), read once per
// process and face. Raises the house exception when no TrueType font is installed at all.
const FontMetrics& MetricsOf(const Font& font);

// A piece of text in one look. script: -1 subscript, 1 superscript.
struct TextRun {
    std::string text;
    Font font;
    int script = 0;
};

struct TextLine {
    std::vector<TextRun> runs;
    bool paragraph_end = true;  // the last line of a paragraph: block alignment leaves it ragged
};

// The point size a run is drawn at (sub- and superscripts are smaller).
double RunSize(const Font& font, int script);
inline double RunSize(const TextRun& run) { return RunSize(run.font, run.script); }
// The width of a text in a font, in points, with the extra space after each character.
double TextWidth(const Font& font, int script, std::string_view text, double char_spacing);
inline double TextWidth(const TextRun& run, std::string_view text, double char_spacing) {
    return TextWidth(run.font, run.script, text, char_spacing);
}
double LineWidth(const TextLine& line, double char_spacing);

// A memo's text as runs. Without HTML tags it is one run; with them, <b>, <i>, <u>, <s>, <sub>,
// <sup> and <font color="..."> change the look, <br> breaks the line and &lt; &gt; &amp; &quot;
// &nbsp; stand for their characters. A tag of another name stays as text.
std::vector<TextRun> ParseRuns(std::string_view text, const Font& font, bool html);

// Whether a text of one look stays one whole line: no line breaks, and it fits `width` points
// (or does not wrap).
bool FitsOneLine(std::string_view text, const Font& font, int script, double width, double char_spacing, bool wrap);

// Breaks runs into lines at most `width` points wide (line breaks of the text always break);
// without word wrap only the text's own line breaks do. A word wider than the line is cut.
std::vector<TextLine> BreakLines(const std::vector<TextRun>& runs, double width, double char_spacing, bool wrap);
// The same for runs made for it: a line that stays whole takes them over instead of a copy.
std::vector<TextLine> BreakLines(std::vector<TextRun>&& runs, double width, double char_spacing, bool wrap);

// The height of one line of a memo in its font, points, with the line spacing.
double LineHeight(const Font& font, double line_spacing_pt);

}  // namespace orvix::report
