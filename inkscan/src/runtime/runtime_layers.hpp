#pragma once
// The engine's own implementations of layers that the inference runtime runs
// slowly. Installed once per process, before the first model is loaded; the
// model files stay plain ONNX.

namespace inkscan {

void install_runtime_layers();

}  // namespace inkscan
