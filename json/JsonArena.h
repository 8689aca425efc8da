// Bump allocation for the values, texts and element arrays of a tree the JSON reader builds:
// one block per many values instead of one heap allocation each. The tree's root owns it.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#include "json/uLkJSON.h"

namespace orvix {

// Memory for an arena block, at least size bytes (size is raised to what was taken); release
// it with std::free. A large tree touches every page of its blocks: huge pages take one fault
// per 2 MB instead of one per 4 KB, where the kernel allows them.
inline void* AllocateJsonBlock(size_t& size) {
    constexpr size_t kHugePage = size_t{2} << 20;
    void* memory = nullptr;
    if (size >= kHugePage) {
        size = (size + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, size);
        if (memory != nullptr) madvise(memory, size, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(size);
    }
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

class JsonArena {
public:
    explicit JsonArena(size_t first_block)
        : next_block_(first_block < kMinBlock   ? kMinBlock
                      : first_block > kMaxBlock ? kMaxBlock
                                                : first_block) {}
    ~JsonArena() {
        while (block_ != nullptr) {
            Block* previous = block_->previous;
            std::free(block_);
            block_ = previous;
        }
    }
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;

    void* Allocate(size_t bytes) {
        bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
        if (bytes > static_cast<size_t>(end_ - top_)) NewBlock(bytes);
        char* p = top_;
        top_ += bytes;
        return p;
    }

    template <typename T>
    T* AllocateArray(size_t count) {
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }

    // Bytes of the blocks taken from the system so far.
    size_t Taken() const { return taken_; }

    // Gives back the unused tail of the latest allocation.
    void Shrink(void* latest, size_t old_bytes, size_t new_bytes) {
        old_bytes = (old_bytes + kAlign - 1) & ~(kAlign - 1);
        new_bytes = (new_bytes + kAlign - 1) & ~(kAlign - 1);
        if (static_cast<char*>(latest) + old_bytes == top_) top_ -= old_bytes - new_bytes;
    }

private:
    // Values, texts and pointer arrays need no more than a pointer's alignment.
    static constexpr size_t kAlign = alignof(void*);
    static constexpr size_t kMinBlock = 1024;
    static constexpr size_t kMaxBlock = size_t{8} << 20;

    struct Block {
        Block* previous;
    };

    void NewBlock(size_t bytes) {
        size_t size = next_block_;
        if (size < bytes) size = bytes;
        size += sizeof(Block);
        void* memory = AllocateJsonBlock(size);
        taken_ += size;
        size -= sizeof(Block);
        auto block = static_cast<Block*>(memory);
        block->previous = block_;
        block_ = block;
        top_ = reinterpret_cast<char*>(block + 1);
        end_ = top_ + size;
        if (next_block_ < kMaxBlock) next_block_ *= 2;
    }

    Block* block_ = nullptr;
    char* top_ = nullptr;
    char* end_ = nullptr;
    size_t next_block_;
    size_t taken_ = 0;
};

inline void* TlkJSONbase::operator new(size_t size, JsonArena& arena) { return arena.Allocate(size); }

}  // namespace orvix
