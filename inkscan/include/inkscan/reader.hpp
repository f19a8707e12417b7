#pragma once
// The engine as its callers use it: built once from the two models, then a
// reading of an image in two halves, finding its text lines and reading
// them, so a caller can find the lines of one image while it reads those of
// another.

#include <memory>
#include <vector>

#include "common/ocr_line.hpp"
#include "common/pixmap.hpp"
#include "common/result.hpp"
#include "inkscan/model.hpp"
#include "inkscan/text_rules.hpp"

namespace inkscan {

struct InkscanEngine;  // the models and the fixed settings the stages read

// The grey image and the text lines found in it, waiting to be read.
class FoundLines {
public:
    FoundLines();
    FoundLines(FoundLines&&) noexcept;
    FoundLines& operator=(FoundLines&&) noexcept;
    ~FoundLines();

    struct Parts;

private:
    friend class TextReader;
    std::unique_ptr<Parts> parts_;
};

class TextReader {
public:
    // Records both models with the engine's fixed settings. Fails with
    // "model has no inputs", "model does not specify expected input shape",
    // "failed to get model dims" (detection), "recognition model has no
    // inputs", "recognition model does not specify input shape",
    // "recognition model has no outputs", or the line-height error of a
    // recognition input that cannot be used.
    static murkline::Result<TextReader> build(Model detection, Model recognition);

    TextReader(TextReader&&) noexcept;
    TextReader& operator=(TextReader&&) noexcept;
    ~TextReader();

    // The first half: the image made grey and its text lines laid out.
    murkline::Result<FoundLines> find_lines(const murkline::RgbPixmap& image) const;

    // The second half: the lines read, their word gaps marked, in the
    // caller's pixels (`scale` is how much larger the image read was than
    // the caller's; every line is marked `upscaled` as given). Lines whose
    // text is empty or only white space are left out.
    murkline::Result<std::vector<murkline::OcrLine>> read_lines(const FoundLines& found, double scale,
                                                                bool upscaled) const;

    // Switches one of the text rules off, to measure what it earns; the
    // reader applies every rule until then.
    void switch_off(TextRule rule);
    const TextRules& rules() const;

    // The models and settings, for the engine's own tests and benchmarks.
    const InkscanEngine& engine() const { return *engine_; }

private:
    explicit TextReader(std::unique_ptr<InkscanEngine> engine);
    std::unique_ptr<InkscanEngine> engine_;
};

}  // namespace inkscan
