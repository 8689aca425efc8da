// The functions through which a script reaches the service and its machine: the task's result,
// waiting and timing, the clipboard, windows, QR images, number checks and correspondence texts.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "codes/NumberChecks.h"
#include "codes/QrCode.h"
#include "platform/image/Bitmap.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/CommandLine.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadStop.h"
#include "platform/rtl/TimingTrace.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "platform/service/EventLog.h"
#include "printouts/WydrukiDM.h"
#include "scriptlib/devices/HtmlClipboard.h"
#include "scriptlib/functions/ReportHelperFuncs.h"
#include "scriptlib/lookups/BirLookup.h"
#include "scriptlib/lookups/Geocoder.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/CorrespondenceHeader.h"

namespace orvix::printouts {

namespace {

using Args = std::vector<orvix::Variant>;
using orvix::Variant;

// A stop can come from two places: the script engine's own request and the flag of the thread,
// whose pointer may be null. A relaxed load is enough because only the flag's value matters and no
// other data is read on the strength of it.
bool SleepInterrupted(const script::Engine& host) {
    const std::atomic<bool>* thread_stop = ThreadStopFlag();
    return host.StopRequested() || (thread_stop && thread_stop->load(std::memory_order_relaxed));
}

// Sleeps in short slices: the task's line hook cannot interrupt a sleeping call, so a stop
// request has to be seen here. The database events the script waits for reach its handlers
// between the slices.
void SleepFn(TReportHelper&, script::Engine& host, Args& a, Variant&) {
    const int32_t ms = a[0].AsInteger();
    // Events are delivered before the length is tested, so Sleep(0) still gives waiting database
    // events to the script's handlers.
    scriptclasses::DeliverDatabaseEvents(host);
    if (ms <= 0) return;
    // The end is fixed once on the steady clock, so time spent in event handlers counts as part of
    // the sleep and a change of the wall clock doesn't stretch it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    constexpr auto kSlice = std::chrono::milliseconds(20);
    while (!SleepInterrupted(host)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        // The last slice is cut to what remains: 50 ms is slept as about 20, 20 and 10. The type
        // is spelled out for std::min because the slice and the remainder have different duration
        // types.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
        scriptclasses::DeliverDatabaseEvents(host);
    }
}

void GetTickCountFn(TReportHelper&, script::Engine&, Args&, Variant& r) {
    // CLOCK_BOOTTIME also counts the time the machine was suspended, which a plain monotonic clock
    // on Linux leaves out.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // The sum is made in 64 bits and cut to 32 only below. For example 5 s and 250000000 ns give
    // 5000 + 250 = 5250.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // A Cardinal: wraps after 49.7 days, as the counter scripts were written against does.
    r = int64_t{static_cast<uint32_t>(ms)};
}

// Passes the progress call straight to the engine of this library; the argument order here has to
// stay that of the engine's method.
void WorkerPostep(TReportHelper& lib, script::Engine&, Args& a, Variant&) {
    lib.Engine().WorkerPostep(a[0].AsInteger(), a[1].AsBoolean(), a[2].AsBoolean(), a[3].AsBoolean(), a[4].AsInteger());
}

void ZglosBlad(TReportHelper&, script::Engine& host, Args& a, Variant&) {
    // A WYDRUK_WORKER that is not numeric counts as 0, and with 0 the call returns before it even
    // converts its arguments.
    const Variant worker = host.GetVariable("WYDRUK_WORKER");
    const int32_t where = worker.IsNumeric() ? worker.AsInteger() : 0;
    if (where == 0) return;
    const AnsiString text = ArgText(a[0]);
    const AnsiString header = ArgText(a[1]);
    const AnsiString message = header.empty() ? text : header + ": " + text;
    if (where == 2) return;
    // The error is left in two script variables: the result code, and a text in which the newest
    // message comes first. With "A" already stored, reporting "B" leaves "B", a blank line, then
    // "A", so earlier errors are kept.
    host.SetVariable("WORKER_RESULT", int32_t{2});
    const Variant info = host.GetVariable("WORKER_INFO");
    const AnsiString earlier = info.IsEmptyOrNull() ? AnsiString() : info.AsString();
    host.SetVariable("WORKER_INFO", earlier.empty() ? message : message + "\r\n\r\n" + earlier);
}

// ---- clipboard: the engine's process-wide store; it never holds a picture ----

void SchowekJakoText(TReportHelper&, script::Engine&, Args&, Variant& r) {
    // A clipboard without text gives an empty string, not Null, so scripts can use the result as a
    // String at once.
    r = Clipboard::Instance().Get("Text").value_or(std::string());
}
void KopiujDoSchowka(TReportHelper&, script::Engine&, Args& a, Variant&) {
    Clipboard::Instance().SetText(ArgText(a[0]));
}
void KopiujDoSchowkaHTML(TReportHelper&, script::Engine&, Args& a, Variant&) {
    // The plain text is optional: when it is empty the one-argument SetHtml is used, so no empty
    // text is passed along as the plain version.
    const AnsiString plain = ArgText(a[1]);
    if (plain.empty())
        Clipboard::Instance().SetHtml(ArgText(a[0]));
    else
        Clipboard::Instance().SetHtml(ArgText(a[0]), std::string_view(plain));
}
// Argument 0 is the flag returned to the script and is set to False, with nil as the picture, in
// line with a store that holds none.
void SchowekJakoGrafika(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    a[0] = false;
    r = int32_t{0};
}
// Accepts the call and does nothing, so a script that raises a window still runs on.
void NoWindowToRaise(TReportHelper&, script::Engine&, Args&, Variant&) {}

// ---- objects by property name; every error ends as False or Null ----

void SetProp(TReportHelper&, script::Engine& host, Args& a, Variant& r) {
    // The result is set before the first exit, so a blank name already answers False.
    r = false;
    const AnsiString name = Trim(ArgText(a[1]));
    if (name.empty()) return;
    try {
        // ObjectFrom stands inside the try as well, so an argument that is no object ends as False
        // like a failed assignment.
        r = host.SetProperty(script::Engine::ObjectFrom(a[0]), name, a[2]);
    } catch (const std::exception&) {
        LogSwallowed("SetProp(" + name + ")");
        r = false;
    }
}

void GetProp(TReportHelper&, script::Engine& host, Args& a, Variant& r) {
    r = Variant::Null();
    const AnsiString name = Trim(ArgText(a[1]));
    if (name.empty()) return;
    try {
        Variant value;
        // The value is read into a local and copied only on success, so a property that is not
        // found leaves the Null set at the start.
        if (host.GetProperty(script::Engine::ObjectFrom(a[0]), name, value)) r = value;
    } catch (const std::exception&) {
        LogSwallowed("GetProp(" + name + ")");
        r = Variant::Null();
    }
}

// Of the service's objects only the print owner owns components a script can find by name; any
// other component owns none.
void FindComponent(TReportHelper& lib, script::Engine& host, Args& a, Variant& r) {
    r = Variant::Null();
    const AnsiString name = Trim(ArgText(a[1]));
    if (name.empty()) return;
    try {
        const script::Value object = script::Engine::ObjectFrom(a[0]);
        const script::ClassInfo* cls = host.ClassOf(object);
        const script::ClassInfo* component = host.FindClass("TComponent");
        // The library is asked only when the object's class descends from TComponent. An object
        // without a known class, or an engine without TComponent registered, gives Null with no
        // search.
        if (cls && component && cls->IsA(component)) r = lib.DoFindComponent(host, object, name);
    } catch (const std::exception&) {
        LogSwallowed("FindComponent(" + name + ")");
        r = Variant::Null();
    }
}

void GetPrintOwner(TReportHelper& lib, script::Engine& host, Args&, Variant& r) { r = lib.DoGetPrintOwner(host); }

// ---- programs: an argument vector, never a shell ----

constexpr int kShellStarted = 42;
// The failure codes all lie at or below 32, the range Windows' ShellExecute keeps for errors,
// while the success code lies above it. A script's usual test for a result greater than 32
// therefore works, and new codes must keep to the same side.
constexpr int kShellNoFile = 2;
constexpr int kShellNoFolder = 3;
constexpr int kShellRefused = 5;
constexpr int kShellNoAssociation = 31;

// The executable a bare name stands for on PATH; empty when none.
std::string FindOnPath(const std::string& name) {
    // Without PATH in the environment nothing is found; no default folder list is assumed.
    const char* path = getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    while (true) {
        const size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty entry means the current folder, by the Unix convention: "/usr/bin::/bin" is
        // searched as /usr/bin, then ".", then /bin.
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        // The end is tested after the candidate, because the last entry has no colon behind it and
        // would otherwise be skipped.
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// Starts what the shell's open would: an executable with the parameters split into arguments,
// anything else through xdg-open. The result code as the script knows it; `child` gets the
// started process.
int ShellStart(const AnsiString& file, const AnsiString& operation, const AnsiString& parameters,
               const AnsiString& directory, std::unique_ptr<ChildProcess>& child) {
    // Only an empty verb or "open" in any letter case is accepted; "print", for example, gives 31
    // before anything is looked up.
    if (!operation.empty() && LowerCase(operation) != "open") return kShellNoAssociation;
    if (file.empty()) return kShellNoFile;
    SpawnOptions options;
    // The program's output is discarded, so it can't fill a pipe that nobody reads and stall.
    options.std_out = StdStream::Null;
    options.std_err = StdStream::Null;
    if (!directory.empty()) {
        struct stat st {};
        // The folder is checked up front so that a bad one is reported as 3, not mixed up with a
        // missing program when the start fails.
        if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kShellNoFolder;
        options.working_dir = directory;
    }
    // A relative name is looked for in the working folder, as the shell does, before PATH.
    const std::string local = file.find('/') == std::string::npos && !directory.empty() ? directory + "/" + file : file;
    std::vector<std::string> argv;
    // Decides between a path and a PATH search. With folder "/tmp", the name "x.pdf" becomes
    // "/tmp/x.pdf" if that exists, otherwise PATH is searched for "x.pdf". A name that contains a
    // slash is never searched for on PATH.
    if (file.find('/') != std::string::npos || access(local.c_str(), F_OK) == 0) {
        const std::string path = file.find('/') != std::string::npos ? file : local;
        if (access(path.c_str(), F_OK) != 0) return kShellNoFile;
        // An executable file is started directly, its path as the first argument and the split
        // parameters after it. Any other existing file is treated as a document: it becomes the
        // opener's only argument, and the parameters are not used.
        if (IsExecutableFile(path)) {
            argv.push_back(path);
            for (auto& arg : SplitCommandLine(parameters)) argv.push_back(std::move(arg));
        } else {
            const std::string opener = FindOnPath("xdg-open");
            // Without an opener there is nothing to show a document with, hence the code for a
            // missing association.
            if (opener.empty()) return kShellNoAssociation;
            argv = {opener, path};
        }
    } else {
        const std::string program = FindOnPath(file);
        if (program.empty()) return kShellNoFile;
        argv.push_back(program);
        for (auto& arg : SplitCommandLine(parameters)) argv.push_back(std::move(arg));
    }
    try {
        // When Spawn throws, the assignment doesn't take place and `child` stays as the caller
        // passed it, empty in both callers. They rely on this to tell whether a process exists.
        child = ChildProcess::Spawn(argv, options);
    } catch (const EProcessError& e) {
        LogSwallowed("ShellExecute");
        // The system's error is turned into the script's codes: ENOENT to 2, EACCES and EPERM to
        // 5, and whatever else to 31.
        if (e.ErrorCode() == ENOENT) return kShellNoFile;
        if (e.ErrorCode() == EACCES || e.ErrorCode() == EPERM) return kShellRefused;
        return kShellNoAssociation;
    }
    return kShellStarted;
}

void ShellExecuteFn(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    std::unique_ptr<ChildProcess> child;
    // The code goes to the script whether or not a process was started; `child` is set only when
    // one was.
    const int code = ShellStart(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), ArgText(a[3]), child);
    // Not awaited: the program runs on in its own group.
    if (child) child->Detach();
    r = int32_t{code};
}

// Waits without a time limit but not past a stop: the task's stop or time limit ends the
// program's whole group.
void ShellExecuteWaitFn(TReportHelper&, script::Engine& host, Args& a, Variant& r) {
    std::unique_ptr<ChildProcess> child;
    // The start code is not kept: an empty `child` is the sign that nothing was started, and the
    // script then gets 0. For a program that ran, the result is its exit code.
    ShellStart(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), ArgText(a[3]), child);
    if (!child) {
        r = int32_t{0};
        return;
    }
    // Waits in steps of 50 ms so that the stop is looked at between them; one unlimited wait would
    // not notice it until the program ended.
    while (!child->Wait(50)) {
        if (SleepInterrupted(host)) {
            child->KillGroup();
            break;
        }
    }
    // After a kill the exit may not have been recorded yet, so the exit code is read only when
    // HasExited confirms it; otherwise the result is 0.
    r = int32_t{child->HasExited() ? child->ExitCode() : 0};
}

// ---- printouts ----

// Runs a printout or tool on a fresh engine with a library of its own; any exception reaches the
// calling script.
void PrintExecuteFn(TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
    // The record ids come as one comma text: "12,15" becomes the two entries "12" and "15", kept
    // as texts.
    TStringList id_list;
    id_list.SetCommaText(ArgText(a[3]));
    std::vector<std::string> ids;
    ids.reserve(static_cast<size_t>(id_list.Count()));
    for (int i = 0; i < id_list.Count(); ++i) ids.push_back(id_list[i]);
    PrintRequest rq;
    rq.id_wydruku = a[0].AsInteger();
    rq.mode = a[1].AsInteger();
    rq.id_rekordu = a[2].AsInteger();
    // The request holds only a pointer to the local vector, so `ids` must outlive the PrintExecute
    // call below.
    rq.ids = &ids;
    if (a[4].IsArray())
        for (int i = 0; i < a[4].ArrayCount(); ++i) rq.param_names.push_back(VarToStr(a[4][i]));
    // The values are passed on as one Variant, whatever its shape, while the names above are taken
    // only from an array; any other value leaves the name list empty.
    rq.param_values = a[5];
    rq.file_name = ArgText(a[6]);
    rq.subject = ArgText(a[7]);
    TraceReset("start narzędzia"_w);
    // The library is built on the nested engine and declared after it, so it is destroyed first.
    // It is not mentioned again, but has to stay alive while the engine runs the printout.
    std::unique_ptr<TWydrukiDM> engine = lib.Engine().MakeNested();
    std::unique_ptr<TReportHelper> library = TReportHelper::Create(*engine, true);
    TraceAdd("Utworzenie modułu wydruków (FastReport) dla narzędzia"_w);
    r = engine->PrintExecute(rq);
}

// ---- lookups ----

void GeocodeFn(TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
    IParametry& parameters = lib.Engine().Parametry();
    // The provider defaults to 0 when the parameter is missing. Providers 0 and 1 each have a key
    // parameter of their own; for other numbers the key stays empty and the lookup receives it so.
    const int provider = parameters.GetValueDef("C_KNF_MAPS_GEOCODING_PROVIDER", int32_t{0}).AsInteger();
    AnsiString key;
    if (provider == 0)
        key = VarToStr(parameters.GetValue("C_KNF_MAPS_MAPQUESTAPI_KEY"));
    else if (provider == 1)
        key = VarToStr(parameters.GetValue("C_KNF_MAPS_GEOAPIFYAPI_KEY"));
    const GeocodeInput input{ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), ArgText(a[3]), ArgText(a[4]), ArgText(a[5])};
    AnsiString message;
    double latitude = 0, longitude = 0;
    r = int32_t{GeocodeAddress(input, key, provider, message, latitude, longitude)};
    // The three var arguments are written whatever the result code is. The coordinates start at 0,
    // so a lookup that doesn't set them hands back 0 and 0.
    a[6] = message;
    a[7] = latitude;
    a[8] = longitude;
}

// The registry's 700 ms pauses on the engine's clock, ended by a stop.
void PauseOnEngineClock(script::Engine& host, const TWydrukiDM& engine, int ms) {
    // A negative length counts as zero. The pause ends by the engine's tick count, not by adding
    // up the 10 ms naps, so naps that overrun don't add to it.
    const uint64_t end = engine.TickCount() + static_cast<uint64_t>(std::max(ms, 0));
    while (!SleepInterrupted(host) && engine.TickCount() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void PobierzRaportZBIR(TReportHelper& lib, script::Engine& host, Args& a, Variant& r) {
    r = false;
    const AnsiString key = VarToStr(lib.Engine().Parametry().GetValue("C_KNF_BIR_KEY"));
    // A blank key, spaces included, ends the call before any lookup. The result is already False
    // and argument 2 tells the user which parameter to fill in.
    if (Trim(key).empty()) {
        a[2] = std::string("Aby korzystać z funkcji uzupełnij parametr \"Klucz użytkownika usługi BIR\"!"_w);
        return;
    }
    TStringList list;
    AnsiString error;
    const TWydrukiDM& engine = lib.Engine();
    // The pause is handed in as a callback so that a stop can cut it short. It captures `host` and
    // `engine` by reference, which holds only while this call lasts.
    const bool found = PobierzDaneZBIR(ArgText(a[0]), key, list, error, a[1].AsInteger(), 700,
                                       [&host, &engine](int ms) { PauseOnEngineClock(host, engine, ms); });
    // Argument 2 has two uses: the report's lines when the result is True, the error text when it
    // is False. Scripts have to test the result before reading it.
    a[2] = found ? list.Text() : error;
    r = found;
}

// ---- QR codes ----

void QRGetBitmap(TReportHelper&, script::Engine& host, Args& a, Variant& r) {
    // The bitmap is made as a plain C++ object first, and its content is then moved into an object
    // created through the script engine, so the pixels have one owner at a time.
    std::unique_ptr<TBitmap> bitmap =
        QRRenderBitmap(ArgText(a[0]), a[1].AsInteger(), a[2].AsInteger(), a[3].AsBoolean(), a[4].AsBoolean(),
                       static_cast<TColor>(a[5].AsInteger()), static_cast<TColor>(a[6].AsInteger()), a[7].AsInteger(),
                       a[8].AsInteger(), a[9].AsInteger());
    // A blank text gives no bitmap: nil.
    r = bitmap ? script::VariantOf(scriptclasses::NewBitmapObject(host, std::move(*bitmap))) : Variant(int32_t{0});
}

// ---- number checks and CRM texts ----

void IsValidFn(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    AnsiString error;
    // The check's text is copied to argument 2 in either case, so a text left there by an earlier
    // call is replaced.
    r = orvix::IsValid(ArgText(a[0]), a[1].AsInteger(), error);
    a[2] = error;
}
// CheckNIP returns a code; only kNIPOk counts as True, and the reason for a refusal is not passed
// on.
void NIPIsValid(TReportHelper&, script::Engine&, Args& a, Variant& r) { r = CheckNIP(ArgText(a[0]), -1) == kNIPOk; }
void PESELIsValid(TReportHelper&, script::Engine&, Args& a, Variant& r) { r = IsValidPESEL(ArgText(a[0])); }
void PlecNaPodstawieImienia(TReportHelper& lib, script::Engine&, Args& a, Variant& r) {
    const AnsiString name = ArgText(a[0]);
    // Only the part before the first space is judged: "Jan Maria" gives "Jan". Without a space,
    // find returns npos and substr takes the whole text. A leading space leaves an empty name.
    const AnsiString first = name.substr(0, name.find(' '));
    // The configured exceptions go with the name into the check; a missing parameter counts as an
    // empty list, not an error.
    const Variant exceptions = lib.Engine().Parametry().GetValueDef("C_KNF_KONTAKTY_IMIONA_MESKIE", std::string());
    r = int32_t{orvix::PlecNaPodstawieImienia(first, exceptions.AsString())};
}
void FormatujTrescZadaniaZKorespondencji(TReportHelper&, script::Engine&, Args& a, Variant& r) {
    // The script's argument order differs from the formatter's: the Boolean in argument 5 and the
    // number in argument 4 go before the text in argument 3. Keep the crossing when either side
    // changes.
    r = FormatCorrespondenceHeader(ArgText(a[0]), ArgText(a[1]), ArgText(a[2]), a[5].AsBoolean(), a[4].AsDouble(),
                                   ArgText(a[3]));
}

// The names are what scripts call, and several differ from the C++ function behind them, such as
// "Sleep" for SleepFn. Renaming a function here is harmless to scripts, while changing a text
// breaks those that use it.
constexpr NamedFunc kProgram[] = {
    {"WORKER_POSTEP", WorkerPostep},
    {"ZglosBlad", ZglosBlad},
    {"GetPrintOwner", GetPrintOwner},
    {"SetProp", SetProp},
    {"GetProp", GetProp},
    {"FindComponent", FindComponent},
    {"Sleep", SleepFn},
    {"GetTickCount", GetTickCountFn},
    {"SetForegroundWindow", NoWindowToRaise},
    {"SchowekJakoText", SchowekJakoText},
    {"KopiujDoSchowka", KopiujDoSchowka},
    {"KopiujDoSchowkaHTML", KopiujDoSchowkaHTML},
    {"SchowekJakoGrafika", SchowekJakoGrafika},
    {"ShellExecute", ShellExecuteFn},
    {"ShellExecuteWait", ShellExecuteWaitFn},
    {"PrintExecute", PrintExecuteFn},
    {"QRGetBitmap", QRGetBitmap},
    {"Geocode", GeocodeFn},
    {"PobierzRaportZBIR", PobierzRaportZBIR},
    {"IsValid", IsValidFn},
    {"NIPIsValid", NIPIsValid},
    {"PESELIsValid", PESELIsValid},
    {"PlecNaPodstawieImienia", PlecNaPodstawieImienia},
    {"FormatujTrescZadaniaZKorespondencji", FormatujTrescZadaniaZKorespondencji},
};

}  // namespace

// The span refers to the static table, so callers may keep it without copying the entries.
std::span<const NamedFunc> ProgramFunctions() { return kProgram; }

}  // namespace orvix::printouts
