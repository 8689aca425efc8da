#include "platform/script/Value.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvix::script {

Value Value::VarArray(std::vector<Value> items, int64_t low) {
    auto* a = new ArrRep;
    a->low = low;
    a->variant_array = true;
    a->items = std::move(items);
    return Array(a);
}

std::string& Value::MutableStr() {
    if (t_ != VT::Str) {
        std::string s = AsString();
        *this = Value(std::move(s));
    } else if (u_.s->rc > 1) {
        auto* copy = new StrRep{1, u_.s->s};
        --u_.s->rc;
        u_.s = copy;
    }
    return u_.s->s;
}

ArrRep* Value::MutableArr() {
    if (u_.a->rc > 1) {
        auto* copy = new ArrRep{1, u_.a->low, u_.a->variant_array, u_.a->items};
        --u_.a->rc;
        u_.a = copy;
    }
    return u_.a;
}

namespace {

bool ParseInt(const std::string& text, int64_t& out) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return false;
    bool neg = false;
    if (text[b] == '-' || text[b] == '+') {
        neg = text[b] == '-';
        ++b;
    }
    if (b == e) return false;
    uint64_t v = 0;
    if (text[b] == '$' || ((text[b] == '0') && b + 1 < e && (text[b + 1] == 'x' || text[b + 1] == 'X'))) {
        b += text[b] == '$' ? 1 : 2;
        if (b == e) return false;
        for (; b < e; ++b) {
            char c = text[b];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0 || v > (UINT64_MAX >> 4)) return false;
            v = v * 16 + static_cast<uint64_t>(d);
        }
    } else {
        for (; b < e; ++b) {
            char c = text[b];
            if (c < '0' || c > '9') return false;
            if (v > (UINT64_MAX - 9) / 10) return false;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        if (v > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
    }
    out = static_cast<int64_t>(neg ? 0 - v : v);
    return true;
}

bool ParseReal(const std::string& text, double& out) {
    std::string t;
    for (char c : text) t += c == ',' ? '.' : c;
    size_t b = 0, e = t.size();
    while (b < e && t[b] == ' ') ++b;
    while (e > b && t[e - 1] == ' ') --e;
    if (b == e) return false;
    std::string core = t.substr(b, e - b);
    for (char c : core)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(core.c_str(), &end);
    if (end != core.c_str() + core.size() || errno == ERANGE) return false;
    out = v;
    return true;
}

}  // namespace

bool Value::ToInt(int64_t& out) const {
    switch (t_) {
        case VT::Empty: out = 0; return true;
        case VT::Bool: out = u_.b ? -1 : 0; return true;  // Variant True is -1
        case VT::Int: out = u_.i; return true;
        case VT::Real: {
            double r = std::nearbyint(u_.d);  // banker's rounding, as Delphi's variant conversion
            if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return false;
            out = static_cast<int64_t>(r);
            return true;
        }
        case VT::Str: {
            if (ParseInt(u_.s->s, out)) return true;
            double r;
            if (!ParseReal(u_.s->s, r)) return false;
            r = std::nearbyint(r);
            if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return false;
            out = static_cast<int64_t>(r);
            return true;
        }
        case VT::Obj: out = static_cast<int64_t>(u_.o); return true;
        case VT::Ref: return u_.ref->ToInt(out);
        default: return false;
    }
}

bool Value::ToReal(double& out) const {
    switch (t_) {
        case VT::Empty: out = 0; return true;
        case VT::Bool: out = u_.b ? -1 : 0; return true;
        case VT::Int: out = static_cast<double>(u_.i); return true;
        case VT::Real: out = u_.d; return true;
        case VT::Str: return ParseReal(u_.s->s, out);
        case VT::Ref: return u_.ref->ToReal(out);
        default: return false;
    }
}

bool Value::ToBool(bool& out) const {
    switch (t_) {
        case VT::Empty: out = false; return true;
        case VT::Bool: out = u_.b; return true;
        case VT::Int: out = u_.i != 0; return true;
        case VT::Real: out = u_.d != 0; return true;
        case VT::Str: {
            std::string u;
            for (char c : u_.s->s) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (u == "TRUE") { out = true; return true; }
            if (u == "FALSE") { out = false; return true; }
            double r;
            if (!ParseReal(u_.s->s, r)) return false;
            out = r != 0;
            return true;
        }
        case VT::Ref: return u_.ref->ToBool(out);
        default: return false;
    }
}

std::string FloatToStrDelphi(double v, char decimal_separator) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);  // 15 significant digits
    // Mantissa digits and exponent.
    std::string m;
    const char* p = buf;
    bool neg = false;
    if (*p == '-') { neg = true; ++p; }
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') m += *p;
    int exp10 = std::atoi(p + 1);
    while (m.size() > 1 && m.back() == '0') m.pop_back();
    std::string out = neg ? "-" : "";
    if (exp10 >= 15 || exp10 < -5) {
        out += m[0];
        if (m.size() > 1) {
            out += decimal_separator;
            out += m.substr(1);
        }
        out += 'E';
        out += exp10 < 0 ? '-' : '+';
        out += std::to_string(exp10 < 0 ? -exp10 : exp10);
        return out;
    }
    if (exp10 < 0) {
        out += '0';
        out += decimal_separator;
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out += m;
        return out;
    }
    size_t int_len = static_cast<size_t>(exp10) + 1;
    if (m.size() <= int_len) {
        out += m;
        out.append(int_len - m.size(), '0');
    } else {
        out += m.substr(0, int_len);
        out += decimal_separator;
        out += m.substr(int_len);
    }
    return out;
}

bool Value::ToStr(std::string& out) const {
    switch (t_) {
        case VT::Empty: out.clear(); return true;
        case VT::Bool: out = u_.b ? "True" : "False"; return true;
        case VT::Int: out = std::to_string(u_.i); return true;
        case VT::Real: out = FloatToStrDelphi(u_.d, ','); return true;
        case VT::Str: out = u_.s->s; return true;
        case VT::Ref: return u_.ref->ToStr(out);
        default: return false;
    }
}

}  // namespace orvix::script
