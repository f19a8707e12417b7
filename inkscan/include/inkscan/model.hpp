#pragma once
// The inference runtime as the OCR engine sees it: load an ONNX model file,
// report its declared inputs and outputs, run one float tensor through it.
// Nothing else in the engine touches the runtime or the ONNX format, apart
// from the engine's own layer implementations (runtime_layers.cpp).
//
// A Model is not safe for concurrent runs. Threads that run the same model
// at once each take their own copy with clone(), which re-reads the kept
// file bytes and costs no file access.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace inkscan {

struct Tensor;  // the runtime's dense float tensor

// One dimension of a declared shape: a fixed size, or symbolic (a named or
// unnamed dimension whose size is chosen when the model runs).
struct Dim {
    std::optional<std::int64_t> size;  // set for a fixed dimension
    std::string symbol;                // the symbolic name, when the file gives one

    bool fixed() const { return size.has_value(); }
    static Dim of(std::int64_t n) { return Dim{n, {}}; }
    static Dim named(std::string name) { return Dim{std::nullopt, std::move(name)}; }
};

// A declared graph input or output. `shape` is absent when the file declares
// no shape for it at all (a declared shape may still have zero dimensions).
struct TensorInfo {
    std::string name;
    std::optional<std::vector<Dim>> shape;
};

// The runtime's timing report for one run.
struct RunTiming {
    double total_ms = 0.0;
    std::vector<std::pair<std::string, double>> layers_ms;  // layer name, milliseconds
    // Per entry of layers_ms: what the layer computes, e.g. "conv 1x1",
    // "depthwise 5x5", or the runtime's layer type.
    std::vector<std::string> layer_kinds;
};

class Model {
public:
    // Reads and loads a model file. Errors name the file and the reason.
    static murkline::Result<Model> load(const std::filesystem::path& path);
    // Loads a model from the bytes of a model file; `label` names it in errors.
    static murkline::Result<Model> from_bytes(std::vector<char> bytes, std::string label = "model");

    Model(Model&&) noexcept;
    Model& operator=(Model&&) noexcept;
    ~Model();

    // A second, independent instance of the same model for another thread.
    murkline::Result<Model> clone() const;

    const std::vector<TensorInfo>& inputs() const;
    const std::vector<TensorInfo>& outputs() const;

    // Runs the model with `input` bound to the graph input `input_name` and
    // returns the graph output `output_name`. Fails with the runtime's message
    // when the run fails, and when the output is not a float tensor. When
    // `timing` is given it receives the runtime's timing report.
    murkline::Result<Tensor> run(const std::string& input_name, const Tensor& input,
                                 const std::string& output_name, RunTiming* timing = nullptr);

    // Gives the memory of the large tensors this instance keeps from its
    // last run back to the system. The instance stays ready to run: its
    // next run takes fresh memory, which costs it about one extra pass of
    // writing over those tensors. For an instance that stays idle while
    // other work needs the memory.
    void release_working_memory();

private:
    struct Impl;
    explicit Model(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace inkscan
