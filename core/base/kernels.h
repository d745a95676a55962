#pragma once
// For translation units holding vectorised kernels; include it first.
//
// Each kernel's result must not depend on the instruction set chosen at run
// time: keep every multiplication and addition separately rounded (no fused
// multiply-add), so that all variants and the plain loop agree bit for bit.
#pragma GCC optimize("fp-contract=off")
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__)
// Kernels compiled for each of these instruction sets, chosen at run time.
#define VOX_KERNEL_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#else
#define VOX_KERNEL_CLONES
#endif
