#pragma once
// The engine's own implementations of layers that the inference runtime runs
// slowly. The model files stay plain ONNX.

namespace inkscan {

// While a scope lives, the runtime's layer factory makes the engine's own
// layers in place of its built-in ones of the same types. The runtime makes
// every layer of a network while it reads the network, so a model the engine
// reads inside a scope runs on the engine's layers for good, and networks
// read anywhere else in the process, or layers made there, stay the
// runtime's own. Scopes may overlap on several threads: the first one in
// puts the engine's layers in, the last one out takes them out again.
class OwnLayersScope {
public:
    OwnLayersScope();
    OwnLayersScope(const OwnLayersScope&) = delete;
    OwnLayersScope& operator=(const OwnLayersScope&) = delete;
    ~OwnLayersScope();
};

}  // namespace inkscan
