// data_save_column and data_export_view: view data written into files of the work directory. A
// file is claimed under a new unique name (O_EXCL) or overwritten only when it is a regular file;
// neither follows a symbolic link at the name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "ai/data/AIDataExec.h"
#include "ai/data/tools/AIDataExport.h"
#include "ai/data/tools/AIDataTools.h"
#include "ai/data/tools/AIDataToolsInternal.h"
#include "ai/workdir/WorkDir.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/FileNames.h"
#include "service/helpers/PathMap.h"

namespace fs = std::filesystem;

namespace orvix {

using datatools::ClampLimit;
using datatools::CompileAndRun;
using datatools::ReadQueryArgs;
using datatools::ShowSQL;
using datatools::TQueryArgs;
using datatools::Truncated;

namespace {

constexpr int kMaxSaveIds = 50;

AnsiString SystemErrorText(int error_number) { return Utf8OrAnsiToWin1250(std::strerror(error_number)); }

// Removes the file at the path only while it is still the one the descriptor holds.
void RemoveOwnFile(int fd, const fs::path& local) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(local.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(local.c_str());
}

// A new file in the work directory under the wanted name or, when that is taken (by this call or
// by a file there), the next free " (n)" form. Claiming it with O_EXCL makes it this call's own,
// so two calls never write one file. The descriptor, or -1 with the error text.
int ClaimUniqueFile(const AnsiString& work_dir, const AnsiString& wanted, std::vector<std::string>& used,
                    AnsiString& name, AnsiString& path, AnsiString& error) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = UniqueFileName(work_dir, wanted, used);
        if (!ResolveWorkFileName(work_dir, name, path, error)) return -1;
        int fd = ::open(LocalPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno != EEXIST) {
            error = AnsiString("Nie można utworzyć pliku \""_w) + name + "\": " + SystemErrorText(errno);
            return -1;
        }
    }
    error = AnsiString("Nie można utworzyć pliku \""_w) + wanted + "\": " + SystemErrorText(EEXIST);
    return -1;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// The file a link row points to, when it may be copied: a drive or UNC path under a [PATHMAP]
// prefix whose real path (links resolved) stays inside that prefix's folder. Anything else would
// let a stored path copy the service's own files to the model. False with the row's error text.
bool LinkedFile(const AnsiString& link, fs::path& source, AnsiString& error) {
    const AnsiString path = Trim(link);
    if (path.empty()) {
        error = AnsiString("Pusta ścieżka linku - nie ma czego zapisać."_w);
        return false;
    }
    if (path.find("://") != AnsiString::npos || StartsWithText(path, "www.") || StartsWithText(path, "mailto:") ||
        StartsWithText(path, "http") || StartsWithText(path, "ftp")) {
        error =
            AnsiString("To jest adres internetowy (link do strony), a nie plik - nie da się go zapisać jako plik."_w);
        return false;
    }
    const AnsiString directory_text("Link do katalogu - nie da się zapisać jako plik."_w);
    if (path.back() == '\\' || path.back() == '/') {
        error = directory_text;
        return false;
    }
    error = AnsiString("Plik pod linkiem nie istnieje albo brak do niego dostępu: "_w) + path;
    if (!IsWindowsAbsolutePath(path)) return false;
    std::optional<fs::path> root = PathMap::Default().LocalRoot(path);
    std::optional<fs::path> local = PathMap::Default().ToLocal(path);
    if (!root || !local) return false;
    std::error_code ec;
    const fs::path real_root = fs::canonical(*root, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(*local, ec);
    if (ec) return false;
    const fs::path relative = real.lexically_relative(real_root);
    if (relative.empty() || *relative.begin() == "..") return false;
    if (fs::is_directory(real, ec)) {
        error = directory_text;
        return false;
    }
    if (!fs::is_regular_file(real, ec)) return false;
    source = real;
    error.clear();
    return true;
}

// Copies the linked file into the claimed target; an empty source gives an empty file.
bool CopyLinkedFile(const fs::path& source, int target, const AnsiString& link, AnsiString& error) {
    auto fail = [&](int error_number) {
        error = AnsiString("Nie udało się skopiować pliku spod linku ("_w) + Trim(link) +
                "): " + SystemErrorText(error_number);
        return false;
    };
    int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Checked a moment ago: something took the file's place since.
        ::close(fd);
        return fail(EINVAL);
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || (got > 0 && !WriteAll(target, std::string_view(buffer, static_cast<size_t>(got))))) {
            int error_number = errno;
            ::close(fd);
            return fail(error_number);
        }
        if (got == 0) break;
    }
    ::close(fd);
    return true;
}

// Both file tools need the view's export right; the text ends as each tool says it.
bool MayExport(const TAIDataView& view, const IKontekstOperatora& context, std::string_view ending, AnsiString& error) {
    if (view.CanExport(&context)) return true;
    error = AnsiString("Brak uprawnienia do eksportu rejestru \""_w) + view.Caption() +
            AnsiString("\". Dane z tego widoku możesz przeglądać, ale nie wolno Ci "_w) + AnsiString(ending);
    return false;
}

// One row that came back from the first query of data_save_column.
struct SaveRow {
    AnsiString error;
    AnsiString name;  // in the work directory
    AnsiString path;  // the full path, service text
    fs::path link;    // for a link row: the file copied
    AnsiString link_text;
    int fd = -1;  // the claimed file
    bool saved = false;
};

// The rows by id text. However the call ends, each claimed file is closed, and removed when nothing
// was saved into it: a row without a file gets an error, not an empty file.
struct SaveRows {
    std::map<AnsiString, SaveRow> by_id;

    SaveRows() = default;
    SaveRows(const SaveRows&) = delete;
    SaveRows& operator=(const SaveRows&) = delete;
    ~SaveRows() {
        for (auto& [id, row] : by_id) {
            if (row.fd < 0) continue;
            if (!row.saved) RemoveOwnFile(row.fd, LocalPath(row.path));
            ::close(row.fd);
        }
    }
};

}  // namespace

bool TAIToolDataSaveColumn::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolDataSaveColumnArgs&>(base_args);
    IKontekstOperatoraPtr context;
    TAIDataView* view = CallView(args.View(), context, error);
    if (view == nullptr || !MayExport(*view, *context, "zapisywać ich do plików."_w, error)) return false;
    const AnsiString column_name = args.Column();
    const TAIDataColumn* column = view->FindColumn(column_name);
    if (column == nullptr || !column->binary || !column->IsAccessible(context.get())) {
        error = AnsiString("Nieznana lub niedostępna kolumna binarna \""_w) + column_name + "\" w widoku \"" +
                view->Code() + "\".";
        return false;
    }
    const TAIDataColumn* name_column = view->FindColumn(column->file_name_column);
    if (name_column == nullptr) {
        error = AnsiString("Błąd konfiguracji widoku \""_w) + view->Code() +
                AnsiString("\" - brak kolumny źródłowej nazwy pliku."_w);
        return false;
    }
    const TAIDataColumn* link_column =
        column->binary_link_column.empty() ? nullptr : view->FindColumn(column->binary_link_column);

    const int id_count = args.IdCount();
    if (id_count == 0) {
        error = AnsiString("\"ids\" nie może być puste."_w);
        return false;
    }
    if (id_count > kMaxSaveIds) {
        error = AnsiString("Za dużo elementów w \"ids\" (limit 50 na jedno wywołanie)."_w);
        return false;
    }
    const int name_count = args.FileNameCount();
    if (name_count > 0 && name_count != id_count) {
        error = AnsiString("\"filenames\" musi mieć taką samą długość jak \"ids\" (albo być pominięte)."_w);
        return false;
    }
    std::vector<AnsiString> ids;
    std::map<AnsiString, AnsiString> given_names;
    auto id_filter = TAIDataFilterNode::Create("ID", aoIn);
    for (int i = 0; i < id_count; ++i) {
        const int32_t id = args.Id(i);
        if (id < 1) {
            error = AnsiString("Wszystkie elementy \"ids\" muszą być dodatnimi liczbami całkowitymi (pozycja "_w) +
                    IntToStr(i) + ").";
            return false;
        }
        ids.push_back(IntToStr(id));
        if (name_count > 0 && !Trim(args.FileName(i)).empty()) given_names[ids.back()] = Trim(args.FileName(i));
        id_filter->AddValue(ids.back());
    }
    std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
    filters.push_back(std::move(id_filter));

    // First query: the id, the name source and the link of each row.
    TStringList columns;
    columns.Add("ID");
    columns.Add(name_column->key);
    if (link_column != nullptr) columns.Add(link_column->key);
    std::unique_ptr<TAIDataCompiledQuery> first =
        view->CompileQuery(columns, filters, {}, id_count, 0, *context, error, "", {}, {}, "");
    if (!first) return false;
    std::vector<TStringList> rows;
    if (!AIDataExecQuery(*first, rows, error)) return false;

    SaveRows found;
    std::vector<std::string> used_names;
    std::map<AnsiString, std::string> queued;  // id -> where the database content goes
    const AnsiString work_dir = WorkDir();
    std::vector<std::string_view> values;
    for (const TStringList& row : rows) {
        AIDataRowValues(row, first->out_columns, values);
        const AnsiString id(values[0]);
        if (id.empty() || found.by_id.count(id) > 0) continue;
        SaveRow& saved = found.by_id[id];
        const AnsiString link = link_column != nullptr && values.size() > 2 ? Trim(values[2]) : AnsiString();
        if (!link.empty() && !LinkedFile(link, saved.link, saved.error)) continue;
        saved.link_text = link;
        AnsiString wanted;
        if (auto given = given_names.find(id); given != given_names.end()) {
            wanted = given->second;
        } else {
            wanted = SafeFileName(values[1], view->Code() + "_" + id, 200);
            if (!column->file_extension.empty()) wanted += column->file_extension;
        }
        saved.fd = ClaimUniqueFile(work_dir, wanted, used_names, saved.name, saved.path, saved.error);
        if (saved.fd < 0) continue;
        // The content goes through the claimed descriptor: a name swapped for a link meanwhile
        // cannot take it elsewhere.
        if (link.empty()) queued[id] = "/proc/self/fd/" + std::to_string(saved.fd);
    }

    // Second query: the content of the rows kept in the database, streamed into their files.
    TStringList without_file, saved_ids;
    if (!queued.empty()) {
        TStringList blob_columns;
        blob_columns.Add("ID");
        blob_columns.Add(column->key);
        std::unique_ptr<TAIDataCompiledQuery> second =
            view->CompileQuery(blob_columns, filters, {}, id_count, 0, *context, error, column->key, {}, {}, "");
        if (!second || !AIDataExecSaveBlobs(*second, "ID", column->key, &without_file, error, saved_ids, queued))
            return false;
        for (int i = 0; i < saved_ids.Count(); ++i)
            if (auto row = found.by_id.find(saved_ids[i]); row != found.by_id.end()) row->second.saved = true;
    }
    for (auto& [id, saved] : found.by_id)
        if (saved.fd >= 0 && !saved.link_text.empty())
            saved.saved = CopyLinkedFile(saved.link, saved.fd, saved.link_text, saved.error);

    TlkJSONlist* results = result.AddArrayField("results");
    for (const AnsiString& id : ids) {
        auto item = TlkJSONobject::NewObject(false);
        item->AddDouble(u"id", static_cast<double>(StrToInt64(id)));
        auto row = found.by_id.find(id);
        if (row != found.by_id.end() && row->second.saved) {
            struct stat st {};
            int64_t size = ::fstat(row->second.fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
            item->AddString(u"filename", Win1250ToWide(row->second.name));
            item->AddDouble(u"bytesWritten", static_cast<double>(size));
            if (ExposePaths()) item->AddString(u"path", Win1250ToWide(row->second.path));
        } else {
            AnsiString text;
            if (row != found.by_id.end() && !row->second.error.empty())
                text = row->second.error;
            else if (without_file.IndexOf(id) >= 0)
                text = AnsiString("Ten wiersz nie ma pliku (pusta kolumna \""_w) + column->key +
                       AnsiString("\") - nie ma czego zapisać."_w);
            else if (row == found.by_id.end())
                text = AnsiString("Nie znaleziono wiersza o tym id (albo brak do niego dostępu)."_w);
            else
                text = AnsiString("Wiersz zniknął między odczytami (równoległa zmiana) - spróbuj ponownie."_w);
            item->AddString(u"error", Win1250ToWide(text));
        }
        results->AddObject(std::move(item));
    }
    return true;
}

namespace {

// Writes the export over the file of that name: created when absent, overwritten when it is a
// regular file; a symbolic link, a folder or a special file at the name is refused.
bool WriteExportFile(const AnsiString& path, const AnsiString& name, std::string_view bytes, AnsiString& error) {
    const fs::path local = LocalPath(path);
    const AnsiString refused = AnsiString("Nie można zapisać pliku \""_w) + name + "\": ";
    const AnsiString link_text = refused + AnsiString(
                                               "w katalogu roboczym jest pod tą nazwą dowiązanie symboliczne - podaj "
                                               "inną nazwę pliku."_w);
    const AnsiString special_text = refused + AnsiString(
                                                  "pod tą nazwą jest w katalogu roboczym katalog albo plik specjalny - "
                                                  "podaj inną nazwę pliku."_w);
    struct stat st {};
    if (::lstat(local.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = S_ISLNK(st.st_mode) ? link_text : special_text;
        return false;
    }
    int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Something took the name since the check above.
        if (errno == ELOOP)
            error = link_text;
        else if (errno == EISDIR)
            error = special_text;
        else
            error = AnsiString("Nie można utworzyć pliku \""_w) + name + "\": " + SystemErrorText(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = special_text;
        return false;
    }
    bool ok = WriteAll(fd, bytes);
    int error_number = errno;
    if (ok && ::close(fd) != 0) {
        ok = false;
        error_number = errno;
        fd = -1;
    }
    if (!ok) {
        error = refused + SystemErrorText(error_number);
        // A cut file would pass for the whole export.
        if (fd >= 0) {
            RemoveOwnFile(fd, local);
            ::close(fd);
        } else {
            ::unlink(local.c_str());
        }
    }
    return ok;
}

}  // namespace

bool TAIToolDataExportView::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolDataExportViewArgs&>(base_args);
    IKontekstOperatoraPtr context;
    TAIDataView* view = CallView(args.View(), context, error);
    if (view == nullptr || !MayExport(*view, *context, "zapisać ich do pliku."_w, error)) return false;
    if (!Prepare(*view, *context, error)) return false;

    const AnsiString format_name = LowerCase(Trim(args.Format()));
    TAIDataExportFormat format = TAIDataExportFormat::kCsv;
    AnsiString format_code = "csv";
    if (format_name == "json" || format_name == "xml") {
        format = format_name == "json" ? TAIDataExportFormat::kJson : TAIDataExportFormat::kXml;
        format_code = format_name;
    }
    const AnsiString extension = "." + format_code;

    TQueryArgs query;
    if (!ReadQueryArgs(*ArgsObject(args), query, error)) return false;
    if (query.columns.Count() == 0 && query.aggregates.empty()) {
        for (int i = 0; i < view->ColumnCount(); ++i) {
            const TAIDataColumn& column = view->Columns(i);
            if (column.selectable && column.IsAccessible(context.get())) query.columns.Add(column.key);
        }
        if (query.columns.Count() == 0) {
            error =
                "Widok \"" + view->Code() + AnsiString("\" nie ma ani jednej kolumny dostępnej dla tego operatora."_w);
            return false;
        }
    }
    const int limit = ClampLimit(args.Limit(), 5000, 50000);
    const int offset = std::max(args.Offset(), 0);

    AnsiString name = Trim(args.FileName());
    if (name.empty()) name = view->Code() + extension;
    const size_t dot = name.rfind('.');
    if (dot == AnsiString::npos || !SameText(std::string_view(name).substr(dot), extension)) name += extension;
    AnsiString path;
    if (!ResolveWorkFileName(WorkDir(), name, path, error)) return false;

    const bool show_sql = ShowSQL(*context);
    std::unique_ptr<TAIDataCompiledQuery> compiled;
    std::vector<TStringList> rows;
    if (!CompileAndRun(*view, query, limit, offset, *context, show_sql, compiled, rows, error)) return false;
    if (!WriteExportFile(path, name, AIDataExportText(format, view->Code(), compiled->out_columns, rows), error))
        return false;

    result.SetParam("filename", name);
    if (ExposePaths()) result.SetParam("path", path);
    result.SetParam("format", format_code);
    result.SetParam("rowCount", static_cast<int32_t>(rows.size()));
    result.SetParam("columnCount", static_cast<int32_t>(compiled->OutColumnCount()));
    result.SetParam("truncated", Truncated(rows.size(), limit, !query.aggregates.empty(), query.columns.Count() > 0));
    TlkJSONlist* columns = result.AddArrayField("columns");
    for (const TAIDataOutColumn& column : compiled->out_columns) columns->AddString(Win1250ToWide(column.name));
    if (show_sql) result.SetParam("sql", compiled->SQLWithValues());
    return true;
}

}  // namespace orvix
