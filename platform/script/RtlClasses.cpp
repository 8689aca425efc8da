// The non-visual standard classes scripts use besides TStringList: TList, the streams
// (TStream, TMemoryStream, TFileStream, TStringStream) and TIniFile over the run-time library's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/script/Nodes.h"

namespace orvix::script {

namespace {

// ---- TList: references to objects, never owned.
struct ListData {
    // An entry may also be object number 0, which growing Count puts into the new places.
    std::vector<Value> items;
};

// Two object references match when their object numbers do, whatever Value holds them. Any other
// pair is compared by AsInt, so an object and a plain number can match too.
bool SameItem(const Value& a, const Value& b) {
    if (a.type() == VT::Obj && b.type() == VT::Obj) return ObjectNumberOf(a.obj()) == ObjectNumberOf(b.obj());
    return a.AsInt() == b.AsInt();
}

// Finds the C++ data behind a script object. The cast itself checks nothing, so T must be the type
// (or the stream base) that the object's constructor or after_create stored. A null result means
// EAccessViolation has been raised, and the caller has to return at once.
template <class T>
T* NativeOf(Rt& rt, const Value& self) {
    ObjEntry* e = rt.impl->Lookup(self);
    if (!e || !e->native) {
        rt.Raise("EAccessViolation", "Access violation");
        return nullptr;
    }
    return static_cast<T*>(e->native.get());
}

// With three items, 0 to 2 pass, and 3 passes as well under allow_end, which Insert needs to
// append. A false result comes with EListError raised, so callers just stop.
bool ListIndex(Rt& rt, const ListData& l, int64_t index, bool allow_end = false) {
    // The size is made signed before 1 is taken off: for an empty list the upper bound is then -1
    // and index 0 is refused, where an unsigned size would wrap to a huge bound.
    if (index < 0 || index > int64_t(l.items.size()) - (allow_end ? 0 : 1)) {
        rt.Raise("EListError", "List index out of bounds (" + std::to_string(index) + ")");
        return false;
    }
    return true;
}

// ---- Streams: one interface over memory and files; the position is the stream's own.
class StreamData {
public:
    virtual ~StreamData() = default;
    virtual int64_t Size() = 0;
    virtual void SetSize(int64_t size) = 0;
    // Returns how many bytes it delivered, which may be fewer than asked. Like WriteAt it leaves
    // `position` alone; Read and Write move it.
    virtual size_t ReadAt(int64_t at, char* buf, size_t count) = 0;
    // Writes all `count` bytes or throws a ScriptError; there is no short result to check.
    virtual void WriteAt(int64_t at, const char* buf, size_t count) = 0;

    // May lie past the end. A read there gives nothing, and a write there first lengthens the
    // stream.
    int64_t position = 0;

    // Reads from the position and moves it by what was really read. With size 10, position 7 and
    // count 5, three bytes come back and the position becomes 10.
    std::string Read(int64_t count) {
        int64_t available = std::max<int64_t>(0, Size() - position);
        // The clamp comes before the allocation: a huge count costs no more than the bytes left,
        // and a negative one gives an empty string.
        std::string out(size_t(std::clamp<int64_t>(count, 0, available)), '\0');
        size_t got = out.empty() ? 0 : ReadAt(position, out.data(), out.size());
        // A file can shrink between Size and ReadAt; the unused zero bytes are cut off so they
        // don't pass for content.
        out.resize(got);
        position += int64_t(got);
        return out;
    }
    // An empty write changes nothing: it neither lengthens a stream whose position is past the end
    // nor calls on_change. The position moves after WriteAt returns, so a write that throws leaves
    // it where it was.
    void Write(std::string_view bytes) {
        if (bytes.empty()) return;
        WriteAt(position, bytes.data(), bytes.size());
        position += int64_t(bytes.size());
    }
};

// Streams hold at most this much in memory; a script cannot exhaust the service's memory.
constexpr int64_t kMaxMemoryStream = int64_t(1) << 30;

class MemoryStreamData : public StreamData {
public:
    // The whole content. NewMemoryStream and TStringStream's constructor fill it directly, so the
    // starting text isn't reported as a change.
    std::string bytes;
    // A host's stream (a blob's): its owner takes the content after each change.
    std::function<void(const std::string&)> on_change;
    int64_t Size() override { return int64_t(bytes.size()); }
    // New bytes are zero, and a position beyond the new end is pulled back to it. A size of
    // exactly 1073741824 is accepted, one byte more throws before anything changes.
    void SetSize(int64_t size) override {
        if (size < 0 || size > kMaxMemoryStream)
            throw ScriptError("Out of memory while expanding memory stream", "EStreamError");
        bytes.resize(size_t(size));
        position = std::min(position, size);
        if (on_change) on_change(bytes);
    }
    size_t ReadAt(int64_t at, char* buf, size_t count) override {
        // Has to come before the subtraction below, which is unsigned and would wrap for an offset
        // past the end.
        if (at >= Size()) return 0;
        size_t n = std::min(count, bytes.size() - size_t(at));
        std::memcpy(buf, bytes.data() + at, n);
        return n;
    }
    // Overwrites in place and grows when the end is passed. Four bytes held, with three written at
    // 6, make nine, and bytes 4 and 5 are zero.
    void WriteAt(int64_t at, const char* buf, size_t count) override {
        // Growing goes through SetSize for its limit, which throws before a byte is copied. It
        // also calls on_change, so a growing write reports twice: first with a zeroed tail, then
        // with the final content.
        if (at + int64_t(count) > Size()) SetSize(at + int64_t(count));
        std::memcpy(bytes.data() + at, buf, count);
        if (on_change) on_change(bytes);
    }
};

// Owns one descriptor from construction to destruction. Reads and writes carry their own offset,
// taken from `position`, except on a sequential target.
class FileStreamData : public StreamData {
    static std::string WriteFailure(int error_number) {
        return std::string("Stream write error (") + std::strerror(error_number) + ")";
    }

public:
    // `name` is the file as the script named it, which its errors name. A stream opened only for
    // reading opens as every reader does: a fifo, a socket or a folder is refused at once; a character
    // device opens, with nothing to read (its size is 0).
    FileStreamData(const std::string& name, int64_t mode, ReadStop stop) : stop_(std::move(stop)) {
        // A mode creates when all eight of these bits are set; otherwise its low two bits choose
        // the access. fmOpenReadWrite with fmShareDenyNone is 0x42: the low bits give 2, read and
        // write, and the share bits are not looked at.
        constexpr int64_t kCreate = 0xFF00;
        const std::string path = ScriptFilePath(name, (mode & kCreate) == kCreate);
        int access = int(mode & 3);
        const bool create = (mode & kCreate) == kCreate;
        if (create || access == 1 || access == 2) {
            // Written as the checked writes write: a device or a descriptor's file (/dev/stdout) where
            // it stands, a link followed and kept, a fifo, a socket or a folder refused.
            FileOpening how;
            // Creating also empties a file that is already there; the other two writing modes keep
            // its content.
            how.create = how.truncate = create;
            // A file just created can be read back through the same stream, while one opened with
            // fmOpenWrite cannot.
            how.read = create || access == 2;
            // The owner may read and write the new file, others may read it.
            how.mode = 0644;
            FileWriteResult opened;
            fd_ = OpenFileChecked(path, how, &opened);
            if (fd_ < 0)
                throw ScriptError(std::string(create ? "Cannot create file \"" : "Cannot open file \"") + name +
                                      "\". " + opened.reason,
                                  create ? "EFCreateError" : "EFOpenError");
            struct stat st {};
            // True when offsets can't be relied on: not a regular file, a file that can't be
            // examined, or a path that names a descriptor even if a regular file lies behind it.
            // WriteAt then ignores its offset.
            sequential_ = ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
                          ResolveWriteTarget(path).kind == WriteTarget::Kind::kDescriptor;
            return;
        }
        // Uses the member, since the parameter has already been moved into it.
        FileReader reader(stop_);
        const FileReadResult opened = reader.Open(path);
        if (!opened) throw ScriptError("Cannot open file \"" + name + "\". " + opened.reason, "EFOpenError");
        // Takes the descriptor away from the reader, which would otherwise close it on leaving
        // this constructor. From here this object has to close it.
        fd_ = reader.Release().Release();
        struct stat st {};
        // The destructor doesn't run for an object whose constructor throws, so the descriptor is
        // closed by hand before the error.
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            throw ScriptError("Cannot open file \"" + name + "\". Is a directory", "EFOpenError");
        }
    }
    ~FileStreamData() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // Asked of the system each time, so a file that grows or shrinks meanwhile is seen at its
    // present size. A failed query counts as 0, which makes Read return nothing.
    int64_t Size() override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
    }
    // The position stays put, unlike in a memory stream, and may end up past the new end.
    // Lengthening fills with zero bytes.
    void SetSize(int64_t size) override {
        if (size < 0) throw ScriptError("Stream write error", "EWriteError");
        if (::ftruncate(fd_, size) != 0) throw ScriptError(WriteFailure(errno), "EWriteError");
    }
    size_t ReadAt(int64_t at, char* buf, size_t count) override {
        size_t got = 0;
        const FileReadResult read = ReadAtChecked(fd_, uint64_t(at), buf, count, got, stop_);
        // A stopped script gets EAbort, kept apart from EReadError so that an abort doesn't look
        // like a broken file.
        if (read.failure == FileReadResult::Failure::kStopped) throw ScriptError("Operation aborted", "EAbort");
        if (!read) throw ScriptError("Stream read error", "EReadError");
        return got;
    }
    // The system may take part of a buffer, so the loop goes on with the rest: if 6 of 10 bytes
    // are taken, the next turn writes 4 bytes at `at` + 6. When a later turn fails, the earlier
    // bytes stay in the file.
    void WriteAt(int64_t at, const char* buf, size_t count) override {
        while (count > 0) {
            // A device or a descriptor's file takes the bytes where it stands (a terminal has no offsets).
            ssize_t n = sequential_ ? ::write(fd_, buf, count) : ::pwrite(fd_, buf, count, at);
            // A signal came before any byte was taken; the same bytes are tried again.
            if (n < 0 && errno == EINTR) continue;
            // A write that takes nothing sets no errno, so it is reported as a full disk rather
            // than with a stale error, and the loop can't spin on it.
            if (n <= 0) throw ScriptError(WriteFailure(n < 0 ? errno : ENOSPC), "EWriteError");
            buf += n;
            at += n;
            count -= size_t(n);
        }
    }

private:
    // Kept as long as the stream, because each ReadAt hands it on, not just the opening.
    ReadStop stop_;
    int fd_ = -1;
    // Set when opening for writing; a stream opened for reading leaves it false.
    bool sequential_ = false;
};

// A Read's bytes into the buffer variable; how many it took.
int64_t ReadInto(Value& buffer, const std::string& bytes) {
    // The variable's present type decides how the bytes are taken. Text, Empty and Null become
    // exactly the bytes read, even when there are none.
    if (buffer.IsText() || buffer.type() == VT::Empty || buffer.type() == VT::Null) {
        buffer = Value(bytes);
        return int64_t(bytes.size());
    }
    // A Real needs all 8 bytes. Bytes beyond the eighth are dropped from the value but still
    // counted in the result, since they have left the stream.
    if (buffer.type() == VT::Real && !buffer.IsDate() && bytes.size() >= sizeof(double)) {
        double d;
        std::memcpy(&d, bytes.data(), sizeof d);
        buffer = Value(d);
        return int64_t(bytes.size());
    }
    // An integer (or a part of one): the bytes read replace its lowest ones.
    uint64_t bits = uint64_t(buffer.AsInt());
    // Copies at most 8 bytes and keeps the rest of the old number. On a little-endian machine, AA
    // BB read into 0x11223344 gives 0x1122BBAA.
    std::memcpy(&bits, bytes.data(), std::min(bytes.size(), sizeof bits));
    buffer = Value(int64_t(bits));
    return int64_t(bytes.size());
}

// At most `count` bytes of the buffer variable for a Write.
std::string BufferBytes(const Value& buffer, int64_t count) {
    // A number supplies its 8 bytes in memory order, text its own bytes. The result is shorter
    // than `count` when the value has fewer: 'abc' with 5 gives 3 bytes, which Write reports and
    // WriteBuffer refuses. `count` must not be negative; both callers clamp it first.
    std::string bytes;
    if (buffer.IsText()) {
        bytes = buffer.AsString();
    } else if (buffer.type() == VT::Real) {
        const double d = buffer.AsReal();
        bytes.assign(reinterpret_cast<const char*>(&d), sizeof d);
    } else {
        const int64_t i = buffer.AsInt();
        bytes.assign(reinterpret_cast<const char*>(&i), sizeof i);
    }
    if (int64_t(bytes.size()) > count) bytes.resize(size_t(count));
    return bytes;
}

// Reads from the start wherever the position was and leaves it after the last byte read, so saving
// a stream moves its position.
std::string WholeStream(StreamData& s) {
    s.position = 0;
    return s.Read(s.Size());
}

// A file that cannot be made is Delphi's EIniFileException; a write that failed on the way (a full
// disk) raises EWriteError, the old file left whole.
void WriteIni(Rt& rt, bool ok, const orvix::TIniFile& ini) {
    // Callers pass the result of the INI call directly; the reason is then taken from the same
    // object.
    if (ok) return;
    if (ini.WriteFailed())
        rt.Raise("EWriteError", orvix::WriteErrorText(ini.ShownName(), ini.WriteError()));
    else
        rt.Raise("EIniFileException", "Unable to write to " + ini.ShownName() + ": " + ini.WriteError());
}

// A date or time an INI file holds as text; the default when the key has none or no date.
TDateTime ReadIniDate(const orvix::TIniFile& ini, const Value* a, bool (*from_text)(std::string_view, TDateTime&)) {
    // Asking with an empty default makes a missing key and an empty value look the same, and both
    // give the caller's default.
    const std::string text = ini.ReadString(StrOf(a[0]), StrOf(a[1]), "");
    TDateTime value = a[2].AsReal();
    // Returns the argument again rather than `value`, which a failed conversion may have altered.
    if (text.empty() || !from_text(text, value)) return a[2].AsReal();
    return value;
}

orvix::TStringList* StringsArg(Rt& rt, const Value& v) { return NativeOf<orvix::TStringList>(rt, v); }

// Wraps a body as a handler. It captures nothing, so it converts to a plain function pointer, and
// it is variadic because bodies contain commas. `a` holds the arguments and `r` the result; in a
// property's handler a null `a` means read, otherwise a[0] is the new value.
#define M(...)                                    \
    [](Rt& rt, Value& self, Value* a, Value& r) { \
        (void)rt;                                 \
        (void)self;                               \
        (void)a;                                  \
        (void)r;                                  \
        __VA_ARGS__;                              \
    }
// Goes first in a body: it declares `l` and leaves the handler when NativeOf has raised. STREAM
// and INI do the same with `st` and `ini`.
#define LIST                                    \
    ListData* l = NativeOf<ListData>(rt, self); \
    if (!l) return;
#define STREAM                                       \
    StreamData* st = NativeOf<StreamData>(rt, self); \
    if (!st) return;
#define INI                                                     \
    orvix::TIniFile* ini = NativeOf<orvix::TIniFile>(rt, self); \
    if (!ini) return;

}  // namespace

// Needs TObject, the base exception class and TStrings to exist already, as it derives from the
// first two and adds stream methods to the third. Base classes are made before those derived from
// them.
void RegisterRtlContainersAndFiles(Engine::Impl& impl) {
    const Type* obj = impl.tobject->impl->type;

    ClassInfo* list = impl.MakeClass("TList", impl.tobject, false);
    // Gives a new instance its empty list, unless it already has native data, which must not be
    // replaced.
    list->impl->after_create = [](Engine& e, const Value& inst) {
        if (ObjEntry* o = e.impl().Lookup(inst); o && !o->native) o->native = std::make_shared<ListData>();
    };
    Builtin(*list, "function Add(Item: TObject): Integer", M({
        LIST l->items.push_back(a[0]);
        r = Value(int64_t(l->items.size()) - 1);
    }));
    // An index equal to Count is allowed and appends.
    Builtin(*list, "procedure Insert(Index: Integer; Item: TObject)", M({
        LIST if (ListIndex(rt, *l, a[0].AsInt(), true)) l->items.insert(l->items.begin() + a[0].AsInt(), a[1]);
    }));
    Builtin(*list, "procedure Delete(Index: Integer)",
            M({ LIST if (ListIndex(rt, *l, a[0].AsInt())) l->items.erase(l->items.begin() + a[0].AsInt()); }));
    Builtin(*list, "function IndexOf(Item: TObject): Integer", M({
        LIST r = Value(int64_t(-1));
        for (size_t i = 0; i < l->items.size(); ++i)
            if (SameItem(l->items[i], a[0])) {
                r = Value(int64_t(i));
                return;
            }
    }));
    // Takes out the first match and returns the index it had, or -1. Later duplicates stay.
    Builtin(*list, "function Remove(Item: TObject): Integer", M({
        LIST r = Value(int64_t(-1));
        for (size_t i = 0; i < l->items.size(); ++i)
            if (SameItem(l->items[i], a[0])) {
                l->items.erase(l->items.begin() + long(i));
                r = Value(int64_t(i));
                return;
            }
    }));
    Builtin(*list, "procedure Clear", M(LIST l->items.clear()));
    // Both indexes are checked before anything moves, so a bad one leaves the list as it was.
    Builtin(*list, "procedure Exchange(Index1, Index2: Integer)", M({
        LIST if (ListIndex(rt, *l, a[0].AsInt()) && ListIndex(rt, *l, a[1].AsInt()))
            std::swap(l->items[size_t(a[0].AsInt())], l->items[size_t(a[1].AsInt())]);
    }));
    // NewIndex counts in the list after the item has been taken out. From A B C D, Move(0, 2)
    // leaves B C D and inserts at 2, giving B C A D. Moving to the old last index is still valid,
    // as it then equals the shortened size.
    Builtin(*list, "procedure Move(CurIndex, NewIndex: Integer)", M({
        LIST if (!ListIndex(rt, *l, a[0].AsInt()) || !ListIndex(rt, *l, a[1].AsInt())) return;
        Value item = l->items[size_t(a[0].AsInt())];
        l->items.erase(l->items.begin() + a[0].AsInt());
        l->items.insert(l->items.begin() + a[1].AsInt(), item);
    }));
    Builtin(*list, "function First: TObject", M(LIST if (ListIndex(rt, *l, 0)) r = l->items.front()));
    // On an empty list the index checked is -1, so this raises EListError instead of reading a
    // missing last item.
    Builtin(*list, "function Last: TObject",
            M(LIST if (ListIndex(rt, *l, int64_t(l->items.size()) - 1)) r = l->items.back()));
    // Setting a smaller count drops the tail; a larger one adds references to object 0. The limit
    // of 67108864 entries is checked before any allocation.
    BuiltinProp(*list, "Count", &kTInt, M({
        LIST if (!a) {
            r = Value(int64_t(l->items.size()));
            return;
        }
        int64_t n = a[0].AsInt();
        if (n < 0 || n > (int64_t(1) << 26))
            return (void)rt.Raise("EListError", "List count out of bounds (" + std::to_string(n) + ")");
        l->items.resize(size_t(n), Value::Object(0));
    }),
                false);
    BuiltinIndexed(*list, "Items", &kTInt, obj,
                   M(LIST if (ListIndex(rt, *l, a[0].AsInt())) r = l->items[size_t(a[0].AsInt())]),
                   M(LIST if (ListIndex(rt, *l, a[0].AsInt())) l->items[size_t(a[0].AsInt())] = a[1]), true);

    // Streams.
    ClassInfo* stream = impl.MakeClass("TStream", impl.tobject, false);
    // The upper bound is half the Int64 range, so adding a length to a position does not overflow.
    // A position past the end is accepted.
    BuiltinProp(*stream, "Position", &kTInt64, M({
        STREAM if (a) st->position = std::clamp<int64_t>(a[0].AsInt(), 0, INT64_MAX / 2);
        else r = Value(st->position);
    }),
                false);
    BuiltinProp(*stream, "Size", &kTInt64, M({
        STREAM if (a) st->SetSize(a[0].AsInt());
        else r = Value(st->Size());
    }),
                false);
    // Origin 1 counts from the position, 2 from the end, anything else from the start. In a stream
    // of 100 bytes, Seek(-10, 2) gives 90 and Seek(-200, 2) stops at 0.
    Builtin(*stream, "function Seek(Offset: Int64; Origin: Integer): Int64", M({
        STREAM int64_t base = a[1].AsInt() == 1 ? st->position : a[1].AsInt() == 2 ? st->Size() : 0;
        st->position = std::clamp<int64_t>(base + a[0].AsInt(), 0, INT64_MAX / 2);
        r = Value(st->position);
    }));
    // The buffer is the variable itself: a text's bytes (Read sizes it to what was read), a
    // number's bytes in memory order, as Delphi's untyped buffer of that variable holds them.
    Builtin(*stream, "function Read(var Buffer: Variant; Count: Integer): Integer",
            M({ STREAM r = Value(int64_t(ReadInto(a[0], st->Read(std::max<int64_t>(0, a[1].AsInt()))))); }));
    // A short read raises after the fact: the bytes there were are already in the buffer and the
    // position has moved.
    Builtin(*stream, "procedure ReadBuffer(var Buffer: Variant; Count: Integer)", M({
        STREAM const int64_t count = std::max<int64_t>(0, a[1].AsInt());
        if (ReadInto(a[0], st->Read(count)) != count) rt.Raise("EReadError", "Stream read error");
    }));
    Builtin(*stream, "function Write(const Buffer: Variant; Count: Integer): Integer", M({
        STREAM const std::string bytes = BufferBytes(a[0], std::max<int64_t>(0, a[1].AsInt()));
        st->Write(bytes);
        r = Value(int64_t(bytes.size()));
    }));
    // Checks the length before writing, so a value with too few bytes leaves the stream untouched.
    Builtin(*stream, "procedure WriteBuffer(const Buffer: Variant; Count: Integer)", M({
        STREAM const int64_t count = std::max<int64_t>(0, a[1].AsInt());
        const std::string bytes = BufferBytes(a[0], count);
        if (int64_t(bytes.size()) != count) return (void)rt.Raise("EWriteError", "Stream write error");
        st->Write(bytes);
    }));
    // A count of 0 rewinds the source and copies all of it; any other count starts at the source's
    // position. The bytes are gathered in memory first, so a source that is too short raises
    // before this stream changes, though its own position has moved. A negative count raises the
    // same way.
    Builtin(*stream, "function CopyFrom(Source: TStream; Count: Int64): Int64", M({
        STREAM StreamData* src = NativeOf<StreamData>(rt, a[0]);
        if (!src) return;
        int64_t count = a[1].AsInt();
        if (count == 0) {
            src->position = 0;
            count = src->Size();
        }
        std::string bytes = src->Read(count);
        if (int64_t(bytes.size()) != count) return (void)rt.Raise("EReadError", "Stream read error");
        st->Write(bytes);
        r = Value(count);
    }));

    ClassInfo* memory = impl.MakeClass("TMemoryStream", stream, false);
    // As for TList, native data that is already there is kept.
    memory->impl->after_create = [](Engine& e, const Value& inst) {
        if (ObjEntry* o = e.impl().Lookup(inst); o && !o->native) o->native = std::make_shared<MemoryStreamData>();
    };
    // Size 0 brings the position back to 0 too.
    Builtin(*memory, "procedure Clear", M(STREAM st->SetSize(0)));
    // Emptying first puts the position at 0 and leaves no old tail behind a shorter file. It
    // happens before the file is read, so a failed read leaves the stream empty. The final rewind
    // lets the script read from the start.
    Builtin(*memory, "procedure LoadFromFile(const FileName: String)", M({
        STREAM st->SetSize(0);
        st->Write(ReadScriptFile(rt, StrOf(a[0])));
        st->position = 0;
    }));
    Builtin(*memory, "procedure SaveToFile(const FileName: String)",
            M(STREAM WriteScriptFile(StrOf(a[0]), WholeStream(*st))));
    // The source is read in full before this stream is emptied, so loading a stream from itself
    // keeps its content.
    Builtin(*memory, "procedure LoadFromStream(Stream: TStream)", M({
        STREAM StreamData* src = NativeOf<StreamData>(rt, a[0]);
        if (!src) return;
        std::string bytes = WholeStream(*src);
        st->SetSize(0);
        st->Write(bytes);
        st->position = 0;
    }));
    // Writes all of this stream, whatever its position, at the target's present position.
    Builtin(*memory, "procedure SaveToStream(Stream: TStream)", M({
        STREAM StreamData* dst = NativeOf<StreamData>(rt, a[0]);
        if (dst) dst->Write(WholeStream(*st));
    }));

    // Has no after_create: the data appears when Create has opened the file. If opening throws,
    // the object has no stream and its methods raise EAccessViolation.
    ClassInfo* file = impl.MakeClass("TFileStream", stream, false);
    Builtin(*file, "constructor Create(const FileName: String; Mode: Integer)", M({
        if (ObjEntry* e = rt.impl->Lookup(self))
            e->native = std::make_shared<FileStreamData>(StrOf(a[0]), a[1].AsInt(), ScriptReadStop(rt));
    }));

    // Derives from TStream, so TMemoryStream's load and save methods aren't available on it. The
    // position starts at 0, so writing 'X' to a stream made from 'abc' gives 'Xbc'.
    ClassInfo* text = impl.MakeClass("TStringStream", stream, false);
    Builtin(*text, "constructor Create(const AString: String = '')", M({
        auto data = std::make_shared<MemoryStreamData>();
        data->bytes = StrOf(a[0]);
        if (ObjEntry* e = rt.impl->Lookup(self)) e->native = std::move(data);
    }));
    // The downcast relies on this class's constructor, which stores a MemoryStreamData. The whole
    // text is returned, wherever the position is.
    BuiltinProp(*text, "DataString", &kTStr, M(STREAM r = Value(static_cast<MemoryStreamData*>(st)->bytes)), true);
    Builtin(*text, "function ReadString(Count: Integer): String", M(STREAM r = Value(st->Read(a[0].AsInt()))));
    Builtin(*text, "procedure WriteString(const AString: String)", M(STREAM st->Write(StrOf(a[0]))));

    ClassInfo* strings = impl.class_by_name.at("TSTRINGS");
    // Reads from the source's position to its end, without the rewind TMemoryStream's method
    // makes. A position past the end gives an empty text.
    Builtin(*strings, "procedure LoadFromStream(Stream: TStream)", M({
        orvix::TStringList* l = StringsArg(rt, self);
        StreamData* src = NativeOf<StreamData>(rt, a[0]);
        if (l && src) l->SetText(src->Read(src->Size() - src->position));
    }));
    Builtin(*strings, "procedure SaveToStream(Stream: TStream)", M({
        orvix::TStringList* l = StringsArg(rt, self);
        StreamData* dst = NativeOf<StreamData>(rt, a[0]);
        if (l && dst) dst->Write(l->Text());
    }));

    // Keys are upper-cased while the entry keeps the spelling shown. The share values lie outside
    // the bits FileStreamData tests, so adding them to a mode doesn't change how the file opens.
    for (auto [name, value] : {std::pair{"fmCreate", 0xFF00},
                               {"fmOpenRead", 0},
                               {"fmOpenWrite", 1},
                               {"fmOpenReadWrite", 2},
                               {"fmShareExclusive", 0x10},
                               {"fmShareDenyWrite", 0x20},
                               {"fmShareDenyNone", 0x40},
                               {"soFromBeginning", 0},
                               {"soFromCurrent", 1},
                               {"soFromEnd", 2},
                               {"soBeginning", 0},
                               {"soCurrent", 1},
                               {"soEnd", 2}})
        impl.consts[Upper(name)] = {name, &kTInt, Value(int64_t(value))};
    for (const char* n : {"EStreamError", "EFCreateError", "EReadError", "EWriteError", "EIniFileException"})
        impl.MakeClass(n, impl.exception_cls, false);

    // INI files: the run-time library's. A TIniFile writes through at once; a TMemIniFile keeps
    // its changes until UpdateFile, and a free without it drops them, as Delphi's does.
    ClassInfo* ini = impl.MakeClass("TCustomIniFile", impl.tobject, false);
    ClassInfo* through = impl.MakeClass("TIniFile", ini, false);
    Builtin(*through, "constructor Create(const FileName: String)", M({
        if (ObjEntry* e = rt.impl->Lookup(self)) {
            // The mapped path is what gets opened, while the name the script gave is kept for
            // FileName and error messages.
            auto file = std::make_shared<orvix::TIniFile>(MapFileName(StrOf(a[0])));
            file->SetShownName(StrOf(a[0]));
            e->native = std::move(file);
        }
    }));
    ClassInfo* memory_ini = impl.MakeClass("TMemIniFile", ini, false);
    Builtin(*memory_ini, "constructor Create(const FileName: String)", M({
        if (ObjEntry* e = rt.impl->Lookup(self)) {
            auto file = std::make_shared<orvix::TIniFile>(MapFileName(StrOf(a[0])));
            file->SetShownName(StrOf(a[0]));
            file->SetCached(true);
            e->native = std::move(file);
        }
    }));
    // A TIniFile has nothing kept back; a TMemIniFile writes all it holds.
    Builtin(*ini, "procedure UpdateFile", M(INI WriteIni(rt, ini->UpdateFile(), *ini)));
    // Dates and times as their texts in the format settings; a text that is none reads as the default.
    using DateText = AnsiString (*)(TDateTime);
    using TextDate = bool (*)(std::string_view, TDateTime&);
    // Static, so the handlers below can use its rows without capturing anything.
    static constexpr struct {
        const char* write;
        const char* read;
        DateText to_text;
        TextDate from_text;
    } kDateKinds[] = {
        {"procedure WriteDate(const Section, Ident: String; Value: TDateTime)",
         "function ReadDate(const Section, Ident: String; Default: TDateTime): TDateTime", &orvix::DateToStr,
         &orvix::TryStrToDate},
        {"procedure WriteDateTime(const Section, Ident: String; Value: TDateTime)",
         "function ReadDateTime(const Section, Ident: String; Default: TDateTime): TDateTime", &orvix::DateTimeToStr,
         &orvix::TryStrToDateTime},
        {"procedure WriteTime(const Section, Ident: String; Value: TDateTime)",
         "function ReadTime(const Section, Ident: String; Default: TDateTime): TDateTime", &orvix::TimeToStr,
         &orvix::TryStrToTime},
    };
    // Handler i must use row i in both arrays. A new kind needs a row here and one more handler in
    // each array.
    for (size_t i = 0; i < std::size(kDateKinds); ++i) {
        // One pair of handlers per kind: the members take plain function pointers.
        static constexpr BuiltinMember kWrites[] = {
            M(INI WriteIni(rt, ini->WriteString(StrOf(a[0]), StrOf(a[1]), kDateKinds[0].to_text(a[2].AsReal())), *ini)),
            M(INI WriteIni(rt, ini->WriteString(StrOf(a[0]), StrOf(a[1]), kDateKinds[1].to_text(a[2].AsReal())), *ini)),
            M(INI WriteIni(rt, ini->WriteString(StrOf(a[0]), StrOf(a[1]), kDateKinds[2].to_text(a[2].AsReal())), *ini)),
        };
        static constexpr BuiltinMember kReads[] = {
            M(INI r = Value::DateTime(ReadIniDate(*ini, a, kDateKinds[0].from_text))),
            M(INI r = Value::DateTime(ReadIniDate(*ini, a, kDateKinds[1].from_text))),
            M(INI r = Value::DateTime(ReadIniDate(*ini, a, kDateKinds[2].from_text))),
        };
        Builtin(*ini, kDateKinds[i].write, kWrites[i]);
        Builtin(*ini, kDateKinds[i].read, kReads[i]);
    }
    BuiltinProp(*ini, "FileName", &kTStr, M(INI r = Value(ini->ShownName())), true);
    Builtin(*ini, "function ReadString(const Section, Ident, Default: String): String",
            M(INI r = Value(ini->ReadString(StrOf(a[0]), StrOf(a[1]), StrOf(a[2])))));
    Builtin(*ini, "function ReadInteger(const Section, Ident: String; Default: Integer): Integer",
            M(INI r = Value(int64_t(ini->ReadInteger(StrOf(a[0]), StrOf(a[1]), int(a[2].AsInt()))))));
    Builtin(*ini, "function ReadBool(const Section, Ident: String; Default: Boolean): Boolean",
            M(INI r = Value(ini->ReadBool(StrOf(a[0]), StrOf(a[1]), a[2].AsBool()))));
    // Read as text, so a missing key, an empty value and a text that is no number all give the
    // default.
    Builtin(*ini, "function ReadFloat(const Section, Ident: String; Default: Double): Double", M({
        INI std::string text = ini->ReadString(StrOf(a[0]), StrOf(a[1]), "");
        r = Value(text.empty() ? a[2].AsReal() : orvix::StrToFloatDef(text, a[2].AsReal()));
    }));
    Builtin(*ini, "procedure WriteString(const Section, Ident, Value: String)",
            M(INI WriteIni(rt, ini->WriteString(StrOf(a[0]), StrOf(a[1]), StrOf(a[2])), *ini)));
    Builtin(*ini, "procedure WriteInteger(const Section, Ident: String; Value: Integer)",
            M(INI WriteIni(rt, ini->WriteInteger(StrOf(a[0]), StrOf(a[1]), int(a[2].AsInt())), *ini)));
    Builtin(*ini, "procedure WriteBool(const Section, Ident: String; Value: Boolean)",
            M(INI WriteIni(rt, ini->WriteBool(StrOf(a[0]), StrOf(a[1]), a[2].AsBool()), *ini)));
    // Stored through FloatToStr, the text form that ReadFloat converts back.
    Builtin(*ini, "procedure WriteFloat(const Section, Ident: String; Value: Double)",
            M(INI WriteIni(rt, ini->WriteString(StrOf(a[0]), StrOf(a[1]), orvix::FloatToStr(a[2].AsReal())), *ini)));
    Builtin(*ini, "function SectionExists(const Section: String): Boolean",
            M(INI r = Value(ini->SectionExists(StrOf(a[0])))));
    Builtin(*ini, "function ValueExists(const Section, Ident: String): Boolean",
            M(INI r = Value(ini->ValueExists(StrOf(a[0]), StrOf(a[1])))));
    // The list is checked before it is cleared, and its old lines go even when the section has no
    // keys.
    Builtin(*ini, "procedure ReadSection(const Section: String; Strings: TStrings)", M({
        INI orvix::TStringList* l = StringsArg(rt, a[1]);
        if (!l) return;
        l->Clear();
        for (const auto& key : ini->ReadSection(StrOf(a[0]))) l->Add(key);
    }));
    Builtin(*ini, "procedure ReadSections(Strings: TStrings)", M({
        INI orvix::TStringList* l = StringsArg(rt, a[0]);
        if (!l) return;
        l->Clear();
        for (const auto& section : ini->ReadSections()) l->Add(section);
    }));
    // Looks each key up again for its value and adds one line for it, such as Port=8080.
    Builtin(*ini, "procedure ReadSectionValues(const Section: String; Strings: TStrings)", M({
        INI orvix::TStringList* l = StringsArg(rt, a[1]);
        if (!l) return;
        l->Clear();
        for (const auto& key : ini->ReadSection(StrOf(a[0]))) l->Add(key + "=" + ini->ReadString(StrOf(a[0]), key, ""));
    }));
    Builtin(*ini, "procedure DeleteKey(const Section, Ident: String)",
            M(INI WriteIni(rt, ini->DeleteKey(StrOf(a[0]), StrOf(a[1])), *ini)));
    Builtin(*ini, "procedure EraseSection(const Section: String)",
            M(INI WriteIni(rt, ini->EraseSection(StrOf(a[0])), *ini)));
}

#undef M
#undef LIST
#undef STREAM
#undef INI

namespace {
// The lookup for C++ callers: it returns null instead of raising. Unlike NativeOf it checks that
// the class descends from TStream before casting, so an object of another kind is refused.
StreamData* LiveStream(Engine& engine, const Value& stream) {
    ObjEntry* o = engine.impl().Lookup(stream);
    if (!o || !o->native || !o->cls->IsA(engine.FindClass("TStream"))) return nullptr;
    return static_cast<StreamData*>(o->native.get());
}
}  // namespace

// On false, `bytes` is left as it was. On success the stream's position ends after the last byte
// read.
bool StreamBytes(Engine& engine, const Value& stream, std::string& bytes) {
    StreamData* st = LiveStream(engine, stream);
    if (!st) return false;
    bytes = WholeStream(*st);
    return true;
}

// Writes at the stream's present position and moves it. False means there is no such stream; a
// write that fails throws the stream's own ScriptError.
bool StreamWrite(Engine& engine, const Value& stream, std::string_view bytes) {
    StreamData* st = LiveStream(engine, stream);
    if (!st) return false;
    st->Write(bytes);
    return true;
}

// The content is in place before the callback, so the owner hears of later changes and not of the
// text it supplied. The position starts at 0.
Value NewMemoryStream(Engine& engine, const ClassInfo& cls, std::string bytes,
                      std::function<void(const std::string&)> on_change) {
    auto data = std::make_shared<MemoryStreamData>();
    data->bytes = std::move(bytes);
    data->on_change = std::move(on_change);
    // Converted to the base pointer first, because the native data is later cast back to
    // StreamData.
    return engine.NewObject(cls, std::shared_ptr<StreamData>(data));
}

}  // namespace orvix::script
