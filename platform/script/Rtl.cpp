// Standard functions of scripts, declared in the script syntax; bodies work on Values.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/rtl/DateTime.h"
#include "platform/script/Nodes.h"

namespace orvix::script {

namespace {

const std::string& S(const Value& v) { return StrOf(v); }
int64_t I(const Value& v) { return v.type() == VT::Int ? v.i() : v.AsInt(); }
double R(const Value& v) { return v.type() == VT::Real ? v.d() : v.AsReal(); }

std::string UpperAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string LowerAscii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// Windows-1250 letters with case pairs (Polish and other Central European letters).
unsigned char UpperW(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c == 0x9A || c == 0x9C || c == 0x9D || c == 0x9E || c == 0x9F) return static_cast<unsigned char>(c - 0x10);
    if (c == 0xB3) return 0xA3;
    if (c == 0xB9) return 0xA5;
    if (c == 0xBA) return 0xAA;
    if (c == 0xBE) return 0xBC;
    if (c == 0xBF) return 0xAF;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    return c;
}
unsigned char LowerW(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8D || c == 0x8E || c == 0x8F) return static_cast<unsigned char>(c + 0x10);
    if (c == 0xA3) return 0xB3;
    if (c == 0xA5) return 0xB9;
    if (c == 0xAA) return 0xBA;
    if (c == 0xBC) return 0xBE;
    if (c == 0xAF) return 0xBF;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    return c;
}

std::string TrimL(const std::string& s) {
    size_t b = 0;
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    return s.substr(b);
}
std::string TrimR(const std::string& s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(0, e);
}

void ConvErr(Rt& rt, const std::string& text, const char* what) {
    rt.Raise("EConvertError", "'" + text + "' is not a valid " + what);
}

bool StrToIntChecked(const std::string& s, int64_t& out) {
    Value v(s);
    if (s.find_first_of(".,eE") != std::string::npos && s.find('$') == std::string::npos) return false;
    return v.ToInt(out);
}

// Delphi's Format: %[index:][-][width][.prec]type with d u x e f g n m s p.
std::string FormatImpl(Rt& rt, const std::string& fmt, const Value& arr) {
    std::vector<Value> args;
    if (arr.type() == VT::Arr) args = arr.arr()->items;
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        ++i;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            continue;
        }
        auto num = [&](int& val) {
            bool any = false;
            val = 0;
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                if (next < args.size()) val = int(I(args[next++]));
                return true;
            }
            while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
                val = std::min(val * 10 + (fmt[i] - '0'), 100000);
                ++i;
                any = true;
            }
            return any;
        };
        int n1;
        size_t save = i;
        if (num(n1) && i < fmt.size() && fmt[i] == ':') {
            next = size_t(n1);
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1, prec = -1;
        if (!num(width)) width = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            if (!num(prec)) prec = 0;
        }
        if (i >= fmt.size()) {
            rt.Raise("EConvertError", "Format '" + fmt + "' invalid or incompatible with argument");
            return out;
        }
        char t = static_cast<char>(std::toupper(static_cast<unsigned char>(fmt[i])));
        if (next >= args.size()) {
            rt.Raise("EConvertError", "Format '" + fmt + "' invalid or incompatible with argument");
            return out;
        }
        const Value& a = args[next++];
        std::string piece;
        char buf[512];
        auto bad = [&]() {
            rt.Raise("EConvertError", "Format '" + fmt + "' invalid or incompatible with argument");
        };
        switch (t) {
            case 'D':
            case 'U': {
                if (a.type() != VT::Int) return bad(), out;
                int64_t v = a.i();
                if (t == 'U') v = int64_t(uint32_t(v));
                piece = std::to_string(v < 0 ? -v : v);
                if (prec > 0 && int(piece.size()) < prec) piece.insert(0, size_t(prec) - piece.size(), '0');
                if (v < 0) piece.insert(0, "-");
                break;
            }
            case 'X': {
                if (a.type() != VT::Int) return bad(), out;
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(a.i()));
                piece = buf;
                if (prec > 0 && int(piece.size()) < prec) piece.insert(0, size_t(prec) - piece.size(), '0');
                break;
            }
            case 'F':
            case 'N':
            case 'M':
            case 'E':
            case 'G': {
                if (a.type() != VT::Real && a.type() != VT::Int) return bad(), out;
                double d = R(a);
                if (t == 'F' || t == 'N' || t == 'M') {
                    int p = prec < 0 ? 2 : std::min(prec, 50);
                    std::snprintf(buf, sizeof buf, "%.*f", p, d);
                    piece = buf;
                    size_t dot = piece.find('.');
                    if (dot != std::string::npos) piece[dot] = ',';
                    if (t == 'N' || t == 'M') {
                        size_t end = dot == std::string::npos ? piece.size() : dot;
                        size_t start = piece[0] == '-' ? 1 : 0;
                        for (int k = int(end) - 3; k > int(start); k -= 3) piece.insert(size_t(k), "\xA0");
                    }
                    if (t == 'M') piece += " z\xB3";
                } else if (t == 'E') {
                    int p = prec < 0 ? 15 : std::clamp(prec, 1, 50);
                    std::snprintf(buf, sizeof buf, "%.*E", p - 1, d);
                    piece = buf;
                    size_t dot = piece.find('.');
                    if (dot != std::string::npos) piece[dot] = ',';
                    // three exponent digits, as Delphi
                    size_t e = piece.find('E');
                    std::string ex = piece.substr(e + 2);
                    while (ex.size() < 3) ex.insert(0, "0");
                    piece = piece.substr(0, e + 2) + ex;
                } else {
                    piece = FloatToStrDelphi(d, ',');
                }
                break;
            }
            case 'S': {
                std::string s;
                if (!a.ToStr(s)) return bad(), out;
                if (prec >= 0 && size_t(prec) < s.size()) s.resize(size_t(prec));
                piece = s;
                break;
            }
            case 'P':
                std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(a.AsInt()));
                piece = buf;
                break;
            default: return bad(), out;
        }
        if (width > int(piece.size())) {
            if (left) piece.append(size_t(width) - piece.size(), ' ');
            else piece.insert(0, size_t(width) - piece.size(), ' ');
        }
        out += piece;
    }
    return out;
}

const char* const kShortMonths[] = {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "pa\xBC", "lis", "gru"};
const char* const kLongMonths[] = {"stycze\xF1", "luty", "marzec", "kwiecie\xF1", "maj", "czerwiec", "lipiec",
                                   "sierpie\xF1", "wrzesie\xF1", "pa\274dziernik", "listopad", "grudzie\xF1"};
const char* const kShortDays[] = {"N", "Pn", "Wt", "\x8Cr", "Cz", "Pt", "So"};
const char* const kLongDays[] = {"niedziela", "poniedzia\263ek", "wtorek", "\x9Croda", "czwartek", "pi\xB9tek", "sobota"};

std::string Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string FormatDT(const std::string& fmt, double dt) {
    int y, mo, d, h, mi, s, ms;
    orvix::DecodeDate(dt, y, mo, d);
    orvix::DecodeTime(dt, h, mi, s, ms);
    std::string out;
    std::string up = UpperAscii(fmt);
    bool prev_hour = false;
    for (size_t i = 0; i < fmt.size();) {
        char c = up[i];
        auto run = [&](char ch) {
            size_t n = 0;
            while (i + n < fmt.size() && up[i + n] == ch) ++n;
            return n;
        };
        if (fmt[i] == '"' || fmt[i] == '\'') {
            char q = fmt[i++];
            while (i < fmt.size() && fmt[i] != q) out += fmt[i++];
            if (i < fmt.size()) ++i;
            continue;
        }
        if (c == 'Y') {
            size_t n = run('Y');
            out += n <= 2 ? Two(y % 100) : std::to_string(y);
            i += n;
        } else if (c == 'M') {
            size_t n = run('M');
            if (prev_hour && n <= 2) out += n == 1 ? std::to_string(mi) : Two(mi);
            else if (n == 1) out += std::to_string(mo);
            else if (n == 2) out += Two(mo);
            else if (n == 3) out += kShortMonths[mo - 1];
            else out += kLongMonths[mo - 1];
            i += n;
            prev_hour = false;
        } else if (c == 'D') {
            size_t n = run('D');
            int dow = orvix::DayOfWeek(dt) - 1;
            if (n == 1) out += std::to_string(d);
            else if (n == 2) out += Two(d);
            else if (n == 3) out += kShortDays[dow];
            else if (n == 4) out += kLongDays[dow];
            else if (n == 5) out += std::to_string(y) + "-" + Two(mo) + "-" + Two(d);
            else out += std::to_string(d) + " " + kLongMonths[mo - 1] + " " + std::to_string(y);
            i += n;
        } else if (c == 'H') {
            size_t n = run('H');
            out += n == 1 ? std::to_string(h) : Two(h);
            i += n;
            prev_hour = true;
            continue;
        } else if (c == 'N') {
            size_t n = run('N');
            out += n == 1 ? std::to_string(mi) : Two(mi);
            i += n;
        } else if (c == 'S') {
            size_t n = run('S');
            out += n == 1 ? std::to_string(s) : Two(s);
            i += n;
        } else if (c == 'Z') {
            size_t n = run('Z');
            char b[16];
            std::snprintf(b, sizeof b, n >= 3 ? "%03d" : "%d", ms);
            out += b;
            i += n;
        } else if (c == 'C') {
            out += DateTimeText(dt);
            ++i;
        } else if (c == '/') {
            out += '-';
            ++i;
        } else {
            out += fmt[i++];
        }
        if (c != ' ' && c != ':') prev_hour = false;
    }
    return out;
}

double NowDT() { return orvix::Now(); }

std::string VarArg(Rt& rt, const Value& v) {
    std::string s;
    if (v.IsNull()) return "";
    if (v.IsDate()) return DateTimeText(v.d());
    if (!v.ToStr(s)) rt.Raise("EVariantError", "Invalid variant type conversion");
    return s;
}

int VarTypeOf(const Value& v) {
    switch (v.type()) {
        case VT::Empty: return 0;
        case VT::Null: return 1;
        case VT::Int: return v.i() >= INT32_MIN && v.i() <= INT32_MAX ? 3 : 20;
        case VT::Real: return v.IsDate() ? 7 : v.IsCurrency() ? 6 : 5;
        case VT::Bool: return 11;
        case VT::Str: return 256;
        case VT::Arr: return 0x2000 | 12;
        case VT::Obj: return 9;
        default: return 12;
    }
}

#define FN(...) [](Rt & rt, Value * a, Value & r) { (void)rt; (void)a; (void)r; __VA_ARGS__; }

}  // namespace

std::string DateTimeText(double dt) {
    int y, mo, d, h, mi, s, ms;
    orvix::DecodeDate(dt, y, mo, d);
    orvix::DecodeTime(dt, h, mi, s, ms);
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, mo, d);
    std::string out = b;
    if (h || mi || s || ms) {
        std::snprintf(b, sizeof b, " %02d:%02d:%02d", h, mi, s);
        out += b;
    }
    return out;
}

const BuiltinDef kBuiltins[] = {
    // strings
    {"function Copy(const S: String; Index, Count: Integer): String", FN({
         const std::string& s = S(a[0]);
         int64_t i = I(a[1]), n = I(a[2]);
         if (i < 1) i = 1;
         if (n < 0 || i > int64_t(s.size())) { r = Value(std::string()); return; }
         r = Value(s.substr(size_t(i - 1), size_t(std::min<int64_t>(n, int64_t(s.size()) - i + 1))));
     })},
    {"function Pos(const SubStr, S: String): Integer", FN({
         size_t p = S(a[1]).find(S(a[0]));
         r = Value(int64_t(S(a[0]).empty() || p == std::string::npos ? 0 : p + 1));
     })},
    {"function PosEx(const SubStr, S: String; Offset: Integer = 1): Integer", FN({
         int64_t off = I(a[2]);
         if (off < 1 || off > int64_t(S(a[1]).size()) || S(a[0]).empty()) { r = Value(int64_t(0)); return; }
         size_t p = S(a[1]).find(S(a[0]), size_t(off - 1));
         r = Value(int64_t(p == std::string::npos ? 0 : p + 1));
     })},
    {"procedure Delete(var S: String; Index, Count: Integer)", FN({
         std::string s = S(a[0]);
         int64_t i = I(a[1]), n = I(a[2]);
         if (i >= 1 && i <= int64_t(s.size()) && n > 0) s.erase(size_t(i - 1), size_t(n));
         a[0] = Value(std::move(s));
     })},
    {"procedure Insert(const Source: String; var S: String; Index: Integer)", FN({
         std::string s = S(a[1]);
         int64_t i = std::clamp<int64_t>(I(a[2]), 1, int64_t(s.size()) + 1);
         s.insert(size_t(i - 1), S(a[0]));
         a[1] = Value(std::move(s));
     })},
    {"function Trim(const S: String): String", FN(r = Value(TrimL(TrimR(S(a[0])))))},
    {"function TrimLeft(const S: String): String", FN(r = Value(TrimL(S(a[0]))))},
    {"function TrimRight(const S: String): String", FN(r = Value(TrimR(S(a[0]))))},
    {"function UpperCase(const S: String): String", FN(r = Value(UpperAscii(S(a[0]))))},
    {"function LowerCase(const S: String): String", FN(r = Value(LowerAscii(S(a[0]))))},
    {"function AnsiUpperCase(const S: String): String", FN({
         std::string s = S(a[0]);
         for (auto& c : s) c = char(UpperW(static_cast<unsigned char>(c)));
         r = Value(std::move(s));
     })},
    {"function AnsiLowerCase(const S: String): String", FN({
         std::string s = S(a[0]);
         for (auto& c : s) c = char(LowerW(static_cast<unsigned char>(c)));
         r = Value(std::move(s));
     })},
    {"function UpCase(C: Char): Char", FN(r = Value(int64_t(std::toupper(int(I(a[0]))))))},
    {"function CompareText(const S1, S2: String): Integer", FN({
         int c = UpperAscii(S(a[0])).compare(UpperAscii(S(a[1])));
         r = Value(int64_t(c < 0 ? -1 : c > 0 ? 1 : 0));
     })},
    {"function CompareStr(const S1, S2: String): Integer", FN({
         int c = S(a[0]).compare(S(a[1]));
         r = Value(int64_t(c < 0 ? -1 : c > 0 ? 1 : 0));
     })},
    {"function SameText(const S1, S2: String): Boolean", FN(r = Value(UpperAscii(S(a[0])) == UpperAscii(S(a[1]))))},
    {"function AnsiCompareText(const S1, S2: String): Integer", FN({
         std::string x = S(a[0]), y = S(a[1]);
         for (auto& c : x) c = char(UpperW(static_cast<unsigned char>(c)));
         for (auto& c : y) c = char(UpperW(static_cast<unsigned char>(c)));
         int c = x.compare(y);
         r = Value(int64_t(c < 0 ? -1 : c > 0 ? 1 : 0));
     })},
    {"function StringOfChar(C: Char; Count: Integer): String",
     FN(r = Value(std::string(size_t(std::clamp<int64_t>(I(a[1]), 0, 1 << 28)), char(I(a[0])))))},
    {"function DupeString(const S: String; Count: Integer): String", FN({
         std::string o;
         for (int64_t i = 0; i < I(a[1]) && o.size() < (1u << 28); ++i) o += S(a[0]);
         r = Value(std::move(o));
     })},
    {"function QuotedStr(const S: String): String", FN({
         std::string o = "'";
         for (char c : S(a[0])) {
             o += c;
             if (c == '\'') o += c;
         }
         r = Value(o + "'");
     })},
    {"function StringReplace(const S, OldPattern, NewPattern: String; Flags: Integer = 0): String", FN({
         // rfReplaceAll = 1, rfIgnoreCase = 2
         const std::string& s = S(a[0]);
         const std::string& from = S(a[1]);
         int64_t flags = I(a[3]);
         if (from.empty()) { r = a[0]; return; }
         std::string hay = flags & 2 ? UpperAscii(s) : s, pat = flags & 2 ? UpperAscii(from) : from;
         std::string o;
         size_t pos = 0;
         for (;;) {
             size_t f = hay.find(pat, pos);
             if (f == std::string::npos) break;
             o += s.substr(pos, f - pos);
             o += S(a[2]);
             pos = f + pat.size();
             if (!(flags & 1)) break;
         }
         o += s.substr(pos);
         r = Value(std::move(o));
     })},
    {"function Format(const Fmt: String; const Args: array of const): String", FN(r = Value(FormatImpl(rt, S(a[0]), a[1])))},
    {"function IntToStr(Value: Int64): String", FN(r = Value(std::to_string(I(a[0]))))},
    {"function IntToHex(Value: Int64; Digits: Integer): String", FN({
         char b[32];
         std::snprintf(b, sizeof b, "%0*llX", int(std::clamp<int64_t>(I(a[1]), 0, 16)), static_cast<unsigned long long>(I(a[0])));
         r = Value(std::string(b));
     })},
    {"function StrToInt(const S: String): Int64", FN({
         int64_t v;
         if (!StrToIntChecked(S(a[0]), v)) return ConvErr(rt, S(a[0]), "integer value");
         r = Value(v);
     })},
    {"function StrToIntDef(const S: String; Default: Int64): Int64", FN({
         int64_t v;
         r = StrToIntChecked(S(a[0]), v) ? Value(v) : a[1];
     })},
    {"function StrToInt64(const S: String): Int64", FN({
         int64_t v;
         if (!StrToIntChecked(S(a[0]), v)) return ConvErr(rt, S(a[0]), "integer value");
         r = Value(v);
     })},
    {"function FloatToStr(Value: Extended): String", FN(r = Value(FloatToStrDelphi(R(a[0]), ',')))},
    {"function StrToFloat(const S: String): Extended", FN({
         double d;
         if (S(a[0]).find('.') != std::string::npos || !Value(S(a[0])).ToReal(d))
             return ConvErr(rt, S(a[0]), "floating point value");
         r = Value(d);
     })},
    {"function StrToFloatDef(const S: String; Default: Extended): Extended", FN({
         double d;
         r = (S(a[0]).find('.') == std::string::npos && Value(S(a[0])).ToReal(d)) ? Value(d) : a[1];
     })},
    {"function FormatFloat(const Fmt: String; Value: Extended): String", FN({
         // Patterns of the form '0', '0.00', '#,##0.00', '0.###'.
         const std::string& f = S(a[0]);
         double v = R(a[1]);
         size_t dot = f.find('.');
         int req = 0, opt = 0;
         if (dot != std::string::npos)
             for (size_t k = dot + 1; k < f.size(); ++k) {
                 if (f[k] == '0') ++req;
                 else if (f[k] == '#') ++opt;
                 else break;
             }
         bool group = f.find(',') != std::string::npos && (dot == std::string::npos || f.find(',') < dot);
         char b[512];
         std::snprintf(b, sizeof b, "%.*f", req + opt, v);
         std::string s = b;
         size_t p = s.find('.');
         if (p != std::string::npos) {
             size_t keep = s.size();
             while (keep > p + 1 + size_t(req) && s[keep - 1] == '0') --keep;
             s.resize(keep);
             if (s.back() == '.') s.pop_back();
             else s[p] = ',';
         }
         if (group) {
             size_t end = s.find(',');
             if (end == std::string::npos) end = s.size();
             size_t start = s[0] == '-' ? 1 : 0;
             for (int k = int(end) - 3; k > int(start); k -= 3) s.insert(size_t(k), "\xA0");
         }
         if (s == "-0") s = "0";
         r = Value(s);
     })},
    {"function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): String",
     FN(r = Value(std::string(a[1].AsBool() ? (a[0].AsBool() ? "True" : "False") : (a[0].AsBool() ? "-1" : "0"))))},
    {"function StrToBool(const S: String): Boolean", FN({
         bool b;
         if (!Value(S(a[0])).ToBool(b)) return ConvErr(rt, S(a[0]), "boolean value");
         r = Value(b);
     })},
    {"function IsDelimiter(const Delimiters, S: String; Index: Integer): Boolean", FN({
         int64_t i = I(a[2]);
         r = Value(i >= 1 && i <= int64_t(S(a[1]).size()) && S(a[0]).find(S(a[1])[size_t(i - 1)]) != std::string::npos);
     })},
    {"function ReverseString(const S: String): String", FN(r = Value(std::string(S(a[0]).rbegin(), S(a[0]).rend())))},
    // math
    {"function Round(X: Extended): Int64", FN({
         double x = R(a[0]);
         if (!(std::fabs(x) < 9.2e18)) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(int64_t(std::nearbyint(x)));
     })},
    {"function Trunc(X: Extended): Int64", FN({
         double x = R(a[0]);
         if (!(std::fabs(x) < 9.2e18)) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(int64_t(std::trunc(x)));
     })},
    {"function Ceil(X: Extended): Int64", FN(r = Value(int64_t(std::clamp(std::ceil(R(a[0])), -9.2e18, 9.2e18))))},
    {"function Floor(X: Extended): Int64", FN(r = Value(int64_t(std::clamp(std::floor(R(a[0])), -9.2e18, 9.2e18))))},
    {"function Int(X: Extended): Extended", FN(r = Value(std::trunc(R(a[0]))))},
    {"function Frac(X: Extended): Extended", FN(r = Value(R(a[0]) - std::trunc(R(a[0]))))},
    {"function Sqrt(X: Extended): Extended", FN({
         if (R(a[0]) < 0) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(std::sqrt(R(a[0])));
     })},
    {"function Exp(X: Extended): Extended", FN(r = Value(std::exp(R(a[0]))))},
    {"function Ln(X: Extended): Extended", FN({
         if (R(a[0]) <= 0) return rt.Raise("EInvalidOp", "Invalid floating point operation");
         r = Value(std::log(R(a[0])));
     })},
    {"function Sin(X: Extended): Extended", FN(r = Value(std::sin(R(a[0]))))},
    {"function Cos(X: Extended): Extended", FN(r = Value(std::cos(R(a[0]))))},
    {"function ArcTan(X: Extended): Extended", FN(r = Value(std::atan(R(a[0]))))},
    {"function Power(Base, Exponent: Extended): Extended", FN(r = Value(std::pow(R(a[0]), R(a[1]))))},
    {"function Pi: Extended", FN(r = Value(3.14159265358979323846))},
    {"function RoundTo(Value: Extended; Digits: Integer): Extended", FN({
         double m = std::pow(10.0, -double(I(a[1])));
         r = Value(std::nearbyint(R(a[0]) * m) / m);
     })},
    {"procedure Randomize", FN({})},
    // dates
    {"function Now: TDateTime", FN(r = Value::DateTime(NowDT()))},
    {"function Date: TDateTime", FN(r = Value::DateTime(std::floor(NowDT())))},
    {"function Time: TDateTime", FN(r = Value::DateTime(NowDT() - std::floor(NowDT())))},
    {"function EncodeDate(Year, Month, Day: Word): TDateTime", FN({
         double d;
         if (!orvix::TryEncodeDate(int(I(a[0])), int(I(a[1])), int(I(a[2])), d))
             return rt.Raise("EConvertError", "Invalid argument to date encode");
         r = Value::DateTime(d);
     })},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", FN({
         double d;
         if (!orvix::TryEncodeTime(int(I(a[0])), int(I(a[1])), int(I(a[2])), int(I(a[3])), d))
             return rt.Raise("EConvertError", "Invalid argument to time encode");
         r = Value::DateTime(d);
     })},
    {"procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)", FN({
         int y, m, d;
         orvix::DecodeDate(R(a[0]), y, m, d);
         a[1] = Value(int64_t(y));
         a[2] = Value(int64_t(m));
         a[3] = Value(int64_t(d));
     })},
    {"procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)", FN({
         int h, m, s, ms;
         orvix::DecodeTime(R(a[0]), h, m, s, ms);
         a[1] = Value(int64_t(h));
         a[2] = Value(int64_t(m));
         a[3] = Value(int64_t(s));
         a[4] = Value(int64_t(ms));
     })},
    {"function DayOfWeek(const DateTime: TDateTime): Integer", FN(r = Value(int64_t(orvix::DayOfWeek(R(a[0])))))},
    {"function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer = 1): TDateTime", FN({
         int y, m, d;
         double t = R(a[0]);
         orvix::DecodeDate(t, y, m, d);
         int64_t total = int64_t(y) * 12 + (m - 1) + I(a[1]);
         if (total < 12 || total > 9999 * 12 + 11) return rt.Raise("EConvertError", "Invalid argument to date encode");
         int ny = int(total / 12), nm = int(total % 12) + 1;
         int nd = std::min(d, orvix::DaysInMonth(ny, nm));
         double frac = t - std::trunc(t);
         r = Value::DateTime(orvix::EncodeDate(ny, nm, nd) + frac);
     })},
    {"function IsLeapYear(Year: Word): Boolean", FN(r = Value(orvix::IsLeapYear(int(I(a[0])))))},
    {"function FormatDateTime(const Fmt: String; DateTime: TDateTime): String", FN(r = Value(FormatDT(S(a[0]), R(a[1]))))},
    {"function DateToStr(DateTime: TDateTime): String", FN(r = Value(FormatDT("yyyy-mm-dd", R(a[0]))))},
    {"function TimeToStr(DateTime: TDateTime): String", FN(r = Value(FormatDT("hh:nn:ss", R(a[0]))))},
    {"function DateTimeToStr(DateTime: TDateTime): String", FN(r = Value(DateTimeText(R(a[0]))))},
    // variants
    {"function VarType(const V: Variant): Integer", FN(r = Value(int64_t(VarTypeOf(a[0]))))},
    {"function VarIsNull(const V: Variant): Boolean", FN(r = Value(a[0].IsNull()))},
    {"function VarIsEmpty(const V: Variant): Boolean", FN(r = Value(a[0].IsEmpty()))},
    {"function VarIsClear(const V: Variant): Boolean", FN(r = Value(a[0].IsEmpty()))},
    {"function VarIsArray(const V: Variant): Boolean", FN(r = Value(a[0].type() == VT::Arr))},
    {"function VarToStr(const V: Variant): String", FN(r = Value(VarArg(rt, a[0])))},
    {"function VarToStrDef(const V: Variant; const ADefault: String): String",
     FN(r = a[0].IsNull() || a[0].IsEmpty() ? a[1] : Value(VarArg(rt, a[0])))},
    {"function Null: Variant", FN(r = Value::Null())},
    {"function Unassigned: Variant", FN(r = Value())},
    {"function VarArrayOf(const Values: array of const): Variant", FN({
         r = Value::VarArray(a[0].type() == VT::Arr ? a[0].arr()->items : std::vector<Value>{});
     })},
    {"function VarArrayCreate(const Bounds: array of const; VarType: Integer): Variant", FN({
         if (a[0].type() != VT::Arr || a[0].arr()->items.size() != 2)
             return rt.Raise("EVariantError", "Invalid variant array bounds");
         int64_t lo = I(a[0].arr()->items[0]), hi = I(a[0].arr()->items[1]);
         if (hi < lo - 1 || hi - lo > (1 << 24)) return rt.Raise("EVariantError", "Invalid variant array bounds");
         r = Value::VarArray(std::vector<Value>(size_t(hi - lo + 1)), lo);
     })},
    {"function VarArrayLowBound(const A: Variant; Dim: Integer): Integer", FN({
         if (a[0].type() != VT::Arr || I(a[1]) != 1) return rt.Raise("EVariantError", "Variant is not an array");
         r = Value(a[0].arr()->low);
     })},
    {"function VarArrayHighBound(const A: Variant; Dim: Integer): Integer", FN({
         if (a[0].type() != VT::Arr || I(a[1]) != 1) return rt.Raise("EVariantError", "Variant is not an array");
         r = Value(a[0].arr()->low + int64_t(a[0].arr()->items.size()) - 1);
     })},
    {"function VarArrayDimCount(const A: Variant): Integer", FN(r = Value(int64_t(a[0].type() == VT::Arr ? 1 : 0)))},
    // misc
    {"procedure Sleep(Milliseconds: Integer)", FN({
         // Sliced so that a stop request is seen.
         auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, I(a[0])));
         while (std::chrono::steady_clock::now() < end && !rt.stop->load(std::memory_order_relaxed))
             std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(10),
                                                                            end - std::chrono::steady_clock::now()));
     })},
    {"function GetTickCount: Cardinal", FN(r = Value(int64_t(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                                 .count()))))},
    {"function ExceptionMessage: String", FN({
         if (rt.handling.empty()) { r = Value(std::string()); return; }
         const ObjEntry* e = rt.impl->Lookup(rt.handling.back());
         r = Value(e ? static_cast<ExceptionData*>(e->native.get())->message : std::string());
     })},
    {"function ExceptionClassName: String", FN({
         if (rt.handling.empty()) { r = Value(std::string()); return; }
         const ObjEntry* e = rt.impl->Lookup(rt.handling.back());
         auto* d = e ? static_cast<ExceptionData*>(e->native.get()) : nullptr;
         r = Value(d ? (d->class_name.empty() ? e->cls->name : d->class_name) : std::string());
     })},
    {"procedure Abort", FN(rt.Raise("EAbort", "Operation aborted"))},
    {"procedure ShowMessage(const Msg: String)", FN({
         if (rt.impl->output) rt.impl->output(S(a[0]) + "\n");
     })},
};
const size_t kBuiltinCount = sizeof(kBuiltins) / sizeof(kBuiltins[0]);

}  // namespace orvix::script
