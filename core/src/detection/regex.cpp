#include "detection/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

namespace murkline {

struct Regex::Impl {
    pcre2_code* code = nullptr;
    unsigned captures = 0;

    explicit Impl(pcre2_code* compiled) : code(compiled) {
        uint32_t count = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
        captures = count;
    }
    ~Impl() { pcre2_code_free(code); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

namespace {

constexpr uint32_t kScratchPairs = 16;

// Per-thread match state: the match context with the limit, a JIT stack and a
// match block large enough for every built-in pattern.
struct MatchScratch {
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;
    pcre2_match_data* data = nullptr;

    MatchScratch() {
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, static_cast<uint32_t>(Regex::kMatchLimit));
        jit_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (jit_stack != nullptr) pcre2_jit_stack_assign(context, nullptr, jit_stack);
        data = pcre2_match_data_create(kScratchPairs, nullptr);
    }
    ~MatchScratch() {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(jit_stack);
        pcre2_match_context_free(context);
    }
    MatchScratch(const MatchScratch&) = delete;
    MatchScratch& operator=(const MatchScratch&) = delete;
};

MatchScratch& scratch() {
    thread_local MatchScratch instance;
    return instance;
}

// Owns a match block only when the thread's shared one is too small.
struct MatchBlock {
    pcre2_match_data* data = nullptr;
    pcre2_match_data* owned = nullptr;

    MatchBlock(const pcre2_code* code, unsigned captures) {
        if (captures + 1 <= kScratchPairs && scratch().data != nullptr) {
            data = scratch().data;
        } else {
            owned = pcre2_match_data_create_from_pattern(code, nullptr);
            data = owned;
        }
    }
    ~MatchBlock() { pcre2_match_data_free(owned); }
    MatchBlock(const MatchBlock&) = delete;
    MatchBlock& operator=(const MatchBlock&) = delete;
};

std::size_t next_char_boundary(std::string_view text, std::size_t offset) {
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
        ++offset;
    }
    return offset;
}

// The engine refuses a null subject even when it is empty.
PCRE2_SPTR subject_pointer(std::string_view text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : "");
}

}  // namespace

Regex::Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<Regex> Regex::compile(std::string_view pattern) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error_code,
                                     &error_offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR buffer[256];
        int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
        std::string message = length > 0 ? std::string(reinterpret_cast<char*>(buffer),
                                                       static_cast<std::size_t>(length))
                                         : std::string("unknown error");
        return make_error(message + " at offset " + std::to_string(error_offset));
    }
    // The just-in-time compiler is an optimisation only: without it the
    // interpreter gives the same matches.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return Regex(std::make_shared<const Impl>(code));
}

unsigned Regex::capture_count() const { return impl_->captures; }

void Regex::for_each_match(std::string_view text, const MatchHandler& on_match) const {
    MatchBlock block(impl_->code, impl_->captures);
    if (block.data == nullptr) return;
    const auto subject = subject_pointer(text);
    MatchGroups groups(impl_->captures + 1);
    std::size_t offset = 0;
    uint32_t options = 0;  // the first search also checks that the text is valid UTF-8
    while (offset <= text.size()) {
        int rc = pcre2_match(impl_->code, subject, text.size(), offset, options, block.data,
                             scratch().context);
        if (rc <= 0) return;  // no further match, or a failure: the scan ends here
        options = PCRE2_NO_UTF_CHECK;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(block.data);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            PCRE2_SIZE s = ovector[2 * i];
            PCRE2_SIZE e = ovector[2 * i + 1];
            if (i < static_cast<std::size_t>(rc) && s != PCRE2_UNSET && s <= e && e <= text.size()) {
                groups[i] = GroupSpan{s, e};
            } else {
                groups[i].reset();
            }
        }
        std::size_t match_start = ovector[0];
        std::size_t match_end = ovector[1];
        std::size_t next = match_end;
        if (match_end <= match_start || next <= offset) {
            next = next_char_boundary(text, std::max(offset, match_end));
        }
        if (!on_match(groups)) return;
        offset = next;
    }
}

bool Regex::search(std::string_view text) const {
    MatchBlock block(impl_->code, impl_->captures);
    if (block.data == nullptr) return false;
    int rc = pcre2_match(impl_->code, subject_pointer(text), text.size(), 0, 0,
                         block.data, scratch().context);
    return rc > 0;
}

}  // namespace murkline
