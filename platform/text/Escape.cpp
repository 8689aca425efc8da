#include "platform/text/Escape.h"

#include <algorithm>

#include "platform/rtl/Win1250.h"
#include "platform/text/Hex.h"
#include "platform/text/JsonEscape16.h"

namespace orvix {

// ---- XML and HTML ----

void AppendXmlEscaped(std::string& out, std::string_view text, const TXmlEscapeRules& rules) {
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        if (const char* entity = XmlEscapeOf(*p, rules)) {
            out.append(run, p);
            out += entity;
            run = p + 1;
        }
    }
    out.append(run, end);
}

std::string XmlEscaped(std::string_view text, const TXmlEscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendXmlEscaped(out, text, rules);
    return out;
}

std::string HtmlEscape(std::string_view text) { return XmlEscaped(text, kHtmlEscapeRules); }

// ---- Entities read back ----

const TEntity* EntityAt(std::string_view text, std::size_t at, const TEntityRules& rules) {
    for (const TEntity& entity : rules.entities)
        if (text.substr(at, entity.entity.size()) == entity.entity) return &entity;
    return nullptr;
}

namespace {

std::string ReplacedEverywhere(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out.append(with);
    }
    out.append(text, from);
    return out;
}

}  // namespace

std::string DecodeEntities(std::string_view text, const TEntityRules& rules) {
    if (rules.order == TEntityRules::Order::kEachInTurn) {
        std::string out(text);
        for (const TEntity& entity : rules.entities) out = ReplacedEverywhere(out, entity.entity, entity.text);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text, i, amp - i);
        if (const TEntity* entity = EntityAt(text, amp, rules)) {
            out += entity->text;
            i = amp + entity->entity.size();
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    if (i < text.size()) out.append(text, i);
    return out;
}

// ---- JSON strings ----

namespace {

// The UTF-16 unit a Windows-1250 byte stands for; the five bytes without a character keep their
// value (U+0081 ...), as the Windows conversion gives them.
char16_t Win1250Unit(unsigned char byte) {
    const char32_t cp = CodePointFromWin1250(byte);
    return static_cast<char16_t>(cp == 0 && byte != 0 ? byte : cp);
}

}  // namespace

std::size_t PutJsonEscape(char* out, unsigned char c, const TJsonEscapeRules& rules) {
    using namespace escape_detail;
    const char* digits = rules.lower_case_hex ? kHexDigitsLower : kHexDigits;
    if (c > 126) return static_cast<std::size_t>(PutUnitEscape(out, Win1250Unit(c), digits) - out);
    const char* codes = rules.slash_escaped ? kJsonSlashCodes.code : kJsonCodes.code;
    return static_cast<std::size_t>(PutAscii(out, c, codes, digits) - out);
}

void AppendJsonEscaped(std::string& out, std::string_view text, const TJsonEscapeRules& rules) {
    ForEachJsonPiece(text, rules, [&out](std::string_view piece) { out += piece; });
}

std::string JsonEscaped(std::string_view text, const TJsonEscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + 16);
    AppendJsonEscaped(out, text, rules);
    return out;
}

std::string JsonEscape(std::string_view text) {
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return NeedsJsonEscape(static_cast<unsigned char>(c), kJsonEscapeRules); }))
        return std::string(text);
    return JsonEscaped(text, kJsonEscapeRules);
}

// ---- Quoted strings ----

void AppendQuotedString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace orvix
