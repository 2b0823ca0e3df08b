#pragma once
// A container of many nodes let go a slice per pass of the main loop instead of all in one: a hundred thousand
// blocks freed at once (a map of every task, a folder listing's names) hold the loop for a hundred milliseconds and
// more. The slices run on the main thread, so the elements may hold what only the main thread may let go
// (references to records). Off the main thread, or without an event loop, the container goes at once; so does one
// handed over while another of its kind is still being let go, so that a caller dropping large containers in every
// pass holds no more than one of them besides.

#include "Platform/MainThread.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace FreeInSlices {

constexpr size_t elementsPerSlice = 8192;

namespace Detail {

// glibc keeps small blocks freed aside and merges them with their neighbours only at the next large allocation or
// free, all at once: the nodes of every slice freed until then, a hundred thousand in tens of milliseconds. A large
// block taken and given back after each slice makes it merge that slice's nodes, in that slice's pass.
inline void mergeFreedBlocks()
{
    constexpr size_t largeBlock = 4096;
    ::operator delete(::operator new(largeBlock));
}

// Whether a container of this kind is being let go.
template <class Container> inline bool pending = false;

template <class Container> void freeSlice(std::shared_ptr<Container> held)
{
    const size_t count = std::min(held->size(), elementsPerSlice);
    // A vector from its end, so that nothing moves; a tree from its first nodes.
    if constexpr (requires { held->pop_back(); })
        held->erase(std::prev(held->end(), std::ptrdiff_t(count)), held->end());
    else
        held->erase(held->begin(), std::next(held->begin(), std::ptrdiff_t(count)));
    mergeFreedBlocks();
    if (held->empty()) {
        pending<Container> = false;
        return;
    }
    Platform::MainThread::dispatch([held = std::move(held)]() mutable { freeSlice(std::move(held)); });
}

} // namespace Detail

// Hand the container over with std::move.
template <class Container> void release(Container container)
{
    if (container.size() <= elementsPerSlice || !Platform::MainThread::isMainThread() || Detail::pending<Container>)
        return;
    Detail::pending<Container> = true;
    auto held = std::make_shared<Container>(std::move(container));
    Platform::MainThread::dispatch([held = std::move(held)]() mutable { Detail::freeSlice(std::move(held)); });
}

} // namespace FreeInSlices
