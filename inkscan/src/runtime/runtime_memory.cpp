#include "runtime/runtime_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

#include <opencv2/core.hpp>

namespace inkscan {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t small_page = std::size_t{4} << 10;

// Tensors of a model run of at least this size come from the regions too
// (in small pages below a huge page), so that giving an instance's working
// memory back reaches all but its smallest tensors: the recognition
// network's later layers hold hundreds of tensors of tens to hundreds of
// kilobytes each, which on the heap would stay resident between scans.
constexpr std::size_t least_run_tensor_bytes = std::size_t{64} << 10;

// Regions given back are kept for the next tensors of about their size, up
// to this much in all, until release_kept_tensor_memory: a network that
// changes its input shape frees and allocates all its tensors at once, and
// fresh regions cost their page faults and zeroing again.
constexpr std::size_t kept_bytes = std::size_t{128} << 20;

class RegionCache {
public:
    // A kept region of at least `length` bytes and at most twice that, or null.
    uchar* take(std::size_t length, std::size_t& region_length) {
        std::lock_guard lock(mutex_);
        auto it = regions_.lower_bound(length);
        if (it == regions_.end() || it->first > 2 * length) return nullptr;
        region_length = it->first;
        uchar* region = it->second;
        kept_ -= it->first;
        regions_.erase(it);
        return region;
    }

    // Keeps the region, dropping the largest kept ones beyond the limit.
    void give(uchar* region, std::size_t length) {
        std::lock_guard lock(mutex_);
        regions_.emplace(length, region);
        kept_ += length;
        shrink_to(kept_bytes);
    }

    void release() {
        std::lock_guard lock(mutex_);
        shrink_to(0);
    }

private:
    void shrink_to(std::size_t limit) {
        while (kept_ > limit && !regions_.empty()) {
            auto largest = std::prev(regions_.end());
            munmap(largest->second, largest->first);
            kept_ -= largest->first;
            regions_.erase(largest);
        }
    }

    std::mutex mutex_;
    std::multimap<std::size_t, uchar*> regions_;
    std::size_t kept_ = 0;
};

// Regions of huge-page multiples, each starting on a huge-page boundary,
// and below a huge page regions of small pages, kept for reuse while the
// current call runs.
class LargeRegions {
public:
    void* acquire(std::size_t bytes, const void* owner) {
        // No mapping of that size could succeed; rounding it up would wrap.
        if (bytes > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
        const std::size_t unit = bytes >= huge_page ? huge_page : small_page;
        const std::size_t length = (bytes + unit - 1) / unit * unit;
        std::size_t kept_length = 0;
        uchar* region = cache_.take(length, kept_length);
        if (region == nullptr) {
            region = unit == huge_page ? map_huge_region(length) : map_small_region(length);
            if (region == nullptr) return nullptr;
            kept_length = length;
        }
        std::lock_guard lock(mutex_);
        live_.emplace(region, Live{kept_length, owner});
        return region;
    }

    void release(void* p) {
        std::size_t length = 0;
        {
            std::lock_guard lock(mutex_);
            auto it = live_.find(static_cast<uchar*>(p));
            if (it == live_.end()) return;
            length = it->second.length;
            live_.erase(it);
        }
        cache_.give(static_cast<uchar*>(p), length);
    }

    void release_kept() { cache_.release(); }

    // The regions stay mapped and in use; the system takes their pages and
    // hands out zeroed ones when they are next touched.
    void shed(const void* owner) {
        std::lock_guard lock(mutex_);
        for (const auto& [region, live] : live_) {
            if (live.owner == owner) madvise(region, live.length, MADV_DONTNEED);
        }
    }

private:
    // Over-maps by one huge page so that the region can start on a
    // huge-page boundary, then gives back what lies outside it.
    static uchar* map_small_region(std::size_t length) {
        void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return raw == MAP_FAILED ? nullptr : static_cast<uchar*>(raw);
    }

    static uchar* map_huge_region(std::size_t length) {
        void* raw = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
        if (aligned > start) munmap(raw, aligned - start);
        const std::uintptr_t end = start + length + huge_page;
        if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
        auto* region = reinterpret_cast<uchar*>(aligned);
        madvise(region, length, MADV_HUGEPAGE);  // a hint: without it the pages are small, nothing else changes
        return region;
    }

    struct Live {
        std::size_t length;
        const void* owner;  // the working memory it belongs to, or null
    };

    RegionCache cache_;
    std::mutex mutex_;
    std::map<uchar*, Live> live_;
};

// The working memory that large blocks allocated on this thread belong to.
thread_local const void* current_owner = nullptr;

// Lives as long as the process: tensors may be freed during exit.
LargeRegions& regions() {
    static auto* instance = new LargeRegions;
    return *instance;
}

class HugePageAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        std::size_t total = CV_ELEM_SIZE(type);
        for (int i = 0; i < dims; ++i) total *= static_cast<std::size_t>(sizes[i]);
        // Only the tensors of a model run come from the regions; every
        // other matrix of the process is the heap's, as the runtime would
        // have it.
        if (data != nullptr || total < least_run_tensor_bytes || current_owner == nullptr) {
            return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
        }
        if (step != nullptr) {
            std::size_t s = CV_ELEM_SIZE(type);
            for (int i = dims - 1; i >= 0; --i) {
                step[i] = s;
                s *= static_cast<std::size_t>(sizes[i]);
            }
        }
        auto* region = static_cast<uchar*>(regions().acquire(total, current_owner));
        if (region == nullptr) CV_Error(cv::Error::StsNoMem, "cannot map memory for a tensor");
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = region;
        u->size = total;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        if ((u->flags & cv::UMatData::USER_ALLOCATED) == 0 && u->origdata != nullptr) regions().release(u->origdata);
        delete u;
    }
};

}  // namespace

void install_runtime_allocator() {
#if !defined(__SANITIZE_ADDRESS__)
    static std::once_flag once;
    std::call_once(once, [] {
        static auto* allocator = new HugePageAllocator;
        cv::Mat::setDefaultAllocator(allocator);
    });
#endif
}

void release_kept_tensor_memory() { regions().release_kept(); }

void* allocate_large_block(std::size_t bytes) { return regions().acquire(bytes, current_owner); }

WorkingMemoryScope::WorkingMemoryScope(const void* owner) : outer_(current_owner) { current_owner = owner; }

WorkingMemoryScope::~WorkingMemoryScope() { current_owner = outer_; }

void shed_working_memory(const void* owner) {
    if (owner != nullptr) regions().shed(owner);
}

void free_large_block(void* block) { regions().release(block); }

}  // namespace inkscan
