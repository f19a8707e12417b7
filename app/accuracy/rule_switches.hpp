#pragma once
// The OCR service with some of the engine's text rules switched off, so that
// the accuracy benchmark can measure what each rule earns.

#include <string>
#include <vector>

#include "inkscan/text_rules.hpp"
#include "state/ocr_service.hpp"

namespace murkline::accuracy {

// The real engine over the two model files with every rule of `off`
// switched off.
app::OcrServiceBuilder ocr_service_without(std::vector<inkscan::TextRule> off);

// The names `--without` takes, separated by ", ".
std::string text_rule_list();

}  // namespace murkline::accuracy
