#pragma once

#include <memory>

namespace aurevant {

// Owns a C library handle: CHandle<lame_global_flags, lame_close> closes it with lame_close.
template <auto CloseFunction> struct Deleter {
    template <typename T> void operator()(T* handle) const noexcept
    {
        if (handle)
            CloseFunction(handle);
    }
};

template <typename T, auto CloseFunction> using CHandle = std::unique_ptr<T, Deleter<CloseFunction>>;

} // namespace aurevant
