#pragma once

// Which sanitizers this build carries, known when it is compiled: AddressSanitizer and
// ThreadSanitizer map their shadow memory as data (no memory limit fits beside it), and
// ThreadSanitizer keeps its own account of threads that a raw fork must not bypass.

namespace platform {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif
#else
inline constexpr bool kThreadSanitized = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

// True in a build whose sanitizer keeps shadow memory beside every allocation.
inline constexpr bool kMemorySanitized = kAddressSanitized || kThreadSanitized;

} // namespace platform
