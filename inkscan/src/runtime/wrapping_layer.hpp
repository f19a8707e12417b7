#pragma once
// A layer of the engine's own in front of the runtime's layer of the same
// kind: the runtime's layer works out the shapes, sets itself up, and
// computes every form of the layer that the engine's own does not.

#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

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

    void forward(cv::InputArrayOfArrays inputs_arr, cv::OutputArrayOfArrays outputs_arr,
                 cv::OutputArrayOfArrays internals_arr) override {
        std::vector<cv::Mat> inputs, outputs;
        inputs_arr.getMatVector(inputs);
        outputs_arr.getMatVector(outputs);
        if (!run_own(inputs, outputs)) inner_->forward(inputs_arr, outputs_arr, internals_arr);
    }

protected:
    WrappingLayer(cv::Ptr<Base> inner, const cv::dnn::LayerParams& params) : inner_(std::move(inner)) {
        this->setParamsFrom(params);
    }

    // Computes the outputs, or returns false, having written nothing, for a
    // form it leaves to the runtime's layer.
    virtual bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) = 0;

    cv::Ptr<Base> inner_;
};

}  // namespace inkscan
