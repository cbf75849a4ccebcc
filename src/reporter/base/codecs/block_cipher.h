#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// The reporter's block cipher: a TEA-like cipher on 64-bit blocks with a 128-bit key taken from
// the MD5 of a password. It protects the names in a module's debug data and the log data; it is
// not meant to stand against a determined attacker, only to keep names out of plain sight.
//
// The round function adds its three terms where the published TEA combines them with xor, so
// this is not interchangeable with TEA. Words are read and written big-endian.
class BlockCipher {
  public:
    // A cipher keyed with the empty password.
    BlockCipher();
    explicit BlockCipher(std::string_view password) { SetCipherKey(password); }

    // Key words k0..k3: the MD5 digest of the password's bytes, read big-endian four by four.
    void SetCipherKey(std::string_view password);

    // One block, in place: 32 rounds forward, or the same rounds undone.
    void EncryptBlock(uint8_t block[8]) const;
    void DecryptBlock(uint8_t block[8]) const;

    // A whole buffer in the chained form: the chaining block starts as eight bytes 0xFF; a full
    // block is decrypted and xored with the chaining block, which then becomes the cipher block;
    // a final partial block of n bytes is xored with the first n bytes of the chaining block
    // encrypted once more. CipherEncrypt is its exact inverse (the build step protects names
    // with it); the output always has the length of the input.
    std::string CipherDecrypt(std::string_view bytes) const;
    std::string CipherEncrypt(std::string_view bytes) const;

    const std::array<uint32_t, 4>& Key() const { return key_; }

  private:
    std::array<uint32_t, 4> key_{};
};

}  // namespace rudevudid::capture
