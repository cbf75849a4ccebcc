/*
 * Turns mangled symbol names into the class and procedure parts shown in call stacks, and
 * recognises the reporter's own symbols by their mangled prefixes. SplitSymbolName demangles
 * first, then scans the readable text once. It tracks bracket depth so that template arguments and
 * parameter lists do not split the name.
 */
#include "reporter/capture/debug/function_names.h"

#include <cxxabi.h>

#include <cctype>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace rudevudid::capture {
namespace {

// __cxa_demangle allocates with malloc, hence free. A name it rejects, such as a plain C name,
// comes back unchanged.
std::string Demangle(const char* symbol) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(symbol, nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(symbol);
}

constexpr std::string_view kOperator = "operator";
constexpr std::string_view kAnonymousNamespace = "(anonymous namespace)";

}  // namespace

FunctionName SplitSymbolName(const char* symbol) {
    if (symbol == nullptr) {
        return {};
    }
    const std::string text = Demangle(symbol);
    const std::string_view view(text);
    std::size_t begin = 0;
    std::size_t nameEnd = text.size();
    std::vector<std::size_t> separators;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool wordStart = i == 0 || text[i - 1] == ':' || text[i - 1] == ' ';
        // Checked before the bracket cases, so the '<' or '(' of an operator's symbol is not taken
        // as a template or parameter list. The isalnum test keeps out names that merely begin with
        // "operator". For "A::operator()(int)" the name ends before "(int)", giving class A and
        // procedure "operator()".
        if (depth == 0 && wordStart && view.substr(i, kOperator.size()) == kOperator &&
            (i + kOperator.size() >= text.size() ||
             !std::isalnum(static_cast<unsigned char>(text[i + kOperator.size()])))) {
            // The operator's symbol runs to its parameter list; "operator()" has its own "()".
            std::size_t j = i + kOperator.size();
            if (view.substr(j, 2) == "()") {
                j += 2;
            }
            while (j < text.size() && text[j] != '(') {
                ++j;
            }
            nameEnd = j;
            break;
        }
        // The parentheses of "(anonymous namespace)" belong to a scope, so the whole phrase is
        // stepped over instead of ending the name.
        if (c == '(' && view.substr(i, kAnonymousNamespace.size()) == kAnonymousNamespace) {
            i += kAnonymousNamespace.size() - 1;
        } else if (c == '(' && depth == 0) {
            nameEnd = i;
            break;
        } else if (c == '<' || c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == ' ' && depth == 0) {
            // What comes before is a template function's return type.
            begin = i + 1;
            separators.clear();
        } else if (c == ':' && depth == 0 && i + 1 < text.size() && text[i + 1] == ':') {
            separators.push_back(i);
            ++i;
        }
    }
    if (separators.empty()) {
        return {"", text.substr(begin, nameEnd - begin)};
    }
    // Only the part between the last two top-level separators is the class:
    // "ns::Foo<int>::bar(int) const" gives class "Foo<int>" and procedure "bar".
    const std::size_t last = separators.back();
    const std::size_t scopeStart =
        separators.size() >= 2 ? separators[separators.size() - 2] + 2 : begin;
    return {text.substr(scopeStart, last - scopeStart), text.substr(last + 2, nameEnd - last - 2)};
}

bool IsReporterSymbol(std::string_view symbol) {
    // Nested names (N), const member functions (NK) and entities local to a function (Z...)
    // of the namespace "rudevudid" (9 characters).
    static constexpr std::string_view kReporterPrefixes[] = {"_ZN9rudevudid",  "_ZNK9rudevudid",
                                                             "_ZZN9rudevudid", "_ZZNK9rudevudid",
                                                             "RudevuDid",      "ExceptionManager"};
    for (std::string_view prefix : kReporterPrefixes) {
        if (symbol.starts_with(prefix)) {
            const std::string_view rest = symbol.substr(prefix.size());
            // "ExceptionManager" counts only alone or followed by a '.' suffix, so
            // "ExceptionManager.cold" matches and "ExceptionManagerX" does not. The first matching
            // prefix decides.
            return prefix != "ExceptionManager" || rest.empty() || rest.front() == '.';
        }
    }
    return false;
}

}  // namespace rudevudid::capture
