// The e-mail page of a dashboard: frame, warning, notices, header and footer, titles, filter lines,
// the simple tiles (text, html, links, image, file), the table cache and the picture files.
#include "dashboards/mail/DashboardMail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "dashboards/format/DashFormat.h"
#include "dashboards/mail/DashboardMailRender.h"
#include "dashboards/model/DashPeriods.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"
#include "service/config/StoredPassword.h"
#include "service/helpers/FileNames.h"
#include "service/helpers/IsoDateTime.h"
#include "service/helpers/PrivateTemp.h"
#include "service/helpers/TextConversions.h"
#include "service/helpers/TextFiles.h"

namespace orvix::dashboards {

namespace mail {

namespace {

// FilterValueText picks its branch by these kinds, and they have to match the numbers in
// TDashboardFilter::kind. Select, multi and buttons share one branch because all three show option
// captions. A filter whose compare is kCompareNone gets no comparison range in FilterLineText.
constexpr int kSelectKind = 3, kMultiKind = 4, kCheckKind = 5, kButtonsKind = 6, kPeriodKind = 7;
constexpr int kCompareNone = 2;
// Windows-1250 text like the rest of the page buffer. It holds no markup characters, so it can be
// appended escaped or as it stands.
const std::string kDot(" · "_w);

// Ignores case. The length test comes first, so a text shorter than the head is simply no match.
bool StartsWithText(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && AnsiSameText(text.substr(0, head.size()), head);
}

std::string DateText(TDateTime date) { return FormatDateTime("dd.mm.yyyy", date); }

// Text that is no ISO date comes back unchanged, so the reader still sees what the parameter held.
std::string IsoToDateText(std::string_view iso) {
    TDateTime date = 0;
    return TryParseIsoDate(iso, date) ? DateText(date) : std::string(iso);
}

// Months count from 1 and the name array from 0, hence m - 1.
std::string MonthYear(TDateTime date) {
    int y, m, dd;
    DecodeDate(date, y, m, dd);
    return FormatSettings().LongMonthNames[static_cast<size_t>(m - 1)] + " " + IntToStr(y);
}

// "javascript:...", "data:...", "vbscript:..." and the like: a scheme (two letters or more, blanks and
// control characters ignored as browsers ignore them) that is none of an e-mail link's. Such a
// target must not become a record link either.
bool HasForeignScheme(std::string_view target) {
    // The scheme is judged on a copy without blanks and control characters: "java script:x"
    // becomes "javascript:x", its colon is at 10, the name is not in the list, and the result is
    // true. The caller's text stays as it was.
    std::string compact;
    for (char c : target)
        if (static_cast<unsigned char>(c) > ' ') compact += c;
    const std::string lower = LowerCase(compact);
    const size_t colon = lower.find(':');
    // No scheme when there is no colon, when fewer than two characters precede it ("C:" has its
    // colon at 1), or when a slash comes first, as in "a/b:c", where the colon belongs to a path.
    if (colon == std::string::npos || colon < 2 || lower.find('/') < colon) return false;
    // A character that no scheme may hold, found before the colon, makes the text an ordinary one:
    // "faktura_1:2" stops at the underscore. The colon itself is not in the set, so the search
    // never runs past it.
    if (lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") < colon) return false;
    const std::string scheme = lower.substr(0, colon);
    for (const char* allowed : {"http", "https", "mailto", "tel", "cid", "orvix"})
        if (scheme == allowed) return false;
    return true;
}

// Exact, case-sensitive comparison. FilterLineText passes the result straight to PeriodCaption, -1
// included.
int StandardPeriodIndex(std::string_view value) {
    for (int i = 0; i < kPeriodCount; ++i)
        if (value == PeriodKey(i)) return i;
    return -1;
}

}  // namespace

// Only a file of the page's own: the folder is the script's, and whatever else stands under the
// name (a link, a fifo, a device) was put there by someone else and stays.
void RemoveMailFile(const std::string& file) {
    // lstat reports on a link itself rather than its target, so a link fails the S_ISREG test and
    // is left alone. A missing file is no error, and the result of unlink is ignored.
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
}

// The palette entry is asked for by name: 3 becomes "s3".
std::string PaletteColor(int n) { return ColorToHex("s" + IntToStr(n), true); }

// Lets through only "#" followed by three to eight hex digits and gives an empty string for
// anything else. MailCardOpen and MailProgressBar append their colour without escaping, so a
// colour word from data must not reach them unchecked.
std::string DataColor(std::string_view word, bool strong) {
    std::string color = ColorToHex(word, strong);
    const bool plain = color.size() >= 4 && color.size() <= 9 && color[0] == '#' &&
                       std::all_of(color.begin() + 1, color.end(), [](char c) { return HexDigitValue(c) >= 0; });
    return plain ? color : std::string();
}

// The folder is joined to the file names without a separator, so it has to end with one or be
// empty. The dashboard is held for the whole build and its tiles are changed on the way, for
// instance by LoadFileTile.
MailRender::MailRender(TDashboard& dashboard, int image_mode, std::string prefix, std::string folder)
    : b(131072), d(dashboard), image_mode_(image_mode), prefix_(std::move(prefix)), folder_(std::move(folder)) {}

MailRender::~MailRender() = default;

// ---- Markup helpers ---------------------------------------------------------------------------
void MailRender::MailEscape(std::string_view text) { b.Append(HtmlEscape(text)); }

// Opens one row of the page's 680-pixel table and leaves its cell open; whatever is written next
// lands in that cell until MailRowClose. The font is set on the cell again, since many mail
// programs do not pass it down into tables.
void MailRender::MailRowOpen() {
    b.Append("<tr><td style=\"");
    b.Append(kFont);
    b.Append("padding:0;\">");
}

void MailRender::MailRowClose() { b.Append("</td></tr>\n"); }

// The height is given as line height too and the font size is 0, because the non-breaking space
// that keeps the cell from being empty would otherwise stretch the row to a normal text line.
void MailRender::MailSpacer(int height) {
    b.Append("<tr><td style=\"height:");
    b.AppendInt(height);
    b.Append("px;line-height:");
    b.AppendInt(height);
    b.Append("px;font-size:0;\">&nbsp;</td></tr>\n");
}

// Placeholders are expanded before escaping, so filter values are escaped together with the text
// around them. The style goes out as it stands and must come from the code.
void MailRender::MailTextRow(std::string_view style, std::string_view text) {
    MailRowOpen();
    b.Append("<div style=\"");
    b.Append(style);
    b.Append("\">");
    MailEscape(ExpandFilterPlaceholders(text));
    b.Append("</div>");
    MailRowClose();
}

// Opens a table of one cell and leaves the cell open for the content; MailCardClose ends both. An
// empty colour means no coloured top edge. The borders are kept separate because rounded corners
// have no effect on a table with collapsed borders.
void MailRender::MailCardOpen(std::string_view color) {
    b.Append(kTable);
    b.Append(" style=\"background:#ffffff;border:1px solid #e6ebf2;");
    if (!color.empty()) {
        b.Append("border-top:3px solid ");
        b.Append(color);
        b.Append(";");
    }
    b.Append("border-radius:10px;border-collapse:separate;\"><tr><td style=\"");
    b.Append(kFont);
    b.Append("padding:12px 14px;color:#0b1f55;font-size:13px;line-height:1.4;\">");
}

void MailRender::MailCardClose() { b.Append("</td></tr></table>"); }

// The gap below is written only when a title or subtitle was, so a tile without either starts at
// the card's upper padding.
void MailRender::MailTileTitle(const TDashboardTile& tile) {
    bool written = false;
    if (!tile.title.empty()) {
        b.Append("<div style=\"font-size:15px;font-weight:bold;color:#0b1f55;\">");
        MailEscape(ExpandFilterPlaceholders(tile.title));
        b.Append("</div>");
        written = true;
    }
    if (!tile.subtitle.empty()) {
        b.Append("<div style=\"font-size:12px;color:#5a6477;\">");
        MailEscape(ExpandFilterPlaceholders(tile.subtitle));
        b.Append("</div>");
        written = true;
    }
    if (written) b.Append("<div style=\"height:8px;line-height:8px;font-size:0;\">&nbsp;</div>");
}

void MailRender::MailNote(std::string_view text) {
    b.Append("<div style=\"font-size:12px;color:#8a94a6;font-style:italic;\">");
    MailEscape(text);
    b.Append("</div>");
}

void MailRender::MailError(std::string_view text) {
    b.Append("<div style=\"font-size:12px;color:#b3261e;\">");
    MailEscape(text);
    b.Append("</div>");
}

// The bar is a table row of a coloured cell and a grey rest. Below 1 percent only the grey cell is
// written, from 100 up only the coloured one, without a width so that it fills the row. In between
// the width is rounded: 37.4 gives 37%. The colour is appended unescaped.
void MailRender::MailProgressBar(std::string_view color, int height, double percent) {
    b.Append(kTable);
    b.Append(" style=\"margin:4px 0;\"><tr>");
    if (percent >= 1) {
        b.Append("<td");
        if (percent < 100) {
            b.Append(" width=\"");
            b.AppendInt(static_cast<int64_t>(std::nearbyint(percent)));
            b.Append("%\"");
        }
        b.Append(" style=\"background:");
        b.Append(color);
        b.Append(";height:");
        b.AppendInt(height);
        b.Append("px;font-size:0;line-height:0;\">&nbsp;</td>");
    }
    if (percent < 100) {
        b.Append("<td style=\"background:#edf2f9;height:");
        b.AppendInt(height);
        b.Append("px;font-size:0;line-height:0;\">&nbsp;</td>");
    }
    b.Append("</tr></table>");
}

// ---- Filters ----------------------------------------------------------------------------------
std::string MailRender::FilterValueText(const TDashboardFilter& f) const {
    // A mail has no controls to change, so the text describes the filter's default value.
    // ExpandFilterPlaceholders puts this short form into texts; FilterLineText builds the longer
    // one for periods.
    const std::string value = f.DefaultValue();
    switch (f.kind) {
        case kSelectKind:
        case kMultiKind:
        case kButtonsKind: {
            // Falls back in two steps when the value has no caption: the filter's own caption for
            // "all" in lower case, then "wszystkie".
            std::string text = f.OptionCaption(value);
            if (text.empty()) text = AnsiLowerCase(f.all_caption);
            return text.empty() ? std::string("wszystkie") : text;
        }
        case kCheckKind:
            // A value other than "1" or "0" gives an empty text, which makes FilterItems leave the
            // filter out.
            return value == "1" ? std::string("tak") : value == "0" ? std::string("nie") : std::string();
        case kPeriodKind: {
            PeriodRange p;
            // A value that is no known period is shown as it is. Periods are counted from as_of,
            // so Build has to set that first.
            if (!ComputePeriod(value, as_of, p)) return value;
            // Whole months read as month name and year. Only "month-0", the current one, gets the
            // "to date" addition; other periods show both dates.
            if (value.rfind("month-", 0) == 0)
                return MonthYear(p.from) + (value == "month-0" ? " (do dziś)"_wa : std::string());
            return DateText(p.from) + " – "_wa + DateText(p.to);
        }
        default:
            return value;
    }
}

std::string MailRender::FilterLineText(const TDashboardFilter& f) const {
    // Only periods have a longer form here: a label, the dates in brackets and, when the filter
    // compares, the comparison range. An unknown period falls back to FilterValueText, which
    // returns the raw value.
    if (f.kind != kPeriodKind) return FilterValueText(f);
    const std::string value = f.DefaultValue();
    PeriodRange p;
    if (!ComputePeriod(value, as_of, p)) return FilterValueText(f);
    // The label is the filter's own caption for the value, else the standard period caption, else
    // the value itself. A "month-" value overrides all three with month and year, so a range from
    // 01.05.2024 to 31.05.2024 is headed by the name of May and 2024.
    std::string label;
    for (size_t i = 0; i < f.option_values.size(); ++i)
        if (f.option_values[i] == value) {
            label = f.option_captions[i];
            break;
        }
    if (label.empty()) label = PeriodCaption(StandardPeriodIndex(value));
    if (label.empty()) label = value;
    if (value.rfind("month-", 0) == 0) label = MonthYear(p.from);
    std::string text = label + " (" + DateText(p.from) + " – "_wa + DateText(p.to);
    // The comparison dates are read back from the parameters that SetPeriodParams produces for
    // queries, so the line shows the same range as the data. For the key "okres" they are
    // "okres_od1" and "okres_do1".
    if (f.compare != kCompareNone) {
        SqlParams set;
        SetPeriodParams(set, f, value, as_of);
        text += ", porównanie: "_wa + IsoToDateText(ParamValue(set, f.key + "_od1")) + " – "_wa +
                IsoToDateText(ParamValue(set, f.key + "_do1"));
    }
    return text + ")";
}

// Joins the filters as "caption: text" with a dot between them. Filters with an empty text are
// passed over before the separator is added, so no dot is left dangling; with nothing to show the
// result is empty and both callers write nothing.
std::string MailRender::FilterItems(const TDashboardBar& bar, bool tile) const {
    std::string items;
    for (const TDashboardFilter* f : bar.filters) {
        const std::string text = FilterLineText(*f);
        if (text.empty()) continue;
        if (!items.empty()) items += kDot;
        // A bar's line names a filter without caption by its key; a tile's gives the text alone.
        const std::string& caption = f->caption.empty() && !tile ? f->key : f->caption;
        items += caption.empty() ? text : caption + ": " + text;
    }
    return items;
}

void MailRender::BarFilterLine(const TDashboardBar& bar) {
    const std::string items = FilterItems(bar, false);
    if (items.empty()) return;
    MailRowOpen();
    b.Append("<div style=\"font-size:12px;color:#5a6477;padding:0 4px 6px;\">");
    MailEscape(items);
    b.Append("</div>");
    MailRowClose();
}

void MailRender::TileFilterLine(const TDashboardTile& tile) {
    const std::string items = FilterItems(tile, true);
    if (items.empty()) return;
    b.Append("<div style=\"font-size:11px;color:#8a94a6;padding-bottom:4px;\">");
    MailEscape(items);
    b.Append("</div>");
}

// Replaces each "{@key}" by the filter's value text. In "Kwota {@rok}" the mark is at 6 and the
// brace at 11, so the key is the 3 characters from 8; with the value "2024" the scan goes on from
// 10. An unknown key becomes empty text, and a mark without a closing brace stays as written.
std::string MailRender::ExpandFilterPlaceholders(std::string_view text) const {
    std::string out(text);
    size_t from = 0;
    while (true) {
        const size_t at = out.find("{@", from);
        if (at == std::string::npos) break;
        const size_t close = out.find('}', at + 2);
        if (close == std::string::npos) break;
        const std::string key = out.substr(at + 2, close - at - 2);
        const TDashboardFilter* found = nullptr;
        // The collected filters are searched from the back, so among equal keys the one added last
        // wins. The dashboard's own filters come second, which lets titles use them while filters
        // is empty.
        for (auto it = filters.rbegin(); it != filters.rend() && !found; ++it)
            if (AnsiSameText((*it)->key, key)) found = *it;
        for (auto it = d.filters.rbegin(); it != d.filters.rend() && !found; ++it)
            if (AnsiSameText((*it)->key, key)) found = *it;
        const std::string value = found ? FilterValueText(*found) : std::string();
        out.replace(at, close + 1 - at, value);
        // A value is not scanned again: one holding "{@" cannot make the scan endless.
        from = at + value.size();
    }
    return out;
}

// ---- Data -------------------------------------------------------------------------------------
void MailRender::RunSource(TDashTable& table, const TDashboardTile& tile, const SqlParams& params) {
    // Each failure handled here, a missing source, an error of the run or unreadable JSON, ends as
    // ErrorText in the table instead of an exception. Whoever uses the table must look at
    // ErrorText before its data.
    const TDashboardSource* source = d.FindSource(tile.source_key);
    if (!source) {
        table.ErrorText = "Brak źródła „"_wa + tile.source_key + "”."_wa;
        return;
    }
    // Sources are run with the same transaction_, which Build ends once the page is finished.
    const SourceRun run = RunStaticSource(d, *source, params, transaction_.get());
    if (!run.error.empty())
        table.ErrorText = run.error;
    else if (!table.LoadFromJson(run.json))
        table.ErrorText = "Nieczytelne dane źródła „"_wa + tile.source_key + "”."_wa;
}

// Gives the table for a tile, running the source only on first need; null when the tile names no
// source. The member filters must already hold those that apply to the tile, since the parameters
// come from them. The pointer belongs to the cache and must not be deleted.
const TDashTable* MailRender::MailTileTable(const TDashboardTile& tile) {
    if (tile.source_key.empty()) return nullptr;
    std::vector<SqlParams> sets;
    std::string window_keys;
    EnumFilterVariants(d, tile, filters, false, as_of, sets, window_keys);
    // The key is the source name in capitals, a separator byte and the parameters of the first
    // set, the only set a mail uses. Two tiles with the same source and equal parameters therefore
    // share one run, while another filter value gets its own table.
    std::string key = AnsiUpperCase(tile.source_key) + '\x01';
    if (!sets.empty())
        for (const auto& [name, value] : sets.front()) key += name + "=" + value + "\n";
    auto& slot = cache_[key];
    // A table with an ErrorText stays in the cache as well, so tiles sharing a failed source show
    // the same message without running it again.
    if (!slot) {
        slot = std::make_unique<TDashTable>();
        RunSource(*slot, tile, sets.empty() ? SqlParams() : sets.front());
    }
    return slot.get();
}

// ---- Pictures ---------------------------------------------------------------------------------
std::string MailRender::MailImageFile(std::string_view extension) {
    // Counting comes first, so the first picture is number 1 and image_counter_ stays the number
    // of the latest one. With folder "/tmp/x/" and prefix "maj_" the third PNG is
    // "/tmp/x/maj_obraz3.png". WriteMailImage builds its cid from the same counter, so it must be
    // called before the next name is asked for.
    ++image_counter_;
    return folder_ + prefix_ + "obraz" + IntToStr(image_counter_) + std::string(extension);
}

void MailRender::WriteMailImage(const std::string& file, std::string_view mime, int width, std::string_view alt,
                                int height) {
    // Writes the picture tag in one of three ways: the bytes inside the page, a cid reference to
    // an attachment, or a file name. In the last two modes the file stays on disk and is added to
    // images, separated by "|", for the caller to attach or deliver.
    b.Append("<img src=\"");
    if (image_mode_ == kMailImageData) {
        std::string bytes;
        // In data mode the file is only a stopover and is removed after reading. The catch removes
        // it when reading fails too, then passes the exception on.
        try {
            bytes = LoadStringFromFile(file);
        } catch (...) {
            RemoveMailFile(file);
            throw;
        }
        RemoveMailFile(file);
        b.Append("data:");
        b.Append(HtmlEscape(mime));
        b.Append(";base64,");
        b.Append(Base64Encode(bytes));
    } else {
        if (!images.empty()) images += "|";
        // Page and list must agree on the name: picture 3 is "cid:wq3" in the page and "wq3=" plus
        // its path in images.
        if (image_mode_ == kMailImageCid) {
            b.Append("cid:wq");
            b.AppendInt(image_counter_);
            images += "wq" + IntToStr(image_counter_) + "=" + file;
        } else {
            // Only the name without its folder goes into the page, so the picture must lie beside
            // the page. Without a slash find_last_of gives npos, and adding 1 wraps to 0, which
            // keeps the whole name.
            MailEscape(file.substr(file.find_last_of("/\\") + 1));
            images += file;
        }
    }
    b.AppendChar('"');
    // A width or height of 0 means unknown, and the attribute is left out so the picture keeps its
    // own size.
    if (width > 0) {
        b.Append(" width=\"");
        b.AppendInt(width);
        b.AppendChar('"');
    }
    if (height > 0) {
        b.Append(" height=\"");
        b.AppendInt(height);
        b.AppendChar('"');
    }
    b.Append(" alt=\"");
    MailEscape(alt);
    b.Append("\" style=\"display:block;border:0;max-width:100%;height:auto;\">");
}

void MailRender::WriteMailImageSource(std::string_view source, std::string_view alt) {
    // Only an embedded base64 picture is unpacked into a file, and only when the mode wants files.
    // Ordinary addresses, and embedded pictures in data mode, go into the tag as they are.
    const size_t marker = source.find(";base64,");
    if (!StartsWithText(source, "data:") || marker == std::string_view::npos || image_mode_ == kMailImageData) {
        b.Append("<img src=\"");
        MailEscape(source);
        b.Append("\" alt=\"");
        MailEscape(alt);
        b.Append("\" style=\"display:block;border:0;max-width:100%;height:auto;\">");
        return;
    }
    // "data:" takes 5 characters and ";base64," takes 8. In "data:image/png;base64,AAAA" the
    // marker is at 14, so the type is the 9 characters from 5 and the data starts at 22.
    const std::string mime(source.substr(5, marker - 5));
    const std::string extension = mime.find("jpeg") != std::string::npos  ? ".jpg"
                                  : mime.find("gif") != std::string::npos ? ".gif"
                                                                          : ".png";
    const std::string file = MailImageFile(extension);
    SaveStringToFileNoFollow(file, Base64Decode(source.substr(marker + 8)));
    WriteMailImage(file, mime, 0, alt, 0);
}

// ---- Tiles ------------------------------------------------------------------------------------
bool MailRender::TakesPart(const TDashboardBar& bar) const {
    // Containers and tabs take part only if something inside them does, however deep, so Build
    // writes no heading over an empty section. An invisible bar hides all its content, since the
    // test stops there. IsInMail is asked only for bars that are neither container nor tab.
    if (!IsBarVisible(bar)) return false;
    if (const auto* container = dynamic_cast<const TDashboardContainer*>(&bar))
        return std::any_of(container->items.begin(), container->items.end(),
                           [&](const TDashboardBar* item) { return TakesPart(*item); });
    if (const auto* tab = dynamic_cast<const TDashboardTab*>(&bar))
        return std::any_of(tab->sections.begin(), tab->sections.end(),
                           [&](const TDashboardSection* s) { return TakesPart(*s); });
    return IsInMail(bar);
}

void MailRender::WriteLinks(const TDashboardLinks& tile) {
    for (const TDashboardAction* a : tile.links) {
        std::string target;
        // Actions of other kinds keep an empty target and appear as bold text instead of a link.
        if (a->kind == 1 || a->kind == 2) {
            target = d.mobile && !a->mobile_link.empty() ? a->mobile_link : a->link;
            // Only a record link gets "orvix://"; e-mail addresses and phone numbers keep their
            // schemes, as mail programs open them.
            if (HasForeignScheme(target))
                target.clear();
            else if (target.find("://") == std::string::npos && !StartsWithText(target, "mailto:") &&
                     !StartsWithText(target, "tel:"))
                target = "orvix://" + target;
            // Only the schemes an e-mail link may carry; anything else is shown as text.
            target = ClassifyLink(target);
        }
        b.Append("<div style=\"padding:3px 0;font-size:13px;\">");
        if (!target.empty()) {
            b.Append("<a href=\"");
            MailEscape(target);
            b.Append("\" style=\"color:#1f6fc5;text-decoration:none;font-weight:bold;\">");
            MailEscape(a->label);
            b.Append("</a>");
        } else {
            b.Append("<b>");
            MailEscape(a->label);
            b.Append("</b>");
        }
        if (!a->description.empty()) {
            b.Append("<div style=\"font-size:11px;color:#5a6477;\">");
            MailEscape(a->description);
            b.Append("</div>");
        }
        b.Append("</div>");
    }
}

void MailRender::WriteFile(TDashboardFile& tile) {
    // Loading fills in kind, name, size, date and picture, so it has to precede every use of them.
    // On an error the reason is the only thing shown.
    LoadFileTile(tile);
    if (tile.kind == "error") {
        MailNote(tile.error);
        return;
    }
    if (tile.kind == "image") WriteMailImageSource(tile.picture, tile.name);
    std::string note = tile.name;
    // From 1048576 bytes the size is given in MB with one decimal, so 1572864 is one and a half.
    // Below that kB are rounded up: 2500 gives 3523 / 1024 = 3, and a single byte still shows as 1
    // kB. A size of 0 is left out.
    if (tile.size > 1048575)
        note += kDot + FormatFloat("0.0", static_cast<double>(tile.size) / 1048576) + " MB";
    else if (tile.size > 0)
        note += kDot + IntToStr((tile.size + 1023) / 1024) + " kB";
    if (!tile.date.empty()) note += kDot + tile.date;
    MailNote(note + " – plik otworzysz w Orvixie (pełna wersja pulpitu)."_wa);
}

void MailRender::RenderMailTile(TDashboardTile& tile) {
    // Each cast gives null unless the tile is of that kind, and the chain below takes the first
    // match. Only the five data kinds, text and html run a source; a source key on another tile is
    // ignored here.
    auto* chart = dynamic_cast<TDashboardChart*>(&tile);
    auto* table_tile = dynamic_cast<TDashboardTable*>(&tile);
    auto* list = dynamic_cast<TDashboardList*>(&tile);
    auto* gauge = dynamic_cast<TDashboardGauge*>(&tile);
    auto* stacked = dynamic_cast<TDashboardStacked*>(&tile);
    auto* text = dynamic_cast<TDashboardText*>(&tile);
    auto* html = dynamic_cast<TDashboardHtml*>(&tile);
    const bool data_tile = chart || table_tile || list || gauge || stacked;
    const TDashTable* data = nullptr;
    if (!tile.source_key.empty() && (data_tile || text || html)) data = MailTileTable(tile);

    MailRowOpen();
    MailCardOpen({});
    MailTileTitle(tile);
    TileFilterLine(tile);
    // These two tests must stay ahead of the data tiles: past them a data tile surely has a table
    // without an error, which is what allows the *data below. Text and html may still come without
    // a table and pass the pointer on as null.
    if (data && !data->ErrorText.empty()) {
        MailError(data->ErrorText);
    } else if (data_tile && !data) {
        MailNote("Brak źródła danych."_wa);
    } else if (chart) {
        WriteMailChart(*chart, *data);
    } else if (table_tile) {
        WriteMailTable(*table_tile, *data);
    } else if (list) {
        WriteMailList(*list, *data);
    } else if (gauge) {
        WriteMailGauge(*gauge, *data);
    } else if (stacked) {
        WriteMailStacked(*stacked, *data);
    } else if (text) {
        // The order is filter values, then table cells, then Markdown, so the Markdown converter
        // sees the finished text.
        MarkdownToMailHtml(b, ExpandTemplate(ExpandFilterPlaceholders(text->text_template), data));
    } else if (html) {
        // The author's markup as written; cell values are escaped unless the template asks for raw.
        ExpandHtmlTemplate(b, html->html_template, data, true);
    } else if (auto* links = dynamic_cast<TDashboardLinks*>(&tile)) {
        WriteLinks(*links);
    } else if (auto* image = dynamic_cast<TDashboardImage*>(&tile)) {
        const std::string source = ResolveImageSource(*image);
        if (!source.empty()) WriteMailImageSource(source, tile.title);
        if (!image->caption.empty()) MailNote(image->caption);
    } else if (auto* file = dynamic_cast<TDashboardFile*>(&tile)) {
        WriteFile(*file);
    } else {
        // Kinds a mail cannot show still get their card and title, with a note pointing to the
        // full dashboard.
        MailNote("Ten kafelek jest dostępny w pełnej wersji pulpitu (załącznik albo Orvix)."_wa);
    }
    MailCardClose();
    MailRowClose();
    MailSpacer(10);
}

// ---- Page -------------------------------------------------------------------------------------
void MailRender::WriteNotices() {
    for (const TDashboardNotice* n : d.notices) {
        if (!IsNoticeActive(*n, as_of)) continue;
        // These three colours serve every notice whose number has no case of its own below.
        const char *title = "#8a4a0a", *background = "#fdf0e1", *border = "#e0a526";
        switch (n->color) {
            case 1:
                title = "#1f6fc5", background = "#eaf1fb", border = "#1f6fc5";
                break;
            case 3:
                title = "#1c7c3a", background = "#e6f4ea", border = "#2e9d57";
                break;
            case 5:
                title = "#b3261e", background = "#fbe7e6", border = "#d64a3f";
                break;
            case 12:
                title = "#0b1f55", background = "#edf2f9", border = "#b9bfca";
                break;
            default:
                break;
        }
        MailRowOpen();
        b.Append("<div style=\"background:");
        b.Append(background);
        b.Append(";border-left:4px solid ");
        b.Append(border);
        b.Append(
            ";border-radius:6px;padding:9px 12px;margin:0 0 14px;font-size:13px;line-height:1.45;color:#5a6477;\">");
        if (!n->title.empty()) {
            b.Append("<b style=\"color:");
            b.Append(title);
            b.Append(";\">");
            MailEscape(ExpandFilterPlaceholders(n->title));
            b.Append("</b><br>");
        }
        // The title is plain text and is escaped; the body goes unescaped to the Markdown
        // converter, which writes the markup itself.
        MarkdownToMailHtml(b, ExpandFilterPlaceholders(n->text));
        b.Append("</div>");
        MailRowClose();
    }
}

// Writes the dashboard's mail header or footer text; null means there is none.
void MailRender::WriteMailText(TDashboardText* text, std::string_view padding) {
    if (!text) return;
    const TDashTable* data = nullptr;
    if (!text->source_key.empty()) {
        // Outside the sections nothing has collected filters, so the dashboard's own are put in
        // place for the source's parameters. They stay there afterwards, which is why Build clears
        // them after the header.
        filters = d.filters;
        data = MailTileTable(*text);
    }
    MailRowOpen();
    b.Append("<div style=\"font-size:14px;line-height:1.5;color:#0b1f55;padding:");
    b.Append(padding);
    b.Append(";\">");
    if (data && !data->ErrorText.empty())
        MailError(data->ErrorText);
    else
        MarkdownToMailHtml(b, ExpandTemplate(ExpandFilterPlaceholders(text->text_template), data));
    b.Append("</div>");
    MailRowClose();
}

// KPI tiles are not written at once but gathered in kpi_row. Any other tile first writes the
// gathered row, which keeps the order of the page. Groups are flattened by recursion and do not
// end a row, so KPIs on either side of a group's edge can stand together. The caller must write
// the last row itself.
void MailRender::WriteSectionItems(const TDashboardContainer& container) {
    for (TDashboardBar* item : container.items) {
        if (!TakesPart(*item)) continue;
        if (auto* group = dynamic_cast<TDashboardGroup*>(item)) {
            WriteSectionItems(*group);
        } else if (auto* kpi = dynamic_cast<TDashboardKpi*>(item)) {
            kpi_row.push_back(kpi);
        } else if (auto* tile = dynamic_cast<TDashboardTile*>(item)) {
            WriteMailKpiRow();
            RenderMailTile(*tile);
        }
    }
}

// Builds the page from top to bottom in one buffer and returns it in Windows-1250. The dashboard
// is prepared first, then the moment and the tabs are fixed, then header, sections and footer are
// written. The buffer, picture counter and table cache are not reset here, so one MailRender makes
// one page.
std::string MailRender::Build(std::string_view tab_request) {
    PrepareDashboardBuild(d);
    images.clear();
    // Taken once, so that periods, notices and the "stan na" line all refer to the same moment
    // even when the sources run long.
    as_of = d.DashboardNow();
    const std::vector<TDashboardTab*> tabs = SelectDashboardTabs(d, tab_request);

    const std::string title = d.title.empty() ? std::string("Pulpit") : d.title;
    // The page declares UTF-8 although the buffer is Windows-1250; MailHtml and SaveMailHtml
    // convert it before it leaves. A caller of BuildMailHtml has to do the same.
    b.Append(
        "<!DOCTYPE html>\n<html lang=\"pl\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>");
    MailEscape(title);
    b.Append("</title></head>\n<body style=\"margin:0;padding:0;background:#f4f7fb;\">\n");
    b.Append(kTable);
    b.Append(" style=\"background:#f4f7fb;\"><tr><td align=\"center\" style=\"padding:16px 8px;\">\n");
    b.Append(
        "<table role=\"presentation\" width=\"680\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
        "style=\"width:680px;max-width:100%;\">\n");

    // The page is still built in full; the warning only tells the reader that parts may look
    // different or not work.
    if (d.target_engine > kEngineVersion) {
        MailRowOpen();
        b.Append(
            "<div style=\"background:#fdf0e1;border-left:4px solid #e0a526;border-radius:6px;padding:9px 12px;"
            "margin:0 0 14px;font-size:13px;color:#5a6477;\"><b style=\"color:#8a4a0a;\">&#9888; Pulpit "
            "przygotowany dla nowszej wersji programu</b><br>");
        MailEscape("Pulpit jest napisany dla silnika " + IntToStr(d.target_engine) + ", a ten program ma silnik " +
                   IntToStr(kEngineVersion) +
                   ". Część elementów może nie działać albo wyglądać inaczej, niż zaplanował autor. "_wa +
                   "Zaktualizuj Orvix do najnowszej wersji.");
        b.Append("</div>");
        MailRowClose();
    }
    WriteNotices();
    WriteMailText(d.mail_header, "0 4px 14px");
    // Drops the filters the header may have set, so the titles below resolve placeholders from the
    // dashboard's own.
    filters.clear();
    MailTextRow("font-size:22px;font-weight:bold;color:#0b1f55;padding:0 4px 2px;", title);
    if (!d.subtitle.empty()) MailTextRow("font-size:13px;color:#5a6477;padding:0 4px 2px;", d.subtitle);
    BarFilterLine(d);
    MailSpacer(6);

    for (TDashboardTab* tab : tabs) {
        if (!TakesPart(*tab)) continue;
        // The count is of all tabs of the dashboard, not of the selected ones: a mail with one tab
        // out of three still names it.
        if (!tab->title.empty() && d.tabs.size() > 1) {
            MailTextRow(
                "font-size:18px;font-weight:bold;color:#0b1f55;padding:8px 4px 4px;border-bottom:2px solid #1f6fc5;",
                tab->title);
            MailSpacer(8);
        }
        BarFilterLine(*tab);
        for (TDashboardSection* section : tab->sections) {
            if (!TakesPart(*section)) continue;
            // Has to come before the section's title and tiles, because placeholders and source
            // parameters both read filters.
            CollectBarFilters(d, *tab, *section, filters);
            bool headed = false;
            if (!section->title.empty()) {
                MailTextRow("font-size:15px;font-weight:bold;color:#0b1f55;padding:4px 4px 2px;", section->title);
                headed = true;
            }
            if (!section->description.empty()) {
                MailTextRow("font-size:12px;color:#5a6477;padding:0 4px 4px;", section->description);
                headed = true;
            }
            BarFilterLine(*section);
            if (headed) MailSpacer(4);
            WriteSectionItems(*section);
            // Writes the KPIs left at the end of the section. Without it they would slide into the
            // next section and be drawn under its heading and filters.
            WriteMailKpiRow();
        }
    }
    // The last section's filters must not reach the footer text.
    filters.clear();
    WriteMailText(d.mail_footer, "10px 4px 4px");

    MailRowOpen();
    b.Append("<div style=\"font-size:11px;color:#8a94a6;padding:6px 4px 0;\">");
    if (!d.footer.empty()) {
        MailEscape(d.footer);
        b.Append(kDot);
    }
    // In these format strings "nn" stands for minutes, as "mm" means the month.
    MailEscape("stan na " + FormatDateTime("dd.mm.yyyy hh:nn", as_of));
    b.Append("</div>");
    MailRowClose();
    // A script without a version number gets no version row. The details sit in the title
    // attribute, shown by programs that display tooltips.
    if (d.script_version > 0) {
        MailRowOpen();
        b.Append("<div style=\"font-size:11px;color:#8a94a6;padding:2px 4px 0;\" title=\"");
        MailEscape(VersionDetails(d, as_of));
        b.Append(
            "\"><span style=\"display:inline-block;padding:0 5px;margin-right:6px;border:1px solid #e6ebf2;"
            "border-radius:8px;font-weight:bold;font-size:10px;line-height:14px;color:#5a6477;\">S</span>");
        MailEscape(VersionLine(d, as_of));
        b.Append("</div>");
        MailRowClose();
    }
    b.Append("</table></td></tr></table>\n</body></html>\n");
    // Ended only here because the footer text may still run a source.
    transaction_.End();
    return b.GetText();
}

}  // namespace mail

void BuildMailHtml(TDashboard& dashboard, std::string_view tabs, int image_mode, std::string& page, std::string& images,
                   const std::string& prefix, const std::string& folder) {
    // Refused before anything is touched: with an unknown mode, page and images keep their former
    // content.
    if (image_mode < kMailImageCid || image_mode > kMailImageData)
        throw Exception("MailHtml: nieznany tryb obrazków "_wa + IntToStr(image_mode) +
                        " (użyj miCid, miFile albo miData)."_wa);
    // Cleared before the build and filled only after it, so when Build throws the caller holds an
    // empty list and the old page.
    images.clear();
    mail::MailRender render(dashboard, image_mode, prefix, folder);
    page = render.Build(tabs);
    images = render.images;
}

// Returns the page as UTF-8 and writes pictures to the private temporary folder. In cid and file
// mode they remain there, listed in images, for the caller to use and remove.
Utf8String MailHtml(TDashboard& dashboard, std::string_view tabs, int image_mode, std::string& images) {
    // Key and time keep the pictures of different mails apart: the key "sprzedaz" on 3 May 2024 at
    // 14:07:09 gives "pulpit_sprzedaz_20240503_140709_". Characters not allowed in file names are
    // replaced, as the key may hold some.
    const std::string prefix =
        ReplaceInvalidFileChars("pulpit_" + dashboard.key + "_" + FormatDateTime("yyyymmdd_hhnnss", HookNow())) + "_";
    std::string page;
    BuildMailHtml(dashboard, tabs, image_mode, page, images, prefix, PrivateTempDir());
    return AnsiToUtf8Str(page);
}

std::string SaveMailHtml(TDashboard& dashboard, std::string_view file_name, std::string_view tabs, int image_mode) {
    const std::string path = DashboardOutputPath(dashboard, file_name, ".html");
    // The folder keeps its final slash, as MailImageFile needs. For "/raporty/maj.html" it is
    // "/raporty/", the prefix becomes "maj_" and the first PNG is "/raporty/maj_obraz1.png",
    // beside the page that names it. A path without a slash gives an empty folder and relative
    // names.
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = path.substr(folder.size());
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    std::string page, images;
    BuildMailHtml(dashboard, tabs, image_mode, page, images, name + "_", folder);
    // The page is saved after its pictures, so when building fails no new page is written.
    SaveDashboardFile(path, AnsiToUtf8Str(page));
    return path;
}

}  // namespace orvix::dashboards
