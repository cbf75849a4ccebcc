#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The few DNS messages the mail delivery needs: a query of one question, and what is read back
// from an answer.
namespace rudevudid::delivery {

inline constexpr uint16_t kDnsTypeA = 1;
inline constexpr uint16_t kDnsTypeMx = 15;

// A query with transaction `id`, recursion desired, one question for `name` of `type`, class
// IN. Empty parts of the name (a trailing dot) are left out and a part longer than a label may
// be is cut to 63 characters.
std::string BuildDnsQuery(uint16_t id, std::string_view name, uint16_t type);

// Reads the name at `position` and leaves `position` behind it: behind the first pointer met,
// or behind the terminating zero. Names may point backwards and forwards; nothing outside
// `message` is read and a loop of pointers ends the name. Nothing when the name runs out of the
// message.
std::optional<std::string> ReadDnsName(std::string_view message, std::size_t& position);

// Whether `reply` is the answer to `query`: a response under the query's id that repeats its
// one question (the name in any case, the type and the class). Anything else on the socket is
// a forgery or a stray and must be ignored.
bool IsAnswerTo(std::string_view reply, std::string_view query);

// The first IPv4 address (type A, class IN) among the answers of `reply`, past any alias
// records before it.
std::optional<in_addr> ReadAddressAnswer(std::string_view reply);

}  // namespace rudevudid::delivery
