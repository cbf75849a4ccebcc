/*
 * Matches exception class lists against user filters and keeps those filters in order. After each
 * Add, Delete or Clear, the list calls its owner's GuardedChanged when an owner is set. FindMatch
 * returns the first active filter, in list order, whose scope admits the handled state and whose
 * class name equals some name in the ancestry. Names are compared after trimming and ASCII
 * upper-casing.
 */
#include "reporter/config/options/exception_filters.h"

#include <stdexcept>

#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {

// Trims bytes up to and including space from both ends, then upper-cases ASCII letters only. For
// example, " std::Runtime_Error\t" becomes "STD::RUNTIME_ERROR", while bytes above 127 stay as
// they are.
std::string NormalizedClassName(std::string_view name) {
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') {
        name.remove_prefix(1);
    }
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') {
        name.remove_suffix(1);
    }
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// A scope value other than the three named ones admits nothing, so such a filter never matches.
bool TRurudoExceptionFilter::AdmitsScope(bool handled) const {
    switch (FilterScope) {
        case kFilterScopeAny:
            return true;
        case kFilterScopeHandled:
            return handled;
        case kFilterScopeUnhandled:
            return !handled;
        default:
            return false;
    }
}

// The filter's own name is normalized once per call. Each ancestry name is normalized again for
// every comparison.
bool TRurudoExceptionFilter::MatchesClass(const std::vector<std::string>& ancestry) const {
    const std::string wanted = NormalizedClassName(FilterClassName);
    for (const std::string& name : ancestry) {
        if (NormalizedClassName(name) == wanted) {
            return true;
        }
    }
    return false;
}

// Items live behind unique_ptr, so the returned reference survives later Adds that grow the
// vector. It ends only when that item is deleted or the list is cleared. The owner is notified
// after the item is already in the list.
TRurudoExceptionFilter& TRurudoExceptionsFilters::Add(TRurudoExceptionFilter filter) {
    items_.push_back(std::make_unique<TRurudoExceptionFilter>(std::move(filter)));
    TRurudoExceptionFilter& added = *items_.back();
    if (owner_ != nullptr) {
        owner_->GuardedChanged();
    }
    return added;
}

// An index out of range throws before anything changes, and the owner is not notified.
void TRurudoExceptionsFilters::Delete(std::size_t index) {
    if (index >= items_.size()) {
        throw std::out_of_range("Filter index " + std::to_string(index) + " out of range.");
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    if (owner_ != nullptr) {
        owner_->GuardedChanged();
    }
}

void TRurudoExceptionsFilters::Clear() {
    items_.clear();
    if (owner_ != nullptr) {
        owner_->GuardedChanged();
    }
}

TRurudoExceptionFilter& TRurudoExceptionsFilters::Item(std::size_t index) const {
    if (index >= items_.size()) {
        throw std::out_of_range("Filter index " + std::to_string(index) + " out of range.");
    }
    return *items_[index];
}

// The first filter in list order wins, so order matters when more than one filter fits. The result
// is nullptr when none fits.
const TRurudoExceptionFilter* TRurudoExceptionsFilters::FindMatch(
    const std::vector<std::string>& ancestry, bool handled) const {
    for (const auto& filter : items_) {
        if (filter->FilterActive && filter->AdmitsScope(handled) &&
            filter->MatchesClass(ancestry)) {
            return filter.get();
        }
    }
    return nullptr;
}

// Compares filter by filter in order, so the same filters in a different order are unequal. The
// owner is not compared.
bool TRurudoExceptionsFilters::operator==(const TRurudoExceptionsFilters& other) const {
    if (items_.size() != other.items_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!(*items_[i] == *other.items_[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace rudevudid::capture
