// Search and replace in one text file of the work directory: a literal search (letters folded
// through Windows-1250 when asked) or a PCRE2 expression with fixed modifiers and limits, so
// that no pattern the model writes can keep the caller's thread busy for long.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <locale.h>
#include <pcre2.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "ai/workdir/WorkDir.h"
#include "ai/workdir/WorkDirInternal.h"
#include "platform/rtl/SysUtils.h"
#include "service/helpers/PathMap.h"

namespace orvix {

using namespace workdir;

namespace {

// Enough for greedy scans of a whole 10 MB text; a backtracking explosion hits them within a
// fraction of a second and is reported as the expression's error.
constexpr uint32_t kRegexMatchLimit = 10000000;
constexpr uint32_t kRegexDepthLimit = 1000000;
constexpr uint32_t kRegexHeapLimitKiB = 256 * 1024;
constexpr size_t kRegexJitStackBytes = 16 * 1024 * 1024;

struct TextMatch {
    int64_t position = 0;  // 1-based character position
    int64_t length = 0;
    AnsiString replacement;  // edit only
};

// "$$", "$&", "$0".."$9"; anything else after "$", and a final "$", stays as written.
AnsiString ExpandTemplate(std::string_view text, std::string_view replacement, const PCRE2_SIZE* ovector,
                          uint32_t pairs) {
    AnsiString out;
    auto group = [&](uint32_t n) {
        if (n >= pairs || ovector[2 * n] == PCRE2_UNSET) return;
        out.append(text.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]));
    };
    for (size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
        if (c != '$' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        char next = replacement[i + 1];
        if (next == '$') {
            out += '$';
            ++i;
        } else if (next == '&') {
            group(0);
            ++i;
        } else if (next >= '0' && next <= '9') {
            group(static_cast<uint32_t>(next - '0'));
            ++i;
        } else {
            out += '$';
        }
    }
    return out;
}

struct CodeDeleter {
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
    void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

AnsiString Pcre2Message(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return AnsiString(reinterpret_cast<const char*>(buffer));
}

// PCRE2's character tables with the letter cases of Windows-1250, so that a pattern without case
// sensitivity folds Polish letters as the literal search does; the character classes (\w, \d,
// [:alpha:]) stay ASCII. The first 256 bytes map to lower case, the next 256 flip the case.
const uint8_t* Win1250CaseTables() {
    static const uint8_t* const tables = []() -> const uint8_t* {
        uint32_t length = 0;
        if (pcre2_config(PCRE2_CONFIG_TABLES_LENGTH, &length) < 0 || length != 1088) return nullptr;
        // Built in the "C" locale, whatever this thread's locale is.
        locale_t c_locale = ::newlocale(LC_CTYPE_MASK, "C", nullptr);
        if (c_locale == nullptr) return nullptr;
        locale_t previous = ::uselocale(c_locale);
        const uint8_t* made = pcre2_maketables(nullptr);
        ::uselocale(previous);
        ::freelocale(c_locale);
        if (made == nullptr) return nullptr;
        auto* table = const_cast<uint8_t*>(made);
        for (int code = 128; code < 256; ++code) {
            char c = static_cast<char>(code), lower = Win1250Lower(c), upper = Win1250Upper(c);
            char other = lower != c ? lower : upper;
            if (Win1250Lower(other) != c && Win1250Upper(other) != c) other = c;
            table[code] = static_cast<uint8_t>(lower);
            table[256 + code] = static_cast<uint8_t>(other);
        }
        return made;
    }();
    return tables;
}

// Every match in turn; with a template, each one's replacement. False with the engine's
// message on a compile or run error (a limit included).
bool FindRegexMatches(std::string_view text, std::string_view pattern, bool case_sensitive,
                      const std::string_view* replacement, std::vector<TextMatch>& matches, size_t max_matches,
                      AnsiString& message) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | (case_sensitive ? 0 : PCRE2_CASELESS);
    std::unique_ptr<pcre2_compile_context, CodeDeleter> compile_context(pcre2_compile_context_create(nullptr));
    if (const uint8_t* tables = Win1250CaseTables()) pcre2_set_character_tables(compile_context.get(), tables);
    std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                                                pattern.size(), options, &error_code, &error_offset,
                                                                compile_context.get()));
    if (!code) {
        message = Pcre2Message(error_code);
        return false;
    }
    // The compiled machine code runs the same limits many times faster; without it (no JIT on
    // this machine) the interpreter does the same work.
    bool jit = pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) == 0;
    std::unique_ptr<pcre2_jit_stack, CodeDeleter> jit_stack(
        jit ? pcre2_jit_stack_create(32 * 1024, kRegexJitStackBytes, nullptr) : nullptr);
    std::unique_ptr<pcre2_match_context, CodeDeleter> context(pcre2_match_context_create(nullptr));
    if (jit_stack) pcre2_jit_stack_assign(context.get(), nullptr, jit_stack.get());
    pcre2_set_match_limit(context.get(), kRegexMatchLimit);
    pcre2_set_depth_limit(context.get(), kRegexDepthLimit);
    pcre2_set_heap_limit(context.get(), kRegexHeapLimitKiB);
    std::unique_ptr<pcre2_match_data, CodeDeleter> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    PCRE2_SIZE start = 0;
    while (start <= text.size() && matches.size() < max_matches) {
        int rc = pcre2_match(code.get(), subject, text.size(), start, 0, data.get(), context.get());
        if (rc == PCRE2_ERROR_NOMATCH) break;
        if (rc < 0) {
            message = Pcre2Message(rc);
            return false;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        TextMatch match;
        match.position = static_cast<int64_t>(ovector[0]) + 1;
        match.length = static_cast<int64_t>(ovector[1] - ovector[0]);
        if (replacement != nullptr)
            match.replacement = ExpandTemplate(text, *replacement, ovector, pcre2_get_ovector_count(data.get()));
        matches.push_back(std::move(match));
        start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    return true;
}

// Occurrences that do not overlap, searched from the start; without case sensitivity both
// texts are compared in Windows-1250 upper case, which keeps every position.
void FindLiteralMatches(std::string_view text, std::string_view search, bool case_sensitive,
                        std::vector<TextMatch>& matches, size_t max_matches) {
    AnsiString folded_text, folded_search;
    if (!case_sensitive) {
        folded_text = AnsiUpperCase(text);
        folded_search = AnsiUpperCase(search);
        text = folded_text;
        search = folded_search;
    }
    for (size_t at = text.find(search); at != std::string_view::npos && matches.size() < max_matches;
         at = text.find(search, at + search.size())) {
        TextMatch match;
        match.position = static_cast<int64_t>(at) + 1;
        match.length = static_cast<int64_t>(search.size());
        matches.push_back(std::move(match));
    }
}

// The opening both tools share: the file's bytes and its text (with the byte position of every
// character for UTF-8), or the error.
struct LoadedText {
    AnsiString name;
    AnsiString path;
    std::string bytes;
    AnsiString text;
    bool utf8 = true;
    std::vector<int64_t> offsets;  // UTF-8 only
};

bool LoadText(const AnsiString& work_dir, const TlkJSONobject& args, bool search_limit, LoadedText& loaded,
              AnsiString& error) {
    loaded.name = ArgText(args, "name");
    if (!ResolveWorkFileName(work_dir, loaded.name, loaded.path, error)) return false;
    if (!WorkFileExists(loaded.path)) return Fail(error, "Plik \"" + loaded.name + "\" nie istnieje.");
    if (search_limit) {
        struct stat st {};
        if (StatWorkEntry(loaded.path, st) && st.st_size > kWorkFileLimit)
            return Fail(error, "Plik przekracza limit przeszukiwania (10MB).");
    }
    AnsiString read_error;
    if (!ReadWholeFile(loaded.path, loaded.bytes, read_error))
        return Fail(error, "Nie udalo sie odczytac pliku: " + read_error);
    if (search_limit && static_cast<int64_t>(loaded.bytes.size()) > kWorkFileLimit)
        return Fail(error, "Plik przekracza limit przeszukiwania (10MB).");
    loaded.utf8 = AnsiLowerCase(ArgText(args, "encoding", "utf8")) != "ansi";
    if (loaded.utf8)
        loaded.text = Utf8ToAnsiWithOffsets(loaded.bytes, loaded.offsets);
    else
        loaded.text = loaded.bytes;
    return true;
}

// 0-based byte position in the file of a 1-based character position (up to length + 1).
int64_t BytePosition(const LoadedText& loaded, int64_t position) {
    return loaded.utf8 ? loaded.offsets[static_cast<size_t>(position - 1)] - 1 : position - 1;
}

}  // namespace

bool IoGrepFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    AnsiString pattern = ArgText(args, "pattern");
    if (Trim(pattern).empty()) return Fail(error, "Podaj wzorzec/podciag do wyszukania (pattern).");
    if (AnsiLowerCase(ArgText(args, "encoding", "utf8")) == "base64")
        return Fail(error,
                    "io_grep_file nie obsluguje encoding=\"base64\" - to narzedzie dziala na tekscie, nie na "
                    "dowolnych bajtach binarnych. Uzyj \"ansi\" albo \"utf8\".");
    LoadedText loaded;
    if (!LoadText(work_dir, args, true, loaded, error)) return false;
    int64_t context = std::clamp<int64_t>(ArgInt(args, "context_chars", 80), 0, 2000);
    int64_t max_matches = ArgInt(args, "max_matches", 50);
    if (max_matches <= 0) max_matches = 50;
    max_matches = std::min<int64_t>(max_matches, 500);
    bool case_sensitive = ArgBool(args, "case_sensitive", false);
    // One more than returned tells that the search was cut.
    std::vector<TextMatch> matches;
    size_t wanted = static_cast<size_t>(max_matches) + 1;
    if (ArgBool(args, "regex", false)) {
        AnsiString message;
        if (!FindRegexMatches(loaded.text, pattern, case_sensitive, nullptr, matches, wanted, message))
            return Fail(error, "Niepoprawne wyrazenie regularne \"pattern\": " + message);
    } else {
        FindLiteralMatches(loaded.text, pattern, case_sensitive, matches, wanted);
    }
    const AnsiString& text = loaded.text;
    auto entries = TlkJSONlist::NewList();
    bool truncated = false;
    int64_t line = 1, scan = 1;
    for (const TextMatch& match : matches) {
        if (entries->Count() >= max_matches) {
            truncated = true;
            break;
        }
        line += std::count(text.begin() + (scan - 1), text.begin() + (match.position - 1), '\n');
        scan = match.position;
        int64_t start = std::max<int64_t>(1, match.position - context);
        int64_t end = std::min<int64_t>(static_cast<int64_t>(text.size()) + 1, match.position + match.length + context);
        int64_t start_byte = BytePosition(loaded, start), end_byte = BytePosition(loaded, end);
        auto entry = TlkJSONobject::NewObject();
        entry->AddInt(u"line", static_cast<int32_t>(line));
        entry->AddInt(u"byteOffset", static_cast<int32_t>(start_byte));
        entry->AddInt(u"length", static_cast<int32_t>(end_byte - start_byte));
        AddText(*entry, u"snippet", std::string_view(text).substr(static_cast<size_t>(start - 1), end - start));
        entries->AddObject(std::move(entry));
    }
    int total = entries->Count();
    result.AddObject(u"matches", std::move(entries));
    result.AddInt(u"totalMatches", total);
    result.AddBool(u"truncated", truncated);
    return true;
}

bool IoEditFile(const AnsiString& work_dir, const TlkJSONobject& args, TlkJSONobject& result, AnsiString& error) {
    AnsiString old_text = ArgText(args, "old_text");
    if (Trim(old_text).empty()) return Fail(error, "old_text nie moze byc puste.");
    if (AnsiLowerCase(ArgText(args, "encoding", "utf8")) == "base64")
        return Fail(error,
                    "io_edit_file nie obsluguje encoding=\"base64\" - to narzedzie dziala na tekscie (dosłownym "
                    "dopasowaniu albo wzorcu), nie na dowolnych bajtach binarnych. Uzyj \"ansi\" albo \"utf8\"."_w);
    LoadedText loaded;
    if (!LoadText(work_dir, args, false, loaded, error)) return false;
    AnsiString new_text = ArgText(args, "new_text");
    bool case_sensitive = ArgBool(args, "case_sensitive", true);
    bool replace_all = ArgBool(args, "replace_all", false);
    bool regex = ArgBool(args, "regex", false);
    std::vector<TextMatch> matches;
    if (regex) {
        AnsiString message;
        std::string_view replacement = new_text;
        if (!FindRegexMatches(loaded.text, old_text, case_sensitive, &replacement, matches, SIZE_MAX, message))
            return Fail(error, "Niepoprawne wyrazenie regularne \"old_text\": " + message);
    } else {
        FindLiteralMatches(loaded.text, old_text, case_sensitive, matches, SIZE_MAX);
        for (TextMatch& match : matches) match.replacement = new_text;
    }
    if (matches.empty()) {
        if (regex)
            return Fail(error, "Wzorzec \"old_text\" (regex) nie dopasowal niczego w pliku \"" + loaded.name + "\".");
        return Fail(error,
                    "Fragment \"old_text\" nie wystapil w pliku \"" + loaded.name + "\" (dopasowanie " +
                        (case_sensitive ? "rozroznia" : "nie rozroznia") +
                        " wielkosci liter). Sprawdz dokladna pisownie i biale znaki, albo ustaw case_sensitive=" +
                        (case_sensitive ? "false." : "true."));
    }
    if (matches.size() >= 2 && !replace_all)
        return Fail(error, "Fragment \"old_text\" wystapil " + std::to_string(matches.size()) + " razy w pliku \"" +
                               loaded.name +
                               "\" - dodaj wiecej otaczajacego kontekstu, zeby jednoznacznie wskazac miejsce, albo "
                               "ustaw replace_all=true.");
    // The file's bytes outside the matches are kept as they are, so that a UTF-8 file keeps the
    // characters Windows-1250 lacks; only each match's bytes are replaced by its new text.
    std::string out;
    out.reserve(loaded.bytes.size());
    int64_t copied = 0;
    for (const TextMatch& match : matches) {
        int64_t from = BytePosition(loaded, match.position), to = BytePosition(loaded, match.position + match.length);
        out.append(loaded.bytes, static_cast<size_t>(copied), static_cast<size_t>(from - copied));
        out += loaded.utf8 ? AnsiToUtf8Text(match.replacement) : match.replacement;
        copied = to;
    }
    out.append(loaded.bytes, static_cast<size_t>(copied), AnsiString::npos);
    if (static_cast<int64_t>(out.size()) > kWorkFileLimit)
        return Fail(error, "Wynikowa tresc przekracza limit zapisu (10MB).");
    AnsiString write_error;
    if (!WriteWholeFile(loaded.path, out, write_error))
        return Fail(error, "Nie udalo sie zapisac pliku: " + write_error);
    result.AddInt(u"replacedCount", replace_all ? static_cast<int32_t>(matches.size()) : 1);
    return true;
}

}  // namespace orvix
