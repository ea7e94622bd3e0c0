#include "system/content_digest.h"

#include <windows.h>
#include <wincrypt.h>

namespace {

constexpr DWORD SHA256_BYTES = 32;

int HashBytes(HCRYPTPROV provider, const void* data, size_t length, BYTE (&digest)[SHA256_BYTES]) {
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) return 1;
  int failed = 0;
  const BYTE* at = static_cast<const BYTE*>(data);
  // CryptHashData takes a DWORD length; a log never comes near, but the loop keeps it honest.
  for (size_t left = length; left > 0 && !failed;) {
    DWORD piece = left > 0x40000000u ? 0x40000000u : DWORD(left);
    failed = !CryptHashData(hash, at, piece, 0);
    at += piece;
    left -= piece;
  }
  DWORD size = SHA256_BYTES;
  if (!failed) failed = !CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) || size != SHA256_BYTES;
  CryptDestroyHash(hash);
  return failed;
}

}  // namespace

int FormatContentDigest(const void* data, size_t length, char (&hex)[DIGEST_TEXT_SIZE]) {
  hex[0] = '\0';
  HCRYPTPROV provider = 0;
  // The AES provider type is the one that carries SHA-256; no key container is needed.
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 1;
  BYTE digest[SHA256_BYTES];
  int failed = HashBytes(provider, data, length, digest);
  CryptReleaseContext(provider, 0);
  if (failed) return 1;
  static const char kDigits[] = "0123456789abcdef";
  for (DWORD i = 0; i < SHA256_BYTES; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 15];
  }
  hex[2 * SHA256_BYTES] = '\0';
  return 0;
}
