#include "ai/tools/AIToolsIo.h"

#include <string_view>

#include "ai/workdir/WorkDir.h"

namespace orvix {

namespace {

constexpr std::string_view kFileLinkLine =
    "Plik z katalogu roboczego pokazuj operatorowi w czacie jako link Markdown [nazwa](file:nazwa) - dokładnie \"file:\" bez \"//\", a po nim sama nazwa pliku; taki link otwiera tylko okno czatu programu."_w;

void AddName(TJSONSchema& s, const char* name = "name") {
    s.AddString(name, "Nazwa pliku w katalogu roboczym (bez ścieżki)."_wa, true);
}

void AddEncoding(TJSONSchema& s, const char* values) {
    s.AddString("encoding", "Kodowanie pliku: utf8 (domyślne), ansi tylko dla plików Windows-1250."_wa, false, "utf8");
    s.SetEnum("encoding", values);
}

// Every tool of the domain tells how a file of the work directory is shown to the operator.
AnsiString IoDescription(const AnsiString& text) { return text + " " + AnsiString(kFileLinkLine); }

using WorkFileEntry = bool (*)(const AnsiString&, const TlkJSONobject&, TlkJSONobject&, AnsiString&);

bool RunWorkFileTool(WorkFileEntry entry, const TAITool& tool, TAIToolArgs& args, TAIToolResult& result,
                     AnsiString& error) {
    return entry(tool.WorkDir(), *ArgsObject(args), *result.Result(), error);
}

}  // namespace

TAIToolIoReadFile::TAIToolIoReadFile() {
    Init(
        "io_read_file", "Odczytaj plik",
        WithResultLine(
            IoDescription(
                "Odczytuje plik z katalogu roboczego (całość albo fragment). byte_offset i length to zawsze bajty, niezależnie od kodowania; byteOffset i length z io_grep_file można podać wprost i dostać ten sam tekst co w jego snippet. \"ansi\" tylko dla pliku, o którym wiadomo, że jest w Windows-1250 - złe kodowanie daje nieczytelny tekst, którego narzędzie nie wykrywa. \"base64\" tylko dla plików binarnych."_wa),
            "Wynik: {string content, int bytesRead, string encoding}"),
        2, ArgsClassOf<TAIToolIoReadFileArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoReadFile::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoReadFile, *this, args, result, error);
}

void TAIToolIoReadFile::DefineArgs(TJSONSchema& s) {
    AddName(s);
    s.AddInteger("length", "Liczba bajtów do odczytu; 0 = do końca pliku."_wa);
    s.AddInteger("byte_offset", "Pierwszy bajt do odczytu, licząc od 0."_wa);
    AddEncoding(s, "ansi;utf8;base64");
    s.SetAdditionalProperties(false);
}

TAIToolIoWriteFile::TAIToolIoWriteFile() {
    Init(
        "io_write_file", "Zapisz plik",
        WithResultLine(
            IoDescription(
                "Zapisuje (albo dopisuje) plik w katalogu roboczym. \"ansi\" tylko dla pliku, o którym wiadomo, że jest w Windows-1250 - złe kodowanie daje nieczytelny tekst, którego narzędzie nie wykrywa. \"base64\" tylko dla plików binarnych - błąd w długim Base64 psuje cały plik bez ostrzeżenia."_wa),
            "Wynik: {int bytesWritten}"),
        3, ArgsClassOf<TAIToolIoWriteFileArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoWriteFile::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoWriteFile, *this, args, result, error);
}

void TAIToolIoWriteFile::DefineArgs(TJSONSchema& s) {
    AddName(s);
    s.AddString("content", "Treść albo, przy \"base64\", bajty w postaci Base64."_wa, true);
    AddEncoding(s, "ansi;utf8;base64");
    s.AddString("mode", "Nadpisz albo dopisz na końcu."_wa, false, "overwrite");
    s.SetEnum("mode", "overwrite;append");
    s.SetAdditionalProperties(false);
}

TAIToolIoListFiles::TAIToolIoListFiles() {
    Init(
        "io_list_files", "Lista plików"_wa,
        WithResultLine(
            IoDescription(
                "Zwraca pliki katalogu roboczego pasujące do maski (* i ?), z rozmiarem i czasem modyfikacji; podkatalogi są pomijane."_wa),
            "Wynik: [{string name, int size, string modified}]"),
        2, ArgsClassOf<TAIToolIoListFilesArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoListFiles::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoListFiles, *this, args, result, error);
}

void TAIToolIoListFiles::DefineArgs(TJSONSchema& s) {
    s.AddString("mask", "Maska nazw plików (* i ?)."_wa, false, "*");
    s.SetAdditionalProperties(false);
}

TAIToolIoGetFileinfo::TAIToolIoGetFileinfo() {
    Init(
        "io_get_fileinfo", "Informacje o pliku"_wa,
        WithResultLine(IoDescription("Zwraca, czy plik w katalogu roboczym istnieje, jego rozmiar i czas modyfikacji."),
                       "Wynik: {bool exists, int size, string modified}"),
        2, ArgsClassOf<TAIToolIoGetFileinfoArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoGetFileinfo::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoGetFileinfo, *this, args, result, error);
}

void TAIToolIoGetFileinfo::DefineArgs(TJSONSchema& s) {
    AddName(s);
    s.SetAdditionalProperties(false);
}

TAIToolIoDeleteFiles::TAIToolIoDeleteFiles() {
    Init(
        "io_delete_files", "Usuń pliki"_wa,
        WithResultLine(IoDescription("Usuwa pliki z katalogu roboczego do kosza, skąd operator może je przywrócić."_wa),
                       "Wynik: [{string name, bool deleted}]"),
        4, ArgsClassOf<TAIToolIoDeleteFilesArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoDeleteFiles::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoDeleteFiles, *this, args, result, error);
}

void TAIToolIoDeleteFiles::DefineArgs(TJSONSchema& s) {
    s.AddArray("names", "Nazwy plików w katalogu roboczym (bez ścieżki)."_wa, jspString, true);
    s.SetAdditionalProperties(false);
}

TAIToolIoRenameFile::TAIToolIoRenameFile() {
    Init(
        "io_rename_file", "Zmień nazwę pliku"_wa,
        WithResultLine(
            IoDescription(
                "Zmienia nazwę pliku w katalogu roboczym; nigdy nie nadpisuje - gdy plik o nowej nazwie istnieje, najpierw usuń go przez io_delete_files."_wa),
            "Wynik: {bool renamed}"),
        3, ArgsClassOf<TAIToolIoRenameFileArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoRenameFile::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoRenameFile, *this, args, result, error);
}

void TAIToolIoRenameFile::DefineArgs(TJSONSchema& s) {
    AddName(s);
    AddName(s, "newname");
    s.SetAdditionalProperties(false);
}

TAIToolIoCopyFile::TAIToolIoCopyFile() {
    Init(
        "io_copy_file", "Kopiuj plik",
        WithResultLine(
            IoDescription(
                "Kopiuje plik w katalogu roboczym; nigdy nie nadpisuje - gdy plik o nowej nazwie istnieje, najpierw usuń go przez io_delete_files."_wa),
            "Wynik: {bool copied}"),
        3, ArgsClassOf<TAIToolIoCopyFileArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoCopyFile::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoCopyFile, *this, args, result, error);
}

void TAIToolIoCopyFile::DefineArgs(TJSONSchema& s) {
    AddName(s);
    AddName(s, "newname");
    s.SetAdditionalProperties(false);
}

TAIToolIoEditFile::TAIToolIoEditFile() {
    Init(
        "io_edit_file", "Edytuj plik",
        WithResultLine(
            IoDescription(
                "Zastępuje fragment pliku bez przepisywania całości - wybieraj to zamiast io_write_file przy lokalnych zmianach. Dopasowanie dosłowne obejmuje białe i niewidoczne znaki, więc może też zamienić LF na CRLF; z regex zamiennik może użyć $1, $2 ... i $&, a poza nimi new_text jest wstawiany dosłownie. Brak dopasowania albo kilka dopasowań bez replace_all to błąd - dodaj otaczający kontekst. Base64 nie jest obsługiwane."_wa),
            "Wynik: {int replacedCount}"),
        3, ArgsClassOf<TAIToolIoEditFileArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoEditFile::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoEditFile, *this, args, result, error);
}

void TAIToolIoEditFile::DefineArgs(TJSONSchema& s) {
    AddName(s);
    s.AddString("old_text", "Dokładny fragment albo wzorzec, gdy regex = true."_wa, true);
    s.AddString("new_text", "Zamiennik; pusty usuwa fragment."_wa, true);
    s.AddBoolean("replace_all", "Zastąp wszystkie wystąpienia."_wa);
    s.AddBoolean("case_sensitive", "Czy rozróżniać wielkość liter."_wa, false, true);
    s.AddBoolean("regex", "old_text jest wyrażeniem regularnym."_wa);
    AddEncoding(s, "ansi;utf8");
    s.SetAdditionalProperties(false);
}

TAIToolIoGrepFile::TAIToolIoGrepFile() {
    Init(
        "io_grep_file", "Szukaj w pliku",
        WithResultLine(
            IoDescription(
                "Szuka tekstu albo wzorca w pliku - używaj przed io_read_file przy dużych plikach (np. zapisanych przez net_save_url). line jest tylko informacyjne; byteOffset i length to zawsze bajty pliku i można je podać wprost do io_read_file, żeby dostać dokładnie tekst ze snippet. Base64 nie jest obsługiwane."_wa),
            "Wynik: {[{int line, int byteOffset, int length, string snippet}] matches, int totalMatches, "
            "bool truncated}"),
        2, ArgsClassOf<TAIToolIoGrepFileArgs>(), nullptr, false, false, kRequiresWorkDir);
}

bool TAIToolIoGrepFile::Execute(TAIToolArgs& args, TAIToolResult& result, AnsiString& error) {
    return RunWorkFileTool(IoGrepFile, *this, args, result, error);
}

void TAIToolIoGrepFile::DefineArgs(TJSONSchema& s) {
    AddName(s);
    s.AddString("pattern", "Szukany tekst albo wzorzec, gdy regex = true."_wa, true);
    s.AddBoolean("regex", "pattern jest wyrażeniem regularnym."_wa);
    s.AddBoolean("case_sensitive", "Czy rozróżniać wielkość liter."_wa);
    s.AddInteger("max_matches", "Maksymalna liczba zwracanych dopasowań (0 = domyślne 50)."_wa, false, 50);
    s.AddInteger("context_chars", "Liczba znaków kontekstu przed i po dopasowaniu."_wa, false, 80);
    AddEncoding(s, "ansi;utf8");
    s.SetAdditionalProperties(false);
}

}  // namespace orvix
