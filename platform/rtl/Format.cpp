/*
 * Expands a Delphi format string against a list of variants. One scan from left to right copies
 * plain characters and, at each '%', parses index, '-', width, precision and type in that order,
 * then converts one argument, pads it and appends it. The index, every "*" and the value itself
 * share one cursor into the arguments, so the order of parsing is also the order in which
 * arguments are used up. Real numbers are handed to FloatToStrF, and a format that does not fit
 * its arguments ends the call with EConvertError, without a partial result.
 */
#include "platform/rtl/Format.h"

#include <algorithm>
#include <cstdio>

namespace orvix {

namespace {

[[noreturn]] void Invalid(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

bool IsInteger(const Variant& v) { return v.VarType() == varInteger || v.VarType() == varInt64; }
bool IsFloat(const Variant& v) {
    return v.VarType() == varDouble || v.VarType() == varCurrency || v.VarType() == varDate;
}

// Precision is a minimum count of digits: longer numbers stay whole, and -1 (none given) adds
// nothing. The caller puts the sign on afterwards, so -5 under "%.3d" becomes "-005".
AnsiString ZeroPad(AnsiString digits, int precision) {
    if (precision > 0 && static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
    return digits;
}

}  // namespace

AnsiString Format(std::string_view format, const std::vector<Variant>& args, const TFormatSettings& fs) {
    AnsiString out;
    std::size_t next = 0;
    std::size_t i = 0;
    // Moves the shared cursor on, so after "%2:d" a plain "%d" takes argument 3.
    auto argument = [&]() -> const Variant& {
        if (next >= args.size()) throw EConvertError("No argument for format '" + std::string(format) + "'");
        return args[next++];
    };
    // A run of digits or "*"; false when neither is there. Large numbers are capped, a
    // script cannot ask for gigabytes of padding.
    auto number = [&](int& value) {
        if (i < format.size() && format[i] == '*') {
            ++i;
            // The star uses up an argument ahead of the value: "%*d" with 6 and 42 pads 42 to six
            // characters.
            const Variant& a = argument();
            if (!IsInteger(a)) Invalid(format);
            // Clamped while still 64 bits wide, since narrowing first could wrap a huge value into
            // a small one.
            value = static_cast<int>(std::clamp<int64_t>(a.AsInt64(), -100000, 100000));
            return true;
        }
        bool any = false;
        value = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            // Capped at every digit, so the product stays near a million and cannot overflow an
            // int, while the loop still consumes the whole run.
            value = std::min(value * 10 + (format[i] - '0'), 100000);
            ++i;
            any = true;
        }
        return any;
    };
    while (i < format.size()) {
        char c = format[i++];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // Digits here may be an index or a width, and only a ':' after them tells which. The
        // look-ahead leaves i alone, so "%25d" still has its 25 for the width.
        std::size_t digits_end = i;
        while (digits_end < format.size() && format[digits_end] >= '0' && format[digits_end] <= '9') ++digits_end;
        if (digits_end > i && digits_end < format.size() && format[digits_end] == ':') {
            int index = 0;
            number(index);
            next = static_cast<std::size_t>(index);
            ++i;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        if (!number(width)) width = 0;
        // Only a "*" argument can be negative here, as a written '-' was consumed above: -6 means
        // left-aligned in six.
        if (width < 0) {
            left = true;
            width = -width;
        }
        // -1 stands for no precision and lets each type choose its default; "%.f" gives 0 instead.
        // A negative "*" counts as none given.
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!number(precision)) precision = 0;
        }
        if (i >= format.size()) Invalid(format);
        // Setting bit 0x20 turns an ASCII capital into its small letter, so 'D' and 'd' meet in
        // one case.
        char type = static_cast<char>(format[i++] | 0x20);
        const Variant& arg = argument();
        AnsiString piece;
        switch (type) {
            case 'd':
            case 'u': {
                if (!IsInteger(arg)) Invalid(format);
                int64_t v = arg.AsInt64();
                // The argument's own size decides how a negative wraps: -1 gives 4294967295 as an
                // Integer and 18446744073709551615 as an Int64. For 'd' the magnitude is taken in
                // unsigned arithmetic, because negating the lowest Int64 would overflow.
                if (type == 'u' && v < 0)
                    piece = std::to_string(arg.VarType() == varInteger ? uint64_t(uint32_t(v)) : uint64_t(v));
                else
                    piece = std::to_string(v < 0 ? 0 - uint64_t(v) : uint64_t(v));
                piece = ZeroPad(std::move(piece), precision);
                if (type == 'd' && v < 0) piece.insert(0, "-");
                break;
            }
            case 'x': {
                if (!IsInteger(arg)) Invalid(format);
                // Cut to 32 bits for an Integer, so -1 prints eight F's and not sixteen.
                uint64_t v = arg.VarType() == varInteger ? uint32_t(arg.AsInt64()) : uint64_t(arg.AsInt64());
                char buf[24];
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
                piece = ZeroPad(buf, precision);
                break;
            }
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm': {
                // Integers are not converted here: "%f" with an Integer argument raises.
                if (!IsFloat(arg)) Invalid(format);
                // A Currency from its exact digits (all 19 of them): a half cent rounds up, as Delphi's
                // Format does.
                const int all_digits = arg.VarType() == varCurrency ? 19 : 18;
                auto text = [&](TFloatFormat form, int digits_of_value, int decimals) {
                    if (arg.VarType() == varCurrency)
                        return FloatToStrF(CurrencyAmount{arg.AsCurrencyScaled()}, form, digits_of_value, decimals, fs);
                    return FloatToStrF(arg.AsDouble(), form, digits_of_value, decimals, fs);
                };
                // For 'e' and 'g' the precision is the number of digits, 15 when absent or above
                // 18; for 'f', 'n' and 'm' it is the number of decimals.
                if (type == 'e')
                    piece = text(TFloatFormat::ffExponent, precision < 0 || precision > 18 ? 15 : precision, 3);
                else if (type == 'g')
                    piece = text(TFloatFormat::ffGeneral, precision < 0 || precision > 18 ? 15 : precision, 0);
                else if (type == 'f')
                    piece = text(TFloatFormat::ffFixed, all_digits, precision < 0 ? 2 : precision);
                else if (type == 'n')
                    piece = text(TFloatFormat::ffNumber, all_digits, precision < 0 ? 2 : precision);
                else
                    piece = text(TFloatFormat::ffCurrency, all_digits, precision < 0 ? fs.CurrencyDecimals : precision);
                break;
            }
            case 's': {
                if (arg.VarType() != varString) Invalid(format);
                piece = arg.AsString();
                if (precision >= 0 && static_cast<std::size_t>(precision) < piece.size())
                    piece.resize(static_cast<std::size_t>(precision));
                break;
            }
            default:
                Invalid(format);
        }
        // Width is a minimum and never cuts. It counts the finished piece with its sign, so
        // "%6.3d" of -5 gives two blanks and "-005".
        if (width > static_cast<int>(piece.size())) {
            std::size_t pad = static_cast<std::size_t>(width) - piece.size();
            if (left)
                piece.append(pad, ' ');
            else
                piece.insert(0, pad, ' ');
        }
        out += piece;
    }
    return out;
}

AnsiString Format(std::string_view format, const std::vector<Variant>& args) {
    return Format(format, args, FormatSettings());
}

}  // namespace orvix
