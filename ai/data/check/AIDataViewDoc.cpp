// The documentation page of data_check_views: every registered view with its definition, rights,
// joins, columns and rule findings, as one self-contained HTML file with the kit's style and script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/check/AIToolsDataCheck.h"
#include "ai/data/qpui/QpUiU.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "service/helpers/PathMap.h"
#include "service/helpers/TextBuilder.h"
#include "service/helpers/TextConversions.h"

namespace orvix {

namespace {

// Builds an HTML page that documents the registered data views and writes it to disk.
// ViewDocumentationHtml walks the registry once: it runs the definition and naming checks on a
// view, adds to the totals, and produces both a row of the summary table and a detailed card. The
// small Cell helpers supply the access, export and row rule markup that the row and the card
// share. Text is gathered in Windows-1250 and converted to UTF-8 when the page is complete.
// WriteViewDocumentation renders the page first and then writes it, throwing when the file cannot
// be opened or written.
AnsiString FileErrorText(int error_number) { return Utf8OrAnsiToWin1250(std::strerror(error_number)); }

// Check results of a single view. A fresh instance is needed for each view, because the list sizes
// are added to the page totals and the texts are printed on that view's card.
struct Findings {
    TStringList errors, warnings, notes, naming;
};

// The two fields follow different rules. html is finished markup that is inserted as it stands, so
// whoever fills it must escape the texts inside. group is plain text in the form "number|label"
// and is escaped when it is written into a row attribute.
struct Cell {
    std::string html;
    std::string group;
};

// A declared right wins over a public reason, and a view with neither gets the warning style. The
// right's code is part of the group, so views sharing a right fall into one group while declared
// and undeclared public views stay apart.
Cell AccessCell(const TAIDataView& view) {
    if (!view.ViewRight().empty())
        return {"<span class=\"zn upr\" data-ik=\"upr\" title=\"" +
                    HtmlEscape(AnsiString("dostęp do widoku:"_w) + " " + view.ViewRight()) + "\">" +
                    HtmlEscape(view.ViewRight()) + "</span>",
                "2|" + view.ViewRight()};
    if (!view.PublicReason().empty())
        return {"<span class=\"zn dob\" title=\"" + HtmlEscape("bez uprawnienia: " + view.PublicReason()) + "\">" +
                    HtmlEscape("każdy"_w) + "</span>",
                AnsiString("0|każdy"_w)};
    return {"<span class=\"zn ost\" title=\"" +
                HtmlEscape("widok nie ma uprawnienia dostępu i nie deklaruje powodu (SetPublic) - reguła R09"_w) +
                "\">" + HtmlEscape("każdy (bez deklaracji)"_w) + "</span>",
            AnsiString("3|każdy (bez deklaracji)"_w)};
}

// Uses the same three steps and group numbers as AccessCell, but reads the export right and the
// reason for not having one.
Cell ExportCell(const TAIDataView& view) {
    if (!view.ExportRight().empty())
        return {"<span class=\"zn upr\" data-ik=\"uprOdczyt\" title=\"" + HtmlEscape("eksport: " + view.ExportRight()) +
                    "\">" + HtmlEscape(view.ExportRight()) + "</span>",
                "2|" + view.ExportRight()};
    if (!view.NoExportRightReason().empty())
        return {
            "<span class=\"zn dob\" title=\"" +
                HtmlEscape(AnsiString("rejestr nie ma uprawnienia eksportu - eksportuje każdy, kto widzi widok: "_w) +
                           view.NoExportRightReason()) +
                "\">" + HtmlEscape("każdy"_w) + "</span>",
            AnsiString("0|każdy"_w)};
    return {"<span class=\"zn ost\" title=\"" +
                HtmlEscape("ani SetExportRight, ani SetNoExportRight - błąd R04; eksportuje każdy, kto widzi widok"_w) +
                "\">" + HtmlEscape("każdy (bez deklaracji)"_w) + "</span>",
            AnsiString("3|każdy (bez deklaracji)"_w)};
}

// When there is no row condition, the declared reason is shown as the tooltip; it may be empty,
// since nothing here requires one.
Cell RowRuleCell(const TAIDataView& view) {
    if (view.HasPermissionWhere()) return {"<span class=\"pig ok\">tak</span>", "0|jest"};
    return {"<span class=\"pig ost\" title=\"" + HtmlEscape(view.NoRowRuleReason()) + "\">brak</span>", "1|brak"};
}

// The length is printed only when positive, so a limit of 40 adds " (40)" after the kind name and
// 0 adds nothing. Binary columns also show their file extension.
std::string ColumnType(const TAIDataColumn& column) {
    std::string text = "<span class=\"pt\">" + HtmlEscape(AIDataKindName(AIDataKindOfType(column.field_type)));
    if (column.max_length > 0) text += " (" + IntToStr(column.max_length) + ")";
    text += "</span>";
    if (column.binary) text += ", plik " + HtmlEscape(column.file_extension);
    return text;
}

// Five letters in fixed order, upper case for yes and lower case for no. A column that can be
// selected and filtered and is a default, but cannot be sorted or grouped, reads "SWogD". An
// operator set of 0 prints no operator line.
std::string ColumnFlags(const TAIDataColumn& column) {
    std::string text;
    text += column.selectable ? 'S' : 's';
    text += column.filterable ? 'W' : 'w';
    text += column.sortable ? 'O' : 'o';
    text += column.groupable ? 'G' : 'g';
    text += column.is_default ? 'D' : 'd';
    if (column.in_search) text += " +szukaj";
    if (column.allowed_ops != 0) text += "<br>" + HtmlEscape(AIDataOpSetText(column.allowed_ops));
    return text;
}

// The name is escaped here but the value is not, because some values carry markup. Callers must
// escape plain text before passing it in.
void PropertyRow(TAITextBuilder& out, std::string_view name, std::string_view value_html, bool code) {
    out.Append("<tr><th>");
    out.Append(HtmlEscape(name));
    out.Append(code ? "</th><td class=\"k\">" : "</th><td>");
    out.Append(value_html);
    out.Append("</td></tr>");
}

// Receives the findings and cells already computed for the summary row, so the card and the table
// cannot disagree about a view.
void Card(TAITextBuilder& out, const TAIDataView& view, const Findings& found, const Cell& access, const Cell& exports,
          const Cell& rule) {
    // The view code becomes the element id, which is the target of the "#code" link in the summary
    // table. Both are made from the same escaped code and must stay equal.
    out.Append("<div class=\"karta\" id=\"" + HtmlEscape(view.Code()) + "\" data-dok-nazwa=\"" +
               HtmlEscape(view.Caption()) + "\">");
    out.Append("<h2 data-ik=\"widok\">" + HtmlEscape(view.Code()) + " <span class=\"meta\">" +
               HtmlEscape(view.Caption()) + "</span></h2>");
    out.Append("<div class=\"opis\">" + HtmlEscape(view.Description()) + "</div>");
    // The lead and the finding are joined before escaping, so a finding that quotes SQL with < or
    // > is shown as text. An empty list prints nothing.
    auto findings = [&out](const TStringList& list, std::string_view css, std::string_view lead) {
        for (int i = 0; i < list.Count(); ++i)
            out.Append("<div class=\"" + std::string(css) + "\">" + HtmlEscape(AnsiString(lead) + list[i]) + "</div>");
    };
    findings(found.errors, "blad", "Błąd: "_w);
    findings(found.warnings, "uwaga", "Uwaga: ");
    findings(found.notes, "info", "Konfiguracja: ");
    findings(found.naming, "info", "Nazwa: ");
    out.Append("<table class=\"t wlasc\"><tbody>");
    PropertyRow(out, "Synonimy", HtmlEscape(view.Synonyms()), false);
    PropertyRow(out, "Tabela bazowa", HtmlEscape(view.BaseTable() + " " + view.BaseAlias()), true);
    // The fixed condition and the default order are left out when empty, while the other
    // properties keep their row even without a value.
    if (!view.BaseCondition().empty()) PropertyRow(out, "Warunek stały"_w, HtmlEscape(view.BaseCondition()), true);
    if (!view.DefaultOrder().empty()) PropertyRow(out, "Porządek domyślny"_w, HtmlEscape(view.DefaultOrder()), true);
    // The reason is printed next to the badge as visible text. It also appears when the view has a
    // right, a case in which AccessCell itself does not show the reason.
    PropertyRow(out, "Dostęp do widoku"_w,
                access.html + (view.PublicReason().empty() ? std::string() : " " + HtmlEscape(view.PublicReason())),
                false);
    PropertyRow(out, "Eksport",
                exports.html +
                    (view.NoExportRightReason().empty() ? std::string() : " " + HtmlEscape(view.NoExportRightReason())),
                false);
    PropertyRow(out, "Reguła wierszowa"_w,
                rule.html + (view.NoRowRuleReason().empty() ? std::string() : " " + HtmlEscape(view.NoRowRuleReason())),
                false);
    PropertyRow(out, "Kolumna-etykieta", HtmlEscape(view.LabelColumn()), true);
    out.Append("</tbody></table>");
    // A view without joins gets no join table at all, rather than one with only a header.
    if (view.TableCount() > 0) {
        out.Append(
            AnsiString("<table class=\"t\"><thead><tr><th>Złączenie</th><th>Alias</th><th>Rodzaj</th><th>Warunek"
                       "</th></tr></thead><tbody>"_w));
        for (int i = 0; i < view.TableCount(); ++i) {
            const TAIDataJoin& join = view.Tables(i);
            // Builds a readable list of join traits. A left join that is marked as always present
            // and depends on alias X reads "LEFT, zawsze, po X".
            std::string kind = join.inner ? "INNER" : "LEFT";
            if (join.always) kind += ", zawsze";
            if (!join.parent_alias.empty()) kind += ", po " + join.parent_alias;
            out.Append("<tr><td class=\"k\">" + HtmlEscape(join.table) + "</td><td class=\"k\">" +
                       HtmlEscape(join.alias) + "</td><td>" + HtmlEscape(kind) + "</td><td class=\"k\">" +
                       HtmlEscape(join.on) + "</td></tr>");
        }
        out.Append("</tbody></table>");
    }
    // The filter box names its table by the selector "#k_" plus the view code. The table that
    // follows must carry exactly that id, or the box has nothing to filter.
    out.Append("<div class=\"pasek\"><input placeholder=\"" + HtmlEscape("Filtruj kolumny…"_w) + "\" data-filtr=\"#k_" +
               HtmlEscape(view.Code()) + "\"></div>");
    out.Append("<table class=\"t sort\" id=\"k_" + HtmlEscape(view.Code()) +
               "\"><thead><tr><th data-sort=\"t\">Klucz</th><th data-sort=\"t\">Etykieta</th><th data-sort=\"t\">Typ"
               "</th><th data-sort=\"t\">Flagi</th><th data-sort=\"t\">" +
               HtmlEscape("Dostęp"_w) + "</th><th data-sort=\"t\">" + HtmlEscape("Wartości"_w) +
               "</th><th data-sort=\"t\">Opis</th><th data-sort=\"t\">SQL</th></tr></thead><tbody>");
    // The cells are written in the order of the eight headers above; a column added to one must be
    // added to the other at the same position.
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TAIDataColumn& column = view.Columns(i);
        out.Append("<tr><td><span class=\"pn\">" + HtmlEscape(column.key) + "</span></td><td>" +
                   HtmlEscape(column.caption) + "</td><td>" + ColumnType(column) + "</td><td class=\"k\">" +
                   ColumnFlags(column) + "</td><td>");
        // A column without its own right leaves the cell empty, which differs from the view cells,
        // where the lack of a right is spelled out.
        if (!column.column_right.empty())
            out.Append("<span class=\"zn upr\" data-ik=\"upr\" title=\"uprawnienie\">" +
                       HtmlEscape(column.column_right) + "</span>");
        out.Append("</td><td>" + HtmlEscape(column.allowed_values) + "</td><td>" + HtmlEscape(column.description) +
                   "</td><td class=\"k\">" + HtmlEscape(column.sql) + "</td></tr>");
    }
    out.Append("</tbody></table></div>");
}

// The caption is escaped, but the extra class goes into the attribute as given, so pass only fixed
// class names.
std::string Tile(int count, std::string_view caption, std::string_view extra_class = {}) {
    std::string css = "kafel";
    if (!extra_class.empty()) css += " " + std::string(extra_class);
    return "<div class=\"" + css + "\"><b>" + IntToStr(count) + "</b><span>" + HtmlEscape(caption) + "</span></div>";
}

}  // namespace

// The generation time is a parameter, so the function does not read the clock itself. Rows and
// cards are collected in separate builders during one pass, because the page puts the whole
// summary table before the first card and the totals before both.
std::string ViewDocumentationHtml(const TAIDataViewRegistry& registry, TDateTime generated) {
    TAITextBuilder rows(16 * 1024), cards(256 * 1024);
    int column_sum = 0, additional = 0, error_sum = 0, warning_sum = 0, note_sum = 0, naming_sum = 0;
    for (int i = 0; i < registry.Count(); ++i) {
        const TAIDataView& view = registry.Views(i);
        Findings found;
        // The checks must run before the sums, the badges and the card, all of which read these
        // lists.
        CheckViewDefinition(view, found.errors, found.warnings, found.notes);
        CheckViewNaming(view, found.naming);
        column_sum += view.ColumnCount();
        // Counts the columns flagged as additional fields; they are included in column_sum too, so
        // the two tiles overlap.
        for (int c = 0; c < view.ColumnCount(); ++c) additional += view.Columns(c).additional_field ? 1 : 0;
        error_sum += found.errors.Count();
        warning_sum += found.warnings.Count();
        note_sum += found.notes.Count();
        naming_sum += found.naming.Count();
        // Computed once and used by both the summary row and the card.
        Cell access = AccessCell(view), exports = ExportCell(view), rule = RowRuleCell(view);
        std::string problems;
        // Adds a badge only for a list that has entries, so a view without findings leaves the
        // cell empty. Two errors and one warning give two badges, "2 bł." and "1 uw.".
        auto badge = [&problems](const TStringList& list, std::string_view css, std::string_view suffix) {
            if (list.Count() > 0)
                problems += "<span class=\"" + std::string(css) + "\">" + IntToStr(list.Count()) + HtmlEscape(suffix) +
                            "</span>";
        };
        badge(found.errors, "zn zly", " bł."_w);
        badge(found.warnings, "zn ost", " uw.");
        badge(found.notes, "zn", " konf.");
        badge(found.naming, "zn", " nazw");
        // The worst finding decides the group: errors first, then warnings. Notes and naming
        // findings do not count, so a view with 3 notes and nothing else is still grouped under
        // "bez problemów", although its badge is shown.
        std::string problem_group = found.errors.Count() > 0     ? AnsiString("2|błędy definicji"_w)
                                    : found.warnings.Count() > 0 ? std::string("1|uwagi")
                                                                 : std::string("0|bez problemów"_w);
        // The attributes data-gd, data-ge, data-gr and data-gp carry the group keys of access,
        // export, row rule and problems. The grouping list further down offers the same names as
        // its option values, so rename them in both places.
        rows.Append("<tr data-gd=\"" + HtmlEscape(access.group) + "\" data-ge=\"" + HtmlEscape(exports.group) +
                    "\" data-gr=\"" + HtmlEscape(rule.group) + "\" data-gp=\"" + HtmlEscape(problem_group) +
                    "\"><td class=\"l\">" + IntToStr(i + 1) + "</td><td class=\"k\"><a href=\"#" +
                    HtmlEscape(view.Code()) + "\">" + HtmlEscape(view.Code()) + "</a></td><td>" +
                    HtmlEscape(view.Caption()) + "</td><td class=\"l\">" + IntToStr(view.ColumnCount()) + "</td><td>" +
                    access.html + "</td><td>" + exports.html + "</td><td>" + rule.html + "</td><td>" + problems +
                    "</td></tr>");
        Card(cards, view, found, access, exports, rule);
    }

    TAITextBuilder page(512 * 1024);
    page.Append("<!DOCTYPE html><html lang=\"pl\"><head><meta charset=\"utf-8\">");
    page.Append("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">");
    page.Append("<title>Widoki danych AI</title><style>");
    // The style sheet arrives as UTF-8 and is turned into Windows-1250 like the rest of the page.
    // Without this, the conversion at the end would encode its non-ASCII characters a second time.
    page.Append(Utf8ToWin1250(QpUiCss()));
    page.Append(
        ".gora{display:flex;align-items:center;gap:10px}.gora .odstep{flex:1}.karta h2{margin-bottom:2px}.karta "
        "table.t{margin:6px 0 10px}table.wlasc th{width:170px;text-align:left;white-space:nowrap}</style><script>");
    // An HTML parser ends a script element at the first "</script", even inside a string literal,
    // so the script text is escaped before it is embedded. The code conversion is needed for the
    // same reason as for the style sheet.
    page.Append(Utf8ToWin1250(ScriptEndEscaped(QpUiJs(), kScriptEndLettersKeptRules)));
    page.Append("</script></head><body class=\"qp dok-strona\"><div class=\"dok\">");
    page.Append(
        "<nav class=\"dok-spis\"><div class=\"dok-szuk\"><input data-qp=\"dok-szukaj\" placeholder=\"" +
        HtmlEscape("Szukaj w widokach…"_w) + "\" title=\"" +
        HtmlEscape("Szuka w spisie i w treści kart (także w kolumnach). Enter - do pierwszego znalezionego, Esc - "
                   "wyczyść."_w) +
        "\"><div class=\"meta dok-licznik\"></div></div><div class=\"dok-lista\"></div></nav>");
    page.Append("<main class=\"dok-tresc\">");
    page.Append("<div id=\"przeglad\" data-dok-staly data-dok-nazwa=\"" + HtmlEscape("Przegląd"_w) + "\">");
    page.Append(
        "<div class=\"gora\"><h1 data-ik=\"widok\">Widoki danych AI (data_*)</h1><span class=\"odstep\"></span>"
        "<button data-qp=\"motyw\"></button></div>");
    page.Append("<div class=\"meta\">Wygenerowano " + FormatDateTime("yyyy-mm-dd hh:nn", generated) +
                HtmlEscape(" z działającego Orvixa, z polami dodatkowymi tej instalacji."_w) + "</div>");
    page.Append("<div class=\"kafle\">");
    page.Append(Tile(registry.Count(), "widoków"_w));
    page.Append(Tile(column_sum, "kolumn"));
    page.Append(Tile(additional, "pól dodatkowych"_w));
    // The class follows the count: any error turns the tile to "zly", and zero gives "dob". The
    // warning tile works the same way with "ost".
    page.Append(Tile(error_sum, "błędów definicji"_w, error_sum > 0 ? "zly" : "dob"));
    page.Append(Tile(warning_sum, "uwag", warning_sum > 0 ? "ost" : "dob"));
    page.Append(Tile(note_sum, "uwag konfiguracji"));
    page.Append(Tile(naming_sum, "odstępstw nazw"_w));
    page.Append("</div>");
    // This legend explains the letters produced by ColumnFlags and the badges of the access and
    // export cells, so it has to change along with them.
    page.Append(
        "<div class=\"info\">" +
        HtmlEscape("Flagi kolumny: S wybieralna, W filtrowalna, O sortowalna, G grupowalna, D domyślna (wielka litera "
                   "= tak)."_w) +
        HtmlEscape(" Znaczek "_w) + "<span class=\"zn upr\">uprawnienie</span>" +
        HtmlEscape(" to kod uprawnienia potrzebnego do widoku, eksportu albo kolumny. Dostęp i eksport \"każdy\" "
                   "znaczą, że widok nie ma osobnego uprawnienia; na żółto, gdy definicja widoku nie deklaruje "
                   "powodu. Kliknięcie nagłówka tabeli sortuje. Pole szukania nad spisem filtruje spis, tabelę "
                   "widoków i karty; pole nad tabelą kolumn filtruje tylko jej wiersze."_w) +
        "</div>");
    page.Append("<h3 data-ik=\"dokumentacja\">" + HtmlEscape("Spis widoków"_w) + "</h3>");
    // The list points at the table with id "spis", and its empty value stands for no grouping.
    page.Append(
        "<div class=\"pasek\"><label>Grupuj: <select data-qp=\"grupuj\" data-tabela=\"#spis\">"
        "<option value=\"\">bez grupowania</option><option value=\"data-gd\">" +
        HtmlEscape("dostęp"_w) + "</option><option value=\"data-ge\">eksport</option><option value=\"data-gr\">" +
        HtmlEscape("reguła wierszowa"_w) +
        "</option><option value=\"data-gp\">problemy definicji</option></select></label></div>");
    // The header order must match the cells built in the registry loop. The running number and the
    // column count are marked "n" for sorting and the other columns "t".
    page.Append(
        "<table class=\"t sort\" id=\"spis\"><thead><tr><th data-sort=\"n\">Lp</th><th data-sort=\"t\">Widok"
        "</th><th data-sort=\"t\">Nazwa</th><th data-sort=\"n\">Kolumn</th><th data-sort=\"t\">" +
        HtmlEscape("Dostęp"_w) + "</th><th data-sort=\"t\">Eksport</th><th data-sort=\"t\">" +
        HtmlEscape("Reguła wierszowa"_w) + "</th><th data-sort=\"t\">Problemy definicji</th></tr></thead><tbody>");
    page.Append(rows.GetText());
    page.Append("</tbody></table></div>");
    page.Append(cards.GetText());
    page.Append("</main></div></body></html>");
    // Everything appended so far is Windows-1250, while the head declares utf-8, so the whole text
    // is converted here in one step. Anything appended in another encoding would come out garbled.
    return AnsiToUtf8Str(page.GetText());
}

void WriteViewDocumentation(const TAIDataViewRegistry& registry, const AnsiString& path) {
    // The page is rendered before the file is opened. Opening truncates the file, so an exception
    // during rendering leaves an existing document untouched.
    const std::string text = ViewDocumentationHtml(registry, Now());
    // The name was confined to the work directory; a link planted at it must not redirect the write.
    int fd = ::open(LocalPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    // A symbolic link as the last part of the path lands here because of O_NOFOLLOW. So does a
    // FIFO without a reader: with O_NONBLOCK the open fails at once instead of waiting for one.
    if (fd < 0) throw Exception(AnsiString("Nie można utworzyć pliku \""_w) + path + "\": " + FileErrorText(errno));
    struct stat st {};
    // Checks the opened descriptor rather than the path, so the answer concerns the very file
    // about to be written. Devices, and a FIFO that does have a reader, can be opened and are
    // turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Exception(AnsiString("Nie można zapisać pliku \""_w) + path +
                        AnsiString("\": to nie jest zwykły plik."_w));
    }
    if (!WriteAll(fd, text)) {
        // Saved before close, which may overwrite errno and hide the real cause of the failed
        // write.
        const int error_number = errno;
        ::close(fd);
        throw Exception(AnsiString("Nie można zapisać pliku \""_w) + path + "\": " + FileErrorText(error_number));
    }
    // Some file systems report a failed write only when the file is closed, so the result counts
    // as success only after this call. The descriptor is not closed again on failure, since Linux
    // has already released it.
    if (::close(fd) != 0)
        throw Exception(AnsiString("Nie można zapisać pliku \""_w) + path + "\": " + FileErrorText(errno));
}

}  // namespace orvix
