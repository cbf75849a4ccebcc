#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rudevudid::capture {

class BlockCipher;

// Turns the stored bytes of one name part of a module's own debug data into text. Which
// implementation applies follows from the stored block's version and the module's password.
class DebugNameDecoder {
  public:
    virtual ~DebugNameDecoder() = default;

    // The clear text of one stored name part, or nullopt when it cannot be revealed (protected
    // names without a valid password).
    virtual std::optional<std::string> Reveal(std::span<const std::uint8_t> stored) const = 0;

    // The text shown for a part that cannot be revealed.
    virtual std::string Disguise(std::span<const std::uint8_t> stored) const = 0;

    // Whether the module's debug-data password is known to be valid.
    virtual bool PasswordValid() const = 0;
};

// Names stored as they are: data written by a build that protects no names.
class PlainDebugNames final : public DebugNameDecoder {
  public:
    std::optional<std::string> Reveal(std::span<const std::uint8_t> stored) const override;
    std::string Disguise(std::span<const std::uint8_t> stored) const override;
    bool PasswordValid() const override { return true; }
};

// Names of blocks older than version 500: each byte XORed with the one-byte key of the option
// strings.
class XorDebugNames final : public DebugNameDecoder {
  public:
    explicit XorDebugNames(std::uint8_t key) : key_(key) {}
    std::optional<std::string> Reveal(std::span<const std::uint8_t> stored) const override;
    std::string Disguise(std::span<const std::uint8_t> stored) const override;
    bool PasswordValid() const override { return true; }

  private:
    std::uint8_t key_;
};

// Names protected with the module's debug-data password (the block cipher in its chained form,
// part by part). With a valid password they are deciphered; without one each part shows as "?"
// and the Base64 text of its protected bytes.
class ProtectedDebugNames final : public DebugNameDecoder {
  public:
    // `password` is nullopt when no valid password is known.
    explicit ProtectedDebugNames(std::optional<std::string> password);
    ~ProtectedDebugNames() override;
    std::optional<std::string> Reveal(std::span<const std::uint8_t> stored) const override;
    std::string Disguise(std::span<const std::uint8_t> stored) const override;
    bool PasswordValid() const override { return cipher_ != nullptr; }

  private:
    std::unique_ptr<BlockCipher> cipher_;
};

// Protects one name part for data that ProtectedDebugNames reads with `password`.
std::string ProtectDebugName(std::string_view name, std::string_view password);

}  // namespace rudevudid::capture
