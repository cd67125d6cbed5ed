/*
 * Hashes two buffers as one SHA-1 message through Windows CNG. The provider handle is opened on
 * the first call and shared by the whole process, while each call makes its own hash object from
 * it, feeds both buffers in order and takes the 20-byte digest. Both handle types hold null when
 * CNG refuses, which becomes a false result.
 */
#include <windows.h>

#include <bcrypt.h>

#include "Sha1.h"

namespace krostorage {
namespace git {

namespace {

// The provider is opened once for the process; a hash object costs little.
struct Sha1Provider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    Sha1Provider() {
        if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) handle = nullptr;
    }
    ~Sha1Provider() {
        if (handle) BCryptCloseAlgorithmProvider(handle, 0);
    }
    Sha1Provider(const Sha1Provider&) = delete;
    Sha1Provider& operator=(const Sha1Provider&) = delete;
};

struct Sha1Hash {
    BCRYPT_HASH_HANDLE handle = nullptr;
    explicit Sha1Hash(BCRYPT_ALG_HANDLE provider) {
        if (BCryptCreateHash(provider, &handle, nullptr, 0, nullptr, 0, 0) != 0) handle = nullptr;
    }
    ~Sha1Hash() {
        if (handle) BCryptDestroyHash(handle);
    }
    Sha1Hash(const Sha1Hash&) = delete;
    Sha1Hash& operator=(const Sha1Hash&) = delete;
};

// CNG takes at most 4 GiB a call.
bool HashData(BCRYPT_HASH_HANDLE hash, const void* data, size_t bytes) {
    const unsigned char* at = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        // Pieces of at most 1 GiB keep the length within the 32-bit ULONG: 2.5 GiB goes in as 1, 1
        // and 0.5 GiB.
        const ULONG chunk = bytes > 0x40000000 ? 0x40000000 : static_cast<ULONG>(bytes);
        if (BCryptHashData(hash, const_cast<PUCHAR>(at), chunk, 0) != 0) return false;
        at += chunk;
        bytes -= chunk;
    }
    return true;
}

}  // namespace

bool Sha1OfTwo(const void* first, size_t firstBytes, const void* second, size_t secondBytes, unsigned char digest[20]) {
    // A failed open is kept too, so every later call returns false without trying again.
    static const Sha1Provider provider;
    if (!provider.handle) return false;
    const Sha1Hash hash(provider.handle);
    return hash.handle && HashData(hash.handle, first, firstBytes) && HashData(hash.handle, second, secondBytes) &&
           BCryptFinishHash(hash.handle, digest, 20, 0) == 0;
}

}  // namespace git
}  // namespace krostorage
