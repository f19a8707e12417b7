/*
 * Keeps one copy of each large float matrix or float run in the process. Both public functions
 * skip small or unsuitable inputs and pass the rest to one store. The store hashes the bytes,
 * prunes entries no one else holds, and returns an equal entry or records the new value. Matrices
 * are held strongly and pruned when the store's reference is the only one; runs are held weakly
 * and pruned once expired.
 */
#include "runtime/shared_weights.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace inkscan {

namespace {

// Sets of fewer values are not worth a look-up.
constexpr std::size_t least_shared_values = 256;

// A hash of the bytes, a word at a time (weights are whole floats).
std::uint64_t content_hash(const void* data, std::size_t bytes) {
    // Mixing the length into the seed keeps inputs that differ only in length apart.
    std::uint64_t h = 0xcbf29ce484222325ULL ^ bytes;
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    // Whole 8-byte words are read through memcpy, so the data need not be aligned; 10 bytes give
    // one word here and two bytes in the tail loop.
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        h = (h ^ word) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    for (; i < bytes; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
    return h;
}

bool same_shape(const cv::Mat& a, const cv::Mat& b) {
    if (a.type() != b.type() || a.dims != b.dims) return false;
    for (int d = 0; d < a.dims; ++d) {
        if (a.size[d] != b.size[d]) return false;
    }
    return true;
}

class SharedStore {
public:
    cv::Mat share(const cv::Mat& m) {
        const std::size_t bytes = m.total() * m.elemSize();
        const std::uint64_t hash = content_hash(m.data, bytes);
        // The hash is taken before locking, so callers do not hash one at a time.
        std::lock_guard lock(mutex_);
        // A matrix only the store still holds is held by no layer.
        std::erase_if(mats_, [](const MatEntry& e) { return e.mat.u != nullptr && e.mat.u->refcount == 1; });
        for (const auto& e : mats_) {
            // A matching hash alone is not trusted: a 1x512 and a 512x1 matrix of the same values
            // stay separate entries.
            if (e.hash == hash && same_shape(e.mat, m) && std::memcmp(e.mat.data, m.data, bytes) == 0) return e.mat;
        }
        mats_.push_back({hash, m});
        return m;
    }

    std::shared_ptr<const std::vector<float>> share(std::vector<float> values) {
        const std::uint64_t hash = content_hash(values.data(), values.size() * sizeof(float));
        std::lock_guard lock(mutex_);
        std::erase_if(runs_, [](const RunEntry& e) { return e.values.expired(); });
        for (const auto& e : runs_) {
            if (e.hash != hash) continue;
            auto held = e.values.lock();
            if (held && *held == values) return held;
        }
        auto made = std::make_shared<const std::vector<float>>(std::move(values));
        runs_.push_back({hash, made});
        return made;
    }

private:
    struct MatEntry {
        std::uint64_t hash;
        cv::Mat mat;
    };
    struct RunEntry {
        std::uint64_t hash;
        std::weak_ptr<const std::vector<float>> values;
    };
    std::mutex mutex_;
    std::vector<MatEntry> mats_;
    std::vector<RunEntry> runs_;
};

// Lives as long as the process: layers may be destroyed during exit.
SharedStore& store() {
    static auto* instance = new SharedStore;
    return *instance;
}

}  // namespace

cv::Mat shared_weights(const cv::Mat& m) {
    if (m.empty() || m.type() != CV_32F || !m.isContinuous() || m.u == nullptr || m.total() < least_shared_values) {
        return m;
    }
    return store().share(m);
}

std::shared_ptr<const std::vector<float>> shared_values(std::vector<float> values) {
    // Small runs still come back wrapped in a shared_ptr but are never recorded.
    if (values.size() < least_shared_values) return std::make_shared<const std::vector<float>>(std::move(values));
    return store().share(std::move(values));
}

}  // namespace inkscan
