#pragma once
// The engine's own implementations of layers that the inference runtime runs
// slowly. Installed once per process, before the first model is loaded; the
// model files stay plain ONNX.

#include <functional>

namespace inkscan {

void install_runtime_layers();

// Runs `load` with the runtime's own layers in place of the engine's, so
// that a network it loads is the plain one the engine's layers are checked
// against. Not for use while other threads load models.
void with_runtime_layers_only(const std::function<void()>& load);

}  // namespace inkscan
