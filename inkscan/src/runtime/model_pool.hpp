#pragma once
// Instances of one model for threads that run it at the same time: a model
// instance is not safe for concurrent runs, so each running thread leases
// its own. The first instance is the one given; more are made on demand as
// copies of it and kept for later runs.

#include <memory>
#include <mutex>
#include <vector>

#include "common/result.hpp"
#include "inkscan/model.hpp"

namespace inkscan {

class ModelPool {
public:
    explicit ModelPool(Model first);
    ModelPool(const ModelPool&) = delete;
    ModelPool& operator=(const ModelPool&) = delete;

    // An instance for the calling thread until the lease ends.
    class Lease {
    public:
        Lease(ModelPool* pool, std::unique_ptr<Model> model) : pool_(pool), model_(std::move(model)) {}
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Model& model() { return *model_; }

    private:
        ModelPool* pool_;
        std::unique_ptr<Model> model_;
    };

    murkline::Result<Lease> acquire();
    const Model& first() const { return *first_; }
    std::size_t instance_count() const;

    // Gives back the working memory of every idle instance (see
    // Model::release_working_memory): between scans the pool holds the
    // weights and little else.
    void release_working_memory();

private:
    void give_back(std::unique_ptr<Model> model);

    mutable std::mutex mutex_;
    // The instance given at construction, owned by `idle_` or by a lease; only
    // its declared shapes and its bytes (for copies) are read through this.
    const Model* first_;
    std::vector<std::unique_ptr<Model>> idle_;
    std::size_t made_ = 1;
};

}  // namespace inkscan
