#include "runtime_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>

#include <opencv2/core.hpp>

namespace inkscan {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
// Below this the runtime's heap allocation serves better: the region would
// not hold a whole huge page once aligned.
constexpr std::size_t smallest_mapped = std::size_t{4} << 20;

class HugePageAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        std::size_t total = CV_ELEM_SIZE(type);
        for (int i = 0; i < dims; ++i) total *= static_cast<std::size_t>(sizes[i]);
        if (data != nullptr || total < smallest_mapped) {
            return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
        }
        if (step != nullptr) {
            std::size_t s = CV_ELEM_SIZE(type);
            for (int i = dims - 1; i >= 0; --i) {
                step[i] = s;
                s *= static_cast<std::size_t>(sizes[i]);
            }
        }
        // Over-map by one huge page so that the region can start on a
        // huge-page boundary, then give back what lies outside it.
        const std::size_t length = (total + huge_page - 1) / huge_page * huge_page;
        void* raw = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) CV_Error(cv::Error::StsNoMem, "cannot map memory for a tensor");
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
        if (aligned > start) munmap(raw, aligned - start);
        const std::uintptr_t end = start + length + huge_page;
        if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
        auto* region = reinterpret_cast<uchar*>(aligned);
        madvise(region, length, MADV_HUGEPAGE);  // a hint: without it the pages are small, nothing else changes

        auto* u = new cv::UMatData(this);
        u->data = u->origdata = region;
        u->size = length;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        if ((u->flags & cv::UMatData::USER_ALLOCATED) == 0 && u->origdata != nullptr) munmap(u->origdata, u->size);
        delete u;
    }
};

}  // namespace

void install_runtime_allocator() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Lives as long as the process: tensors may be freed during exit.
        static auto* allocator = new HugePageAllocator;
        cv::Mat::setDefaultAllocator(allocator);
    });
}

}  // namespace inkscan
