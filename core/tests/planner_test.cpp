#include "redaction/planner.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "detection/profiles.hpp"
#include "detection/registry.hpp"
#include "detection/second_reading.hpp"

namespace murkline {
namespace {

using K = DetectorKind;
using S = Severity;

constexpr double kLineHeight = 20;

// A line at row `row` with one 8 x 16 box per byte, starting at x = 10.
OcrLine line_of(std::string text, std::size_t row = 0) {
    OcrLine line;
    const double y = static_cast<double>(row) * kLineHeight;
    for (std::size_t i = 0; i < text.size(); ++i) line.byte_boxes.push_back({10.0 + 8.0 * i, y, 8, 16});
    line.x = 10;
    line.y = y;
    line.w = 8.0 * text.size();
    line.h = 16;
    line.text = std::move(text);
    return line;
}

std::vector<OcrLine> lines_of(const std::vector<std::string>& texts) {
    std::vector<OcrLine> lines;
    for (std::size_t i = 0; i < texts.size(); ++i) lines.push_back(line_of(texts[i], i));
    return lines;
}

Profile profile_of(std::initializer_list<K> kinds) {
    Profile profile = default_profile();
    profile.detectors.clear();
    for (K kind : kinds) profile.detectors.insert(std::string(kind_name(kind)));
    return profile;
}

RedactionPlanner real_planner(std::unordered_set<std::string> allowlist = {}, bool skip_private = false) {
    return RedactionPlanner{build_registry(std::move(allowlist), skip_private), 3.0};
}

std::vector<std::string> values_of(const std::vector<Redaction>& records) {
    std::vector<std::string> out;
    for (const Redaction& r : records) out.push_back(r.value.value_or("<none>"));
    return out;
}

std::vector<std::string> labels_and_values(const std::vector<Redaction>& records) {
    std::vector<std::string> out;
    for (const Redaction& r : records) out.push_back(r.label.value_or("<none>") + " " + r.value.value_or("<none>"));
    return out;
}

// Consecutive records of one label on consecutive rows, as "label@first-last"
// ("label@row" for one row). Rows come from the padded box top.
std::vector<std::string> label_runs(const std::vector<Redaction>& records) {
    struct Run {
        std::string label;
        long first, last;
    };
    std::vector<Run> runs;
    for (const Redaction& r : records) {
        const long row = std::lround((r.y + 3) / kLineHeight);
        const std::string label = r.label.value_or("<none>");
        if (!runs.empty() && runs.back().label == label && runs.back().last + 1 == row) {
            runs.back().last = row;
        } else {
            runs.push_back({label, row, row});
        }
    }
    std::vector<std::string> out;
    for (const Run& run : runs) {
        out.push_back(run.label + "@" + std::to_string(run.first) +
                      (run.first == run.last ? "" : "-" + std::to_string(run.last)));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Planner logic over detectors that report fixed spans.

class FixedDetector final : public Detector {
public:
    FixedDetector(K kind, S severity, std::vector<MatchSpan> spans)
        : name_(kind_name(kind)), kind_(kind), severity_(severity), spans_(std::move(spans)) {}
    std::string_view name() const override { return name_; }
    DetectorKind kind() const override { return kind_; }
    Severity severity() const override { return severity_; }
    std::vector<MatchSpan> detect(std::string_view text) const override {
        std::vector<MatchSpan> out;
        for (const MatchSpan& s : spans_) {
            if (s.end <= text.size()) out.push_back(s);
        }
        return out;
    }
    bool is_sensitive() const override { return severity_ != S::Contextual; }

private:
    std::string name_;
    K kind_;
    S severity_;
    std::vector<MatchSpan> spans_;
};

struct FixedSpans {
    K kind;
    S severity;
    std::vector<MatchSpan> spans;
};

RedactionPlanner fixed_planner(const std::vector<FixedSpans>& fixed, std::unordered_set<std::string> allowlist = {}) {
    RedactionPlanner planner;
    planner.registry.allowlist = std::move(allowlist);
    for (const FixedSpans& s : fixed) {
        planner.registry.detectors.push_back(std::make_unique<FixedDetector>(s.kind, s.severity, s.spans));
    }
    return planner;
}

Profile profile_enabling(const std::vector<FixedSpans>& fixed) {
    Profile profile = default_profile();
    profile.detectors.clear();
    for (const FixedSpans& s : fixed) profile.detectors.insert(std::string(kind_name(s.kind)));
    return profile;
}

const std::string kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// "start-end severity" of each record; the line is kLetters, so a value's
// position tells its span.
std::vector<std::string> spans_of(const std::vector<Redaction>& records) {
    std::vector<std::string> out;
    for (const Redaction& r : records) {
        const std::size_t start = kLetters.find(*r.value);
        out.push_back(std::to_string(start) + "-" + std::to_string(start + r.value->size()) + " " +
                      std::string(severity_word(*r.severity)));
    }
    return out;
}

TEST(PlanRedactions, NestedLowerSeverityDroppedAndOrderByStartThenSeverity) {
    struct Case {
        const char* name;
        std::vector<FixedSpans> detectors;  // in registry order
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"identifier inside secret is dropped",
         {{K::Jwt, S::Secret, {{0, 40}}}, {K::Uuid, S::Identifier, {{20, 35}}}},
         {"0-40 secret"}},
        {"equal severities both stay",
         {{K::Uuid, S::Identifier, {{0, 40}}}, {K::Iban, S::Identifier, {{20, 35}}}},
         {"0-40 identifier", "20-35 identifier"}},
        {"secret inside identifier stays, earlier start first",
         {{K::Jwt, S::Secret, {{10, 20}}}, {K::Uuid, S::Identifier, {{5, 25}}}},
         {"5-25 identifier", "10-20 secret"}},
        {"equal start: higher severity first",
         {{K::Uuid, S::Identifier, {{3, 20}}}, {K::Jwt, S::Secret, {{3, 9}}}},
         {"3-9 secret", "3-20 identifier"}},
        {"equal start and severity: discovery order, end not a key",
         {{K::Uuid, S::Identifier, {{3, 9}}}, {K::Iban, S::Identifier, {{3, 20}}}},
         {"3-9 identifier", "3-20 identifier"}},
        {"equal start and severity, other discovery order",
         {{K::Uuid, S::Identifier, {{3, 20}}}, {K::Iban, S::Identifier, {{3, 9}}}},
         {"3-20 identifier", "3-9 identifier"}},
        {"three levels nested: only the outermost",
         {{K::MacHomePath, S::Contextual, {{12, 14}}},
          {K::Uuid, S::Identifier, {{10, 20}}},
          {K::Jwt, S::Secret, {{0, 30}}}},
         {"0-30 secret"}},
        {"identical span, lower severity dropped",
         {{K::Uuid, S::Identifier, {{5, 10}}}, {K::Jwt, S::Secret, {{5, 10}}}},
         {"5-10 secret"}},
        {"partial overlap keeps both",
         {{K::Jwt, S::Secret, {{0, 10}}}, {K::Uuid, S::Identifier, {{5, 15}}}},
         {"0-10 secret", "5-15 identifier"}},
        {"spans sorted across detectors",
         {{K::Uuid, S::Identifier, {{30, 35}, {40, 45}}}, {K::Iban, S::Identifier, {{0, 5}, {32, 34}}}},
         {"0-5 identifier", "30-35 identifier", "32-34 identifier", "40-45 identifier"}},
        {"contextual inside identifier dropped, identifier beside secret kept",
         {{K::Jwt, S::Secret, {{0, 8}}},
          {K::Uuid, S::Identifier, {{6, 16}}},
          {K::WindowsProfilePath, S::Contextual, {{7, 9}, {20, 22}}}},
         {"0-8 secret", "6-16 identifier", "20-22 contextual"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RedactionPlanner planner = fixed_planner(c.detectors);
        SessionMapping mapping;
        const std::vector<OcrLine> lines = {line_of(kLetters)};
        EXPECT_EQ(spans_of(plan_redactions(planner, lines, profile_enabling(c.detectors), mapping)), c.expected);
    }
}

TEST(PlanRedactions, FilteredMatchDoesNotShieldTheMatchesInsideIt) {
    // The secret is allowlisted (compared lower-cased), so the identifier
    // inside it survives.
    const std::vector<FixedSpans> fixed = {{K::Jwt, S::Secret, {{0, 10}}}, {K::Uuid, S::Identifier, {{2, 5}}}};
    const RedactionPlanner planner = fixed_planner(fixed, {"abcdefghij"});
    SessionMapping mapping;
    const std::vector<OcrLine> lines = {line_of(kLetters)};
    EXPECT_EQ(spans_of(plan_redactions(planner, lines, profile_enabling(fixed), mapping)),
              std::vector<std::string>{"2-5 identifier"});
}

TEST(PlanRedactions, OnlyProfileDetectorsRunInRegistryOrder) {
    const std::vector<FixedSpans> fixed = {{K::Uuid, S::Identifier, {{0, 4}}},
                                          {K::Iban, S::Identifier, {{0, 6}}},
                                          {K::Jwt, S::Secret, {{10, 12}}}};
    const RedactionPlanner planner = fixed_planner(fixed);
    const std::vector<OcrLine> lines = {line_of(kLetters)};
    SessionMapping mapping;
    EXPECT_EQ(spans_of(plan_redactions(planner, lines, profile_of({K::Iban, K::Uuid}), mapping)),
              (std::vector<std::string>{"0-4 identifier", "0-6 identifier"}));
    EXPECT_TRUE(plan_redactions(planner, lines, profile_of({K::Email}), mapping).empty());
    EXPECT_TRUE(plan_redactions(planner, lines, profile_of({}), mapping).empty());
    EXPECT_EQ(mapping.size(), 2u);
}

TEST(PlanRedactions, LabelsAreNumberedInOutputOrderAndRecordsCarryTheProfileLook) {
    // Discovered out of order on each line; labels follow the sorted output.
    const std::vector<FixedSpans> fixed = {{K::Uuid, S::Identifier, {{20, 24}, {0, 4}}}};
    const RedactionPlanner planner = fixed_planner(fixed);
    Profile profile = profile_enabling(fixed);
    profile.style = StyleKind::Pixelate;
    profile.fill = Fill::Grey;
    const std::vector<OcrLine> lines = {line_of(kLetters, 0), line_of("ABCD" + kLetters.substr(4), 1)};
    SessionMapping mapping;
    const auto records = plan_redactions(planner, lines, profile, mapping);
    EXPECT_EQ(labels_and_values(records),
              (std::vector<std::string>{"[UUID-1] abcd", "[UUID-2] uvwx", "[UUID-3] ABCD", "[UUID-2] uvwx"}));

    std::set<std::string> ids;
    for (const Redaction& r : records) {
        EXPECT_EQ(r.style, StyleKind::Pixelate);
        EXPECT_EQ(r.fill, Fill::Grey);
        EXPECT_FALSE(r.is_protected);
        EXPECT_EQ(r.severity, S::Identifier);
        EXPECT_EQ(r.kind, K::Uuid);
        EXPECT_EQ(r.id.bytes[6] >> 4, 4);  // version 4
        ids.insert(r.id.to_string());
    }
    EXPECT_EQ(ids.size(), records.size());
    EXPECT_EQ(mapping.size(), 3u);
}

// ---------------------------------------------------------------------------
// Boxes.

TEST(MatchBox, PaddedUnionRoundedOutwardWithLineBoxFallBack) {
    OcrLine line;
    line.text = "abcdef";
    line.x = 10.4;
    line.y = 20.6;
    line.w = 100.2;
    line.h = 12.3;
    line.byte_boxes = {
        {10.25, 20.5, 8, 16},   // a
        {18.25, 20.5, 8, 16},   // b
        {26.25, 19.75, 8, 17},  // c
        {1000, 0, 0, 16},       // d: zero width, never part of a union
        {34.25, 20.5, 8, 16},   // e
        {500, 500, 8, 0},       // f: zero height
    };
    const BoxF padded_line{7, 17, 107, 19};
    struct Case {
        const char* name;
        std::size_t start, end;
        double padding;
        BoxF expected;
    };
    const std::vector<Case> cases = {
        {"one byte", 0, 1, 3, {7, 17, 15, 23}},
        {"union over several bytes, empty box skipped", 1, 5, 3, {15, 16, 31, 24}},
        {"no padding keeps the union unrounded", 1, 5, 0, {18.25, 19.75, 24, 17}},
        {"only empty boxes: line box", 3, 4, 3, padded_line},
        {"zero-height box alone: line box", 5, 6, 3, padded_line},
        {"end past the byte boxes: line box", 4, 7, 3, padded_line},
        {"empty range: line box", 2, 2, 3, padded_line},
        {"reversed range: line box", 3, 1, 3, padded_line},
        {"line box without padding is still rounded", 3, 4, 0, {10, 20, 101, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(match_box(line, c.start, c.end, c.padding), c.expected);
    }
}

TEST(MatchBox, NonFiniteCoordinatesGiveFiniteBoxes) {
    OcrLine line;
    line.text = "ab";
    line.x = std::nan("");
    line.y = 5;
    line.w = 10;
    line.h = std::numeric_limits<double>::infinity();
    const BoxF box = match_box(line, 0, 2, 3);
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 2);
    EXPECT_TRUE(std::isfinite(box.w));
    EXPECT_TRUE(std::isfinite(box.h));
}

// ---------------------------------------------------------------------------
// The built-in detectors.

const std::string kBegin = "-----BEGIN PRIVATE KEY-----";
const std::string kEnd = "-----END PRIVATE KEY-----";
const std::string kBody1 = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7";
const std::string kBody2 = "dGhpcyBpcyBub3QgYSByZWFsIGtleSBqdXN0IGEgZml4dHVyZQ==";
const std::string kHex = "0123456789abcdef0123456789abcdef";  // a hash, and base64 too
const std::string kMisreadLong = "MIIEv QIBADAN-Bgkq hkiG9w0B,AQEFAASCBKcw ggSjAgE";

std::vector<std::string> repeated(const std::string& text, std::size_t count) {
    return std::vector<std::string>(count, text);
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(PlanRedactions, PrivateKeyBlocksAreTakenWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> runs;
    };
    const std::vector<Case> cases = {
        {"opening, body, closing", {kBegin, kBody1, kBody2, kBody1, kEnd}, {"[KEY-1]@0-4"}},
        {"encryption headers stay inside",
         {"-----BEGIN RSA PRIVATE KEY-----", "Proc-Type: 4,ENCRYPTED", "DEK-Info: AES-128-CBC,0A1B2C3D4E5F6071",
          kBody1, "-----END RSA PRIVATE KEY-----"},
         {"[KEY-1]@0-4"}},
        // Without both markers a block holds only lines that read as a key.
        {"headers are case-sensitive", {kBegin, "proc-type: 4,ENCRYPTED", kBody1}, {"[KEY-1]@0"}},
        {"blank line ends an unclosed block", {kBegin, kBody1, " \t ", kBody2}, {"[KEY-1]@0-1"}},
        {"blank line ends a block scanned back from its closing line", {kBody1, " \t ", kBody2, kEnd},
         {"[KEY-1]@2-3"}},
        {"space inside a body line ends it", {kBegin, "MIIB AAAA", kBody1}, {"[KEY-1]@0"}},
        {"hyphen inside a body line ends it", {kBody1, "MIIB-AAAA", kBody1, kEnd}, {"[KEY-1]@2-3"}},
        {"Unicode white space around a body line is trimmed",
         {kBegin, "\xC2\xA0 " + kBody1 + "\xE3\x80\x80", kEnd},
         {"[KEY-1]@0-2"}},
        {"marker anywhere in the line, other key types",
         {"key = -----BEGIN OPENSSH PRIVATE KEY-----", kBody1, "-----END OPENSSH PRIVATE KEY----- # end"},
         {"[KEY-1]@0-2"}},
        {"a public key is no block", {"-----BEGIN PUBLIC KEY-----", kHex, "-----END PUBLIC KEY-----"}, {"[HASH-1]@1"}},
        {"forward reach: opening and the next 128 lines",
         concat({{kBegin}, repeated(kBody1, 127), {kHex, kHex}, repeated(kBody1, 70)}),
         {"[KEY-1]@0-128", "[HASH-1]@129"}},
        {"backward reach: closing and the 128 lines before it",
         concat({repeated(kBody1, 71), {kHex, kHex}, repeated(kBody1, 127), {kEnd}}),
         {"[HASH-1]@71", "[KEY-1]@72-200"}},
        {"closing scans back to the first ordinary line",
         concat({{"plain words here"}, repeated(kBody1, 5), {kEnd}}),
         {"[KEY-1]@1-6"}},
        {"a later scan replaces an earlier block's text",
         concat({{kBegin}, repeated(kBody1, 130), {kEnd}}),
         {"[KEY-1]@0-2", "[KEY-2]@3-131"}},
        {"equal blocks share a label", {kBegin, kBody1, kEnd, "plain", kBegin, kBody1, kEnd},
         {"[KEY-1]@0-2", "[KEY-1]@4-6"}},
        {"blocks equal after trimming share a label",
         {kBegin, kBody1, kEnd, "plain", "  " + kBegin, kBody1, kEnd + "  "},
         {"[KEY-1]@0-2", "[KEY-1]@4-6"}},
        {"different blocks", {kBegin, kBody1, kEnd, "plain", kBegin, kBody2, kEnd}, {"[KEY-1]@0-2", "[KEY-2]@4-6"}},
        {"lone opening line", {"x", kBegin}, {"[KEY-1]@1"}},
    };
    const RedactionPlanner planner = real_planner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionMapping mapping;
        EXPECT_EQ(label_runs(plan_redactions(planner, lines_of(c.lines), default_profile(), mapping)), c.runs);
    }
}

// OCR misreads some lines of a key on screen; once both marker lines are read,
// whatever lies between them is part of the key.
TEST(PlanRedactions, KeyBlockWithBothMarkersIsTakenWholeWhateverTheLinesBetween) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> runs;
    };
    const std::string kMisread = "MIIEv QIBADAN-Bgkq hkiG9w0B,AQEF";
    const std::vector<Case> cases = {
        {"misread, blank and empty body lines",
         {kBegin, kBody1, kMisread, " \t ", "", "x@y.io 10.1.2.3", kBody2, kEnd},
         {"[KEY-1]@0-7"}},
        {"no body at all", {kBegin, kEnd}, {"[KEY-1]@0-1"}},
        {"opening without closing stops at the first misread line",
         {kBegin, kBody1, kMisread, kBody2, "tel +15555550123"},
         {"[KEY-1]@0-1", "[PHONE-1]@4"}},
        {"two blocks", {kBegin, kMisread, kEnd, "tel +15555550123", kBegin, kBody1, "MIIB AAAA", kEnd},
         {"[KEY-1]@0-2", "[PHONE-1]@3", "[KEY-2]@4-7"}},
        {"a second opening before any closing line",
         {kBegin, kMisread, kBegin, kMisread, kEnd}, {"[KEY-1]@0", "[KEY-2]@2-4"}},
        {"closing before opening", {kEnd, "tel +15555550123", kBegin, kMisread, kEnd},
         {"[KEY-1]@0", "[PHONE-1]@1", "[KEY-2]@2-4"}},
        {"marker lines with miscounted hyphens", {"----BEGIN RSA PRIVATE KEY----", kMisread, "--END RSA PRIVATE KEY---"},
         {"[KEY-1]@0-2"}},
        {"marker lines with dots and lost spaces", {"---BEGINRSAPRIVATE KEY---", kBody1, ".--END PRIVATE KEY..."},
         {"[KEY-1]@0-2"}},
        {"marker lines with spaced hyphens", {"- - -BEGIN RSA PRIVATE KEY--", kBody1, "- ---END PRIVATE KEY-----"},
         {"[KEY-1]@0-2"}},
        {"hyphens only after the marker words", {"BEGIN OPENSSH PRIVATE KEY --", kBody1, "END OPENSSH PRIVATE KEY-"},
         {"[KEY-1]@0-2"}},
        {"marker words without any hyphen are prose", {"BEGIN RSA PRIVATE KEY", kBody1, "END RSA PRIVATE KEY"}, {}},
        {"a misread public key is no block", {"---BEGIN PUBLIC KEY---", kHex, "--END PUBLIC KEY--"}, {"[HASH-1]@1"}},
        {"closing line at the end of the reach",
         concat({{kBegin}, repeated(kMisread, 127), {kEnd}}), {"[KEY-1]@0-128"}},
        {"closing line beyond the reach",
         concat({{kBegin}, repeated(kMisread, 128), {kEnd}}), {"[KEY-1]@0", "[KEY-2]@129"}},
    };
    const RedactionPlanner planner = real_planner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionMapping mapping;
        EXPECT_EQ(label_runs(plan_redactions(planner, lines_of(c.lines), default_profile(), mapping)), c.runs);
    }
}

TEST(PlanRedactions, KeyBlockLeavesOutLinesOfOtherColumnsBetweenItsMarkers) {
    // An editor: line numbers in a gutter left of the key, a side panel right
    // of it, and one body line that OCR split in two at x = 300, right of
    // where the marker lines end.
    auto at = [](std::string text, std::size_t row, double x) {
        OcrLine line = line_of(std::move(text), row);
        for (BoxF& b : line.byte_boxes) b.x += x - line.x;
        line.x = x;
        return line;
    };
    std::vector<OcrLine> lines = {
        at(kBegin, 0, 40),
        at("2", 1, 0),
        at(kBody1.substr(0, 32), 1, 40),
        at(kBody1.substr(32), 1, 300),
        at("tel +15555550123", 1, 600),
        at("3", 2, 0),
        at("MIIB AAAA-x", 2, 40),
        at(kEnd, 3, 40),
    };
    SessionMapping mapping;
    const auto records = plan_redactions(real_planner(), lines, default_profile(), mapping);
    std::vector<std::string> got;
    for (const Redaction& r : records) got.push_back(r.label.value_or("") + " x=" + std::to_string(std::lround(r.x + 3)));
    EXPECT_EQ(got, (std::vector<std::string>{"[KEY-1] x=40", "[KEY-1] x=40", "[KEY-1] x=300", "[PHONE-1] x=632",
                                             "[KEY-1] x=40", "[KEY-1] x=40"}));
    const std::string joined = kBegin + "\n" + kBody1.substr(0, 32) + "\n" + kBody1.substr(32) + "\nMIIB AAAA-x\n" + kEnd;
    EXPECT_EQ(records[0].value, joined);
}

TEST(PlanRedactions, KeyBlocksOverAHugeNumberOfLines) {
    // Many blocks of misread lines, then a long run of lines after an opening
    // line whose closing line lies out of reach: every line is looked at a
    // bounded number of times.
    std::vector<std::string> texts;
    for (int b = 0; b < 300; ++b) {
        texts.push_back(kBegin);
        for (int i = 0; i < 127; ++i) texts.push_back("Q" + std::to_string(i % 7) + " misread -");
        texts.push_back(kEnd);
    }
    const std::size_t paired = texts.size();
    texts.push_back(kBegin);
    for (int i = 0; i < 20000; ++i) texts.push_back(kMisreadLong);
    texts.push_back(kEnd);
    SessionMapping mapping;
    const auto records = plan_redactions(real_planner(), lines_of(texts), default_profile(), mapping);
    ASSERT_EQ(records.size(), paired + 2);
    for (std::size_t i = 0; i < paired; ++i) ASSERT_EQ(records[i].label, "[KEY-1]") << i;
    EXPECT_EQ(records[paired].label, "[KEY-2]");
    EXPECT_EQ(records[paired + 1].label, "[KEY-3]");
    EXPECT_EQ(mapping.entries().size(), 3u);
}

TEST(PlanRedactions, KeyBlockRecordsShareTheJoinedRawTextAndUseLineBoxes) {
    const std::vector<std::string> texts = {kBegin, kBody1 + " ", kBody2, kBody1, kEnd};
    std::vector<OcrLine> lines = lines_of(texts);
    lines[0].x = 10.4;
    lines[0].y = 20.6;
    lines[0].w = 100.2;
    lines[0].h = 12.3;
    SessionMapping mapping;
    const auto records = plan_redactions(real_planner(), lines, default_profile(), mapping);
    ASSERT_EQ(records.size(), 5u);
    const std::string joined = kBegin + "\n" + kBody1 + " \n" + kBody2 + "\n" + kBody1 + "\n" + kEnd;
    for (const Redaction& r : records) {
        EXPECT_EQ(r.label, "[KEY-1]");
        EXPECT_EQ(r.value, joined);
        EXPECT_EQ(r.severity, S::Secret);
        EXPECT_EQ(r.kind, K::PrivateKey);
        EXPECT_EQ(r.style, StyleKind::Labeled);
    }
    EXPECT_EQ((BoxF{records[0].x, records[0].y, records[0].w, records[0].h}), (BoxF{7, 17, 107, 19}));
    EXPECT_EQ((BoxF{records[4].x, records[4].y, records[4].w, records[4].h}),
              (BoxF{7, 77, 8.0 * kEnd.size() + 6, 22}));
    ASSERT_EQ(mapping.entries().size(), 1u);
    EXPECT_EQ(mapping.entries()[0].value, joined);
}

TEST(PlanRedactions, WithoutPrivateKeyInTheProfileMarkersAreOrdinaryLines) {
    SessionMapping mapping;
    const auto lines = lines_of({kBegin, kHex, kEnd});
    EXPECT_EQ(label_runs(plan_redactions(real_planner(), lines, profile_of({K::HashBlob}), mapping)),
              std::vector<std::string>{"[HASH-1]@1"});
    EXPECT_TRUE(plan_redactions(real_planner(), lines, profile_of({}), mapping).empty());
}

TEST(PlanRedactions, Ipv4ReservedPrivateAndVersionRules) {
    struct Case {
        std::string text;
        bool kept_when_private_redacted;
        bool kept_when_private_skipped;
    };
    const std::vector<Case> cases = {
        {"host 8.8.8.8", true, true},
        {"loopback 127.0.0.1", false, false},
        {"loopback 127.200.0.9", false, false},
        {"any 0.0.0.0", false, false},
        {"doc 192.0.2.7", false, false},
        {"doc 198.51.100.1", false, false},
        {"doc 203.0.113.200", false, false},
        {"near doc 192.0.3.1", true, true},
        {"lan 192.168.1.10", true, false},
        {"lan 10.20.30.40", true, false},
        {"lan 172.16.0.1", true, false},
        {"lan 172.31.255.255", true, false},
        {"wan 172.32.0.1", true, true},
        {"wan 11.0.0.1", true, true},
        {"version 1.2.3.4", false, false},
        {"Version   1.2.3.4", false, false},
        {"Release v 1.2.3.4", false, false},
        {"V 1.2.3.4", false, false},
        {"build-v  1.2.3.4", false, false},
        {"version: 1.2.3.4", true, true},
        {"rev 1.2.3.4", true, true},
        {"versions 1.2.3.4", true, true},
        {"1.2.3.4-rc1", false, false},
        {"1.2.3.4-RC", false, false},
        {"1.2.3.4-beta.2", false, false},
        {"1.2.3.4-alphabet", false, false},
        {"1.2.3.4 -rc", true, true},
        {"1.2.3.4-r c", true, true},
    };
    const Profile profile = profile_of({K::Ipv4});
    const RedactionPlanner redact_private = real_planner({}, false);
    const RedactionPlanner skip_private = real_planner({}, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SessionMapping mapping;
        const auto lines = lines_of({c.text});
        EXPECT_EQ(plan_redactions(redact_private, lines, profile, mapping).size(),
                  c.kept_when_private_redacted ? 1u : 0u);
        EXPECT_EQ(plan_redactions(skip_private, lines, profile, mapping).size(), c.kept_when_private_skipped ? 1u : 0u);
    }
}

TEST(PlanRedactions, Ipv6HostAndEmailRules) {
    struct Case {
        std::string text;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        {"ping ::1", {}},
        {"pair :: here", {}},
        {"addr 2001:DB8:0:0:8:800:200C:417A", {}},
        {"addr 2001:0db8::5", {}},
        {"gw fe80::1", {"fe80::1"}},
        {"gw 2001:db9::1", {"2001:db9::1"}},
        {"see api.example.com", {}},
        {"see EXAMPLE.ORG", {}},
        {"see db.test and x.invalid", {}},
        {"see x.localhost", {"x.localhost"}},
        {"see notexample.com", {"notexample.com"}},
        {"see docs.example", {"docs.example"}},
        {"mail bob@example.com", {}},
        {"mail bob@mail.Example.NET", {}},
        {"mail bob@notexample.com", {"bob@notexample.com", "notexample.com"}},
        {"mail BOB@Corp.IO", {"BOB@Corp.IO", "Corp.IO"}},
    };
    const Profile profile = profile_of({K::Ipv6, K::Hostname, K::Email});
    const RedactionPlanner planner = real_planner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SessionMapping mapping;
        EXPECT_EQ(values_of(plan_redactions(planner, lines_of({c.text}), profile, mapping)), c.values);
    }
}

TEST(PlanRedactions, UserAllowlistComparesLowerCasedValues) {
    const RedactionPlanner planner = real_planner({"bob@corp.io", "10.1.2.3"});
    SessionMapping mapping;
    const auto records = plan_redactions(planner, lines_of({"BOB@CORP.IO 10.1.2.3 10.1.2.4 amy@corp.io"}),
                                         profile_of({K::Email, K::Ipv4}), mapping);
    EXPECT_EQ(values_of(records), (std::vector<std::string>{"10.1.2.4", "amy@corp.io"}));
}

TEST(PlanRedactions, ScreenOfMixedFindings) {
    const std::vector<std::string> texts = {
        "From: alice@corp.io To: bob@corp.io",
        "Reply-To: ALICE@corp.io",
        "DATABASE_URL=postgres://app:s3cr3t@db.corp.io/app",
        "ssh deploy@10.1.2.3 -p 2222",
        "nothing to see here",
    };
    SessionMapping mapping;
    const auto records = plan_redactions(real_planner(), lines_of(texts), default_profile(), mapping);
    EXPECT_EQ(labels_and_values(records), (std::vector<std::string>{
                                              "[EMAIL-1] alice@corp.io",
                                              "[HOST-1] corp.io",
                                              "[EMAIL-2] bob@corp.io",
                                              "[HOST-1] corp.io",
                                              "[EMAIL-1] ALICE@corp.io",
                                              "[HOST-1] corp.io",
                                              "[CONN-1] postgres://app:s3cr3t@db.corp.io/app",
                                              "[IP-1] 10.1.2.3",
                                              "[PW-1] 2222",
                                          }));
    // Boxes of findings cover their bytes: bob@corp.io is bytes 24-35 of row 0.
    EXPECT_EQ((BoxF{records[2].x, records[2].y, records[2].w, records[2].h}), (BoxF{10 + 8 * 24 - 3, -3, 8 * 11 + 6, 22}));
}

TEST(PlanRedactions, PaddingStopsHalfWayToTheNeighbouringLines) {
    // A finding "10.1.2.3" (bytes 3-11) on a line 16 high at y = 40, padded
    // by 3 to rows 37-59, with one other line placed around it.
    struct Case {
        const char* what;
        double other_x, other_y, other_h;
        double top, bottom;
    };
    const Case cases[] = {
        // middles 48 and 66: half-way is 57
        {"close below", 10, 58, 16, 37, 57},
        // middles 48 and 30: half-way is 39
        {"close above", 10, 22, 16, 39, 59},
        {"far below", 10, 90, 16, 37, 59},
        {"below but beside the box", 200, 58, 16, 37, 59},
        // its middle (50) lies inside the finding's line: not a neighbour
        {"overlapping the line", 10, 42, 16, 37, 59},
        {"without height", 10, 58, 0, 37, 59},
    };
    for (const Case& c : cases) {
        OcrLine finding = line_of("ip 10.1.2.3 up", 2);
        OcrLine other = line_of("plain words here");
        other.x = c.other_x;
        for (BoxF& b : other.byte_boxes) b.x += c.other_x - 10;
        other.y = c.other_y;
        other.h = c.other_h;
        SessionMapping mapping;
        const auto records = plan_redactions(real_planner(), std::vector<OcrLine>{other, finding},
                                             profile_of({K::Ipv4}), mapping);
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(records[0].y, c.top) << c.what;
        EXPECT_EQ(records[0].y + records[0].h, c.bottom) << c.what;
        EXPECT_EQ(records[0].x, 10 + 8 * 3 - 3) << c.what;
    }
}

TEST(PlanRedactions, FindingsBeyondTheByteBoxesGetThePaddedLineBox) {
    // Fewer boxes than bytes (a malformed OCR line): the box falls back to the line's.
    OcrLine line = line_of("mail bob@corp.io");
    line.byte_boxes.resize(6);
    line.x = 10.4;
    line.y = 20.6;
    line.w = 100.2;
    line.h = 12.3;
    SessionMapping mapping;
    const auto records = plan_redactions(real_planner(), std::vector<OcrLine>{line}, profile_of({K::Email}), mapping);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ((BoxF{records[0].x, records[0].y, records[0].w, records[0].h}), (BoxF{7, 17, 107, 19}));
}

TEST(PlanRedactions, SecondReadingsGiveTheValueAsReadAgainOverTheImagesCharacters) {
    // "AR0A" is no key's start; the recogniser's runner-up O makes it one.
    // "2001:db8:…" read again is a documentation address, which the
    // filters drop as they would on the text.
    OcrLine key = line_of("key AR0AJ7K2WN4T8PQ3M6DX");
    key.alternatives.push_back({6, 7, "O", 1.0f});
    OcrLine doc = line_of("gw 2001:dbS::5", 1);
    doc.alternatives.push_back({11, 12, "8", 1.0f});
    const std::vector<OcrLine> lines{key, doc};
    const Profile profile = profile_of({K::AwsAccessKey, K::Ipv6});
    SessionMapping mapping;
    const auto records = plan_redactions(real_planner(), lines, profile, mapping);
    ASSERT_EQ(values_of(records), std::vector<std::string>{"AROAJ7K2WN4T8PQ3M6DX"});
    EXPECT_EQ(records[0].x, 10 + 8 * 4 - 3);
    EXPECT_EQ(records[0].w, 8 * 20 + 6);

    set_second_readings(false);
    SessionMapping fresh;
    EXPECT_TRUE(plan_redactions(real_planner(), lines, profile, fresh).empty());
    set_second_readings(true);
}

}  // namespace
}  // namespace murkline
