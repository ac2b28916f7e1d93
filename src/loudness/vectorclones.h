#pragma once

// Marks a function to be built twice, for AVX2 and for any x86-64, the one to run chosen when the
// program loads. Sanitizer builds take the plain one: the choice runs in an ifunc resolver before
// ThreadSanitizer's runtime is ready, and crashes the program at start.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define AUREVANT_SANITIZED_BUILD
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define AUREVANT_SANITIZED_BUILD
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(AUREVANT_SANITIZED_BUILD)
#define AUREVANT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define AUREVANT_VECTOR_CLONES
#endif
