#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regex/RegExpr.h"

#include <pcre2.h>

namespace orvix {

namespace {

constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000;

pcre2_code* Code(void* code) { return static_cast<pcre2_code*>(code); }

}  // namespace

TRegExpr::TRegExpr(std::string_view pattern, bool case_insensitive) {
    uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY;
    if (case_insensitive) options |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error_code, &offset,
                          nullptr);
    if (code_ == nullptr) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(error_code, buf, sizeof buf);
        error_ = reinterpret_cast<const char*>(buf);
        error_ += " (offset " + std::to_string(offset) + ")";
    }
}

TRegExpr::~TRegExpr() { pcre2_code_free(Code(code_)); }

bool TRegExpr::Find(std::string_view text, size_t start, Match& match) const {
    match.offsets.clear();
    match.lengths.clear();
    if (code_ == nullptr || start > text.size()) return false;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(Code(code_), nullptr);
    pcre2_match_context* mc = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(mc, kMatchLimit);
    pcre2_set_depth_limit(mc, kDepthLimit);
    int rc = pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, md, mc);
    if (rc > 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md);
        uint32_t pairs = pcre2_get_ovector_count(md);
        for (uint32_t i = 0; i < pairs; ++i) {
            PCRE2_SIZE from = ovector[2 * i], to = ovector[2 * i + 1];
            if (from == PCRE2_UNSET) {
                match.offsets.push_back(std::string_view::npos);
                match.lengths.push_back(0);
            } else {
                match.offsets.push_back(from);
                match.lengths.push_back(to - from);
            }
        }
    }
    pcre2_match_context_free(mc);
    pcre2_match_data_free(md);
    return rc > 0;
}

bool TRegExpr::Search(std::string_view text) const {
    Match unused;
    return Find(text, 0, unused);
}

}  // namespace orvix
