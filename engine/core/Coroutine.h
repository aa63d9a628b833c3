// The C++20 coroutine library, wherever the standard library keeps it: the libc++ of the
// browser build's compiler has only <experimental/coroutine>, whose names are brought into std
// so the engine writes std::coroutine_handle on every build.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}
#endif
