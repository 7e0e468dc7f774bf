// Whether this binary is built with a sanitizer: address, thread, memory or undefined
// behaviour. Their run-times reserve large ranges of address space and watch memory on their
// own terms, so a test that limits the process's memory cannot run under them.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX905_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KX905_UNDER_SANITIZER 1
#endif
#endif

#ifndef KX905_UNDER_SANITIZER
#define KX905_UNDER_SANITIZER 0
#endif
