#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::delivery {

// Traditional PKWARE ZIP encryption of an archive's entries, the one that every ZIP reader
// opens with a password.
class ZipCrypto {
  public:
    explicit ZipCrypto(std::string_view password);

    // The 12-byte encryption header of an entry: ten random bytes and the two high bytes of
    // the entry's CRC-32, which readers use to check the password. Encrypts as it goes, so it
    // comes before the entry's data.
    std::string Header(uint32_t crc);

    // Encrypts bytes in place, continuing the stream.
    void Encrypt(char* bytes, std::size_t size);

  private:
    uint8_t EncryptByte(uint8_t plain);
    void UpdateKeys(uint8_t plain);

    uint32_t keys_[3];
};

}  // namespace rudevudid::delivery
