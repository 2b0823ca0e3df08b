#include "Platform/BurstScope.h"

namespace Platform {

namespace {

thread_local int depth = 0;
thread_local uint64_t outermost = 0;

} // namespace

BurstScope::BurstScope()
{
    if (depth++ == 0)
        ++outermost;
}

BurstScope::~BurstScope()
{
    --depth;
}

bool BurstScope::isOpen()
{
    return depth > 0;
}

uint64_t BurstScope::number()
{
    return outermost;
}

} // namespace Platform
