#include <openssl/evp.h>

#include "Sha1.h"

namespace krostorage {
namespace git {

namespace {

// The digest fetched once and one context reused by each thread: fetching
// and allocating for every object would cost as much as hashing a small one.
struct Sha1Context {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Sha1Context() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(md);
    }
    Sha1Context() = default;
    Sha1Context(const Sha1Context&) = delete;
    Sha1Context& operator=(const Sha1Context&) = delete;
};

}  // namespace

bool Sha1OfTwo(const void* first, size_t firstBytes, const void* second, size_t secondBytes, unsigned char digest[20]) {
    thread_local Sha1Context sha1;
    unsigned int length = 0;
    return sha1.md && sha1.context && EVP_DigestInit_ex2(sha1.context, sha1.md, nullptr) == 1 &&
           EVP_DigestUpdate(sha1.context, first, firstBytes) == 1 &&
           EVP_DigestUpdate(sha1.context, second, secondBytes) == 1 &&
           EVP_DigestFinal_ex(sha1.context, digest, &length) == 1 && length == 20;
}

}  // namespace git
}  // namespace krostorage
