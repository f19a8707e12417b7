#include "detection/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>
#include <string>

namespace murkline {

namespace {

constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

// The engine's backtracking limit counts afresh at every start position, so a
// long run of near-matches (a megabyte of "1.1.1." or "%%%@") costs time
// quadratic in its length. Texts longer than any screen line are therefore
// searched with a guarded copy of the pattern that counts its steps over the
// whole scan; when the budget is spent the scan ends, as at the match limit.
// Both copies find the same matches while the budget lasts.
constexpr std::size_t kGuardedTextLength = 4096;
constexpr unsigned long kGuardedScanBudget = 10 * Regex::kMatchLimit;

int count_step(pcre2_callout_block*, void* data) {
    auto* steps_left = static_cast<unsigned long*>(data);
    if (*steps_left == 0) return PCRE2_ERROR_CALLOUT;
    --*steps_left;
    return 0;
}

}  // namespace

struct Regex::Impl {
    pcre2_code* code = nullptr;
    unsigned captures = 0;
    std::string pattern;
    mutable std::once_flag guarded_once;
    mutable pcre2_code* guarded = nullptr;

    Impl(pcre2_code* compiled, std::string_view text) : code(compiled), pattern(text) {
        uint32_t count = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
        captures = count;
    }
    ~Impl() {
        pcre2_code_free(guarded);
        pcre2_code_free(code);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The pattern with a step callout before every item and without the
    // possessive rewriting of repeats, so that every step of a search is
    // counted; compiled on first need.
    const pcre2_code* guarded_code() const {
        std::call_once(guarded_once, [this] {
            int error_code = 0;
            PCRE2_SIZE error_offset = 0;
            guarded = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                    kCompileOptions | PCRE2_AUTO_CALLOUT | PCRE2_NO_AUTO_POSSESS,
                                    &error_code, &error_offset, nullptr);
            if (guarded != nullptr) pcre2_jit_compile(guarded, PCRE2_JIT_COMPLETE);
        });
        return guarded;
    }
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
                                     kCompileOptions, &error_code, &error_offset, nullptr);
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
    return Regex(std::make_shared<const Impl>(code, pattern));
}

unsigned Regex::capture_count() const { return impl_->captures; }

namespace {

// One scan's view of the engine: the fast pattern for ordinary texts, the
// guarded one with its step budget for long texts.
class Scan {
public:
    Scan(const pcre2_code* fast, const pcre2_code* guarded, std::string_view text)
        : code_(fast), context_(scratch().context) {
        if (text.size() > kGuardedTextLength && guarded != nullptr) {
            // A context of its own, so that a nested scan cannot disturb the count.
            owned_context_ = pcre2_match_context_copy(context_);
            if (owned_context_ != nullptr) {
                code_ = guarded;
                context_ = owned_context_;
                pcre2_set_callout(context_, count_step, &steps_left_);
            }
        }
    }
    ~Scan() { pcre2_match_context_free(owned_context_); }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    int match(std::string_view text, std::size_t offset, uint32_t options, pcre2_match_data* data) {
        return pcre2_match(code_, subject_pointer(text), text.size(), offset, options, data, context_);
    }

private:
    const pcre2_code* code_;
    pcre2_match_context* context_;
    pcre2_match_context* owned_context_ = nullptr;
    unsigned long steps_left_ = kGuardedScanBudget;
};

}  // namespace

void Regex::for_each_match(std::string_view text, const MatchHandler& on_match) const {
    MatchBlock block(impl_->code, impl_->captures);
    if (block.data == nullptr) return;
    Scan scan(impl_->code, text.size() > kGuardedTextLength ? impl_->guarded_code() : nullptr, text);
    MatchGroups groups(impl_->captures + 1);
    std::size_t offset = 0;
    uint32_t options = 0;  // the first search also checks that the text is valid UTF-8
    while (offset <= text.size()) {
        int rc = scan.match(text, offset, options, block.data);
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
    Scan scan(impl_->code, text.size() > kGuardedTextLength ? impl_->guarded_code() : nullptr, text);
    return scan.match(text, 0, 0, block.data) > 0;
}

}  // namespace murkline
