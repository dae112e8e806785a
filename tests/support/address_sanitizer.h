#pragma once
// MIGRASTAT_UNDER_ASAN: 1 in a build with AddressSanitizer, which reserves
// more address space than any limit of it would allow and ends a process
// whose allocation fails instead of throwing std::bad_alloc.
#if defined(__SANITIZE_ADDRESS__)
#define MIGRASTAT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIGRASTAT_UNDER_ASAN 1
#endif
#endif
#ifndef MIGRASTAT_UNDER_ASAN
#define MIGRASTAT_UNDER_ASAN 0
#endif
