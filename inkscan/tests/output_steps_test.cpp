#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/output_steps.hpp"

namespace inkscan {
namespace {

// Whole blocks and the short rest after them, with the values past the end
// left as they were: a vector step on the rest must not write beyond it.
TEST(OutputSteps, EveryValueOnceAndNothingPastTheEnd) {
    using Kind = OutputStep::Kind;
    struct Case {
        std::vector<OutputStep> steps;
        float (*apply)(float);
    };
    const Case cases[] = {
        // the chains that take a pass of their own: none, one step, a step and a linear one or a clip
        {{}, [](float x) { return x; }},
        {{{Kind::HardSwish, 0, 0}}, [](float x) { return x * std::clamp(x / 6 + 0.5f, 0.0f, 1.0f); }},
        {{{Kind::Relu, 0.1f, 0}}, [](float x) { return x > 0 ? x : 0.1f * x; }},
        {{{Kind::Clip, -1.0f, 2.5f}}, [](float x) { return std::clamp(x, -1.0f, 2.5f); }},
        {{{Kind::Linear, -2.0f, 0.5f}}, [](float x) { return -2.0f * x + 0.5f; }},
        {{{Kind::HardSwish, 0, 0}, {Kind::Linear, 0.5f, 0.25f}},
         [](float x) { return x * std::clamp(x / 6 + 0.5f, 0.0f, 1.0f) * 0.5f + 0.25f; }},
        {{{Kind::Relu, 0.0f, 0}, {Kind::Linear, 3.0f, -1.0f}}, [](float x) { return std::max(x, 0.0f) * 3 - 1; }},
        {{{Kind::Linear, 0.2f, 0.5f}, {Kind::Clip, 0.0f, 1.0f}}, [](float x) { return std::clamp(0.2f * x + 0.5f, 0.0f, 1.0f); }},
        // the general pass: a step after the linear one, and longer chains
        {{{Kind::Linear, 0.5f, 0.0f}, {Kind::HardSwish, 0, 0}},
         [](float x) { return 0.5f * x * std::clamp(0.5f * x / 6 + 0.5f, 0.0f, 1.0f); }},
        // a step with no vector form between two with one
        {{{Kind::Clip, -2.0f, 2.0f}, {Kind::Logistic, 0, 0}, {Kind::Relu, 0.0f, 0}},
         [](float x) { return 1 / (1 + std::exp(-std::clamp(x, -2.0f, 2.0f))); }},
    };
    constexpr float bias = 0.3f, guard = 1234.5f;
    for (const auto& c : cases) {
        for (std::size_t n : {0, 1, 15, 16, 17, 63, 64, 200}) {
            SCOPED_TRACE(::testing::Message() << c.steps.size() << " steps, " << n << " values");
            std::vector<float> x(n + 9, guard);
            for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i % 17) * 0.75f - 6.0f;
            const std::vector<float> before = x;
            finish_outputs(c.steps, bias, x.data(), n);
            for (std::size_t i = 0; i < n; ++i) ASSERT_NEAR(x[i], c.apply(before[i] + bias), 1e-6f) << "at " << i;
            for (std::size_t i = n; i < x.size(); ++i) ASSERT_EQ(x[i], guard) << "past the end at " << i;
        }
    }
}

}  // namespace
}  // namespace inkscan
