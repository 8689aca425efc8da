/*
 * Builds the text of a correspondence task by filling named markers in a fixed template. Body and
 * subject are brought to Windows-1250 first; the number and the addressee go in as passed, so the
 * caller must supply them in that encoding.
 */
#include "service/helpers/CorrespondenceHeader.h"

#include "platform/rtl/SysUtils.h"

namespace orvix {

AnsiString FormatCorrespondenceHeader(std::string_view body, std::string_view number, std::string_view addressee,
                                      bool has_attachments, TDateTime date, std::string_view subject) {
    const AnsiString body_text = Utf8OrAnsiToWin1250(body);
    const AnsiString subject_text = Utf8OrAnsiToWin1250(subject);
    AnsiString text = AnsiString(
                          "Korespondencja nr: $NR$ z $DATA$\r\n"
                          "OD/DO: $ADRESAT$, wiadomość zawiera załączniki: $ZALACZNIKI$\r\n"
                          "Temat: $TEMAT$\r\n"_w) +
                      AnsiString(60, '_') + "\r\n\r\n$TRESC$";
    text = StringReplace(text, "$NR$", number, rfReplaceAll);
    text = StringReplace(text, "$DATA$", FormatDateTime("hh:nn dd.mm.yyyy", date), rfReplaceAll);
    text = StringReplace(text, "$ADRESAT$", addressee, rfReplaceAll);
    text = StringReplace(text, "$ZALACZNIKI$", has_attachments ? "tak" : "nie", rfReplaceAll);
    text = StringReplace(text, "$TEMAT$", subject_text, rfReplaceAll);
    // Each replacement scans the whole text, including values already put in. The body goes last
    // so that a marker such as "$TEMAT$" written in it stays as it is.
    text = StringReplace(text, "$TRESC$", body_text, rfReplaceAll);
    return text;
}

}  // namespace orvix
