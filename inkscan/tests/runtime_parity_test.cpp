// The engine's own layers against the plain runtime on the real models: the
// detection map and the recognition log-probabilities of rendered screens
// agree within a small tolerance, and every line decodes to the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>

#include "inkscan/model.hpp"
#include "runtime/tensor_ops.hpp"
#include "screenshot_fixture.hpp"
#include "stages/detection/preprocess.hpp"

namespace inkscan {
namespace {

// Largest difference allowed between the two runs: the kernels sum in
// another order and fold scales into weights, which moves single values by
// up to about 1e-4 on these networks.
constexpr float map_tolerance = 2e-3f;        // detection probability
constexpr float log_prob_tolerance = 2e-2f;   // recognition, for log-probabilities above the floor
constexpr float log_prob_floor = -20.0f;      // below this a class is never the best one

std::filesystem::path model_dir() {
    const char* root = std::getenv("MURKLINE_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "assets" / "models";
}

struct Nets {
    Model engine;
    cv::dnn::Net plain;
};

std::optional<Nets> load_both(const std::string& file) {
    const auto path = model_dir() / file;
    if (!std::filesystem::exists(path)) return std::nullopt;
    auto engine = Model::load(path);
    EXPECT_TRUE(engine.ok()) << engine.error();
    if (!engine) return std::nullopt;
    // Read outside the engine's model loading, the network is the runtime's own.
    cv::dnn::Net plain = cv::dnn::readNetFromONNX(path.string());
    return Nets{std::move(engine).value(), std::move(plain)};
}

Tensor run_plain(cv::dnn::Net& net, const Tensor& input) {
    const cv::Mat blob(static_cast<int>(input.shape.size()), input.shape.data(), CV_32F,
                       const_cast<float*>(input.data.data()));
    net.setInput(blob);
    cv::Mat out = net.forward().clone();
    Tensor result;
    result.shape.assign(out.size.p, out.size.p + out.dims);
    result.data.assign(out.ptr<float>(), out.ptr<float>() + out.total());
    return result;
}

// The greedy CTC reading of line `n` of a [T, N, classes] output.
std::vector<int> greedy_classes(const Tensor& out, int n) {
    const int steps = out.shape[0], lines = out.shape[1], classes = out.shape[2];
    std::vector<int> read;
    int last = 0;
    for (int t = 0; t < steps; ++t) {
        const float* row = out.data.data() + (static_cast<std::size_t>(t) * lines + n) * classes;
        const int best = static_cast<int>(std::max_element(row, row + classes) - row);
        if (best != 0 && best != last) read.push_back(best);
        last = best;
    }
    return read;
}

struct Screen {
    std::uint32_t width, height;
    bool dark;
};
constexpr Screen screens[] = {{1280, 800, false}, {1920, 1080, true}, {2560, 1440, false}};

TEST(RuntimeParity, DetectionMapsMatchThePlainRuntime) {
    auto nets = load_both("text-detection.onnx");
    if (!nets) GTEST_SKIP() << "the OCR models are not built (run tools/build-models)";
    const auto& shape = *nets->engine.inputs()[0].shape;
    const int in_h = static_cast<int>(*shape[2].size), in_w = static_cast<int>(*shape[3].size);
    testing::TextRenderer fonts;
    for (const Screen& s : screens) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << (s.dark ? " dark" : ""));
        const auto shot = testing::make_screenshot(s.width, s.height, fonts, s.dark);
        auto grey = prepare_input(shot.image.pixels, shot.image.width, shot.image.height);
        ASSERT_TRUE(grey.ok()) << grey.error();
        Tensor input({1, 1, in_h, in_w});
        resize_plane_bilinear(grey->data.data(), grey->shape[1], grey->shape[2], input.data.data(), in_h, in_w);

        auto ours = nets->engine.run(nets->engine.inputs()[0].name, input, nets->engine.outputs()[0].name);
        ASSERT_TRUE(ours.ok()) << ours.error();
        // As the engine does after every detection: the next screens run on
        // tensors whose memory went back to the system, on the same shapes.
        nets->engine.release_working_memory();
        const Tensor plain = run_plain(nets->plain, input);
        ASSERT_EQ(ours->shape, plain.shape);
        float worst = 0;
        std::size_t text_pixels = 0, flipped = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            const float diff = std::abs(ours->data[i] - plain.data[i]);
            worst = std::isfinite(diff) ? std::max(worst, diff) : INFINITY;
            text_pixels += plain.data[i] > 0.2f;
            flipped += (plain.data[i] > 0.2f) != (ours->data[i] > 0.2f);
        }
        EXPECT_LE(worst, map_tolerance);
        EXPECT_GT(text_pixels, 1000u);  // the screen's text is found at all
        EXPECT_EQ(flipped, 0u);
    }
}

TEST(RuntimeParity, RecognitionMatchesThePlainRuntimeLineForLine) {
    auto nets = load_both("text-recognition.onnx");
    if (!nets) GTEST_SKIP() << "the OCR models are not built (run tools/build-models)";
    constexpr int line_h = 48;
    testing::TextRenderer fonts;
    std::size_t lines_read = 0;
    for (const Screen& s : screens) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << (s.dark ? " dark" : ""));
        const auto shot = testing::make_screenshot(s.width, s.height, fonts, s.dark);
        auto grey = prepare_input(shot.image.pixels, shot.image.width, shot.image.height);
        ASSERT_TRUE(grey.ok()) << grey.error();
        const int img_h = grey->shape[1], img_w = grey->shape[2];

        // Each drawn line cut out with a margin and scaled to the line
        // height, in batches of up to eight lines padded to a common width
        // the way the engine pads them.
        std::vector<std::vector<float>> crops;
        std::vector<int> widths;
        for (const auto& line : shot.lines) {
            const auto& ink = line.ink;
            if (ink.empty()) continue;
            const int top = std::max(0, ink.top - 4), bottom = std::min(img_h, ink.bottom + 4);
            const int left = std::max(0, ink.left - 4), right = std::min(img_w, ink.right + 4);
            std::vector<float> cut(static_cast<std::size_t>(bottom - top) * (right - left));
            for (int y = top; y < bottom; ++y) {
                std::copy_n(grey->data.data() + static_cast<std::size_t>(y) * img_w + left, right - left,
                            cut.data() + static_cast<std::size_t>(y - top) * (right - left));
            }
            const int width = std::max(8, (right - left) * line_h / (bottom - top));
            std::vector<float> scaled(static_cast<std::size_t>(line_h) * width);
            resize_plane_bilinear(cut.data(), bottom - top, right - left, scaled.data(), line_h, width);
            crops.push_back(std::move(scaled));
            widths.push_back(width);
        }
        ASSERT_GT(crops.size(), 10u);
        for (std::size_t first = 0; first < crops.size(); first += 8) {
            const std::size_t count = std::min<std::size_t>(8, crops.size() - first);
            const int batch_w = *std::max_element(widths.begin() + first, widths.begin() + first + count);
            Tensor input({static_cast<int>(count), 1, line_h, batch_w}, -0.5f);
            for (std::size_t i = 0; i < count; ++i) {
                for (int y = 0; y < line_h; ++y) {
                    std::copy_n(crops[first + i].data() + static_cast<std::size_t>(y) * widths[first + i],
                                widths[first + i],
                                input.data.data() + (i * line_h + y) * static_cast<std::size_t>(batch_w));
                }
            }
            auto ours = nets->engine.run(nets->engine.inputs()[0].name, input, nets->engine.outputs()[0].name);
            ASSERT_TRUE(ours.ok()) << ours.error();
            // Half the batches follow one that kept its tensors, half one
            // whose memory went back to the system.
            if (first / 8 % 2 == 1) nets->engine.release_working_memory();
            const Tensor plain = run_plain(nets->plain, input);
            ASSERT_EQ(ours->shape, plain.shape);
            float worst = 0;
            for (std::size_t i = 0; i < plain.size(); ++i) {
                if (plain.data[i] < log_prob_floor && ours->data[i] < log_prob_floor) continue;
                const float diff = std::abs(ours->data[i] - plain.data[i]);
                worst = std::isfinite(diff) ? std::max(worst, diff) : INFINITY;
            }
            EXPECT_LE(worst, log_prob_tolerance) << "batch from line " << first;
            for (std::size_t i = 0; i < count; ++i) {
                const auto read = greedy_classes(plain, static_cast<int>(i));
                EXPECT_FALSE(read.empty());
                EXPECT_EQ(greedy_classes(*ours, static_cast<int>(i)), read) << "line " << first + i;
                ++lines_read;
            }
        }
    }
    EXPECT_GT(lines_read, 60u);
}

}  // namespace
}  // namespace inkscan
