#pragma once
// A layer of the engine's own in front of the runtime's layer of the same
// kind: the runtime's layer works out the shapes, sets itself up, takes in
// whatever the runtime fuses into the layer, and computes every form of the
// layer that the engine's own does not, and every one it has fused into.

#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>

namespace inkscan {

template <class Base>
class WrappingLayer : public Base {
public:
    bool getMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs, int required_outputs,
                         std::vector<cv::dnn::MatShape>& outputs,
                         std::vector<cv::dnn::MatShape>& internals) const override {
        return inner_->getMemoryShapes(inputs, required_outputs, outputs, internals);
    }
    bool updateMemoryShapes(const std::vector<cv::dnn::MatShape>& inputs) override {
        return inner_->updateMemoryShapes(inputs);
    }
    bool supportBackend(int backend) override { return inner_->supportBackend(backend); }
    void finalize(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs) override {
        inner_->finalize(inputs, outputs);
    }

    bool tryFuse(cv::Ptr<cv::dnn::Layer>& top) override { return fused_in_ |= inner_->tryFuse(top); }
    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override {
        return fused_in_ |= inner_->setActivation(layer);
    }

    void forward(cv::InputArrayOfArrays inputs_arr, cv::OutputArrayOfArrays outputs_arr,
                 cv::OutputArrayOfArrays internals_arr) override {
        std::vector<cv::Mat> inputs, outputs;
        inputs_arr.getMatVector(inputs);
        outputs_arr.getMatVector(outputs);
        if (fused_in_ || !run_own(inputs, outputs)) inner_->forward(inputs_arr, outputs_arr, internals_arr);
    }

protected:
    WrappingLayer(cv::Ptr<Base> inner, const cv::dnn::LayerParams& params) : inner_(std::move(inner)) {
        this->setParamsFrom(params);
    }

    // Computes the outputs, or returns false, having written nothing, for a
    // form it leaves to the runtime's layer.
    virtual bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) = 0;

    cv::Ptr<Base> inner_;

private:
    bool fused_in_ = false;  // the runtime's layer took something in
};

// A float tensor in one piece, as the engine's own layers take them.
inline bool is_plain_float(const cv::Mat& m) { return m.type() == CV_32F && m.isContinuous(); }

}  // namespace inkscan
