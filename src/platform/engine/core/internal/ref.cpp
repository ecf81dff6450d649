#include "platform/engine/core/internal/ref.h"

#include <memory>
#include <mutex>
#include <vector>

namespace engine {

namespace {

using Cell = std::atomic<std::uint32_t>;

// Cells come in blocks that stay put, so a cell's address outlives its owners; freed cells
// are taken again first, keeping the pool as large as the most targets alive at once.
class CellPool {
public:
    Cell* take() {
        const std::lock_guard lock(mutex_);
        if (free_.empty()) grow();
        Cell* cell = free_.back();
        free_.pop_back();
        return cell;
    }
    void give_back(Cell* cell) {
        cell->fetch_add(1, std::memory_order_relaxed);
        const std::lock_guard lock(mutex_);
        free_.push_back(cell);
    }

private:
    static constexpr std::size_t kBlock = 1024;
    void grow() {
        blocks_.push_back(std::make_unique<Cell[]>(kBlock));
        for (std::size_t i = kBlock; i-- > 0;) free_.push_back(&blocks_.back()[i]);
    }
    std::mutex mutex_;
    std::vector<std::unique_ptr<Cell[]>> blocks_;
    std::vector<Cell*> free_;
};

// Never destroyed: objects freed during static destruction still give their cells back.
CellPool& pool() {
    static CellPool* const instance = new CellPool;
    return *instance;
}

}  // namespace

RefAnchor::RefAnchor() : cell_(pool().take()), generation_(cell_->load(std::memory_order_relaxed)) {}

RefAnchor::~RefAnchor() { pool().give_back(cell_); }

}  // namespace engine
