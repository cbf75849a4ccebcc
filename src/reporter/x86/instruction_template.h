#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rudevudid::delivery {

// One instruction template (the notation is described in opcode_tables.h), taken apart once: by
// the compiler for every text written in the tables, at start-up for the few forms assembled
// then. Decoding an instruction then only looks at letters and copies finished pieces of text.
class InstructionTemplate {
  public:
    static constexpr std::size_t kMaxOperands = 5;

    enum class OperandKind : std::uint8_t {
        Addressed,      // an addressing letter, a size letter and maybe a target letter
        SizedRegister,  // "@eax": the register of the operand size
        Text,           // written as it stands, and tells the memory operand's size
        SilentText,     // written as it stands ("=cl"), and does not tell it
    };

    struct Operand {
        OperandKind kind = OperandKind::Text;
        char method = 0;
        char size = ' ';
        char target = ' ';
        std::uint8_t bytes = 0;          // the size when the letter fixes it, else 0
        std::uint8_t sizedRegister = 0;  // 0 to 7, or 8 for a name that is none of them
        std::uint8_t begin = 0;          // the text's place in the template
        std::uint8_t length = 0;
    };

    // No template: the opcode has no form here.
    constexpr InstructionTemplate() = default;
    constexpr InstructionTemplate(std::nullptr_t) {}
    // Template texts written in the tables are taken apart at compile time.
    consteval InstructionTemplate(const char* text) : InstructionTemplate(Parse(text)) {}

    // For texts assembled while running; `text` must outlive the template.
    static constexpr InstructionTemplate Parse(const char* text) {
        InstructionTemplate result;
        result.text_ = text;
        std::size_t i = 0;
        while (text[i] == '!' || text[i] == '*') {
            (text[i] == '!' ? result.stackOperation_ : result.forceSizePrefix_) = true;
            ++i;
        }
        result.mnemonicBegin_ = static_cast<std::uint8_t>(i);
        result.plainMnemonic_ = true;
        while (text[i] != 0 && text[i] != ' ') {
            result.plainMnemonic_ = result.plainMnemonic_ && text[i] != '{' && text[i] != '@';
            ++i;
        }
        result.mnemonicLength_ = static_cast<std::uint8_t>(i - result.mnemonicBegin_);
        if (result.mnemonicLength_ >= 2 && text[result.mnemonicBegin_] == '@' &&
            text[result.mnemonicBegin_ + 1] == 'g') {
            result.group_ = 0;
            for (std::size_t digit = result.mnemonicBegin_ + 2; digit < i; ++digit) {
                result.group_ = result.group_ * 10 + (text[digit] - '0');
            }
        }
        for (std::size_t letter = 0; text[letter] != 0; ++letter) {
            char c = text[letter];
            result.mmxOperands_ = result.mmxOperands_ || c == 'P' || c == 'Q' || c == 'N';
            result.vectorOperands_ = result.vectorOperands_ || c == 'V' || c == 'W' || c == 'U';
        }
        if (text[i] != ' ') {
            return result;
        }
        result.operandList_ = true;
        ++i;
        while (text[i] != 0) {
            std::size_t end = i;
            while (text[end] != 0 && text[end] != ',') {
                ++end;
            }
            if (result.operandCount_ == kMaxOperands) {
                result.tooManyOperands_ = true;
                return result;
            }
            result.operands_[result.operandCount_++] = ParseOperand(text, i, end);
            i = text[end] == ',' ? end + 1 : end;
        }
        return result;
    }

    bool Exists() const { return text_ != nullptr; }
    bool Defined() const { return text_ != nullptr && *text_ != 0 && !tooManyOperands_; }
    bool StackOperation() const { return stackOperation_; }
    bool ForceSizePrefix() const { return forceSizePrefix_; }
    // The group named by "@gN", or -1.
    int Group() const { return group_; }
    std::string_view Mnemonic() const { return {text_ + mnemonicBegin_, mnemonicLength_}; }
    // True when the mnemonic has no markers and is written as it stands.
    bool PlainMnemonic() const { return plainMnemonic_; }
    bool MmxOperands() const { return mmxOperands_; }
    bool VectorOperands() const { return vectorOperands_; }
    // A blank after the mnemonic: the template names its operands, perhaps none.
    bool HasOperandList() const { return operandList_; }
    const Operand* begin() const { return operands_; }
    const Operand* end() const { return operands_ + operandCount_; }
    std::string_view Text(const Operand& operand) const {
        return {text_ + operand.begin, operand.length};
    }

  private:
    static constexpr bool IsSizeLetter(char letter) {
        return std::string_view("bwdqvzykptoxh ").find(letter) != std::string_view::npos;
    }

    static constexpr std::uint8_t FixedSize(char letter) {
        switch (letter) {
            case 'b':
                return 1;
            case 'w':
                return 2;
            case 'd':
                return 4;
            case 'q':
                return 8;
            case 't':
                return 10;
            case 'o':
                return 16;
            default:
                return 0;
        }
    }

    static constexpr Operand ParseOperand(const char* text, std::size_t begin, std::size_t end) {
        Operand operand;
        std::size_t length = end - begin;
        operand.begin = static_cast<std::uint8_t>(begin);
        operand.length = static_cast<std::uint8_t>(length);
        char first = length > 0 ? text[begin] : 0;
        if (length >= 2 && first >= 'A' && first <= 'Z' && IsSizeLetter(text[begin + 1])) {
            operand.kind = OperandKind::Addressed;
            operand.method = first;
            operand.size = text[begin + 1];
            operand.target = length > 2 ? text[begin + 2] : ' ';
            operand.bytes = FixedSize(operand.size);
        } else if (length == 4 && first == '@' && text[begin + 1] == 'e') {
            constexpr std::string_view kLetters[] = {"ax", "cx", "dx", "bx",
                                                     "sp", "bp", "si", "di"};
            operand.kind = OperandKind::SizedRegister;
            operand.sizedRegister = 8;
            for (std::uint8_t i = 0; i < 8; ++i) {
                if (std::string_view(text + begin + 2, 2) == kLetters[i]) {
                    operand.sizedRegister = i;
                }
            }
        } else if (first == '=') {
            operand.kind = OperandKind::SilentText;
            ++operand.begin;
            --operand.length;
        } else {
            operand.kind = length > 0 && !(first >= '0' && first <= '9') ? OperandKind::Text
                                                                         : OperandKind::SilentText;
        }
        return operand;
    }

    const char* text_ = nullptr;
    Operand operands_[kMaxOperands] = {};
    std::uint8_t operandCount_ = 0;
    std::uint8_t mnemonicBegin_ = 0;
    std::uint8_t mnemonicLength_ = 0;
    std::int8_t group_ = -1;
    bool stackOperation_ = false;
    bool forceSizePrefix_ = false;
    bool plainMnemonic_ = false;
    bool mmxOperands_ = false;
    bool vectorOperands_ = false;
    bool operandList_ = false;
    bool tooManyOperands_ = false;
};

}  // namespace rudevudid::delivery
