#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

class TRurudoModuleOptions;

// Values of TRurudoExceptionFilter::FilterScope.
enum : uint8_t {
    kFilterScopeAny = 0,
    kFilterScopeHandled = 1,    // only exceptions the program's own code caught
    kFilterScopeUnhandled = 2,  // only exceptions nothing caught
};

// One exception filter: which exceptions it takes and what it makes of them.
struct TRurudoExceptionFilter {
    bool FilterActive = true;
    // Class name of the exception; matches the class itself or any of its base classes.
    std::string FilterClassName;
    // When not empty, shown in the dialog in place of the exception's message.
    std::string FilterMessage;
    uint8_t FilterScope = kFilterScopeAny;
    // 0 no dialog, 1 the options' DialogKind, 2 message box, 3 classic, 4 detailed.
    uint8_t FilterDialog = 1;
    // 0 swallowed without a report, 1 the runtime's standard handler acts, 2 full handling.
    uint8_t FilterHandling = 2;
    // After handling: 0 nothing, 1 terminate, 2 restart.
    uint8_t FilterAction = 0;

    bool operator==(const TRurudoExceptionFilter&) const = default;

    // Whether the filter takes part in matching for an exception that the program's own code
    // caught (`handled`) or that nothing caught.
    bool AdmitsScope(bool handled) const;
    // Whether FilterClassName names one of the classes of `ancestry` (the exception's class
    // first, then its base classes); names are compared trimmed and upper-cased.
    bool MatchesClass(const std::vector<std::string>& ancestry) const;
};

// The filters of one options object, in matching order. The list owns its records; adding,
// deleting and clearing tell the owning options that they changed. References to records stay
// valid until the record is deleted.
class TRurudoExceptionsFilters {
  public:
    explicit TRurudoExceptionsFilters(TRurudoModuleOptions* owner) : owner_(owner) {}
    TRurudoExceptionsFilters(const TRurudoExceptionsFilters&) = delete;
    TRurudoExceptionsFilters& operator=(const TRurudoExceptionsFilters&) = delete;

    TRurudoExceptionFilter& Add(TRurudoExceptionFilter filter = {});
    // Throws std::out_of_range for an index past the end.
    void Delete(std::size_t index);
    void Clear();

    std::size_t Count() const { return items_.size(); }
    // Throws std::out_of_range for an index past the end.
    TRurudoExceptionFilter& Item(std::size_t index) const;

    // The first active filter whose scope admits the exception and whose class name matches its
    // class or a base class; nullptr when none does.
    const TRurudoExceptionFilter* FindMatch(const std::vector<std::string>& ancestry,
                                            bool handled) const;

    bool operator==(const TRurudoExceptionsFilters& other) const;

  private:
    TRurudoModuleOptions* owner_;
    std::vector<std::unique_ptr<TRurudoExceptionFilter>> items_;
};

// "  Name " compared as "NAME": blanks and control characters cut from both ends, letters a to z
// upper-cased.
std::string NormalizedClassName(std::string_view name);

}  // namespace rudevudid::capture
