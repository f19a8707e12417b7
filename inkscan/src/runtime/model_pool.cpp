/*
 * Lends Model instances to threads: acquire pops an idle one under the mutex or, when none is
 * idle, clones the first outside the lock, and each Lease's destructor pushes its instance back
 * into idle_ through give_back. made_ counts every instance made, the first included, and never
 * falls.
 */
#include "runtime/model_pool.hpp"

namespace inkscan {

ModelPool::ModelPool(Model first) {
    idle_.push_back(std::make_unique<Model>(std::move(first)));
    first_ = idle_.back().get();
}

ModelPool::Lease::~Lease() {
    // A moved-from lease holds null and gives nothing back.
    if (model_) pool_->give_back(std::move(model_));
}

murkline::Result<ModelPool::Lease> ModelPool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto model = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(model));
        }
    }
    // Loading a copy takes a while; other threads keep going meanwhile.
    auto copy = first_->clone();
    if (!copy) return murkline::make_error(copy.error());
    {
        std::lock_guard lock(mutex_);
        ++made_;
    }
    return Lease(this, std::make_unique<Model>(std::move(copy).value()));
}

std::size_t ModelPool::instance_count() const {
    std::lock_guard lock(mutex_);
    return made_;
}

void ModelPool::release_working_memory() {
    std::lock_guard lock(mutex_);
    for (auto& model : idle_) model->release_working_memory();
}

void ModelPool::give_back(std::unique_ptr<Model> model) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(model));
}

}  // namespace inkscan
