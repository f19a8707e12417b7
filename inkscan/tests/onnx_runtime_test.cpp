/*
 * Tests Model against small test models. Loading must read input and output names and fixed or
 * symbolic dimensions, leave out weights listed as inputs, and reject models or files it cannot
 * use with a message naming the file. Run must map one named input to one named output and report
 * failures as messages without spoiling later runs, and clones must run apart on separate threads.
 */
#include "inkscan/model.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <unistd.h>

#include "runtime/tensor.hpp"
#include "test_models.hpp"

namespace inkscan {
namespace {

using testing::det_model_height;
using testing::det_model_width;
using testing::test_model_path;

// A missing shape becomes an empty list, so the size assertions below fail instead of
// dereferencing an empty optional.
std::vector<Dim> dims_of(const TensorInfo& info) { return info.shape.value_or(std::vector<Dim>{}); }

TEST(OnnxRuntime, ReadsDeclaredFixedAndSymbolicShapes) {
    auto fixed = Model::load(test_model_path("det-identity"));
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    ASSERT_EQ(fixed->inputs().size(), 1u);
    EXPECT_EQ(fixed->inputs()[0].name, "image");
    auto in = dims_of(fixed->inputs()[0]);
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0].size, 1);
    EXPECT_EQ(in[1].size, 1);
    EXPECT_EQ(in[2].size, det_model_height);
    EXPECT_EQ(in[3].size, det_model_width);
    ASSERT_EQ(fixed->outputs().size(), 1u);
    EXPECT_EQ(fixed->outputs()[0].name, "probability");

    auto symbolic = Model::load(test_model_path("det-symbolic"));
    ASSERT_TRUE(symbolic.ok()) << symbolic.error();
    auto sym = dims_of(symbolic->inputs()[0]);
    ASSERT_EQ(sym.size(), 4u);
    // Dimension 1 is fixed, while dimensions 2 and 3 carry the names height and width instead of
    // sizes.
    EXPECT_TRUE(sym[1].fixed());
    EXPECT_FALSE(sym[2].fixed());
    EXPECT_EQ(sym[2].symbol, "height");
    EXPECT_EQ(sym[3].symbol, "width");

    // The runtime itself refuses an input without a declared shape.
    auto no_shape = Model::load(test_model_path("det-no-shape"));
    ASSERT_FALSE(no_shape.ok());
    EXPECT_NE(no_shape.error().find("cannot load"), std::string::npos) << no_shape.error();

}

TEST(OnnxRuntime, SkipsWeightsListedAsInputs) {
    auto model = Model::load(test_model_path("det-weights-as-inputs"));
    ASSERT_TRUE(model.ok()) << model.error();
    ASSERT_EQ(model->inputs().size(), 1u);
    EXPECT_EQ(model->inputs()[0].name, "image");
}

TEST(OnnxRuntime, RunsOneInputToOneOutput) {
    auto model = Model::load(test_model_path("det-identity"));
    ASSERT_TRUE(model.ok()) << model.error();
    // The expectations imply the model adds 0.5 to every value: the -0.5 fill becomes 0, the 0.5
    // at index 5 becomes 1 and the trailing 0.25 becomes 0.75.
    Tensor input({1, 1, det_model_height, det_model_width}, -0.5f);
    input.data[5] = 0.5f;
    input.data[input.size() - 1] = 0.25f;
    RunTiming timing;
    auto out = model->run("image", input, "probability", &timing);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->shape, input.shape);
    ASSERT_EQ(out->size(), input.size());
    EXPECT_FLOAT_EQ(out->data[0], 0.0f);
    EXPECT_FLOAT_EQ(out->data[5], 1.0f);
    EXPECT_FLOAT_EQ(out->data.back(), 0.75f);
    EXPECT_GE(timing.total_ms, 0.0);
}

TEST(OnnxRuntime, ReportsRunFailuresAsMessages) {
    auto model = Model::load(test_model_path("det-identity"));
    ASSERT_TRUE(model.ok()) << model.error();
    Tensor input({1, 1, det_model_height, det_model_width}, 0.0f);
    auto wrong_output = model->run("image", input, "no-such-output");
    EXPECT_FALSE(wrong_output.ok());
    EXPECT_FALSE(wrong_output.error().empty());

    // The shape promises 16 values but the data holds 15, so run must refuse the mismatch.
    Tensor broken({1, 1, 4, 4}, 0.0f);
    broken.data.pop_back();
    EXPECT_FALSE(model->run("image", broken, "probability").ok());
    // The model still runs after a failed call.
    EXPECT_TRUE(model->run("image", input, "probability").ok());
}

TEST(OnnxRuntime, ClonesRunIndependentlyOnThreads) {
    auto model = Model::load(test_model_path("det-identity"));
    ASSERT_TRUE(model.ok()) << model.error();
    std::vector<Model> copies;
    for (int i = 0; i < 3; ++i) {
        auto copy = model->clone();
        ASSERT_TRUE(copy.ok()) << copy.error();
        EXPECT_EQ(copy->inputs()[0].name, "image");
        copies.push_back(std::move(copy).value());
    }
    std::vector<float> results(copies.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // Each thread fills its input with its own index and writes only its own slot of results,
        // so a clone that picked up another's state shows up as a wrong value; -1 marks a failed
        // run.
        threads.emplace_back([&, i] {
            Tensor input({1, 1, det_model_height, det_model_width}, static_cast<float>(i));
            for (int round = 0; round < 20; ++round) {
                auto out = copies[i].run("image", input, "probability");
                results[i] = out.ok() ? out->data[7] : -1.0f;
            }
        });
    }
    for (auto& t : threads) t.join();
    // Thread i expects i + 0.5, the same added half seen in the single run.
    for (std::size_t i = 0; i < copies.size(); ++i) EXPECT_FLOAT_EQ(results[i], static_cast<float>(i) + 0.5f);
}

TEST(OnnxRuntime, RefusesUnreadableFiles) {
    // The process id keeps the directory apart from other test processes running at once.
    const auto dir = std::filesystem::temp_directory_path() / ("inkscan-runtime-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const char* name, const std::string& bytes) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before Model::load reads it.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    struct Case {
        std::filesystem::path path;
        const char* needle;
    } cases[] = {
        {dir / "missing.onnx", "cannot read model file"},
        {dir, "not a regular file"},
        {write("empty.onnx", ""), "is not an ONNX model"},
        {write("garbage.onnx", std::string("\xff\xfe not protobuf at all \x01\x02", 26)), "is not an ONNX model"},
    };
    for (const auto& c : cases) {
        auto model = Model::load(c.path);
        ASSERT_FALSE(model.ok()) << c.path;
        EXPECT_NE(model.error().find(c.needle), std::string::npos) << model.error();
        // Every message must name the path as well as the cause.
        EXPECT_NE(model.error().find(c.path.string()), std::string::npos) << model.error();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace inkscan
