// Content tiles: HTML, image and file tiles with CRM documents and attachments read under the
// operator's rights, and the notice banner of the dashboard.
#include <cmath>

#include "dashboards/model/DashboardDefU.h"
#include "platform/db/Statement.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/KontekstOperatoraU.h"
#include "service/config/StoredPassword.h"
#include "service/config/Uprawnienia.h"

namespace orvix::dashboards {

namespace {

// Turns the content tiles and the notice banner into JSON, reading CRM documents and attachments
// from the database where a tile names one. LoadCrmFile runs one query that brings the file
// together with the columns for the rights test, and fills in name, size and content only when
// RightsRefusal finds nothing against it. SniffMimeType and ImageToDataUri then turn picture bytes
// into a data URI for the page. Image and file tiles keep the result of the first read, so later
// outputs do not query again. Refusals become text shown in the tile, while database failures
// travel on as exceptions. Notices are independent of this and are filtered by time when written.
constexpr int kDefaultSide = 1600;

// The file part of a stored name: the CRM keeps Windows paths.
std::string FilePart(std::string_view name) {
    // The colon counts as a separator too, so "C:plan.pdf" gives "plan.pdf". A name that ends in a
    // separator gives an empty string.
    const size_t slash = name.find_last_of("\\/:");
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// ".png" of "a.PNG", "" without a point.
std::string LowerExt(std::string_view name) {
    // The folder is cut off first so that a point in it is not taken for an extension:
    // "C:\v1.2\readme" gives an empty string, not ".2\readme".
    const std::string file = FilePart(name);
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : LowerCase(file.substr(dot));
}

bool IsPictureName(std::string_view name) {
    const std::string ext = LowerExt(name);
    // A name without an extension counts as a possible picture. Its content is then loaded, and
    // the type is decided later from the bytes.
    for (const char* e : {"", ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp"})
        if (ext == e) return true;
    return false;
}

std::string RightDescription(std::string_view code) {
    for (const TUpr& right : C_UPRAWNIENIA())
        if (right.code == code) return std::string(right.description);
    return std::string();
}

// RightsRefusal asks this only when the columns already fetched have not settled the matter.
bool OperatorHas(int operator_id, std::string_view code) {
    return UtworzKontekstOperatora(operator_id)->HasAccess(code);
}

// The operator may see the document: his own, or not private and shared with him directly or
// through one of his user groups. :OP is bound, never joined into the text.
constexpr const char* kRights =
    "CASE WHEN D.IDOPERATORA = :OP "
    "  OR (D.PRYWATNE = 0 AND ("
    "     EXISTS (SELECT DOP1.IDOPERATORA FROM DOKUMENTOP DOP1 WHERE DOP1.IDOPERATORA = :OP"
    "       AND DOP1.IDDOKUMENTU = D.ID) "
    "  OR EXISTS (SELECT GU.IDUZYTKOWNIKA FROM DOKUMENTOP DOP JOIN GRUPYUZYTKOWNIKOW GU ON DOP.IDGRUPY = GU.IDNAZWY "
    "       WHERE GU.IDUZYTKOWNIKA = :OP AND GU.USUNIETY = 0 AND DOP.IDDOKUMENTU = D.ID))) "
    "THEN 1 ELSE 0 END UPRAWNIONY ";

// Deleted rows are filtered out here, so they look the same as missing ones to the caller. The
// aliases NAZWA, DATAWPISU, ROZMIAR and PLIK match those of AttachmentSql, which lets LoadCrmFile
// read either result with the same code.
std::string DocumentSql() {
    return std::string(
               "SELECT D.NAZWAPLIKU NAZWA, D.PRYWATNE, D.DATAWPISU, FN_BLBSIZE(D.PLIK) ROZMIAR, D.PLIK PLIK, ") +
           kRights + "FROM DOKUMENTY D WHERE D.USUNIETY = 0 AND D.ID = :ID";
}

// For type 2 the content and size come from the linked document, falling back to the attachment's
// own blob; the LEFT JOIN keeps attachments that have no document. ZADPRYW is 1 when the task is
// private and the operator is neither of its two parties. IS DISTINCT FROM treats a NULL party as
// someone else, where a plain <> would give NULL and hide the restriction.
std::string AttachmentSql() {
    return std::string(
               "SELECT Z.NAZWA, Z.IDOPERATORA, Z.DATAWPISU, COALESCE(Z.TYPZALACZNIKA, 0) TYP, D.ID IDDOK, D.PRYWATNE, "
               "FN_BLBSIZE(CASE WHEN Z.TYPZALACZNIKA = 2 THEN COALESCE(D.PLIK, Z.ZALACZNIK) ELSE Z.ZALACZNIK END) "
               "ROZMIAR, CASE WHEN Z.TYPZALACZNIKA = 2 THEN COALESCE(D.PLIK, Z.ZALACZNIK) ELSE Z.ZALACZNIK END "
               "PLIK, ") +
           kRights +
           ", CASE WHEN EXISTS (SELECT 1 FROM ZADANIA ZD WHERE ZD.ID = Z.IDZADANIA AND ZD.PRYWATNE = 1 "
           "  AND ZD.IDZLECENIODAWCY IS DISTINCT FROM :OP AND ZD.IDZLECENIOBIORCY IS DISTINCT FROM :OP) "
           "THEN 1 ELSE 0 END ZADPRYW "
           "FROM ZALACZNIKI Z LEFT JOIN DOKUMENTY D ON D.ID = Z.IDDOKUMENTUZAL "
           "WHERE Z.USUNIETY = 0 AND Z.ID = :ID";
}

// The refusal of the rights test, or empty when the operator may read the record.
std::string RightsRefusal(bool document, db::Statement& q, int operator_id) {
    const bool allowed = q.FieldByName("UPRAWNIONY").AsInteger() != 0;
    const bool private_doc = q.FieldByName("PRYWATNE").AsInteger() == 1;
    // A document passes if the SQL test allowed it. Otherwise a private one is refused outright,
    // and the general right q1 opens only those that are not private.
    if (document) {
        if (allowed) return {};
        if (private_doc) return "Nie masz dostępu do tego dokumentu (dokument prywatny)."_wa;
        if (!OperatorHas(operator_id, "q1"))
            return "Nie masz uprawnień do tego dokumentu ("_wa + RightDescription("q1") + ").";
        return {};
    }
    // The NULL test comes first, so an attachment without an author is not matched to an operator
    // by number.
    const bool author =
        !q.FieldByName("IDOPERATORA").IsNull() && q.FieldByName("IDOPERATORA").AsInteger() == operator_id;
    if (!author && !OperatorHas(operator_id, "a5"))
        return "Nie masz uprawnień do tego załącznika ("_wa + RightDescription("a5") + ").";
    // This applies to the author as well: having added the attachment does not open a private task
    // to someone who is not a party to it.
    if (q.FieldByName("ZADPRYW").AsInteger() == 1) return "Nie masz dostępu do tego załącznika (zadanie prywatne)."_wa;
    // An attachment that points to a document must also pass the document's own rules, whoever
    // added it. If the join found no document, the content is the attachment's own and there is
    // nothing more to test.
    if (q.FieldByName("TYP").AsInteger() == 2 && !q.FieldByName("IDDOK").IsNull() && !allowed) {
        if (private_doc) return "Nie masz dostępu do tego załącznika (dokument prywatny)."_wa;
        if (!OperatorHas(operator_id, "q1"))
            return "Nie masz uprawnień do dokumentu tego załącznika ("_wa + RightDescription("q1") + ").";
    }
    return {};
}

// Text before the first colon, trimmed and lower-cased: " Dokument : 5" gives "dokument". Without
// a colon the result is empty, which TDashboardFile::Validate rejects.
std::string FileSourceKind(std::string_view src) {
    const size_t colon = src.find(':');
    return colon == std::string_view::npos ? std::string() : LowerCase(Trim(src.substr(0, colon)));
}

}  // namespace

// ---- Reading a CRM file -----------------------------------------------------------------------
CrmFile LoadCrmFile(std::string_view kind, int id, int operator_id, int mode) {
    // Mode 1 reads the content of any file, mode 2 only when the name may be a picture, and other
    // modes leave it out. An unknown kind, a missing row or a refusal returns ok unset with the
    // reason in error; a database failure throws instead.
    CrmFile file;
    const bool document = kind == "dokument";
    // The comparison is exact, so callers pass the kind in lower case.
    if (!document && kind != "zalacznik") {
        file.error = "Nieznane źródło pliku „"_wa + std::string(kind) + "” (zalacznik:<ID> albo dokument:<ID>)."_wa;
        return file;
    }
    SqlParams params = {{"OP", IntToStr(operator_id)}, {"ID", IntToStr(id)}};
    SourceQuery q = OpenSourceQuery(document ? DocumentSql() : AttachmentSql(), params, nullptr);
    // The query is closed by hand on both ways out, so a new early return inside this block would
    // have to close it as well.
    try {
        db::Statement& st = *q.query;
        if (st.Eof()) {
            file.error =
                (document ? "Nie ma takiego dokumentu ("_wa : "Nie ma takiego załącznika ("_wa) + IntToStr(id) + ").";
        } else if (std::string refusal = RightsRefusal(document, st, operator_id); !refusal.empty()) {
            file.error = refusal;
        } else {
            // Name, size and date are filled in only past the refusal, so a refused file carries
            // nothing but its error text.
            file.ok = true;
            const db::Field& name = st.FieldByName("NAZWA");
            file.name = FilePart(name.IsNull() ? std::string() : name.AsString());
            // The size is computed by the database, so it is known even when the content is not
            // read.
            file.size = st.FieldByName("ROZMIAR").AsInt64();
            if (const db::Field& date = st.FieldByName("DATAWPISU"); !date.IsNull())
                file.date = FormatDateTime("dd.mm.yyyy hh:nn", date.AsDateTime());
            // The content stays in memory: no file in a shared folder ever holds it.
            if (const db::Field& blob = st.FieldByName("PLIK");
                !blob.IsNull() && (mode == 1 || (mode == 2 && IsPictureName(file.name)))) {
                file.content = blob.AsString();
                // Tells an empty file from one that was not read or is NULL in the database;
                // content alone is an empty string in all three cases.
                file.has_content = true;
            }
        }
    } catch (...) {
        CloseSourceQuery(q);
        throw;
    }
    CloseSourceQuery(q);
    return file;
}

// The leading bytes decide before the name does, so a JPEG stored as "a.png" gives image/jpeg. The
// extension is used when the content is empty or not recognised.
std::string SniffMimeType(std::string_view content, std::string_view file_name) {
    auto starts = [&](std::string_view head) { return content.substr(0, head.size()) == head; };
    if (content.size() > 3 && starts("\xFF\xD8")) return "image/jpeg";
    if (content.size() > 3 && starts("\x89PNG")) return "image/png";
    if (starts("GIF8")) return "image/gif";
    if (starts("BM")) return "image/bmp";
    // RIFF is a container for other formats as well, so the mark at bytes 8 to 11 is needed. The
    // length test must come first, because substr throws when it starts beyond the end.
    if (starts("RIFF") && content.size() >= 12 && content.substr(8, 4) == "WEBP") return "image/webp";
    if (starts("%PDF-")) return "application/pdf";
    static const std::pair<const char*, const char*> kByExt[] = {
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".bmp", "image/bmp"},
        {".webp", "image/webp"},
        {".pdf", "application/pdf"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xls", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".xml", "application/xml"},
        {".txt", "text/plain"},
        {".csv", "text/csv"},
        {".zip", "application/zip"},
    };
    const std::string ext = LowerExt(file_name);
    for (const auto& [e, type] : kByExt)
        if (ext == e) return type;
    return "application/octet-stream";
}

// Returns either a URI or an error. Content that does not look like an image is refused before any
// resizing.
DataUri ImageToDataUri(std::string_view content, std::string_view file_name, int largest_side) {
    DataUri result;
    std::string type = SniffMimeType(content, file_name);
    if (type.rfind("image/", 0) != 0) {
        result.error = "Plik nie jest obrazkiem ("_wa + std::string(file_name) + ").";
        return result;
    }
    std::string bytes(content);
    // A side of 0 or less keeps the stored size, and so does a program that has not installed the
    // resize hook.
    if (largest_side > 0 && Hooks().image_resize) {
        try {
            if (std::optional<std::string> smaller = Hooks().image_resize(bytes, largest_side)) bytes = *smaller;
        } catch (const std::exception&) {
            // A picture the hook cannot shrink is embedded as stored.
            LogSwallowed("ImageToDataUri(" + std::string(file_name) + ")");
            bytes = std::string(content);
        }
        // The hook may return another format than it was given, so the type is worked out again
        // from the new bytes.
        type = SniffMimeType(bytes, file_name);
    }
    std::string base64 = Base64Encode(bytes);
    // A data URI has to be one unbroken line, so any line breaks from the encoder are taken out.
    std::erase_if(base64, [](char ch) { return ch == '\r' || ch == '\n'; });
    result.uri = "data:" + type + ";base64," + base64;
    return result;
}

// ---- HTML and image tiles ---------------------------------------------------------------------
void TDashboardHtml::Validate() {
    TDashboardTile::Validate();
    if (Trim(html_template).empty()) throw Exception("Kafelek HTML: pusty szablon."_wa);
}

void TDashboardHtml::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "html");
    JsonAddStr(f, "template", html_template);
    CloseJsonAt(f, start, '{', '}');
}

namespace {
// The prefix is exactly ten characters with its colon, the same count ResolveImageSource cuts off.
// A space before the colon therefore makes the source an ordinary address.
bool IsAttachmentSource(std::string_view src) { return LowerCase(Trim(src).substr(0, 10)) == "zalacznik:"; }
}  // namespace

// The result is kept in the image, so later calls neither read the database again nor add the
// error to the caption a second time.
std::string ResolveImageSource(TDashboardImage& image) {
    if (image.resolved) return image.resolved_src;
    const std::string src = Trim(image.src);
    if (!IsAttachmentSource(src)) {
        image.resolved = true;
        image.resolved_src = image.src;
        return image.resolved_src;
    }
    // What follows the prefix is an ID and an optional largest side: "zalacznik:123:800" gives 123
    // and 800, while "zalacznik:123" uses 1600. A side of 0 switches resizing off.
    const std::string rest = Trim(src.substr(10));
    const size_t colon = rest.find(':');
    const int id = StrToIntDef(Trim(rest.substr(0, colon)), 0);
    const int side =
        colon == std::string::npos ? kDefaultSide : StrToIntDef(Trim(rest.substr(colon + 1)), kDefaultSide);
    // Mode 1 reads the bytes whatever the name says. The resolved flag is set only after this
    // call, so a database failure leaves the image to be tried again.
    const CrmFile file = LoadCrmFile("zalacznik", id, image.dashboard->operator_id, 1);
    image.resolved = true;
    std::string error = file.error;
    if (file.ok && !file.has_content) {
        error = "Załącznik nie jest zapisany w bazie (link albo dokument) – otwórz go w Orvixie."_wa;
    } else if (file.ok) {
        const DataUri uri = ImageToDataUri(file.content, file.name, side);
        image.resolved_src = uri.uri;
        error = uri.error;
    }
    // On failure the image has no source and the reason goes into the caption, after the script's
    // own text if there is any.
    if (!error.empty()) {
        image.resolved_src.clear();
        image.caption = image.caption.empty() ? error : image.caption + " – "_wa + error;
    }
    return image.resolved_src;
}

void TDashboardImage::Validate() {
    TDashboardTile::Validate();
    if (Trim(src).empty()) throw Exception("Obrazek: brak adresu obrazka (pierwszy parametr AddImage)."_wa);
}

void TDashboardImage::AppendJson(std::string& f) {
    // A mockup does not touch the database for attachments; images given by an ordinary address
    // are still written in full.
    const bool skipped = dashboard->mockup && IsAttachmentSource(src);
    // Read before anything is appended: a database failure leaves the buffer as it was.
    const std::string resolved = skipped ? std::string() : ResolveImageSource(*this);
    const size_t start = f.size();
    AppendTileJson(f, "image");
    if (skipped) {
        JsonAddStr(f, "caption", "Zdjęcie z bazy – w makiecie pominięte"_wa);
    } else {
        JsonAddStr(f, "src", resolved);
        // The caption must be written after ResolveImageSource has run, because that call may have
        // added an error text to it.
        JsonAddStr(f, "caption", caption);
    }
    CloseJsonAt(f, start, '{', '}');
}

// ---- File tile --------------------------------------------------------------------------------
void LoadFileTile(TDashboardFile& tile) {
    // One read serves all outputs of the tile. A refusal counts as loaded as well, so it is not
    // queried again.
    if (tile.loaded) return;
    const std::string kind = FileSourceKind(tile.src);
    const size_t colon = tile.src.find(':');
    const int id = colon == std::string::npos ? 0 : StrToIntDef(Trim(tile.src.substr(colon + 1)), 0);
    // A database failure raises and leaves the tile to be read by a later output.
    const CrmFile file = LoadCrmFile(kind, id, tile.dashboard->operator_id, 2);
    tile.loaded = true;
    if (!file.ok) {
        tile.kind = "error";
        tile.error = file.error;
        return;
    }
    // The script's own name replaces the stored one, and the type below is judged with it. When no
    // content was read, its extension alone decides the type.
    tile.name = tile.file_name.empty() ? file.name : tile.file_name;
    tile.size = file.size;
    tile.date = file.date;
    // The ID follows a prefix chosen by the kind, so "dokument:77" gives "1/77?action=open".
    tile.link = (kind == "dokument" ? "1/" : "48/") + IntToStr(id) + "?action=open";
    tile.mime = SniffMimeType(file.content, tile.name);
    tile.kind = "file";
    // Both tests are needed: without content the type comes from the extension, so "a.png" with a
    // NULL blob would look like an image with nothing to show.
    if (file.has_content && tile.mime.rfind("image/", 0) == 0) {
        // A negative image_size means not set and uses 1600; 0 embeds the picture at its stored
        // size.
        const DataUri uri =
            ImageToDataUri(file.content, tile.name, tile.image_size < 0 ? kDefaultSide : tile.image_size);
        if (!uri.uri.empty()) {
            tile.picture = uri.uri;
            tile.kind = "image";
        }
    }
}

void TDashboardFile::Validate() {
    TDashboardTile::Validate();
    // Only the kind word is checked. The ID is read when the tile is loaded, and a record that
    // cannot be found shows up there as an error tile.
    const std::string kind_text = FileSourceKind(src);
    if (kind_text != "zalacznik" && kind_text != "dokument")
        throw Exception("Plik: źródło AddFile – zalacznik:<ID> albo dokument:<ID> (jest: „"_wa + src + "”)."_wa);
}

void TDashboardFile::AppendJson(std::string& f) {
    // Loading comes before the first append, so an exception from the database leaves the buffer
    // unchanged.
    LoadFileTile(*this);
    const size_t start = f.size();
    AppendTileJson(f, "file");
    const std::string ext = LowerExt(name);
    // Drops the point and keeps up to ten characters: ".docx" gives "DOCX". The empty case must
    // start at 0, because substr(1) on an empty string throws.
    const std::string ext_word = AnsiUpperCase(ext.substr(ext.empty() ? 0 : 1, 10));
    // A mockup replaces the name and omits the picture, link and error, but keeps the extension,
    // type, size and date. A tile that failed to load is shown as a plain file too.
    if (dashboard->mockup) {
        JsonAddStr(f, "kind", "file");
        JsonAddStr(f, "name", "Dokument" + ext);
    } else {
        JsonAddStr(f, "kind", kind);
        JsonAddStr(f, "name", name);
    }
    JsonAddStr(f, "ext", ext_word);
    JsonAddStr(f, "mime", mime);
    JsonAddInt(f, "size", size);
    JsonAddStr(f, "date", date);
    if (!dashboard->mockup) {
        JsonAddStr(f, "src", picture);
        JsonAddStr(f, "link", link);
        JsonAddStr(f, "error", error);
    }
    CloseJsonAt(f, start, '{', '}');
}

// ---- Notices ----------------------------------------------------------------------------------
TDashboardNotice::TDashboardNotice(TDashboard* owner, std::string_view notice_text)
    : TDashboardObj(owner), text(notice_text) {
    // Throwing here means that AddNotice never reaches its push_back, so a banner without text
    // does not enter the list.
    if (Trim(text).empty()) throw Exception("AddNotice – podaj tekst belki."_wa);
}

TDashboardNotice* TDashboard::AddNotice(std::string_view notice_text) {
    TDashboardNotice* notice = Make<TDashboardNotice>(notice_text);
    // NoticesJson walks this list from the front, so banners are written in the order they were
    // added.
    notices.push_back(notice);
    return notice;
}

void TDashboardNotice::SetIcon(std::string_view name, int icon_color_value) {
    // Called only for its exception on an unknown colour, and before any assignment, so a failed
    // call leaves the old icon in place. 0 means no colour of its own.
    if (icon_color_value != 0) ColorWord(icon_color_value);
    icon = Trim(name);
    icon_color = icon_color_value;
}

void TDashboardNotice::SetColor(int value) {
    bool allowed = false;
    for (int c : kNoticeColors) allowed = allowed || c == value;
    if (!allowed)
        throw Exception(
            "AddNotice.SetColor – dozwolone kolory belki: dcWarning, dcAccent, dcOk, dcDanger, dcNeutral."_wa);
    color = value;
}

// Mode 0 writes no key; NoticeJson turns 1 into "day" and 2 into "forever".
void TDashboardNotice::SetRemember(int mode) {
    if (mode < 0 || mode > 2) throw Exception("AddNotice.SetRemember – użyj stałej nrNone, nrDay albo nrForever."_wa);
    remember = mode;
}

// Dates count in days, so 45000 becomes 45000 + 1 - 1/86400, which is 23:59:59 of the same day. A
// value with a time part, such as 45000.5, is kept as given.
void TDashboardNotice::SetUntil(TDateTime value) {
    // A whole date lasts to that day's last second.
    until = value == std::floor(value) ? value + 1 - 1.0 / 86400 : value;
}

// An until of 0 means no end. The end moment itself still counts as active.
bool IsNoticeActive(const TDashboardNotice& notice, TDateTime date) {
    return notice.until == 0 || notice.until >= date;
}

std::string NoticeJson(const TDashboardNotice& n) {
    std::string f;
    JsonAddStr(f, "text", n.text);
    JsonAddStr(f, "title", n.title);
    JsonAddStr(f, "icon", n.icon);
    // The guard is required, because ColorWord throws for 0.
    if (n.icon_color != 0) JsonAddStr(f, "iconColor", ColorWord(n.icon_color));
    JsonAddStr(f, "color", ColorWord(n.color));
    // Written only when it differs from the default, and raw, so that the page gets a JSON false
    // and not a string.
    if (!n.closable) JsonAddRaw(f, "closable", "false");
    if (n.remember == 1) JsonAddStr(f, "remember", "day");
    if (n.remember == 2) JsonAddStr(f, "remember", "forever");
    return JsonObject(f);
}

std::string NoticesJson(const TDashboard& d) {
    // The time is taken once, so all banners of one output are judged against the same moment.
    const TDateTime now = d.DashboardNow();
    std::string items;
    for (const TDashboardNotice* n : d.notices)
        if (IsNoticeActive(*n, now)) items += "," + NoticeJson(*n);
    // With no active banner the result is empty and the key is absent. Otherwise it is a fragment
    // for the caller to add to a larger object, not an object itself.
    if (items.empty()) return {};
    std::string f;
    JsonAddRaw(f, "notices", JsonArray(items));
    return f;
}

}  // namespace orvix::dashboards
